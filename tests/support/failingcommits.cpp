/*
 * Makes commits on one connection fail inside the database for as long as the object lives, and
 * the destructor undoes it. On SQLite it either installs a commit hook that turns each commit into
 * a rollback, or swaps the write method of the connection's write-ahead log for one that returns
 * SQLITE_FULL, keeping the log's own methods to put back. On PostgreSQL it creates one plpgsql
 * function and a deferred constraint trigger on each named table that raises when the transaction
 * commits. message() gives the text the database reports for the chosen cause.
 */
#include "failingcommits.h"

#include <QSqlDriver>
#include <QTest>
#include <sqlite3.h>

namespace {

// Raised by the PostgreSQL trigger for Cause::Refused, and returned by message() for that
// provider.
const char* const kMessage = "提交被拒绝";
// Raised with errcode disk_full for Cause::DiskFull on PostgreSQL, and returned by message()
// there.
const char* const kDiskFull = "could not extend file: No space left on device";

// Qt's SQLite driver hands out its connection as a QVariant holding a sqlite3*; the type name is
// checked first so that any other driver stops the run here instead of being read as SQLite.
sqlite3* sqliteHandle(db::Connection& connection)
{
    const QVariant handle = connection.database().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        qFatal("FailingCommits: no SQLite handle");
    // The variant's data is the pointer itself, so it is read through a pointer to sqlite3*.
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The methods of a log on a full disk: every write fails, the rest are the log's own.
sqlite3_io_methods fullDiskMethods;

// Stands in for xWrite: every write to the log reports a full disk, whatever its buffer, size or
// offset.
int writeToFullDisk(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_FULL; }

}  // namespace

// On SQLite the table list is not used; each commit of the connection fails.
FailingCommits::FailingCommits(db::Connection& connection, const QStringList& tables, Cause cause)
    : connection_(connection), tables_(tables), cause_(cause)
{
    if (connection_.provider() == db::Provider::SQLite) {
        sqlite3* handle = sqliteHandle(connection_);
        if (cause_ == Cause::Refused) {
            // A non-zero return from the commit hook makes SQLite roll the commit back; the hook
            // is per connection, so it covers every table.
            sqlite3_commit_hook(handle, [](void*) { return 1; }, nullptr);
            return;
        }
        // A commit writes the write-ahead log first (opened by the first read).
        connection_.scalar(QStringLiteral("select count(*) from sqlite_master"));
        sqlite3_file* log = nullptr;
        // Stops the run if there is no log or it already carries fullDiskMethods; the method table
        // is a single shared global, so a second DiskFull object on top of a live one would
        // otherwise save the replacement as the log's own methods.
        if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log
            || !log->pMethods || log->pMethods == &fullDiskMethods)
            qFatal("FailingCommits: no write-ahead log to fail");
        logMethods_ = log->pMethods;
        // Copies all of the log's methods and replaces only xWrite, so reads, syncs and the rest
        // keep working.
        fullDiskMethods = *log->pMethods;
        fullDiskMethods.xWrite = writeToFullDisk;
        log->pMethods = &fullDiskMethods;
        log_ = log;
        return;
    }
    // The refusal is a plain exception carrying kMessage; the full-disk case adds errcode
    // disk_full so the client sees that SQLSTATE.
    const QString raise = cause_ == Cause::Refused
                              ? QStringLiteral("raise exception '%1'").arg(QString::fromUtf8(kMessage))
                              : QStringLiteral("raise exception '%1' using errcode = 'disk_full'").arg(QString::fromUtf8(kDiskFull));
    connection_.execute(
        QStringLiteral("create function failing_commit() returns trigger language plpgsql as $$ begin %1; end $$").arg(raise));
    // "Deferrable initially deferred" holds each row's trigger until commit, so writes inside the
    // transaction succeed and only its commit raises; table names go into the statement as given.
    for (const QString& table : tables_)
        connection_.execute(QStringLiteral("create constraint trigger failing_commit after insert or update or delete on %1 "
                                           "deferrable initially deferred for each row execute function failing_commit()")
                                .arg(table));
}

FailingCommits::~FailingCommits()
{
    // Each branch undoes what the constructor did for the same provider and cause.
    if (connection_.provider() == db::Provider::SQLite) {
        if (cause_ == Cause::Refused) {
            sqlite3_commit_hook(sqliteHandle(connection_), nullptr, nullptr);
            return;
        }
        auto* log = static_cast<sqlite3_file*>(log_);
        // The write method is put back only while the log still points at the replacement table;
        // otherwise the pointer is left alone.
        if (log->pMethods == &fullDiskMethods)  // still open
            log->pMethods = logMethods_;
        return;
    }
    // The triggers are dropped before the function because they depend on it.
    for (const QString& table : tables_)
        connection_.execute(QStringLiteral("drop trigger failing_commit on %1").arg(table));
    connection_.execute(QStringLiteral("drop function failing_commit()"));
}

// Gives the text a failed commit reports: SQLite's own wording for a full disk or a constraint
// failure, or the message the PostgreSQL trigger raised.
QString FailingCommits::message() const
{
    if (cause_ == Cause::DiskFull)
        return connection_.provider() == db::Provider::SQLite ? QStringLiteral("database or disk is full")
                                                              : QString::fromUtf8(kDiskFull);
    return connection_.provider() == db::Provider::SQLite ? QStringLiteral("constraint failed") : QString::fromUtf8(kMessage);
}
