#pragma once
#include <QLoggingCategory>

// Failures of the document windows shown to the user: saves, deletes, audits, numbering.
Q_DECLARE_LOGGING_CATEGORY(lcDocuments)
