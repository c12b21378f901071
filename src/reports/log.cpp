/*
 * Defines the lcReports logging category, named purchasing.reports.
 */
#include "reports/log.h"

Q_LOGGING_CATEGORY(lcReports, "purchasing.reports")
