/*
 * Defines the lcDb logging category, named purchasing.db, for the data-access layer.
 */
#include "platform/db/log.h"

Q_LOGGING_CATEGORY(lcDb, "purchasing.db")
