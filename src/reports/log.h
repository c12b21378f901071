#pragma once
#include <QLoggingCategory>

// Errors of the report windows.
Q_DECLARE_LOGGING_CATEGORY(lcReports)
