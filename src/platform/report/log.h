#pragma once
#include <QLoggingCategory>

// Errors of the report engine, its preview and printing.
Q_DECLARE_LOGGING_CATEGORY(lcReport)
