/*
 * Defines the application's logging category lcApp, named purchasing.app.
 */
#include "app/log.h"

Q_LOGGING_CATEGORY(lcApp, "purchasing.app")
