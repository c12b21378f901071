// The line to the PostgreSQL server cut while the program reads the tables' layout: the
// session's windows still save (a unit, a voucher with a decimal amount).
#include "voucherfixture.h"
#include "masterdata/baseunits.h"
#include "support/tcprelay.h"
#include "support/typing.h"

class TestLayoutCut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (TestDatabase::postgresServer().isEmpty())
            QSKIP("runs with the PostgreSQL tests (PURCHASING_TEST_PG): a SQLite file has no line to a server");
    }

    // The answer to the catalogue query is lost as the first window opens: the layout is read
    // again on a new connection, never kept empty; then a unit saves through 计量单位 and a
    // voucher of 100.50 through 付款单, without a message.
    void savesAfterTheLayoutReadIsCut()
    {
        VoucherFixture f;
        const db::ConnectionTarget server = db::resolveConnectionString(f.tdb.initString());
        TcpRelay relay(server.host, server.port);
        QVERIFY(relay.port() > 0);
        db::ConnectionTarget relayed = server;
        relayed.host = QStringLiteral("127.0.0.1");
        relayed.port = relay.port();
        db::Connection& c = *dmClient->adocnClothing;
        c.close();
        c.setConnectionString(db::initStringOf(relayed));
        c.open();  // the layout is read at its first use
        relay.cutAtAnswerTo("col_description");

        QPointer<TfrmBaseUnits> units = new TfrmBaseUnits;
        f.main.addChildWindow(units);
        auto* name = units->findChild<widgets::DBEdit*>(QStringLiteral("DBEdit2"));
        QVERIFY(name);
        units->findChild<QAction*>(QStringLiteral("acNew"))->trigger();
        typeText(name, QStringLiteral("箱"));
        units->findChild<QAction*>(QStringLiteral("acSave"))->trigger();
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
        QCOMPARE(f.value(QStringLiteral("select string_agg(fName, ',') from tUnits")).toString(), QStringLiteral("箱"));
        closeUnasked(units);

        f.openVouchers();
        f.act("acNew");
        QVERIFY(f.chooseSupplier(2));
        f.mf("fSum").setAsString(QStringLiteral("100.50"));
        f.act("acSave");
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
        QCOMPARE(f.m()->state(), db::DataSetState::Browse);
        QCOMPARE(f.value(QStringLiteral("select fSum from tPayCustomer")).toLongLong(), 10050);
    }
};

QTEST_MAIN(TestLayoutCut)
#include "test_layoutcut.moc"
