#include "platform/db/connection.h"
#include "platform/db/sql.h"
#include "platform/db/transaction.h"
#include "support/failingcommits.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QtTest>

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
    // The data-link file in the forms it is written in, resolved against the current folder.
    void udlForms_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("error");
        // The test database's own init string stands for "%1".
        const QString init = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                                            "%1\r\n");
        QByteArray utf16("\xFF\xFE", 2);
        utf16 += QByteArray(reinterpret_cast<const char*>(init.utf16()), init.size() * 2);
        QTest::newRow("utf-16le with bom") << utf16 << true << QString();
        QTest::newRow("utf-8") << init.toUtf8() << true << QString();
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + init.toUtf8() << true << QString();
        QTest::newRow("jet refused")
            << QByteArray("[oledb]\r\nProvider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb\r\n") << false
            << QStringLiteral("不支持 Access 数据库");
        QTest::newRow("missing database")
            << QByteArray("[oledb]\r\nProvider=SQLite;Data Source=nothere.db\r\n") << false
            << QStringLiteral("找不到数据库文件");
        QTest::newRow("no init string") << QByteArray("[oledb]\r\n; nothing\r\n") << false
                                        << QStringLiteral("没有连接字符串");
    }
    void udlForms()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        QFETCH(QString, error);
        TestDatabase tdb;
        QFile udl(tdb.udlPath());
        QVERIFY(udl.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString init = tdb.initString();
        if (bytes.startsWith("\xFF\xFE")) {
            const QString text = QString(QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2))).arg(init);
            bytes = QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        } else {
            bytes.replace("%1", init.toUtf8());
        }
        udl.write(bytes);
        udl.close();
        db::Connection c(QStringLiteral("ADOCon"));
        const QString message = openIn(tdb.dir(), c);
        QCOMPARE(c.isOpen(), opens);
        if (opens)
            QCOMPARE(c.scalar(QStringLiteral("select fcode from tuser")).toString(), QStringLiteral("001"));
        else
            QVERIFY2(message.contains(error), qPrintable(message));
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
};

QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
