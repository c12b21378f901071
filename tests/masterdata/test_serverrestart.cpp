// The PostgreSQL server restarting under open windows (master data and documents): a private server of this test alone,
// stopped and started again between saves.
#include "documents/billfixture.h"
#include "infofixture.h"
#include "masterdata/basecustomer.h"
#include "masterdata/baseproduct.h"

#include <QProcess>

namespace {

// A server of scripts/pg-server; stopped (and thrown away) when the object goes.
class PrivateServer {
public:
    PrivateServer()
    {
        const QStringList lines = run(QStringLiteral("start")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() == 2) {
            dir_ = lines[0];
            connInfo_ = lines[1];
        }
    }
    ~PrivateServer()
    {
        if (!dir_.isEmpty())
            run(QStringLiteral("stop"));
    }
    QString connInfo() const { return connInfo_; }
    // Stops the server: its clients are disconnected ("terminating connection due to
    // administrator command"), their next statement fails.
    void pause() { QVERIFY(run(QStringLiteral("pause")) != QLatin1String("failed")); }
    void resume() { QVERIFY(run(QStringLiteral("resume")) != QLatin1String("failed")); }

private:
    QString run(const QString& command) const
    {
        QProcess p;
        QStringList args{QStringLiteral(PG_SERVER), command};
        if (command != QLatin1String("start"))
            args << dir_;
        p.start(QStringLiteral("bash"), args);
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            qWarning("pg-server %s: %s", qPrintable(command), p.readAllStandardError().constData());
            return QStringLiteral("failed");
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString dir_;
    QString connInfo_;
};

const char* kProduct =
    "insert into tUnits (fName) values ('套');"
    "insert into tProduct (fID, fTypeID, fTypeCode, fCode, fName, fUnitsName, fStatus, fIsPackage)"
    " values (10, 1, '001', 'P10', '整机', '套', 1, 1)";

}  // namespace

class TestServerRestart : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateServer> server;

private Q_SLOTS:
    void initTestCase()
    {
        if (TestDatabase::postgresServer().isEmpty())
            QSKIP("runs with the PostgreSQL tests (PURCHASING_TEST_PG): SQLite has no server to restart");
        server = std::make_unique<PrivateServer>();
        QVERIFY2(!server->connInfo().isEmpty(), "scripts/pg-server start failed");
        // Every test database of this process on the private server.
        qputenv("PURCHASING_TEST_PG", server->connInfo().toUtf8());
    }
    void cleanupTestCase() { server.reset(); }

    // Stopped and started between two saves: the second save works, without a new login.
    void restartBetweenSaves()
    {
        InfoFixture<TfrmBaseCustomer> f;
        f.open();
        f.trigger("acNew");
        f.field("fCode").setAsString(QStringLiteral("n1"));
        f.field("fName").setAsString(QStringLiteral("一号"));
        f.trigger("acSave");
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));

        server->pause();
        server->resume();
        f.trigger("acNew");
        f.field("fCode").setAsString(QStringLiteral("n2"));
        f.field("fName").setAsString(QStringLiteral("二号"));
        f.trigger("acSave");
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
        QCOMPARE(f.list()->state(), db::DataSetState::Browse);
        QCOMPARE(f.value(QStringLiteral("select count(*) from tCustomer where fCode in ('n1', 'n2')")).toInt(), 2);
        // The connection's own work tables are there again.
        QCOMPARE(dmClient->adocnClothing->scalar(QStringLiteral("select count(*) from tdzdtemp")).toInt(), 0);
    }

    // While the server is down a save fails with its usual prefix, the input kept; once the
    // server is back the same 保存 saves it.
    void saveWhileServerDown()
    {
        InfoFixture<TfrmBaseCustomer> f;
        f.open();
        f.trigger("acNew");
        f.field("fCode").setAsString(QStringLiteral("n1"));
        f.field("fName").setAsString(QStringLiteral("一号"));
        server->pause();
        for (int attempt = 1; attempt <= 2; ++attempt) {
            f.trigger("acSave");
            QCOMPARE(f.messages.shown.size(), attempt);
            const QString text = f.messages.lastText();
            QVERIFY2(text.startsWith(QStringLiteral("存盘失败!")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("与数据库服务器的连接已断开，重新连接失败")), qPrintable(text));
            QCOMPARE(f.list()->state(), db::DataSetState::Insert);
            QCOMPARE(f.field("fName").asString(), QStringLiteral("一号"));
            QVERIFY(!f.inTransaction());
        }
        server->resume();
        f.trigger("acSave");
        QCOMPARE(f.messages.shown.size(), 2);
        QCOMPARE(f.list()->state(), db::DataSetState::Browse);
        QCOMPARE(f.value(QStringLiteral("select fName from tCustomer where fCode = 'n1'")).toString(), QStringLiteral("一号"));
    }

    // The products window's save of a product with its lines says the same.
    void productSaveWhileServerDown()
    {
        InfoFixture<TfrmBaseProduct> f;
        f.sql(QString::fromUtf8(kProduct));
        frmBaseProduct = f.open();
        QVERIFY(f.list()->locate(QStringLiteral("fID"), 10));
        f.trigger("acModify");
        f.field("fName").setAsString(QStringLiteral("整机改"));
        server->pause();
        f.trigger("acSave");
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("存盘失败！\r\n与数据库服务器的连接已断开")),
                 qPrintable(f.messages.lastText()));
        QCOMPARE(f.list()->state(), db::DataSetState::Edit);
        QCOMPARE(f.field("fName").asString(), QStringLiteral("整机改"));
        server->resume();
        f.trigger("acSave");
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.list()->state(), db::DataSetState::Browse);
        QCOMPARE(f.value(QStringLiteral("select fName from tProduct where fID = 10")).toString(), QStringLiteral("整机改"));
    }

    // A document window's save: the same prefix, the header kept in edit.
    void documentSaveWhileServerDown()
    {
        BillFixture f;
        f.sql(QStringLiteral("insert into tsellout (fID, fNO) values (7, 'CG2024070009')"));
        f.open();
        f.trigger("acModify");
        f.master()->fieldByName(QStringLiteral("fRemarks")).setAsString(QStringLiteral("改过"));
        server->pause();
        f.trigger("acSave");
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("存盘失败!\n\r与数据库服务器的连接已断开")),
                 qPrintable(f.messages.lastText()));
        QCOMPARE(f.master()->state(), db::DataSetState::Edit);
        QCOMPARE(f.master()->fieldByName(QStringLiteral("fRemarks")).asString(), QStringLiteral("改过"));
        server->resume();
        f.trigger("acSave");
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.master()->state(), db::DataSetState::Browse);
        QCOMPARE(f.value(QStringLiteral("select fRemarks from tsellout where fID = 7")).toString(), QStringLiteral("改过"));
    }

    // Delete and audit of a stored document while the server is down: the failure with the
    // action's prefix after the question (an audit then adds "操作失败！", as for any failed
    // audit), nothing changed; both work once it is back.
    void documentWritesWhileServerDown_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("messages");
        QTest::newRow("delete") << "acDelete" << "删除失败!" << 2;
        QTest::newRow("audit") << "acConfirm" << "存盘失败!" << 3;
    }
    void documentWritesWhileServerDown()
    {
        QFETCH(QString, action);
        QFETCH(QString, prefix);
        QFETCH(int, messages);
        BillFixture f;
        f.sql(QStringLiteral("insert into tsellout (fID, fNO) values (7, 'CG2024070009')"));
        f.open();
        const QByteArray name = action.toLatin1();
        server->pause();
        f.messages.answer(os::Ok);
        f.trigger(name.constData());
        QCOMPARE(f.messages.shown.size(), messages);
        QVERIFY2(f.messages.texts().at(1).startsWith(prefix + QStringLiteral("\n\r与数据库服务器的连接已断开")),
                 qPrintable(f.messages.texts().at(1)));
        QCOMPARE(f.master()->state(), db::DataSetState::Browse);
        server->resume();
        f.messages.clear();
        f.messages.answer(os::Ok);
        f.trigger(name.constData());
        QCOMPARE(f.messages.shown.size(), 1);
        const QVariant submitted = f.value(QStringLiteral("select fSubmitFlag from tsellout where fID = 7"));
        if (action == QLatin1String("acDelete"))
            QVERIFY(submitted.isNull());
        else
            QCOMPARE(submitted.toInt(), 1);
    }
};

QTEST_MAIN(TestServerRestart)
#include "test_serverrestart.moc"
