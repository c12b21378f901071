#pragma once
#include "platform/db/connection.h"

#include <QString>
#include <QStringList>

struct sqlite3_io_methods;

// While it lives, the commits of writes on the connection fail in the database itself, which
// then ends the transaction. The cause:
//   Refused  - SQLite: a commit hook turns each commit of the connection into a rollback (as
//              SQLite undoes a commit that finds the disk full);
//              PostgreSQL: a deferred constraint trigger on each of the tables raises at commit;
//   DiskFull - the disk is full when the commit writes: SQLite: each write to the connection's
//              write-ahead log fails with SQLITE_FULL; PostgreSQL: the deferred trigger raises
//              disk_full (53100).
class FailingCommits {
public:
    enum class Cause { Refused, DiskFull };
    FailingCommits(db::Connection& connection, const QStringList& tables, Cause cause = Cause::Refused);
    ~FailingCommits();
    FailingCommits(const FailingCommits&) = delete;
    FailingCommits& operator=(const FailingCommits&) = delete;

    // The database's message for such a commit.
    QString message() const;

private:
    db::Connection& connection_;
    QStringList tables_;
    Cause cause_;
    void* log_ = nullptr;  // the SQLite write-ahead log whose writes fail (sqlite3_file)
    const sqlite3_io_methods* logMethods_ = nullptr;  // its own methods, put back at the end
};
