/*
 * Swaps a query's post and delete error handlers for ones that log the window name, the kind of
 * failure, the query's object name and the error text. The destructor puts the saved handlers
 * back.
 */
#include "masterdata/writefailurelog.h"

#include "masterdata/infobase.h"
#include "masterdata/log.h"

namespace masterdata {

WriteFailureLog::WriteFailureLog(db::Query* query, const QString& window) : query_(query)
{
    if (!query)
        return;
    previousPost_ = query->onPostError;
    previousDelete_ = query->onDeleteError;
    // window is captured by value, so the handlers outlive the constructor's argument.
    const auto log = [window](const char* what) {
        return [window, what](db::Query& q, const db::DatabaseError& e, db::DataAction&) {
            qCWarning(lcMasterdata).noquote() << window << what << q.objectName() << GetADOErrorText(&e, q.connection());
        };
    };
    query->onPostError = log("save failed:");
    query->onDeleteError = log("delete failed:");
}

WriteFailureLog::~WriteFailureLog()
{
    // query_ is a QPointer. If the query was destroyed meanwhile, it reads as null and nothing is
    // restored.
    if (!query_)
        return;
    query_->onPostError = previousPost_;
    query_->onDeleteError = previousDelete_;
}

}  // namespace masterdata
