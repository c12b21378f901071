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
    // administrator command"), their next statement fails. Both return false when pg-server failed.
    bool pause()
    {
        paused_ = run(QStringLiteral("pause")) != QLatin1String("failed");
        return paused_;
    }
    bool resume()
    {
        paused_ = run(QStringLiteral("resume")) == QLatin1String("failed");
        return !paused_;
    }
    bool paused() const { return paused_; }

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
    bool paused_ = false;
};

const char* kProduct =
    "insert into tUnits (fName) values ('套');"
    "insert into tProduct (fID, fTypeID, fTypeCode, fCode, fName, fUnitsName, fStatus, fIsPackage)"
    " values (10, 1, '001', 'P10', '整机', '套', 1, 1)";

}  // namespace

class TestServerRestart : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateServer> server;

    // Saves the window's input twice with the server stopped, then once with it back; the
    // expectations are the test's data.
    template <class Fixture>
    void saveAcrossStop(Fixture& f, db::Query* data)
    {
        QFETCH(QString, prefix);
        QFETCH(int, state);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QVERIFY(server->pause());
        for (int attempt = 1; attempt <= 2; ++attempt) {
            f.trigger("acSave");
            QCOMPARE(f.messages.shown.size(), attempt);
            QVERIFY2(f.messages.lastText().startsWith(prefix), qPrintable(f.messages.lastText()));
            QCOMPARE(int(data->state()), state);
            QCOMPARE(data->fieldByName(field).asString(), typed);
            QVERIFY(!f.inTransaction());
        }
        QVERIFY(server->resume());
        f.trigger("acSave");
        QCOMPARE(f.messages.shown.size(), 2);
        QCOMPARE(data->state(), db::DataSetState::Browse);
        QCOMPARE(f.value(stored).toString(), typed);
    }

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
    // A test that failed while the server was stopped leaves it running for the next.
    void cleanup()
    {
        if (server && server->paused())
            server->resume();
    }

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

        QVERIFY(server->pause());
        QVERIFY(server->resume());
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

    // While the server is down a save fails with the window's usual prefix, each time, the
    // input kept in insert or edit and no transaction left open; once the server is back the
    // same 保存 saves it.
    void saveWhileServerDown_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("prefix");   // the message's first lines
        QTest::addColumn<int>("state");        // the dataset's state while the save fails
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");   // reads the saved value
        QTest::newRow("new supplier")
            << "suppliers" << QStringLiteral("存盘失败!\n\r与数据库服务器的连接已断开，重新连接失败") << int(db::DataSetState::Insert)
            << "fName" << QStringLiteral("一号") << "select fName from tCustomer where fCode = 'n1'";
        QTest::newRow("product with its lines")
            << "products" << QStringLiteral("存盘失败！\r\n与数据库服务器的连接已断开，重新连接失败") << int(db::DataSetState::Edit)
            << "fName" << QStringLiteral("整机改") << "select fName from tProduct where fID = 10";
        QTest::newRow("document")
            << "document" << QStringLiteral("存盘失败!\n\r与数据库服务器的连接已断开，重新连接失败") << int(db::DataSetState::Edit)
            << "fRemarks" << QStringLiteral("改过") << "select fRemarks from tsellout where fID = 7";
    }
    void saveWhileServerDown()
    {
        QFETCH(QString, window);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        if (window == QLatin1String("suppliers")) {
            InfoFixture<TfrmBaseCustomer> f;
            f.open();
            f.trigger("acNew");
            f.field("fCode").setAsString(QStringLiteral("n1"));
            f.list()->fieldByName(field).setAsString(typed);
            saveAcrossStop(f, f.list());
        } else if (window == QLatin1String("products")) {
            InfoFixture<TfrmBaseProduct> f;
            f.sql(QString::fromUtf8(kProduct));
            frmBaseProduct = f.open();
            QVERIFY(f.list()->locate(QStringLiteral("fID"), 10));
            f.trigger("acModify");
            f.list()->fieldByName(field).setAsString(typed);
            saveAcrossStop(f, f.list());
        } else {
            BillFixture f;
            f.sql(QStringLiteral("insert into tsellout (fID, fNO) values (7, 'CG2024070009')"));
            f.open();
            f.trigger("acModify");
            f.master()->fieldByName(field).setAsString(typed);
            saveAcrossStop(f, f.master());
        }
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
        QVERIFY(server->pause());
        f.messages.answer(os::Ok);
        f.trigger(name.constData());
        QCOMPARE(f.messages.shown.size(), messages);
        QVERIFY2(f.messages.texts().at(1).startsWith(prefix + QStringLiteral("\n\r与数据库服务器的连接已断开")),
                 qPrintable(f.messages.texts().at(1)));
        QCOMPARE(f.master()->state(), db::DataSetState::Browse);
        QVERIFY(server->resume());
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
