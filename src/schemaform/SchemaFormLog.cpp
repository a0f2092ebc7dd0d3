/*
 * Defines the logging category used when a configuration cannot be edited.
 */
#include "schemaform/SchemaFormLog.h"

Q_LOGGING_CATEGORY(lcSchemaForm, "orvale.schemaform")
