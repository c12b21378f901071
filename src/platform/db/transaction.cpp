/*
 * Scopes work on a connection: the outermost Transaction begins and commits or rolls back the
 * connection's transaction, and a nested one uses a savepoint. active_ makes commit, rollback and
 * the destructor act at most once.
 */
#include "platform/db/transaction.h"

#include "platform/db/connection.h"
#include "platform/db/log.h"

namespace db {

Transaction::Transaction(Connection& connection) : connection_(connection)
{
    if (connection_.inTransaction()) {
        savepoint_ = connection_.pushSavepoint();
    } else {
        connection_.beginTrans();
    }
    active_ = true;
}

Transaction::~Transaction()
{
    if (!active_)
        return;
    try {
        // A failure is only logged, because an exception must not leave a destructor.
        rollback();
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "rollback failed on" << connection_.name() << ":" << e.what();
    }
}

void Transaction::commit(bool repeatLearns)
{
    if (!active_)
        return;
    if (isNested()) {
        connection_.releaseSavepoint(savepoint_);
    } else {
        try {
            connection_.commitTrans();
        } catch (const CommitUnknown& e) {
            if (repeatLearns)
                throw;
            throw CommitUnknown(Connection::commitUnknownText(e.why(), false), e.nativeError(), e.transactionId(), e.why());
        }
    }
    active_ = false;
}

void Transaction::rollback()
{
    if (!active_)
        return;
    // Cleared before the call, so a rollback that throws is not tried again by the destructor.
    active_ = false;
    if (isNested())
        connection_.rollbackToSavepoint(savepoint_);
    else
        connection_.rollbackTrans();
}

}  // namespace db
