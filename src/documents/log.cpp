/*
 * Defines the lcDocuments logging category, named purchasing.documents.
 */
#include "documents/log.h"

Q_LOGGING_CATEGORY(lcDocuments, "purchasing.documents")
