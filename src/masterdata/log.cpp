/*
 * Defines the lcMasterdata logging category under the name purchasing.masterdata.
 */
#include "masterdata/log.h"

Q_LOGGING_CATEGORY(lcMasterdata, "purchasing.masterdata")
