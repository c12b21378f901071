#pragma once
#include <QString>

namespace db {

class Connection;

// The one way to write in a transaction. Construction begins a write transaction on the
// connection (BEGIN IMMEDIATE on SQLite, so a second workstation waits its turn for the write
// lock instead of failing on the upgrade from read to write); destruction rolls it back unless
// commit() ran. Constructed while the connection is already in a transaction, the guard takes a
// savepoint instead: commit() releases it, destruction rolls back to it and leaves the outer
// transaction open.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Commits (or releases the savepoint); throws DatabaseError and stays active on failure,
    // to be rolled back, even when the database ended the transaction itself (SQLite undoes
    // some failed commits on its own; PostgreSQL ends the transaction on a failed commit). A
    // COMMIT whose answer was lost is settled by the connection first (Connection::commitTrans):
    // committed, it returns; of unknown outcome, it throws CommitUnknown.
    // repeatLearns false: the write's caller, asked again, does not learn first what a commit of
    // unknown outcome did (a counter, a row no longer listed), so CommitUnknown says less.
    void commit(bool repeatLearns = true);
    // Rolls back now (or to the savepoint); a no-op once committed or rolled back, and only
    // forgets a transaction the database already ended (a failed commit, a lost server).
    void rollback();

    bool isActive() const { return active_; }
    bool isNested() const { return !savepoint_.isEmpty(); }

private:
    Connection& connection_;
    QString savepoint_;  // empty for the outermost transaction
    bool active_ = false;
};

}  // namespace db
