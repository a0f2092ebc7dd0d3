#pragma once

#include <QLoggingCategory>

// SSH sessions, known hosts and the reverse tunnel.
Q_DECLARE_LOGGING_CATEGORY(lcSsh)
