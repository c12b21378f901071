// A PostgreSQL connection that breaks under a statement outside a transaction, through a relay
// that cuts the line to the server.
#include "platform/db/connection.h"
#include "platform/db/sql.h"
#include "support/tcprelay.h"
#include "support/testdb.h"

#include <QtTest>

class TestLostConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (TestDatabase::postgresServer().isEmpty())
            QSKIP("runs with the PostgreSQL tests (PURCHASING_TEST_PG): a SQLite file has no line to a server");
    }

    // A statement that certainly did not reach the server (its connection was gone before it) or
    // that only reads runs again on a new connection; a write whose answer was lost, which the
    // server may have applied (here it did), is reported and not run twice. Either way the
    // connection serves the next statement, as it does after a server restart.
    void statementOnACutLine_data()
    {
        QTest::addColumn<QString>("statement");
        // "cut": the line cut while idle; "ended": the server ends the idle connection (as a
        // restart does); "answer": the server's answer to the statement is lost.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<int>("stored");      // units named 'cutmark' afterwards
        const QString count = QStringLiteral("select count(*) from tUnits where fName = ");
        const QString insert = QStringLiteral("insert into tUnits (fName) values (%1)");
        QTest::newRow("query, cut before") << count + "'cutmark'" << "cut" << false << 0;
        QTest::newRow("query, ended before") << count + "'cutmark'" << "ended" << false << 0;
        QTest::newRow("query, answer lost") << count + ":n" << "answer" << false << 0;
        QTest::newRow("write, cut before") << insert.arg(":n") << "cut" << false << 1;
        QTest::newRow("write, ended before") << insert.arg(":n") << "ended" << false << 1;
        QTest::newRow("write, answer lost") << insert.arg(":n") << "answer" << true << 1;
        QTest::newRow("write as it stands, answer lost") << insert.arg("'cutmark'") << "answer" << true << 1;
        QTest::newRow("writing WITH, answer lost")
            << "with w as (" + insert.arg("'cutmark'") + " returning fName) select count(*) from w" << "answer" << true << 1;
    }
    void statementOnACutLine()
    {
        QFETCH(QString, statement);
        QFETCH(QString, how);
        QFETCH(bool, reported);
        QFETCH(int, stored);
        TestDatabase tdb;
        const db::ConnectionTarget server = db::resolveConnectionString(tdb.initString());
        TcpRelay relay(server.host, server.port);
        QVERIFY(relay.port() > 0);
        db::ConnectionTarget relayed = server;
        relayed.host = QStringLiteral("127.0.0.1");
        relayed.port = relay.port();
        db::Connection c(QStringLiteral("relayed"));
        c.setConnectionString(db::initStringOf(relayed));
        c.open();
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from tUnits")).toInt(), 0);

        if (how == QLatin1String("cut")) {
            relay.cutNow();
        } else if (how == QLatin1String("ended")) {
            const QVariant pid = c.scalar(QStringLiteral("select pg_backend_pid()"));
            QVERIFY(tdb.connect(QStringLiteral("other"))
                        ->scalar(QStringLiteral("select pg_terminate_backend(:pid, 10000)"), {{QStringLiteral("pid"), pid}})
                        .toBool());
        } else {
            relay.cutAtAnswerTo("cutmark");
        }
        QString failure;
        try {
            db::sql::exec(c, statement, {{QStringLiteral("n"), QStringLiteral("cutmark")}});
        } catch (const db::DatabaseError& e) {
            failure = e.text();
        }
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from tUnits where fName = 'cutmark'")).toInt(), stored);
        QVERIFY2(failure.isEmpty() != reported, qPrintable(failure));
        QVERIFY(!c.inTransaction());
    }
};

QTEST_GUILESS_MAIN(TestLostConnection)
#include "test_lostconnection.moc"
