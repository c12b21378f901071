/*
 * Copies a SQLite purchasing database into a PostgreSQL database made anew, then checks the copy.
 * tablesOf reads SQLite's catalogue into Table and Column descriptions, which drive both the COPY
 * stream written to a psql child process (Psql, with appendCsv encoding each value) and the
 * per-table checksums (sumOf, normalized) that compare computes on both sides. sqliteCounter gives
 * each identity table's counter: load sets it with setval, and compare checks it with
 * pg_sequence_last_value. load and compare each open their own read-only SqliteFile, so they can
 * run separately.
 */
#include "pgload.h"

#include "pgdatabase.h"
#include "platform/os/errors.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtEndian>

namespace pgload {

namespace {

// How a column's values travel: bytes as hex, floating numbers at full precision, the rest as text.
enum class Kind { Text, Double, Blob };

struct Column {
    QString name;
    Kind kind = Kind::Text;
    bool key = false;
};

// Columns keep their declared order, so columnList gives the same positions to the SELECT, the
// COPY and the checksums.
struct Table {
    QString name;
    QList<Column> columns;
    QString columnList() const
    {
        QStringList names;
        for (const Column& c : columns)
            names << c.name;
        return names.join(QStringLiteral(", "));
    }
};

// The SQLite file opened read-only under a connection name of its own, closed with this object.
class SqliteFile {
public:
    explicit SqliteFile(const QString& path)
    {
        // Qt registers connections by name; the static atomic counter gives each SqliteFile a
        // distinct name, so two open at once never share one connection.
        static QAtomicInt counter;
        name_ = QStringLiteral("pgload#%1").arg(counter.fetchAndAddRelaxed(1));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw os::Error(QStringLiteral("不能打开 %1：%2").arg(path, db.lastError().text()));
    }
    // In load and compare, the SqliteFile is declared before the QSqlDatabase copy and the
    // queries, so it is destroyed after them and removeDatabase no longer finds the connection in
    // use.
    ~SqliteFile()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

// Forward-only keeps large tables from being cached row by row; a failure throws with the driver's
// text followed by the SQL.
QSqlQuery run(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw os::Error(QStringLiteral("%1\n%2").arg(q.lastError().text(), sql));
    return q;
}

QList<Table> tablesOf(const QSqlDatabase& db)
{
    QStringList names;
    // Ordering by rowid keeps the tables in creation order, which is also the COPY order; sqlite_%
    // skips SQLite's own tables, such as sqlite_sequence.
    for (QSqlQuery q = run(db, QStringLiteral("select name from sqlite_master where type = 'table' "
                                               "and name not like 'sqlite_%' order by rowid"));
         q.next();)
        names << q.value(0).toString();
    QList<Table> out;
    for (const QString& name : names) {
        Table t{name, {}};
        // In table_info, field 1 is the name, 2 the declared type and 5 the key position.
        for (QSqlQuery q = run(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(name)); q.next();) {
            const QString type = q.value(2).toString().toUpper();
            // Only the declared type's prefix counts: "DOUBLE PRECISION" becomes Double, and
            // INTEGER, VARCHAR or DATE become Text.
            const Kind kind = type.startsWith(QLatin1String("BLOB"))     ? Kind::Blob
                              : type.startsWith(QLatin1String("DOUBLE")) ? Kind::Double
                                                                         : Kind::Text;
            t.columns.append({q.value(1).toString(), kind, q.value(5).toInt() == 1});
        }
        out.append(t);
    }
    return out;
}

// Where SQLite's counter of each AUTOINCREMENT table stands: the higher of its sequence row and
// its largest key (0 for a table never written).
qint64 sqliteCounter(const QSqlDatabase& db, const Table& t)
{
    // Without a readable sequence row, whether the table lacks AUTOINCREMENT or the exec fails,
    // seq stays 0.
    qint64 seq = 0;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select seq from sqlite_sequence where lower(name) = lower(?)"));
    q.addBindValue(t.name);
    if (q.exec() && q.next())
        seq = q.value(0).toLongLong();
    for (const Column& c : t.columns)
        if (c.key) {
            // MAX over an empty table is NULL, which toLongLong reads as 0. Example: a sequence
            // row of 120 with keys up to 100 gives 120; keys up to 50 with no sequence row give
            // 50.
            QSqlQuery m = run(db, QStringLiteral("select max(%1) from %2").arg(c.name, t.name));
            if (m.next())
                seq = std::max(seq, m.value(0).toLongLong());
        }
    return seq;
}

// Identity columns of the PostgreSQL database: lower-case table name -> column name.
QMap<QString, QString> identityColumns(db::Connection& c)
{
    // Keys are lower-cased to match PostgreSQL's folding of unquoted names, and callers look up
    // t.name.toLower(). A second identity column in the same table would overwrite the first.
    QMap<QString, QString> out;
    for (QSqlQuery q = run(c.database(), QStringLiteral("select table_name, column_name from information_schema.columns "
                                                        "where is_identity = 'YES' and table_schema = current_schema()"));
         q.next();)
        out.insert(q.value(0).toString().toLower(), q.value(1).toString().toLower());
    return out;
}

QString connInfoOf(const db::ConnectionTarget& t)
{
    // The password is left out here because Psql passes it through PGPASSWORD instead.
    QString s = QStringLiteral("host=%1 user=%2 dbname=%3").arg(t.host, t.user, t.database);
    if (t.port > 0)
        s += QStringLiteral(" port=%1").arg(t.port);
    return s;
}

// One value in COPY's csv form: Null unquoted and empty, every other value quoted.
void appendCsv(QByteArray& out, const QVariant& v, Kind kind)
{
    // A NULL leaves nothing between the commas, which COPY csv reads as NULL; an empty string is
    // written as "" and stays an empty string.
    if (v.isNull())
        return;
    QByteArray text;
    if (kind == Kind::Blob)
        text = "\\x" + v.toByteArray().toHex();
    else if (kind == Kind::Double)
        text = QByteArray::number(v.toDouble(), 'g', 17);
    else
        text = v.toString().toUtf8();
    out += '"';
    // CSV doubles any quote inside a value: a"b is sent as "a""b".
    out += text.replace('"', "\"\"");
    out += '"';
}

// psql reading a script from this program, which is fed without holding more than a few
// megabytes at a time.
class Psql {
public:
    explicit Psql(const db::ConnectionTarget& target)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
        if (!target.password.isEmpty())
            env.insert(QStringLiteral("PGPASSWORD"), target.password);
        process_.setProcessEnvironment(env);
        // stdout is discarded while stderr is kept for fail's message. -X skips the psqlrc file,
        // and ON_ERROR_STOP makes psql exit non-zero at the first error.
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), connInfoOf(target)});
        if (!process_.waitForStarted())
            throw os::Error(QStringLiteral("不能启动 psql：%1").arg(process_.errorString()));
    }
    ~Psql()
    {
        // This runs when an exception leaves load early. Killing psql drops its connection before
        // COMMIT is sent, so the open transaction is not committed.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // load appends CSV bytes here directly and must call flushIfLarge after each row.
    QByteArray& buffer() { return buffer_; }
    void line(const QString& text)
    {
        buffer_ += text.toUtf8();
        buffer_ += '\n';
        flushIfLarge();
    }
    void flushIfLarge()
    {
        // Data is written from 1 MiB on, and the loop waits while more than 4 MiB is still queued,
        // so memory stays bounded. If psql has exited, for example after an error under
        // ON_ERROR_STOP, fail throws instead of waiting forever.
        if (buffer_.size() < (1 << 20))
            return;
        process_.write(buffer_);
        buffer_.clear();
        while (process_.bytesToWrite() > (4 << 20)) {
            if (process_.state() == QProcess::NotRunning)
                fail();
            process_.waitForBytesWritten(1000);
        }
    }
    // Sends the rest, waits for psql to end and throws with its message when it failed.
    void finish()
    {
        process_.write(buffer_);
        buffer_.clear();
        // Closing stdin is psql's end of input; -1 waits without a time limit.
        process_.closeWriteChannel();
        process_.waitForFinished(-1);
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
            fail();
    }

private:
    [[noreturn]] void fail()
    {
        // Waiting first lets stderr hold psql's whole message.
        process_.waitForFinished(-1);
        throw os::Error(QStringLiteral("装入 PostgreSQL 失败：%1").arg(QString::fromUtf8(process_.readAllStandardError()).trimmed()));
    }
    QProcess process_;
    QByteArray buffer_;
};

// The checksum of a value as both databases give it back.
QByteArray normalized(const QVariant& v, Kind kind)
{
    // NULL gets a marker of its own, so it hashes differently from an empty string.
    if (v.isNull())
        return QByteArrayLiteral("\x01");
    if (kind == Kind::Blob)
        return v.toByteArray().toHex();
    if (kind == Kind::Double)
        return QByteArray::number(v.toDouble(), 'g', 17);
    // PostgreSQL's Qt driver returns typed dates and timestamps. Formatting them as ISO text lets
    // them match SQLite's stored text when SQLite holds that format.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate).toUtf8();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    return v.toString().toUtf8();
}

// Each row's hash is added modulo 2^64, so the order in which rows arrive does not change the sum.
struct Sum {
    qint64 rows = 0;
    quint64 checksum = 0;  // the sum of each row's hash: the same in any order
};

Sum sumOf(const QSqlDatabase& db, const Table& t)
{
    Sum s;
    QSqlQuery q = run(db, QStringLiteral("select %1 from %2").arg(t.columnList(), t.name));
    QByteArray row;
    while (q.next()) {
        row.clear();
        for (int i = 0; i < t.columns.size(); ++i) {
            row += normalized(q.value(i), t.columns[i].kind);
            // The separator keeps "ab","c" apart from "a","bc".
            row += '\x1f';
        }
        const QByteArray h = QCryptographicHash::hash(row, QCryptographicHash::Md5);
        // The first 8 bytes of the MD5 are read as little-endian, so the value is the same on
        // every platform.
        s.checksum += qFromLittleEndian<quint64>(h.constData());
        ++s.rows;
    }
    return s;
}

}  // namespace

db::ConnectionTarget load(const QString& sqlitePath, const QString& connInfo, const QString& name, const Log& log)
{
    const SqliteFile file(sqlitePath);
    const QSqlDatabase source = file.database();
    const QList<Table> tables = tablesOf(source);
    // The database is recreated first, so its identity columns can be read below. The separate
    // connection closes at the end of the block, before psql starts.
    const db::ConnectionTarget target = tools::recreatePostgresDatabase(connInfo, name);
    QMap<QString, QString> identities;
    {
        db::Connection c(QStringLiteral("pgload-identities"));
        c.setConnectionString(db::initStringOf(target));
        c.open();
        identities = identityColumns(c);
    }
    QElapsedTimer clock;
    clock.start();
    Psql psql(target);
    QStringList names;
    for (const Table& t : tables)
        names << t.name;
    psql.line(QStringLiteral("BEGIN;"));
    for (const Table& t : tables)
        psql.line(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER USER;").arg(t.name));
    // TRUNCATE removes the initial rows created with the schema. Listing every table in one
    // statement stops foreign keys between them from blocking it.
    psql.line(QStringLiteral("TRUNCATE %1;").arg(names.join(QStringLiteral(", "))));
    for (const Table& t : tables) {
        QElapsedTimer tableClock;
        tableClock.start();
        psql.line(QStringLiteral("COPY %1 (%2) FROM STDIN WITH (FORMAT csv);").arg(t.name, t.columnList()));
        qint64 rows = 0;
        for (QSqlQuery q = run(source, QStringLiteral("select %1 from %2").arg(t.columnList(), t.name)); q.next(); ++rows) {
            QByteArray& out = psql.buffer();
            for (int i = 0; i < t.columns.size(); ++i) {
                if (i > 0)
                    out += ',';
                appendCsv(out, q.value(i), t.columns[i].kind);
            }
            out += '\n';
            psql.flushIfLarge();
        }
        // A line holding only \. ends psql's COPY data.
        psql.line(QStringLiteral("\\."));
        log(QStringLiteral("  %1: %2 rows sent in %3 s").arg(t.name).arg(rows).arg(tableClock.elapsed() / 1000.0, 0, 'f', 1));
    }
    for (const Table& t : tables) {
        psql.line(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER USER;").arg(t.name));
        const auto id = identities.constFind(t.name.toLower());
        if (id == identities.constEnd())
            continue;
        // setval(seq, 120, true) makes the next id 121. A table never written gets setval(seq, 1,
        // false), so its next id is 1, because the sequence cannot be set to 0.
        const qint64 counter = sqliteCounter(source, t);
        psql.line(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), %3, %4);")
                      .arg(t.name.toLower(), *id)
                      .arg(std::max<qint64>(counter, 1))
                      .arg(counter > 0 ? QStringLiteral("true") : QStringLiteral("false")));
    }
    psql.line(QStringLiteral("COMMIT;"));
    psql.line(QStringLiteral("ANALYZE;"));
    // Nothing reaches psql until flushIfLarge or finish. finish throws when psql failed, so the
    // log line below means the load committed.
    psql.finish();
    log(QStringLiteral("loaded and analysed in %1 s").arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    return target;
}

QStringList compare(const QString& sqlitePath, const db::ConnectionTarget& target, const Log& log)
{
    const SqliteFile file(sqlitePath);
    const QSqlDatabase source = file.database();
    db::Connection c(QStringLiteral("pgload-compare"));
    c.setConnectionString(db::initStringOf(target));
    c.open();
    const QMap<QString, QString> identities = identityColumns(c);
    QStringList problems;
    for (const Table& t : tablesOf(source)) {
        const Sum a = sumOf(source, t);
        // Both sides are queried with SQLite's column list, unquoted, so PostgreSQL resolves the
        // names through its lower-case folding.
        const Sum b = sumOf(c.database(), t);
        QString line = QStringLiteral("  %1: %2 rows, checksum %3").arg(t.name).arg(a.rows).arg(a.checksum, 16, 16, QLatin1Char('0'));
        // A difference in row count is reported alone; the checksums are compared only when the
        // counts match.
        if (a.rows != b.rows)
            problems << QStringLiteral("%1: %2 rows in SQLite, %3 in PostgreSQL").arg(t.name).arg(a.rows).arg(b.rows);
        else if (a.checksum != b.checksum)
            problems << QStringLiteral("%1: the values differ (checksum %2 in SQLite, %3 in PostgreSQL)")
                            .arg(t.name)
                            .arg(a.checksum, 16, 16, QLatin1Char('0'))
                            .arg(b.checksum, 16, 16, QLatin1Char('0'));
        else
            line += QStringLiteral(" - the same in PostgreSQL");
        const auto id = identities.constFind(t.name.toLower());
        if (id != identities.constEnd()) {
            const qint64 expected = sqliteCounter(source, t);
            // pg_sequence_last_value is NULL after setval(..., false), so a table never written
            // reads 0 here, matching sqliteCounter's 0.
            QSqlQuery q = run(c.database(), QStringLiteral("select coalesce(pg_sequence_last_value(pg_get_serial_sequence('%1', '%2')), 0)")
                                                .arg(t.name.toLower(), *id));
            // -1 means no row came back; because every expected counter is at least 0, this is
            // always reported.
            const qint64 counter = q.next() ? q.value(0).toLongLong() : -1;
            line += QStringLiteral("; counter %1").arg(counter);
            if (counter != expected)
                problems << QStringLiteral("%1: counter %2 in PostgreSQL, %3 in SQLite").arg(t.name).arg(counter).arg(expected);
        }
        log(line);
    }
    return problems;
}

}  // namespace pgload
