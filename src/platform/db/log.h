#pragma once
#include <QLoggingCategory>

// Failures of the data-access layer: statements, transactions, connections.
Q_DECLARE_LOGGING_CATEGORY(lcDb)
