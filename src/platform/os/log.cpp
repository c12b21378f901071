/*
 * Defines the logging category that the os layer's warnings go to.
 */
#include "platform/os/log.h"

Q_LOGGING_CATEGORY(lcOs, "purchasing.os")
