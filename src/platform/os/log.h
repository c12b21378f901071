#pragma once
#include <QLoggingCategory>

// Errors of the platform's os layer (message boxes, the default error report).
Q_DECLARE_LOGGING_CATEGORY(lcOs)
