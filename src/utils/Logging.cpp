/*
 * Defines the logging categories; the strings are the names Qt's filter rules match, as in
 * "orvale.device.debug=false".
 */
#include "utils/Logging.h"

Q_LOGGING_CATEGORY(lcConfig, "orvale.config")
Q_LOGGING_CATEGORY(lcCatalog, "orvale.catalog")
Q_LOGGING_CATEGORY(lcRegistry, "orvale.registry")
Q_LOGGING_CATEGORY(lcDevice, "orvale.device")
Q_LOGGING_CATEGORY(lcDiscovery, "orvale.discovery")
Q_LOGGING_CATEGORY(lcState, "orvale.state")
Q_LOGGING_CATEGORY(lcTemplates, "orvale.templates")
Q_LOGGING_CATEGORY(lcUi, "orvale.ui")
