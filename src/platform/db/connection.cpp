#include "platform/db/connection.h"

#include "platform/db/log.h"
#include "platform/db/sql.h"
#include "platform/db/sqlitereader.h"
#include "platform/os/filedialogs.h"
#include "platform/os/text.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

#include <algorithm>
#include <sqlite3.h>

namespace db {

namespace {

// The PostgreSQL advisory lock that write transactions hold (an arbitrary, fixed key).
constexpr qint64 kWriteLock = 7219001;

QHash<QString, QString> parseInitString(const QString& init)
{
    QHash<QString, QString> map;
    for (const QString& part : init.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QString value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))))
            value = value.mid(1, value.size() - 2);
        map.insert(part.left(eq).trimmed().toLower(), value);
    }
    return map;
}

// The text of a data-link file: UTF-16 (either byte order, with or without a byte-order mark,
// told apart by where the zero bytes of its ASCII characters fall) or UTF-8. A null string when
// the bytes are no text in any of them.
QString decodeUdl(const QByteArray& bytes)
{
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    qsizetype start = 0;
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringDecoder::Utf16LE;
        start = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringDecoder::Utf16BE;
        start = 2;
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        start = 3;
    } else if (bytes.contains('\0')) {
        qsizetype even = 0, odd = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\0')
                ++(i % 2 ? odd : even);
        encoding = odd > even ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
    }
    QStringDecoder decoder(encoding);
    QString text = decoder.decode(QByteArrayView(bytes).sliced(start));
    if (decoder.hasError())
        return QString();
    for (const QChar c : std::as_const(text))
        if ((c.category() == QChar::Other_Control && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            || c.category() == QChar::Other_NotAssigned)
            return QString();
    return text.isNull() ? QStringLiteral("") : text;
}

ConnectionTarget targetFromInit(const QString& init, const QString& baseDir)
{
    const auto map = parseInitString(init);
    const QString provider = map.value(QStringLiteral("provider"));
    ConnectionTarget t;
    if (provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) {
        t.provider = Provider::SQLite;
        QString file = map.value(QStringLiteral("data source"));
        if (file.isEmpty())
            throw os::Error(QStringLiteral("数据连接未指定数据库文件 (Data Source)。"));
        if (file != QLatin1String(":memory:"))
            file = QFileInfo(os::joinPath(baseDir, file)).absoluteFilePath();
        t.database = file;
    } else if (provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
        t.provider = Provider::PostgreSQL;
        t.host = map.value(QStringLiteral("host"));
        t.port = map.value(QStringLiteral("port")).toInt();
        t.database = map.value(QStringLiteral("database"));
        // "Data Source=HOST[:PORT]/DATABASE"; Host, Port and Database given apart win.
        const QString source = map.value(QStringLiteral("data source"));
        if (!source.isEmpty()) {
            const int slash = source.indexOf(QLatin1Char('/'));
            const QString server = slash < 0 ? source : source.left(slash);
            const int colon = server.lastIndexOf(QLatin1Char(':'));
            if (t.host.isEmpty())
                t.host = colon < 0 ? server : server.left(colon);
            if (t.port == 0 && colon >= 0) {
                bool ok = false;
                t.port = server.mid(colon + 1).toInt(&ok);
                if (!ok || t.port <= 0 || t.port > 65535)
                    throw os::Error(QStringLiteral("数据连接中的端口号无效：%1").arg(source));
            }
            if (t.database.isEmpty() && slash >= 0)
                t.database = source.mid(slash + 1);
        }
        if (t.database.isEmpty())
            throw os::Error(QStringLiteral("数据连接未指定 PostgreSQL 数据库 (Data Source=服务器[:端口]/数据库)。"));
        t.user = map.value(QStringLiteral("user id"));
        t.password = map.value(QStringLiteral("password"));
    } else if (provider.contains(QLatin1String("Jet"), Qt::CaseInsensitive)
               || provider.contains(QLatin1String("ACE"), Qt::CaseInsensitive)) {
        throw os::Error(QStringLiteral("不支持 Access 数据库 (%1)，请在数据连接文件中使用 Provider=SQLite 或 Provider=PostgreSQL。")
                            .arg(provider));
    } else {
        throw os::Error(QStringLiteral("不支持的数据提供程序：%1").arg(provider.isEmpty() ? QStringLiteral("(空)") : provider));
    }
    return t;
}

}  // namespace

ConnectionTarget targetFromConnInfo(const QString& connInfo)
{
    ConnectionTarget t;
    t.provider = Provider::PostgreSQL;
    for (const QString& part : connInfo.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        const QString key = part.left(eq).trimmed().toLower();
        const QString value = part.mid(eq + 1).trimmed();
        if (eq <= 0)
            throw os::Error(QStringLiteral("PostgreSQL 连接参数无效：%1").arg(part));
        if (key == QLatin1String("host") || key == QLatin1String("hostaddr"))
            t.host = value;
        else if (key == QLatin1String("port"))
            t.port = value.toInt();
        else if (key == QLatin1String("dbname"))
            t.database = value;
        else if (key == QLatin1String("user"))
            t.user = value;
        else if (key == QLatin1String("password"))
            t.password = value;
        else
            throw os::Error(QStringLiteral("不支持的 PostgreSQL 连接参数：%1").arg(key));
    }
    if (t.database.isEmpty())
        throw os::Error(QStringLiteral("PostgreSQL 连接参数中没有数据库名 (dbname)。"));
    return t;
}

QString initStringOf(const ConnectionTarget& t)
{
    if (t.provider == Provider::SQLite)
        return QStringLiteral("Provider=SQLite;Data Source=%1").arg(t.database);
    QString server = t.host.isEmpty() ? QStringLiteral("localhost") : t.host;
    if (t.port > 0)
        server += QLatin1Char(':') + QString::number(t.port);
    QString s = QStringLiteral("Provider=PostgreSQL;Data Source=%1/%2").arg(server, t.database);
    if (!t.user.isEmpty())
        s += QStringLiteral(";User ID=") + t.user;
    if (!t.password.isEmpty())
        s += QStringLiteral(";Password=") + t.password;
    return s;
}

QString readUdlFile(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        throw os::Error(QStringLiteral("找不到数据连接文件 %1").arg(QDir::toNativeSeparators(path)));
    if (!f.open(QIODevice::ReadOnly))
        throw os::Error(QStringLiteral("无法读取数据连接文件 %1：%2").arg(QDir::toNativeSeparators(path), f.errorString()));
    const QString text = decodeUdl(f.readAll());
    const auto unreadable = [&path] {
        return os::Error(QStringLiteral("无法读取数据连接文件 %1：文件内容不是数据连接。").arg(QDir::toNativeSeparators(path)));
    };
    if (text.isNull())
        throw unreadable();
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('[')))
            continue;
        if (!line.contains(QLatin1Char('=')))
            throw unreadable();
        return line;
    }
    throw os::Error(QStringLiteral("数据连接文件 %1 中没有连接字符串").arg(QDir::toNativeSeparators(path)));
}

void writeUdlFile(const QString& path, const QString& initString)
{
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n")
                         + initString + QStringLiteral("\r\n");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw os::Error(QStringLiteral("无法写入数据连接文件 %1：%2").arg(QDir::toNativeSeparators(path), f.errorString()));
    QByteArray bytes("\xFF\xFE", 2);
    bytes += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    if (f.write(bytes) != bytes.size())
        throw os::Error(QStringLiteral("无法写入数据连接文件 %1：%2").arg(QDir::toNativeSeparators(path), f.errorString()));
}

ConnectionTarget resolveConnectionString(const QString& connectionString)
{
    const auto map = parseInitString(connectionString);
    if (map.contains(QStringLiteral("file name"))) {
        const QString path = QFileInfo(os::joinPath(QDir::currentPath(), map.value(QStringLiteral("file name"))))
                                 .absoluteFilePath();
        return targetFromInit(readUdlFile(path), QFileInfo(path).absolutePath());
    }
    return targetFromInit(connectionString, QDir::currentPath());
}

namespace {
// The files of a SQLite database: itself, its rollback journal, its write-ahead log and index.
const char* const kDatabaseFileSuffixes[] = {"", "-journal", "-wal", "-shm"};

// The first of a database's files that exists and that this process cannot write, or an empty
// text. SQLite opens such a file read-only, and the write-ahead log and index it then makes
// beside the database take the database file's mode: read-only until changed by hand.
QString unwritableDatabaseFile(const QString& database)
{
    for (const char* suffix : kDatabaseFileSuffixes) {
        const QFileInfo info(database + QLatin1String(suffix));
        if (info.exists() && !info.isWritable())
            return info.filePath();
    }
    return QString();
}

// Whether a file starts as a SQLite database does (an empty file is an empty database): true
// as well when it cannot be read, which opening it then reports. Read through SQLite's own
// file, never a descriptor of ours: another connection of this process may hold the file, and
// closing any descriptor of it would drop that connection's locks. Nothing is read as a
// database, nothing locked or written.
bool looksLikeDatabase(const QString& path)
{
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_file* file = nullptr;
    char head[16] = {};
    bool database = true;
    if (opened == SQLITE_OK && sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK
        && file && file->pMethods) {
        const int read = file->pMethods->xRead(file, head, sizeof head, 0);
        // A short read fills the rest with zeros: an empty file reads as all zeros.
        const bool empty = read == SQLITE_IOERR_SHORT_READ && std::all_of(std::begin(head), std::end(head), [](char c) { return c == 0; });
        if (read == SQLITE_OK || read == SQLITE_IOERR_SHORT_READ)
            database = empty || QByteArray(head, sizeof head) == QByteArray("SQLite format 3\0", 16);
    }
    sqlite3_close_v2(handle);
    return database;
}
}  // namespace

Connection::Connection(const QString& name, QObject* parent) : QObject(parent), name_(name)
{
    static QAtomicInt counter;
    qtName_ = QStringLiteral("%1#%2").arg(name).arg(counter.fetchAndAddRelaxed(1));
    setObjectName(name);
}

Connection::~Connection()
{
    close();
}

void Connection::open()
{
    close();
    errors_.clear();
    target_ = resolveConnectionString(connectionString_);
    const QString file = QDir::toNativeSeparators(target_.database);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            target_.provider == Provider::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), qtName_);
        db.setDatabaseName(target_.database);
        if (target_.provider == Provider::SQLite) {
            QString refusal;
            if (target_.database != QLatin1String(":memory:") && !QFileInfo::exists(target_.database))
                refusal = QStringLiteral("找不到数据库文件 %1").arg(file);
            else if (QFileInfo(target_.database).isDir())
                refusal = QStringLiteral("%1 是一个文件夹，不是数据库文件。").arg(file);
            else if (const QString readOnly = unwritableDatabaseFile(target_.database);
                     !readOnly.isEmpty() && looksLikeDatabase(target_.database))
                refusal = QStringLiteral("无法写入数据库文件 %1（文件或所在文件夹是只读的）。").arg(QDir::toNativeSeparators(readOnly));
            if (!refusal.isEmpty()) {
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(qtName_);
                throw recordError(refusal, QString());
            }
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(commandTimeout_ * 1000));
        } else {
            db.setHostName(target_.host);
            if (target_.port)
                db.setPort(target_.port);
            db.setUserName(target_.user);
            db.setPassword(target_.password);
        }
        if (!db.open()) {
            const QSqlError e = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(qtName_);
            if (target_.provider == Provider::SQLite)
                throw recordError(QStringLiteral("无法打开数据库文件 %1（%2）").arg(file, e.text()), e.nativeErrorCode());
            throw recordError(e.text(), e.nativeErrorCode());
        }
        if (target_.provider == Provider::SQLite) {
            // Read once before any write: a file that is no database is refused untouched.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
                const QSqlError error = probe.lastError();
                const QString native = error.nativeErrorCode();
                probe = QSqlQuery();
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(qtName_);
                // A sound database whose folder or file cannot be written cannot be opened
                // either (its write-ahead log cannot be made); what is no database stays so.
                const QFileInfo info(target_.database);
                const int code = native.toInt() & 0xff;  // the primary result code
                // Held by another connection or program past the busy time-out: a sound
                // database, said as busy.
                if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
                    throw recordError(QStringLiteral("无法打开数据库文件 %1：%2").arg(file, sql::errorMessage(Provider::SQLite, error)), native);
                const bool notDatabase = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
                if (!notDatabase && (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable()))
                    throw recordError(QStringLiteral("无法写入数据库文件 %1（文件或所在文件夹是只读的）。").arg(file), native);
                throw recordError(QStringLiteral("%1 不是数据库文件，或者已经损坏。").arg(file), native);
            }
        }
    }
    if (verify) {
        try {
            verify(*this);
        } catch (...) {
            const QList<ErrorEntry> errors = errors_;
            close();
            errors_ = errors;
            throw;
        }
    }
    {
        QSqlDatabase db = QSqlDatabase::database(qtName_, false);
        if (target_.provider == Provider::SQLite) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
            // 64 MB of page cache (the default is 2 MB): the lines, their orders and the
            // product and supplier tables that reports join stay in memory.
            q.exec(QStringLiteral("PRAGMA cache_size=-65536"));
            if (target_.database != QLatin1String(":memory:"))
                q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
    }
    if (target_.provider == Provider::SQLite && target_.database != QLatin1String(":memory:")) {
        protectedFile_ = target_.database;
        for (const char* suffix : kDatabaseFileSuffixes)
            os::protectFile(protectedFile_ + QLatin1String(suffix));
    }
    schema_ = Schema();
    if (afterConnect)
        afterConnect(*this);
    Q_EMIT opened();
}

void Connection::close()
{
    if (!protectedFile_.isEmpty()) {
        for (const char* suffix : kDatabaseFileSuffixes)
            os::releaseFile(protectedFile_ + QLatin1String(suffix));
        protectedFile_.clear();
    }
    if (!QSqlDatabase::contains(qtName_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(qtName_, false);
        if (inTransaction_)
            db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(qtName_);
    inTransaction_ = false;
    transactionId_ = 0;
    schema_ = Schema();
    Q_EMIT closed();
}

void Connection::setProgressTick(std::function<void()> tick)
{
    progressTick_ = std::move(tick);
    if (isOpen() && target_.provider == Provider::SQLite)
        SqliteRowReader::watchProgress(*this, bool(progressTick_));
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(qtName_) && QSqlDatabase::database(qtName_, false).isOpen();
}

QSqlDatabase Connection::database()
{
    if (!isOpen() && !reconnectIfLost()) {
        if (isLost())  // inside a transaction
            throw recordError(QStringLiteral("与数据库服务器的连接已断开，未提交的修改已撤销。"), QString());
        throw DatabaseError(QStringLiteral("连接 %1 未打开").arg(name_));
    }
    return QSqlDatabase::database(qtName_, false);
}

bool Connection::isLost() const
{
    return target_.provider == Provider::PostgreSQL && QSqlDatabase::contains(qtName_)
           && !QSqlDatabase::database(qtName_, false).isOpen();
}

bool Connection::reconnectIfLost()
{
    if (!isLost())
        return false;
    if (inTransaction_) {
        // The server ended the transaction with the connection: what it wrote is gone, and
        // the rest of it must not go on in a new one.
        qCWarning(lcDb) << "connection" << name_ << "lost inside a transaction";
        return false;
    }
    qCWarning(lcDb) << "connection" << name_ << "lost; connecting again";
    QSqlDatabase db = QSqlDatabase::database(qtName_, false);
    db.close();
    if (!db.open()) {
        const QSqlError e = db.lastError();
        const QString reason = e.text().section(QLatin1Char('\n'), 0, 0).trimmed();
        const QString text = QStringLiteral("与数据库服务器的连接已断开，重新连接失败：%1").arg(reason);
        errors_ = {ErrorEntry{text, e.nativeErrorCode()}};
        const DatabaseError error(text, e.nativeErrorCode(), reason);
        qCWarning(lcDb).noquote() << name_ << error.text();
        throw error;
    }
    savepoints_ = 0;
    if (afterConnect)
        afterConnect(*this);
    return true;
}

bool Connection::transactionAlive()
{
    if (isLost())
        return false;
    if (target_.provider == Provider::SQLite)
        return sqliteInTransaction(QSqlDatabase::database(qtName_, false)).value_or(true);
    return true;
}

DatabaseError Connection::recordError(const QString& description, const QString& nativeError)
{
    errors_ = {ErrorEntry{description, nativeError}};
    return DatabaseError(description, nativeError);
}

void Connection::beginTrans()
{
    QSqlDatabase db = database();
    if (inTransaction_)
        throw recordError(QStringLiteral("连接 %1 已在事务中").arg(name_), QString());
    if (target_.provider == Provider::SQLite) {
        // Waits (busy time-out) for the write lock now, instead of failing on a later upgrade.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw recordError(sql::errorMessage(target_.provider, q.lastError()), q.lastError().nativeErrorCode());
    } else {
        // The first statement after a server restart finds the connection dropped.
        if (!db.transaction() && (!reconnectIfLost() || !db.transaction()))
            throw recordError(failureText(db.lastError()), db.lastError().nativeErrorCode());
        try {
            const qint64 id = takeWriteLock(db);
            settleUnknownWrites(db, id, nullptr);
            transactionId_ = id;
        } catch (const DatabaseError&) {
            db.rollback();
            throw;
        }
    }
    inTransaction_ = true;
    savepoints_ = 0;
}

qint64 Connection::takeWriteLock(QSqlDatabase& db)
{
    // Write transactions take turns, as on SQLite: the reads a save makes before it writes
    // (the next manual number, products to register) see every save committed before it.
    // It waits up to the command time-out for the one before. The id comes in the same round
    // trip: it names the transaction should the answer to its COMMIT be lost.
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("set local lock_timeout = %1").arg(qMax(1, commandTimeout_ * 1000)))
        && q.exec(QStringLiteral("select pg_advisory_xact_lock(%1), txid_current()").arg(kWriteLock)) && q.next())
        return q.value(1).toLongLong();
    throw recordError(failureText(q.lastError()), q.lastError().nativeErrorCode());
}

QString Connection::failureText(const QSqlError& e) const
{
    const QString text = sql::errorMessage(target_.provider, e);
    if (!isLost() || sql::isConnectionLost(target_.provider, e))
        return text;
    // A line that broke under the statement: libpq may leave no message, or one of its own.
    return sql::connectionLostText(true) + (text.isEmpty() ? QString() : QStringLiteral("（") + text + QStringLiteral("）"));
}

UnknownWrites& Connection::unknownWrites() const
{
    return UnknownWrites::of(initStringOf(ConnectionTarget{target_.provider, target_.database, target_.host.toLower(),
                                                           target_.port, QString(), QString()}));
}

void Connection::settleUnknownWrites(QSqlDatabase& db, qint64 current, QString* why)
{
    UnknownWrites& writes = unknownWrites();
    const QList<qint64> ids = writes.unknown();
    // An id past the current one was never handed out by this server (its history was lost
    // with a crash before the id was made durable): never committed. txid_status refuses it.
    QStringList asked;
    for (const qint64 id : ids) {
        if (id >= current)
            writes.settle(id, false);
        else
            asked << QStringLiteral("txid_status(%1)").arg(id);
    }
    if (asked.isEmpty())
        return;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select ") + asked.join(QLatin1String(", "))) || !q.next())
        throw recordError(failureText(q.lastError()), q.lastError().nativeErrorCode());
    int column = 0;
    for (const qint64 id : ids) {
        if (id >= current)
            continue;
        const QString told = q.value(column++).toString();
        qCInfo(lcDb) << "transaction" << id << "whose commit was not answered is" << (told.isEmpty() ? QStringLiteral("not known") : told);
        if (told == QLatin1String("committed") || told == QLatin1String("aborted")) {
            writes.settle(id, told == QLatin1String("committed"));
        } else if (why) {
            *why = told == QLatin1String("in progress") ? QStringLiteral("这次操作在服务器上还没有结束")
                                                         : QStringLiteral("服务器已经查不到这次操作的结果");
        }
    }
}

bool Connection::learnOutcomes(QString* why)
{
    try {
        reconnectIfLost();  // throws when the server cannot be reached
        QSqlDatabase db = database();
        // The first statement after a server restart finds the connection dropped.
        if (!db.transaction() && (!reconnectIfLost() || !db.transaction()))
            throw recordError(failureText(db.lastError()), db.lastError().nativeErrorCode());
        try {
            settleUnknownWrites(db, takeWriteLock(db), why);
        } catch (const DatabaseError&) {
            db.rollback();
            throw;
        }
        db.rollback();
    } catch (const DatabaseError& e) {
        qCWarning(lcDb).noquote() << "outcomes of writes left unknown not learned:" << e.text();
        if (why)
            *why = e.reason();
    }
    return unknownWrites().unknown().isEmpty();
}

void Connection::describeUnknownWrite(qint64 transaction, const QString& subject, std::any detail)
{
    unknownWrites().describe(transaction, subject, std::move(detail));
}

void Connection::learnUnknownWrites()
{
    if (target_.provider != Provider::PostgreSQL || inTransaction_ || unknownWrites().unknown().isEmpty())
        return;
    QString why;
    if (learnOutcomes(&why))
        return;
    const QString text = commitUnknownText(why);
    qCWarning(lcDb).noquote() << name_ << "writes nothing while an outcome is not known:" << text;
    throw CommitUnknown(text, QString(), unknownWrites().unknown().value(0), why);
}

QList<LearnedWrite> Connection::takeLearnedWrites(const QString& prefix)
{
    return unknownWrites().take(prefix);
}

std::optional<UnknownWrite> Connection::unknownWrite(const QString& subject) const
{
    return unknownWrites().pending(subject);
}

QString Connection::commitUnknownText(const QString& why, bool promise)
{
    QString text = sql::connectionLostText(false);
    if (promise)
        text += QStringLiteral("再次执行这项操作时会先查明这次的结果，已经完成的不会再做一次。");
    if (!why.isEmpty())
        text += QStringLiteral("（") + why + QStringLiteral("）");
    return text;
}

void Connection::commitTrans()
{
    QSqlDatabase db = database();
    if (!inTransaction_)
        throw recordError(QStringLiteral("连接 %1 没有打开的事务").arg(name_), QString());
    QSqlError failure;
    if (target_.provider == Provider::SQLite) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("COMMIT")))
            failure = q.lastError();
    } else if (!db.commit()) {
        failure = db.lastError();
    }
    const qint64 id = std::exchange(transactionId_, 0);
    if (!failure.isValid()) {
        inTransaction_ = false;
        return;
    }
    // A failed COMMIT ends the transaction on PostgreSQL; SQLite ends it for some failures.
    if (target_.provider == Provider::PostgreSQL || !transactionAlive())
        inTransaction_ = false;
    if (target_.provider == Provider::PostgreSQL && id != 0 && isLost()) {
        // The COMMIT went out and its answer was lost with the line: the server may have
        // committed. Said only once the server tells.
        UnknownWrites& writes = unknownWrites();
        writes.add(id);
        QString why;
        learnOutcomes(&why);
        if (writes.isUnknown(id)) {
            const QString text = commitUnknownText(why);
            errors_ = {ErrorEntry{text, failure.nativeErrorCode()}};
            qCWarning(lcDb).noquote() << name_ << "transaction" << id << text;
            throw CommitUnknown(text, failure.nativeErrorCode(), id, why);
        }
        if (writes.forget(id).value_or(false)) {
            qCWarning(lcDb) << "commit of transaction" << id << "on" << name_ << "lost its answer; the server committed it";
            return;
        }
    }
    throw recordError(failureText(failure), failure.nativeErrorCode());
}

void Connection::rollbackTrans()
{
    if (!inTransaction_)
        return;
    inTransaction_ = false;
    if (!transactionAlive())
        return;  // the database ended it already
    QSqlDatabase db = database();
    if (target_.provider == Provider::SQLite) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("ROLLBACK")))
            throw recordError(sql::errorMessage(target_.provider, q.lastError()), q.lastError().nativeErrorCode());
    } else if (!db.rollback()) {
        throw recordError(sql::errorMessage(target_.provider, db.lastError()), db.lastError().nativeErrorCode());
    }
}

QString Connection::pushSavepoint()
{
    if (!inTransaction_)
        throw recordError(QStringLiteral("连接 %1 没有打开的事务").arg(name_), QString());
    const QString name = QStringLiteral("sp%1").arg(++savepoints_);
    execute(QStringLiteral("SAVEPOINT ") + name);
    return name;
}

void Connection::releaseSavepoint(const QString& name)
{
    execute(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

void Connection::rollbackToSavepoint(const QString& name)
{
    if (!transactionAlive())
        return;  // the whole transaction is gone, the savepoint with it
    // ROLLBACK TO keeps the savepoint open; release it so the outer transaction goes on clean.
    execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
    execute(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

int Connection::execute(const QString& statement, const QVariantMap& params)
{
    QSqlQuery q = sql::exec(*this, statement, params);
    return q.numRowsAffected();
}

QVariant Connection::scalar(const QString& statement, const QVariantMap& params)
{
    QSqlQuery q = sql::read(*this, statement, params);
    return q.next() ? q.value(0) : QVariant();
}

const Schema& Connection::schema()
{
    if (schema_.isLoaded() || (!isOpen() && !isLost()))
        return schema_;
    // Read as any query is: once more on a new connection when the server had dropped this one
    // (outside a transaction); any other failure is reported, and the next use reads it again.
    for (bool retried = false;; retried = true) {
        const QSqlError e = schema_.load(database());
        if (!e.isValid())
            return schema_;
        qCWarning(lcDb).noquote() << name_ << "table layout not read:" << e.text();
        if (retried || !reconnectIfLost())
            throw recordError(sql::errorMessage(target_.provider, e), e.nativeErrorCode());
    }
}

}  // namespace db
