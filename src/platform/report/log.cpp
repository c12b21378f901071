/*
 * Defines the lcReport logging category under the name purchasing.report.
 */
#include "platform/report/log.h"

Q_LOGGING_CATEGORY(lcReport, "purchasing.report")
