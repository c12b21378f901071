#pragma once
#include <QLoggingCategory>

// Failures of the master-data windows that are shown to the user (saves, deletes, checks).
Q_DECLARE_LOGGING_CATEGORY(lcMasterdata)
