#pragma once
#include <QLoggingCategory>

// Failures of the document windows that are handled on the spot (shown, or passed by on
// purpose while another failure is being reported).
Q_DECLARE_LOGGING_CATEGORY(lcDocuments)
