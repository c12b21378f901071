#include "platform/db/connection.h"
#include "platform/db/sql.h"
#include "platform/db/transaction.h"
#include "support/failingcommits.h"
#include "support/testdb.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QtTest>

#include <optional>

#include <fcntl.h>
#include <sqlite3.h>

// Opens a connection on ".\\condb.udl" with dir as the current folder; returns the error's text.
QString openIn(const QString& dir, db::Connection& c)
{
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir);
    c.setConnectionString(QStringLiteral("FILE NAME=.\\condb.udl"));
    QString message;
    try {
        c.open();
    } catch (const os::Error& e) {
        message = e.text();
    }
    QDir::setCurrent(oldDir);
    return message;
}

class TestConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Outcomes of writes left unknown, learned before the next write: one the server cannot
    // tell of (an id past its history, as after a crash that lost it) is taken as never
    // committed, and the write goes on; another connection to the database learns them too.
    void unknownWritesLearnedBeforeWriting()
    {
        if (TestDatabase::postgresServer().isEmpty())
            QSKIP("runs with the PostgreSQL tests (PURCHASING_TEST_PG): SQLite leaves no commit unknown");
        TestDatabase tdb;
        auto c = tdb.connect();
        const qint64 now = c->scalar(QStringLiteral("select txid_current()")).toLongLong();
        db::UnknownWrites& writes = c->unknownWrites();
        writes.add(now + 1000000);
        writes.describe(now + 1000000, QStringLiteral("test future"), 1);
        {
            db::Transaction t(*c);
            c->execute(QStringLiteral("insert into tUnits (fName) values ('箱')"));
            t.commit();
        }
        QVERIFY(writes.unknown().isEmpty());
        const QList<db::LearnedWrite> learned = tdb.connect(QStringLiteral("other"))->takeLearnedWrites(QStringLiteral("test "));
        QCOMPARE(learned.size(), 1);
        QVERIFY(!learned[0].committed);
        QCOMPARE(c->scalar(QStringLiteral("select count(*) from tUnits where fName = '箱'")).toInt(), 1);
    }

    // The data-link file in the forms it is written in, resolved against the current folder.
    void udlForms_data()
    {
        QTest::addColumn<QString>("encoding");  // how the text is written; "bytes": raw stands
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("error");
        QTest::newRow("utf-16le with bom") << "utf-16le bom" << QByteArray() << true << QString();
        QTest::newRow("utf-16le") << "utf-16le" << QByteArray() << true << QString();
        QTest::newRow("utf-16be with bom") << "utf-16be bom" << QByteArray() << true << QString();
        QTest::newRow("utf-16be") << "utf-16be" << QByteArray() << true << QString();
        QTest::newRow("utf-8") << "utf-8" << QByteArray() << true << QString();
        QTest::newRow("utf-8 with bom") << "utf-8 bom" << QByteArray() << true << QString();
        QTest::newRow("jet refused")
            << "bytes" << QByteArray("[oledb]\r\nProvider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb\r\n") << false
            << QStringLiteral("不支持 Access 数据库");
        QTest::newRow("missing database")
            << "bytes" << QByteArray("[oledb]\r\nProvider=SQLite;Data Source=nothere.db\r\n") << false
            << QStringLiteral("找不到数据库文件");
        QTest::newRow("no init string") << "bytes" << QByteArray("[oledb]\r\n; nothing\r\n") << false
                                        << QStringLiteral("没有连接字符串");
        // %udl stands for the data-link file's path.
        const QString unreadable = QStringLiteral("无法读取数据连接文件 %udl");
        for (const quint32 seed : {1u, 2u, 3u}) {
            QRandomGenerator random(seed);
            QByteArray bytes(512, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            QTest::addRow("random bytes %u", seed) << "bytes" << bytes << false << unreadable;
        }
        QTest::newRow("text without a data link") << "bytes" << QByteArray("hello\r\n") << false << unreadable;
    }
    void udlForms()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, raw);
        QFETCH(bool, opens);
        QFETCH(QString, error);
        TestDatabase tdb;
        QFile udl(tdb.udlPath());
        QVERIFY(udl.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                                            "%1\r\n").arg(tdb.initString());
        QByteArray bytes = raw;
        if (encoding.startsWith(QLatin1String("utf-16"))) {
            const bool le = encoding.startsWith(QLatin1String("utf-16le"));
            if (encoding.endsWith(QLatin1String("bom")))
                bytes = le ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
            bytes += QStringEncoder(le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE).encode(text);
        } else if (encoding.startsWith(QLatin1String("utf-8"))) {
            bytes = encoding.endsWith(QLatin1String("bom")) ? QByteArray("\xEF\xBB\xBF") : QByteArray();
            bytes += text.toUtf8();
        }
        udl.write(bytes);
        udl.close();
        db::Connection c(QStringLiteral("ADOCon"));
        const QString message = openIn(tdb.dir(), c);
        QCOMPARE(c.isOpen(), opens);
        if (opens)
            QCOMPARE(c.scalar(QStringLiteral("select fcode from tuser")).toString(), QStringLiteral("001"));
        else
            QVERIFY2(message.contains(QString(error).replace(QLatin1String("%udl"), QDir::toNativeSeparators(tdb.udlPath()))),
                     qPrintable(message));
    }

    // A PostgreSQL data link names its server and database in either form.
    void postgresTargets_data()
    {
        QTest::addColumn<QString>("init");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("error");
        const QString pg = QStringLiteral("Provider=PostgreSQL;User ID=u;Password=p;");
        QTest::newRow("host, port, database")
            << pg + "Data Source=10.0.0.5:5433/purchasing" << "10.0.0.5" << 5433 << "purchasing" << QString();
        QTest::newRow("default port") << pg + "Data Source=dbhost/purchasing" << "dbhost" << 0 << "purchasing" << QString();
        QTest::newRow("separate keys")
            << pg + "Host=h;Port=6000;Database=d" << "h" << 6000 << "d" << QString();
        QTest::newRow("bad port") << pg + "Data Source=h:x/d" << QString() << 0 << QString() << "端口号无效";
        QTest::newRow("no database") << pg + "Data Source=h:5432" << QString() << 0 << QString() << "未指定 PostgreSQL 数据库";
    }
    void postgresTargets()
    {
        QFETCH(QString, init);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, error);
        try {
            const db::ConnectionTarget t = db::resolveConnectionString(init);
            QVERIFY2(error.isEmpty(), "no error reported");
            QCOMPARE(t.provider, db::Provider::PostgreSQL);
            QCOMPARE(t.host, host);
            QCOMPARE(t.port, port);
            QCOMPARE(t.database, database);
            QCOMPARE(t.user, QStringLiteral("u"));
            QCOMPARE(t.password, QStringLiteral("p"));
            // The init string written for a target leads back to it.
            QCOMPARE(db::resolveConnectionString(db::initStringOf(t)).database, database);
        } catch (const os::Error& e) {
            QVERIFY2(!error.isEmpty() && e.text().contains(error), qPrintable(e.text()));
        }
    }

    // A database this user cannot write is refused as read-only, naming the file that cannot be
    // written, and nothing is made beside it (SQLite would make its write-ahead log and index
    // with the database file's mode, keeping it read-only after the file is made writable); once
    // the file can be written, it opens and takes writes. A file there that is no database is
    // still called so.
    void readOnlyDatabase_data()
    {
        QTest::addColumn<QString>("readOnly");  // what this user cannot write
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("named");     // the file the message names: data.db + this
        const QString readOnly = QStringLiteral("无法写入数据库文件 %1（文件或所在文件夹是只读的）。");
        QTest::newRow("folder, sound database") << "folder" << true << readOnly << "";
        QTest::newRow("folder, no database") << "folder" << false << QStringLiteral("%1 不是数据库文件，或者已经损坏。") << "";
        QTest::newRow("database file") << "file" << true << readOnly << "";
        QTest::newRow("database file, no database") << "file" << false << QStringLiteral("%1 不是数据库文件，或者已经损坏。") << "";
        QTest::newRow("write-ahead log and index left read-only") << "-wal -shm" << true << readOnly << "-wal";
    }
    void readOnlyDatabase()
    {
        QFETCH(QString, readOnly);
        QFETCH(bool, sound);
        QFETCH(QString, message);
        QFETCH(QString, named);
        TestDatabase tdb;
        if (tdb.isPostgres())
            QSKIP("a PostgreSQL database is no file of this workstation");
        tdb.connect().reset();  // opened once: in write-ahead-log mode, as the program leaves it
        QTemporaryDir dir;
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(QStringLiteral("data.db"));
        if (sound) {
            QVERIFY(QFile::copy(tdb.path(), target));
        } else {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("just some text, no database\n").repeated(200));
        }
        db::writeUdlFile(QDir(folder).filePath(QStringLiteral("condb.udl")), QStringLiteral("Provider=SQLite;Data Source=data.db"));
        const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto writable = readable | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        const auto enterable = readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(dir.path(), enterable | QFile::WriteOwner));
        QStringList locked;  // the files this user cannot write
        if (readOnly.startsWith(u'-')) {
            for (const QString& suffix : readOnly.split(u' ')) {
                QFile side(target + suffix);  // left behind empty, as a read-only opening leaves them
                QVERIFY(side.open(QIODevice::WriteOnly));
                locked << side.fileName();
            }
        } else if (readOnly == QLatin1String("file")) {
            locked << target;
        }
        for (const QString& file : std::as_const(locked))
            QVERIFY(QFile::setPermissions(file, readable));
        QVERIFY(QFile::setPermissions(target, locked.contains(target) || readOnly == QLatin1String("folder") ? readable : writable));
        QVERIFY(QFile::setPermissions(folder, readOnly == QLatin1String("folder") ? enterable : enterable | writable));
        const QString text = asUnprivileged([&folder] {
            db::Connection c(QStringLiteral("ADOCon"));
            return openIn(folder, c);
        });
        QFile::setPermissions(folder, enterable | writable);
        QCOMPARE(text, message.arg(QDir::toNativeSeparators(target + named)));
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            QCOMPARE(QFile::exists(target + QLatin1String(suffix)), locked.contains(target + QLatin1String(suffix)));
        if (!sound || readOnly == QLatin1String("folder"))
            return;

        // Made writable again: the database opens and takes a write.
        for (const QString& file : std::as_const(locked))
            QVERIFY(QFile::setPermissions(file, writable));
        const QString written = asUnprivileged([&folder] {
            db::Connection c(QStringLiteral("ADOCon"));
            QString error = openIn(folder, c);
            try {
                if (error.isEmpty())
                    c.execute(QStringLiteral("insert into tUnits (fName) values ('套')"));
            } catch (const os::Error& e) {
                error = e.text();
            }
            return error.isEmpty() ? QStringLiteral("written") : error;
        });
        QCOMPARE(written, QStringLiteral("written"));
    }

    // A database another program holds with an exclusive lock (rollback journal) is said busy,
    // naming the file, not damaged; nothing is written; once released it opens.
    void busyDatabaseSaidBusy()
    {
        TestDatabase tdb;
        if (tdb.isPostgres())
            QSKIP("a PostgreSQL server waits for its locks, it has no file");
        tdb.connect()->execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(tdb.path());
        QVERIFY(holder.open());
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        db::Connection c(QStringLiteral("ADOCon"));
        c.setCommandTimeout(0);
        const QString message = openIn(tdb.dir(), c);
        QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        holder.close();
        holder = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QVERIFY(!c.isOpen());
        QCOMPARE(message, QStringLiteral("无法打开数据库文件 %1：数据库正忙（其他用户或窗口正在写入），这次操作没有完成。请稍后再试。（database is locked）")
                              .arg(QDir::toNativeSeparators(tdb.path())));
        QVERIFY(!QFile::exists(tdb.path() + QStringLiteral("-wal")));
        QCOMPARE(openIn(tdb.dir(), c), QString());
        QVERIFY(c.isOpen());
    }

    // Deciding whether a read-only file is a database never closes a descriptor of a file
    // that another connection of this process holds: that would drop the connection's locks,
    // and another program could then write under its read.
    void refusalKeepsTheLocksOfThisProcess()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)));
        const QString folder = dir.path();
        const QString result = asUnprivileged([&folder]() -> QString {
            const QString path = QDir(folder).filePath(QStringLiteral("data.db"));
            sqlite3* holder = nullptr;
            sqlite3_open_v2(QFile::encodeName(path).constData(), &holder, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            sqlite3_exec(holder, "create table t (x); insert into t values (1); begin; select count(*) from t;", nullptr, nullptr, nullptr);
            // The read's shared lock is held; the file is then made read-only.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            db::writeUdlFile(QDir(folder).filePath(QStringLiteral("condb.udl")), QStringLiteral("Provider=SQLite;Data Source=data.db"));
            db::Connection c(QStringLiteral("ADOCon"));
            const QString refusal = openIn(folder, c);
            // Another process asks whether the shared lock is still held.
            const pid_t pid = ::fork();
            if (pid == 0) {
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
                struct flock lock = {};
                lock.l_type = F_WRLCK;
                lock.l_whence = SEEK_SET;
                lock.l_start = 0x40000000 + 2;  // SQLite's shared-lock bytes
                lock.l_len = 510;
                ::_exit(fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_RDLCK ? 0 : 1);
            }
            int status = 1;
            ::waitpid(pid, &status, 0);
            sqlite3_close_v2(holder);
            return refusal.left(8) + (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QStringLiteral(" kept") : QStringLiteral(" lost"));
        });
        QCOMPARE(result, QStringLiteral("无法写入数据库文 kept"));
    }

    void missingUdlNamesTheFile()
    {
        QTemporaryDir empty;
        db::Connection c(QStringLiteral("adocnClothing"));
        const QString message = openIn(empty.path(), c);
        QVERIFY(!c.isOpen());
        QVERIFY2(message.contains(QStringLiteral("condb.udl")), qPrintable(message));
    }

    // The guard: rolled back unless committed; nested guards are savepoints of the outer one.
    void transactionGuard()
    {
        TestDatabase tdb;
        auto c = tdb.connect();
        const auto insert = [&](const QString& name) {
            c->execute(QStringLiteral("insert into tUnits (fName) values (:n)"), {{QStringLiteral("n"), name}});
        };
        const auto units = [&] { return c->scalar(QStringLiteral("select group_concat(fName, ',') from (select fName from tUnits order by fName) t")).toString(); };
        {
            db::Transaction t(*c);
            insert(QStringLiteral("a"));
        }
        QVERIFY(!c->inTransaction());
        QCOMPARE(units(), QString());
        {
            db::Transaction outer(*c);
            insert(QStringLiteral("b"));
            {
                db::Transaction inner(*c);
                QVERIFY(inner.isNested());
                insert(QStringLiteral("c"));
            }  // rolled back to its savepoint only
            {
                db::Transaction inner(*c);
                insert(QStringLiteral("d"));
                inner.commit();
            }
            QVERIFY(c->inTransaction());
            outer.commit();
        }
        QVERIFY(!c->inTransaction());
        QCOMPARE(units(), QStringLiteral("b,d"));

        QVERIFY_THROWS_EXCEPTION(db::DatabaseError, c->execute(QStringLiteral("select * from nosuchtable")));
        QCOMPARE(c->errors().size(), 1);
        QVERIFY(c->errors().first().description.contains(QStringLiteral("nosuchtable")));
    }

    // A commit that the database fails and ends by itself (as SQLite does on a full disk): the
    // error thrown, the guard's rollback only forgets the transaction, nothing is kept, and the
    // connection goes on (a commit failing inside a nested guard's outer transaction too).
    void commitEndedByTheDatabase_data()
    {
        QTest::addColumn<bool>("nested");
        QTest::newRow("outermost") << false;
        QTest::newRow("with a committed savepoint") << true;
    }
    void commitEndedByTheDatabase()
    {
        QFETCH(bool, nested);
        TestDatabase tdb;
        auto c = tdb.connect();
        {
            FailingCommits failing(*c, {QStringLiteral("tUnits")});
            db::Transaction t(*c);
            c->execute(QStringLiteral("insert into tUnits (fName) values ('a')"));
            if (nested) {
                db::Transaction inner(*c);
                c->execute(QStringLiteral("insert into tUnits (fName) values ('b')"));
                inner.commit();
            }
            try {
                t.commit();
                QFAIL("the commit did not fail");
            } catch (const db::DatabaseError& e) {
                QVERIFY2(e.text().contains(failing.message()), qPrintable(e.text()));
            }
            QVERIFY(t.isActive());
            t.rollback();
            QVERIFY(!c->inTransaction());
        }
        QCOMPARE(c->scalar(QStringLiteral("select count(*) from tUnits")).toInt(), 0);
        db::Transaction again(*c);
        c->execute(QStringLiteral("insert into tUnits (fName) values ('c')"));
        again.commit();
        QCOMPARE(c->scalar(QStringLiteral("select count(*) from tUnits")).toInt(), 1);
    }

    // The failures a user can meet, said in Chinese with what to do and the database's own
    // message in brackets; the native code as the database gave it.
    void failuresExplained_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("explained");
        QTest::addColumn<QString>("sqlite");    // the database's message and primary code
        QTest::addColumn<int>("sqliteCode");
        QTest::addColumn<QString>("postgres");  // and its SQLSTATE
        QTest::addColumn<QString>("sqlstate");
        QTest::newRow("disk full at commit")
            << "full" << QStringLiteral("磁盘已满，无法写入数据库。请腾出磁盘空间后再试。") << "database or disk is full" << 13
            << "could not extend file: No space left on device" << "53100";
        QTest::newRow("read-only")
            << "readonly" << QStringLiteral("数据库是只读的，无法写入。请检查数据库的写入权限后再试。")
            << "attempt to write a readonly database" << 8 << "cannot execute INSERT in a read-only transaction" << "25006";
        QTest::newRow("busy")
            << "busy" << QStringLiteral("数据库正忙（其他用户或窗口正在写入），这次操作没有完成。请稍后再试。")
            << "database is locked" << 5 << "canceling statement due to lock timeout" << "55P03";
    }
    void failuresExplained()
    {
        QFETCH(QString, cause);
        QFETCH(QString, explained);
        TestDatabase tdb;
        auto c = tdb.connect();
        auto other = tdb.connect(QStringLiteral("other"));
        const bool postgres = tdb.isPostgres();
        std::optional<FailingCommits> failing;
        std::optional<db::Transaction> holder;
        if (cause == QLatin1String("full")) {
            failing.emplace(*c, QStringList{QStringLiteral("tUnits")}, FailingCommits::Cause::DiskFull);
        } else if (cause == QLatin1String("readonly")) {
            c->execute(postgres ? QStringLiteral("set default_transaction_read_only = on") : QStringLiteral("pragma query_only = 1"));
        } else {
            c->close();
            c->setCommandTimeout(0);
            c->open();
            holder.emplace(*other);
        }
        QString text;
        QString code;
        try {
            db::Transaction t(*c);
            c->execute(QStringLiteral("insert into tUnits (fName) values ('套')"));
            t.commit();
        } catch (const db::DatabaseError& e) {
            text = e.text();
            code = e.nativeError();
        }
        if (postgres) {
            QFETCH(QString, postgres);
            QFETCH(QString, sqlstate);
            QCOMPARE(text, explained + QStringLiteral("（") + postgres + QStringLiteral("）"));
            QCOMPARE(code, sqlstate);
        } else {
            QFETCH(QString, sqlite);
            QFETCH(int, sqliteCode);
            QCOMPARE(text, explained + QStringLiteral("（") + sqlite + QStringLiteral("）"));
            QCOMPARE(code.toInt() & 0xff, sqliteCode);
        }
        QCOMPARE(c->errors().value(0).description, text);
        QVERIFY(!c->inTransaction());
        failing.reset();
        holder.reset();
        if (cause == QLatin1String("readonly"))
            c->execute(postgres ? QStringLiteral("set default_transaction_read_only = off") : QStringLiteral("pragma query_only = 0"));
        QCOMPARE(c->scalar(QStringLiteral("select count(*) from tUnits")).toInt(), 0);
    }

    // The reason a driver gives is never dropped: libpq's own messages may begin with an empty
    // line, and a failure without any text still says that none was given.
    void failureTextNeverEmpty_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("databaseText");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("server message") << true << "ERROR:  relation \"x\" does not exist\nLINE 1: ..." << "42P01"
                                        << "relation \"x\" does not exist";
        QTest::newRow("libpq, empty first line") << true << "\nout of memory\n" << "" << "out of memory";
        QTest::newRow("lost, empty first line")
            << true << "\n\tserver closed the connection unexpectedly\n" << "08006"
            << QStringLiteral("与数据库服务器的连接已断开，这次操作没有完成。请稍后再试；仍不成功时请检查网络和数据库服务器。"
                              "（server closed the connection unexpectedly）");
        QTest::newRow("PostgreSQL, no text") << true << "" << "" << QStringLiteral("数据库没有给出原因。");
        QTest::newRow("SQLite, no text") << false << "" << "1" << QStringLiteral("数据库没有给出原因。");
    }
    void failureTextNeverEmpty()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, databaseText);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const QSqlError error(QString(), databaseText, QSqlError::StatementError, code);
        QCOMPARE(db::sql::errorMessage(postgres ? db::Provider::PostgreSQL : db::Provider::SQLite, error), message);
    }

    // A write transaction takes the write lock when it begins: a second connection waits for
    // it (here: times out at once) instead of failing later on the upgrade from read to write.
    void writeTransactionLocksAtBegin()
    {
        TestDatabase tdb;
        auto a = tdb.connect(QStringLiteral("a"));
        auto b = tdb.connect(QStringLiteral("b"));
        b->close();
        b->setCommandTimeout(0);
        b->open();
        db::Transaction first(*a);
        QVERIFY_THROWS_EXCEPTION(db::DatabaseError, db::Transaction{*b});
        QVERIFY(!b->inTransaction());
        first.commit();
        db::Transaction second(*b);
        QVERIFY(b->inTransaction());
    }

    // Named parameters: compared without case, Chinese names, quotes are just characters.
    void parameters()
    {
        TestDatabase tdb;
        auto c = tdb.connect();
        c->execute(QStringLiteral("insert into tuser (fcode, fname, fpwd) values (:Code, :NAME, :pwd)"),
                   {{QStringLiteral("code"), QStringLiteral("O'Neil")}, {QStringLiteral("name"), QStringLiteral("张三")},
                    {QStringLiteral("PWD"), QStringLiteral("' or ''='")}});
        QCOMPARE(c->scalar(QStringLiteral("select fname from tuser where fcode=:帐号"),
                           {{QStringLiteral("帐号"), QStringLiteral("o'neil")}}).toString(),
                 QStringLiteral("张三"));
        QCOMPARE(c->scalar(QStringLiteral("select count(*) from tuser where fpwd = :p and ':x' = ':x'"),
                           {{QStringLiteral("p"), QStringLiteral("' or ''='")}}).toInt(), 1);
        const auto parsed = db::sql::parse(QStringLiteral("select :a, ':b', :A, :帐号 from t where x::text = :c"));
        QCOMPARE(parsed.paramNames, (QStringList{QStringLiteral("a"), QStringLiteral("帐号"), QStringLiteral("c")}));
    }

    // Searched texts find the same rows on both databases, without an error: a backslash in a
    // LIKE pattern is itself (also at the end), a NUL ends a pattern and makes a text equal
    // nothing.
    void searchTextsAsOnSQLite_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        const QString like = QStringLiteral("fname like :t");
        const QString escaped = QStringLiteral("fname like :t escape '\\'");
        const QChar nul(0);
        QTest::newRow("pattern ending in %\\") << like << QStringLiteral("ab%\\") << QStringList{"ab\\"};
        QTest::newRow("backslash in a pattern") << like << QStringLiteral("ab\\c") << QStringList{"ab\\c"};
        QTest::newRow("backslash with %") << like << QStringLiteral("%\\%") << QStringList{"ab\\", "ab\\c"};
        QTest::newRow("nul in a pattern") << like << QStringLiteral("abc") + nul + QStringLiteral("x%") << QStringList{"abc"};
        QTest::newRow("escape declared") << escaped << QStringLiteral("ab\\\\%") << QStringList{"ab\\", "ab\\c"};
        QTest::newRow("nul, escape declared") << escaped << QStringLiteral("a\\%b") + nul << QStringList{"a%b"};
        QTest::newRow("nul in an equal text") << QStringLiteral("fname = :t") << QStringLiteral("abc") + nul << QStringList{};
        QTest::newRow("nul, equal or like")
            << QStringLiteral("(fname = :t or fcode like :c)") << QStringLiteral("abc") + nul << QStringList{"x"};
        // Longer than the database takes: searched by its beginning that fits, on both.
        const int fits = db::sql::kLikePatternBytes;
        QTest::newRow("32767 Chinese characters")
            << like << QStringLiteral("%") + QString(32767, QChar(0x4E2D)) + QStringLiteral("%") << QStringList{};
        QTest::newRow("long pattern that finds")
            << like << QStringLiteral("ab") + QString(fits + 10, QLatin1Char('%')) << QStringList{"ab\\", "ab\\c", "abc"};
        QTest::newRow("long pattern cut at an escape")
            << escaped << QStringLiteral("a") + QString(fits - 3, QLatin1Char('%')) + QStringLiteral("\\%x")
            << QStringList{"ab\\", "ab\\c", "abc", "a%b"};
    }
    void searchTextsAsOnSQLite()
    {
        QFETCH(QString, condition);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        TestDatabase tdb;
        auto c = tdb.connect();
        tdb.exec(*c, QStringLiteral("insert into tseller (fcode, fname) values ('1', 'ab\\'), ('2', 'ab\\c'), ('3', 'abc'), "
                                    "('4', 'a%b'), ('x', 'x')"));
        QSqlQuery q = db::sql::exec(*c, QStringLiteral("select fname from tseller where %1 order by fcode").arg(condition),
                                    {{QStringLiteral("t"), text}, {QStringLiteral("c"), QStringLiteral("x")}});
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        QCOMPARE(names, found);
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
