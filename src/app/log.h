#pragma once
#include <QLoggingCategory>

// Failures of the application shell: start-up, login, main window.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
