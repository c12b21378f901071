// A PostgreSQL connection that breaks under a statement outside a transaction, through a relay
// that cuts the line to the server.
#include "platform/db/connection.h"
#include "platform/db/query.h"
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

    // Whether a statement runs again on a new connection is decided by how it is run, not by its
    // text. A read (a look-up, a dataset's opening) runs again; a change (Connection::execute,
    // sql::exec) runs again only when it certainly did not reach the server (its connection was
    // gone before it: with or without parameters); a change whose answer was lost, which the
    // server may have applied (here it did), is reported and not run twice, also where its text
    // looks like a read. Either way the connection serves the next statement, as it does after a
    // server restart.
    void statementOnACutLine_data()
    {
        QTest::addColumn<QString>("statement");
        // "cut": the line cut while idle; "ended": the server ends the idle connection (as a
        // restart does); "answer": the server's answer to the statement is lost.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("run");  // "read" (sql::read), "dataset" (db::Query::open) or "change" (sql::exec)
        QTest::addColumn<bool>("reported");
        // Afterwards: the units (name:notes) and the calls of nextval on cutmark_seq.
        QTest::addColumn<QString>("effect");
        const QString count = QStringLiteral("select count(*) from tUnits where fName = ");
        const QString insert = QStringLiteral("insert into tUnits (fName) values (%1)");
        const QString none = QStringLiteral("seed:/0");
        const QString once = QStringLiteral("seed:,cutmark:/0");
        QTest::newRow("query, cut before") << count + "'cutmark'" << "cut" << "read" << false << none;
        QTest::newRow("query, ended before") << count + "'cutmark'" << "ended" << "read" << false << none;
        QTest::newRow("query, answer lost") << count + ":n" << "answer" << "read" << false << none;
        QTest::newRow("dataset, answer lost") << "select fName from tUnits where fName <> :n" << "answer" << "dataset" << false << none;
        QTest::newRow("write, cut before") << insert.arg(":n") << "cut" << "change" << false << once;
        QTest::newRow("write, ended before") << insert.arg(":n") << "ended" << "change" << false << once;
        QTest::newRow("write, answer lost") << insert.arg(":n") << "answer" << "change" << true << once;
        QTest::newRow("write as it stands, cut before") << insert.arg("'cutmark'") << "cut" << "change" << false << once;
        QTest::newRow("write as it stands, ended before") << insert.arg("'cutmark'") << "ended" << "change" << false << once;
        QTest::newRow("write as it stands, answer lost") << insert.arg("'cutmark'") << "answer" << "change" << true << once;
        // Changes whose text begins as a read does.
        const QString insertFromA = QStringLiteral(" insert into tUnits (fName) select 'cutmark' from a");
        QTest::newRow("writing WITH")
            << "with w as (" + insert.arg("'cutmark'") + " returning fName) select count(*) from w" << "answer" << "change" << true << once;
        QTest::newRow("WITH select ordered by key, then UPDATE")
            << "with w as (select fID as key from tUnits order by key) update tUnits set fNotes = coalesce(fNotes, '') || 'cutmark' "
               "where fID in (select key from w)"
            << "answer" << "change" << true << "seed:cutmark/0";
        QTest::newRow("E'\\'' string") << "with a as (select E'\\'' as q)" + insertFromA + " -- '" << "answer" << "change" << true << once;
        QTest::newRow("$$ quoting") << "with a as (select $$'$$ as q)" + insertFromA + " -- '" << "answer" << "change" << true << once;
        QTest::newRow("comment ended by a carriage return")
            << "with a as (select 1 as k) -- note\r" + insertFromA << "answer" << "change" << true << once;
        QTest::newRow("select calling nextval") << "select nextval('cutmark_seq')" << "answer" << "change" << true << "seed:/1";
    }
    void statementOnACutLine()
    {
        QFETCH(QString, statement);
        QFETCH(QString, how);
        QFETCH(QString, run);
        QFETCH(bool, reported);
        QFETCH(QString, effect);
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
        c.execute(QStringLiteral("insert into tUnits (fName) values ('seed')"));
        c.execute(QStringLiteral("create sequence cutmark_seq"));
        const QString effectNow = QStringLiteral(
            "select string_agg(fName || ':' || coalesce(fNotes, ''), ',' order by fID)"
            " || '/' || (select case when is_called then last_value else 0 end from cutmark_seq) from tUnits");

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
        const QVariantMap params{{QStringLiteral("n"), QStringLiteral("cutmark")}};
        QString failure;
        try {
            if (run == QLatin1String("read")) {
                db::sql::read(c, statement, params);
            } else if (run == QLatin1String("dataset")) {
                db::Query q(&c);
                q.setSQL(statement);
                q.setParam(QStringLiteral("n"), params.value(QStringLiteral("n")));
                q.open();
                QCOMPARE(q.recordCount(), 1);
            } else {
                db::sql::exec(c, statement, params);
            }
        } catch (const db::DatabaseError& e) {
            failure = e.text();
        }
        QCOMPARE(c.scalar(effectNow).toString(), effect);
        QVERIFY2(failure.isEmpty() != reported, qPrintable(failure));
        // A change whose answer was lost may have been applied: not said to be undone.
        if (reported)
            QVERIFY2(failure.contains(QStringLiteral("无法确定这次操作是否已经完成")), qPrintable(failure));
        QVERIFY(!c.inTransaction());
    }
};

QTEST_GUILESS_MAIN(TestLostConnection)
#include "test_lostconnection.moc"
