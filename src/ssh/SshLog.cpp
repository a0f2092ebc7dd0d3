/*
 * Defines the logging category that the SSH code writes to.
 */
#include "ssh/SshLog.h"

Q_LOGGING_CATEGORY(lcSsh, "orvale.ssh")
