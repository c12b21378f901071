#pragma once
#include "platform/db/errors.h"
#include "platform/db/schema.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QVariantMap>
#include <functional>

namespace db {

enum class Provider { SQLite, PostgreSQL };

// Where a connection string leads: the provider and its settings.
struct ConnectionTarget {
    Provider provider = Provider::SQLite;
    QString database;  // SQLite: absolute path of the file; PostgreSQL: database name
    QString host;
    int port = 0;
    QString user;
    QString password;
};

// Reads "FILE NAME=<path>\condb.udl" (a relative path is taken from the current directory)
// or a bare init string "Provider=SQLite;Data Source=...". Throws os::Error with a clear text
// for a missing or unreadable file and for providers it does not serve (Jet/Access).
ConnectionTarget resolveConnectionString(const QString& connectionString);
// A PostgreSQL server and database from a libpq-style "host=... port=... dbname=... user=...
// password=..." text (values without spaces); throws os::Error for anything else.
ConnectionTarget targetFromConnInfo(const QString& connInfo);
// The init string that leads to a target: "Provider=SQLite;Data Source=<path>" or
// "Provider=PostgreSQL;Data Source=HOST[:PORT]/DATABASE;User ID=...;Password=...".
QString initStringOf(const ConnectionTarget& target);
// Reads a .udl data-link file (UTF-16LE with BOM, or UTF-8) and returns its init string.
QString readUdlFile(const QString& path);
// Writes a .udl file naming a SQLite database (UTF-16LE with BOM, as such files are written).
void writeUdlFile(const QString& path, const QString& initString);

// One named connection to the database, with its own transaction and error collection.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(const QString& name, QObject* parent = nullptr);
    ~Connection() override;

    QString name() const { return name_; }
    QString connectionString() const { return connectionString_; }
    void setConnectionString(const QString& s) { connectionString_ = s; }

    // Opens on the connection string; throws DatabaseError (or os::Error for a bad .udl). A
    // SQLite path that is a folder or a file that is no database is refused with a message
    // that names it, before anything is written to it. A database this process cannot write
    // (its file, or the write-ahead log, index or journal beside it) is refused as read-only,
    // naming that file, before anything is read, so nothing is made beside it; so is one in a
    // folder it cannot write.
    void open();
    void close();
    // Open and connected (false once a PostgreSQL server has dropped the connection).
    bool isOpen() const;
    // The Qt connection. A PostgreSQL connection that the server dropped (a restart) is made
    // again here, once per call, while no transaction is open (the per-connection set-up runs
    // again); when that fails, inside a transaction (which the server ended), or when the
    // connection was never opened, throws DatabaseError.
    QSqlDatabase database();
    // After a failed statement: true when the server had dropped the connection, no transaction
    // was open and the connection was made again, so the statement may run once more if it never
    // went out or running it twice changes nothing (the caller decides); false when
    // the failure is the statement's own (or a transaction was lost with the connection). Throws
    // DatabaseError ("与数据库服务器的连接已断开，重新连接失败：…") when the server cannot be reached.
    bool reconnectIfLost();
    Provider provider() const { return target_.provider; }
    // Where the open connection leads.
    const ConnectionTarget& target() const { return target_; }

    // Prefer db::Transaction, which owns the transaction and rolls back unless committed.
    // A transaction begins as a write transaction (BEGIN IMMEDIATE on SQLite; on PostgreSQL it
    // takes a lock that every write transaction takes, and reads its transaction id), waiting up
    // to the command time-out. On PostgreSQL it first settles a commit left unknown (below).
    // A commit that fails throws; the transaction is then still open, unless the database ended
    // it (SQLite undoes some failed commits itself; a failed commit on PostgreSQL always ends
    // it). A rollback of a transaction the database already ended (that failed commit, a server
    // connection lost) only forgets it.
    // A PostgreSQL COMMIT whose answer is lost with the connection is not taken for a failure
    // before the server, connected again, tells by the transaction id whether it committed:
    // committed, commitTrans() returns as after any commit; not committed, it throws the lost
    // connection; when the server cannot tell (it cannot be reached), it throws CommitUnknown and
    // keeps the id until a later transaction or commitOutcome() learns the outcome.
    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const { return inTransaction_; }

    enum class CommitOutcome { Committed, NotCommitted, Unknown };
    // The outcome of the transaction a CommitUnknown named: asks the server when it is not known
    // yet (once the write transactions before it have ended), outside a transaction; Unknown
    // while the server cannot be reached. A definite outcome is told once.
    CommitOutcome commitOutcome(qint64 transactionId);
    // What a commit of unknown outcome is told with: not known whether done, what to do.
    static QString commitUnknownText();

    // Savepoints inside the open transaction (used by a nested db::Transaction).
    QString pushSavepoint();
    void releaseSavepoint(const QString& name);
    void rollbackToSavepoint(const QString& name);

    int commandTimeout() const { return commandTimeout_; }
    void setCommandTimeout(int seconds) { commandTimeout_ = seconds; }

    // The error collection of the last failure (empty after a success that cleared it).
    const QList<ErrorEntry>& errors() const { return errors_; }
    void clearErrors() { errors_.clear(); }
    // Records a failure in the error collection and returns the error to throw.
    DatabaseError recordError(const QString& description, const QString& nativeError);

    // Runs a statement that returns no rows, with named parameters; returns rows affected. It may
    // change data: after a lost connection it runs again only when it never went out (sql::exec).
    int execute(const QString& sql, const QVariantMap& params = {});
    // Runs a query that only reads and returns the first column of its first row (invalid when no
    // row); after a lost connection it runs again (sql::read). What may write goes through execute.
    QVariant scalar(const QString& sql, const QVariantMap& params = {});

    // While set, called again and again as a statement of this connection runs (on SQLite
    // also while it sorts, before its first row), so that a window can show it is working. It
    // must not use this connection. An empty function ends the calls.
    void setProgressTick(std::function<void()> tick);
    const std::function<void()>& progressTick() const { return progressTick_; }

    // Column types of the database, read once per opening (an unopened connection: none). A read
    // that fails keeps nothing: it throws DatabaseError as a failed query does (after a lost
    // connection it is read once more on a new one, outside a transaction), and the next call
    // reads again.
    const Schema& schema();

    // Runs once the database is reached and before anything is written to it (journal mode,
    // work tables); throws to refuse the database, which is then closed again.
    std::function<void(Connection&)> verify;
    // Runs after every successful open (per-connection set-up such as TEMP work tables).
    std::function<void(Connection&)> afterConnect;

Q_SIGNALS:
    void opened();
    void closed();

private:
    // A PostgreSQL connection the server dropped: still registered, no longer open.
    bool isLost() const;
    // Whether the database still holds the transaction this connection began.
    bool transactionAlive();
    // PostgreSQL: the write lock, taken inside the open transaction (lock time-out set); the
    // transaction's id. Throws the failure, leaving the transaction to the caller.
    qint64 takeWriteLock(QSqlDatabase& db);
    // PostgreSQL, inside a transaction that holds the write lock (every write transaction before
    // it has ended): what the server tells of transaction id (its txid_status in status).
    CommitOutcome outcomeOf(QSqlDatabase& db, qint64 id, QString* status);
    // PostgreSQL, inside a write transaction that holds the write lock: the outcome of the
    // commit left unknown, kept in settled_ once the server tells it.
    void settleUnknownCommit(QSqlDatabase& db);
    // PostgreSQL, outside a transaction: connects again if needed and learns the outcome of
    // transaction id; Unknown when that fails (why in reason).
    CommitOutcome learnOutcome(qint64 id, QString* reason);
    // The user's text of a failed statement; a line found broken under it is said so.
    QString failureText(const QSqlError& e) const;

    QString name_;
    QString qtName_;
    QString connectionString_;
    ConnectionTarget target_;
    QString protectedFile_;  // the SQLite file kept from the file dialogs while open
    std::function<void()> progressTick_;
    int commandTimeout_ = 30;
    bool inTransaction_ = false;
    int savepoints_ = 0;
    qint64 transactionId_ = 0;    // PostgreSQL: id of the open write transaction
    qint64 unknownCommit_ = 0;    // id of a transaction whose commit's outcome is not known
    QHash<qint64, bool> settled_;  // learned outcomes not yet told: id -> committed
    QList<ErrorEntry> errors_;
    Schema schema_;
};

}  // namespace db
