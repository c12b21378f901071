#pragma once
#include "platform/db/errors.h"
#include "platform/db/schema.h"
#include "platform/db/unknownwrites.h"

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
    // to the command time-out. On PostgreSQL it learns, under that lock and in the same
    // transaction, the outcome of every write of unknown outcome (below) before anything is
    // written; nothing is sent for that when there is none.
    // A commit that fails throws; the transaction is then still open, unless the database ended
    // it (SQLite undoes some failed commits itself; a failed commit on PostgreSQL always ends
    // it). A rollback of a transaction the database already ended (that failed commit, a server
    // connection lost) only forgets it.
    // A PostgreSQL COMMIT whose answer is lost with the connection is not taken for a failure
    // before the server, connected again, tells by the transaction id whether it committed:
    // committed, commitTrans() returns as after any commit; not committed, it throws the lost
    // connection; when the server cannot tell (it cannot be reached), it throws CommitUnknown and
    // keeps the transaction among the writes of unknown outcome of this database.
    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const { return inTransaction_; }

    // --- writes of unknown outcome ---------------------------------------------------------
    // Kept per database (UnknownWrites) for the whole run, not per connection: a reopening (a
    // login) or another connection to the same database finds them.
    // The writer of a transaction a CommitUnknown named says what it wrote.
    void describeUnknownWrite(qint64 transaction, const QString& subject, std::any detail);
    // The one call before a write: learns the outcome of every write of unknown outcome on this
    // database from the server (connecting again when needed, in a transaction that holds the
    // write lock, so the transactions asked about have ended). Sends nothing when there is none,
    // or inside a transaction (which learned them as it began). Throws CommitUnknown, said with
    // commitUnknownText(), while any stays unknown (the server cannot be reached).
    void learnUnknownWrites();
    // The learned writes whose subject starts with prefix, taken out (see UnknownWrites::take).
    QList<LearnedWrite> takeLearnedWrites(const QString& prefix);
    // The write of subject whose outcome is still unknown, if any.
    std::optional<UnknownWrite> unknownWrite(const QString& subject) const;
    // The writes of unknown outcome of this connection's database.
    UnknownWrites& unknownWrites() const;
    // What a write of unknown outcome is told with: not known whether done, that the repeated
    // action first learns it (promise; without it, to look at the data), and why (in brackets).
    static QString commitUnknownText(const QString& why = QString(), bool promise = true);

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
    // PostgreSQL, inside a write transaction that holds the write lock (every write transaction
    // before it has ended) and whose own id is current: settles every write of unknown outcome the
    // server can tell of (one statement; none when there is nothing to learn). Why any stays
    // unknown goes to why. Throws a failed statement, leaving the transaction to the caller.
    void settleUnknownWrites(QSqlDatabase& db, qint64 current, QString* why);
    // PostgreSQL, outside a transaction: connects again if needed and settles what it can in a
    // transaction of its own; false when any stays unknown (why in why).
    bool learnOutcomes(QString* why);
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
    QList<ErrorEntry> errors_;
    Schema schema_;
};

}  // namespace db
