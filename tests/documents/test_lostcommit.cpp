// Saves through their windows while the line to the PostgreSQL server breaks at the COMMIT (a
// relay between the windows and the server): a save is reported as the server settled it, and
// is never stored twice. Also the list read after a save and the write lock's statements cut.
#include "billfixture.h"
#include "documents/customerout.h"
#include "documents/paymentcustomer.h"
#include "masterdata/basecustomer.h"
#include "masterdata/baseunits.h"
#include "platform/report/report.h"
#include "platform/os/guarded.h"
#include "support/tcprelay.h"

#include <QTemporaryDir>

namespace {

const char* kData =
    "insert into tCustomer (fID, fCode, fName, fFullName) values (1, 'S01', '一号供应商', 'ABC');"
    "update tCompanyInfo set frows = 50, fXstag = 'CG';";

// The four windows of the tests, each with one kind of new row.
enum class Window { Order, Voucher, Unit, Supplier };

}  // namespace

Q_DECLARE_METATYPE(Window)

// A window on a fresh database whose client connection (and the counters' with it) goes
// through a relay to the server.
struct RelayedFixture : BillFixture {
    std::unique_ptr<TcpRelay> relay;
    QPointer<QWidget> shown;
    db::Query* data = nullptr;  // the window's list or header query
    Window kind = Window::Order;
    QTemporaryDir out;

    RelayedFixture()
    {
        sql(QString::fromUtf8(kData));
        const db::ConnectionTarget server = db::resolveConnectionString(tdb.initString());
        relay = std::make_unique<TcpRelay>(server.host, server.port);
        db::ConnectionTarget relayed = server;
        relayed.host = QStringLiteral("127.0.0.1");
        relayed.port = relay->port();
        dmClient->adocnClothing->setConnectionString(db::initStringOf(relayed));
        dmClient->adocnClothing->open();
        report::Report::setPrintRedirect(out.filePath(QStringLiteral("print.pdf")));
    }
    ~RelayedFixture()
    {
        report::Report::setPrintRedirect(QString());
        if (shown) {
            if (auto* base = qobject_cast<TfrmBase*>(shown.data()))
                base->setCloseAgreed(true);
            shown->close();
        }
        processDeletes();
        delete shown;
    }

    template <class W>
    W* show(W* w, db::Query* query)
    {
        shown = w;
        data = query;
        main.addChildWindow(w);
        return w;
    }
    void open(Window w)
    {
        kind = w;
        switch (w) {
        case Window::Order: {
            auto* f = show(new TfrmCustomerOut, nullptr);
            data = f->masterQuery();
            break;
        }
        case Window::Voucher: {
            auto* f = show(new TfrmPaymentCustomer, nullptr);
            data = f->masterQuery();
            break;
        }
        case Window::Unit:
            show(new TfrmBaseUnits, nullptr);
            data = shown->findChild<db::Query*>(QStringLiteral("QBaseInfo"));
            break;
        case Window::Supplier:
            show(new TfrmBaseCustomer, nullptr);
            data = shown->findChild<db::Query*>(QStringLiteral("QBaseInfo"));
            break;
        }
    }
    void act(const char* name) const { shown->findChild<QAction*>(QLatin1String(name))->trigger(); }
    db::Field& field(const char* name) const { return data->fieldByName(QLatin1String(name)); }

    // 新增 and the input of one new row.
    void enterNew()
    {
        act("acNew");
        switch (kind) {
        case Window::Order: {
            field("fCustomerID").setAsInteger(1);
            act("acAddLine");
            db::Query* d = static_cast<TfrmCustomerOut*>(shown.data())->detailQuery();
            d->fieldByName(QStringLiteral("FNAME")).setAsString(QStringLiteral("甲件"));
            d->fieldByName(QStringLiteral("fQty")).setAsString(QStringLiteral("2"));
            d->post();
            break;
        }
        case Window::Voucher:
            field("fCustomerID").setAsInteger(1);
            field("fPaySum").setAsString(QStringLiteral("100.50"));
            break;
        case Window::Unit:
            field("fName").setAsString(QStringLiteral("箱"));
            break;
        case Window::Supplier:
            field("fCode").setAsString(QStringLiteral("S02"));
            field("fName").setAsString(QStringLiteral("二号供应商"));
            break;
        }
    }
    // The statement only the save's own transaction sends (the counters' have none of it).
    QByteArray insertStatement() const
    {
        switch (kind) {
        case Window::Order: return "insert into tsellout";
        case Window::Voucher: return "insert into tPayCustomer";
        case Window::Unit: return "insert into tUnits";
        case Window::Supplier: return "insert into tCustomer";
        }
        return QByteArray();
    }
    // Copies of the row entered that the database holds (an order with its line).
    int stored()
    {
        switch (kind) {
        case Window::Order:
            return value(QStringLiteral("select count(*) from tsellout s join tSellOutSub l on l.fID = s.fID "
                                        "where l.FNAME = '甲件'"))
                .toInt();
        case Window::Voucher: return value(QStringLiteral("select count(*) from tPayCustomer where fPaySum = 10050")).toInt();
        case Window::Unit: return value(QStringLiteral("select count(*) from tUnits where fName = '箱'")).toInt();
        case Window::Supplier: return value(QStringLiteral("select count(*) from tCustomer where fCode = 'S02'")).toInt();
        }
        return -1;
    }
    // A save whose COMMIT's answer is lost while the server cannot be reached (said unknown),
    // then the server reached again.
    bool saveLeftUnknown()
    {
        relay->cutAt("COMMIT", TcpRelay::Cut::Answer, 1, true, insertStatement());
        act("acSave");
        relay->setRefusing(false);
        const bool said = messages.shown.size() == 1 && messages.lastText().startsWith(QStringLiteral("存盘结果未知！"));
        if (!said)
            qWarning().noquote() << "said:" << messages.texts().join('|');
        messages.clear();
        return said && data->isEditing();
    }
    // After a list read that failed: 新增 reads the list again and says nothing (then 取消).
    bool nextNewReadsList()
    {
        messages.clear();
        act("acNew");
        const bool ok = messages.shown.isEmpty() && data->state() == db::DataSetState::Insert;
        if (!ok)
            qWarning().noquote() << "said:" << messages.texts().join('|');
        act("acCancel");
        return ok;
    }
    // A field of the new row changed (the order's 备注, the unit's name, the supplier's name).
    void changeInput()
    {
        switch (kind) {
        case Window::Order: field("fRemarks").setAsString(QStringLiteral("改过")); break;
        case Window::Unit: field("fNotes").setAsString(QStringLiteral("改过")); break;
        case Window::Supplier: field("fName").setAsString(QStringLiteral("改过")); break;
        case Window::Voucher: field("fRemarks").setAsString(QStringLiteral("改过")); break;
        }
    }
    // Whether the stored copy holds the changed field.
    bool storedChanged()
    {
        switch (kind) {
        case Window::Order: return value(QStringLiteral("select fRemarks from tsellout")).toString() == QStringLiteral("改过");
        case Window::Unit: return value(QStringLiteral("select fNotes from tUnits where fName = '箱'")).toString() == QStringLiteral("改过");
        case Window::Supplier:
            return value(QStringLiteral("select fName from tCustomer where fCode = 'S02'")).toString() == QStringLiteral("改过");
        case Window::Voucher: return false;
        }
        return false;
    }

    // The window shows the stored row as after its save: browse, the stored number (documents).
    bool showsSaved()
    {
        if (data->state() != db::DataSetState::Browse || inTransaction())
            return false;
        switch (kind) {
        case Window::Order:
            return field("fNO").asString() == value(QStringLiteral("select fNO from tsellout")).toString()
                   && static_cast<TfrmCustomerOut*>(shown.data())->detailQuery()->recordCount() == 1
                   && !static_cast<TfrmCustomerOut*>(shown.data())->detailQuery()->updatesPending();
        case Window::Voucher:
            return field("fNO").asString() == value(QStringLiteral("select fNO from tPayCustomer")).toString();
        case Window::Unit:
            return field("fName").asString() == QStringLiteral("箱") && !field("fID").isNull();
        case Window::Supplier:
            return field("fCode").asString() == QStringLiteral("S02") && !field("fID").isNull();
        }
        return false;
    }
};

class TestLostCommit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (TestDatabase::postgresServer().isEmpty())
            QSKIP("runs with the PostgreSQL tests (PURCHASING_TEST_PG): a SQLite file has no line to a server");
    }

    // The line cut at the save's COMMIT: after the server committed (its answer lost), before
    // the COMMIT reached it, or after it with the server then unreachable. The window says what
    // the server holds, and no later save stores a second copy.
    void lostCommit_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<QString>("how");
        const QList<std::pair<const char*, Window>> windows{
            {"order", Window::Order}, {"voucher", Window::Voucher}, {"unit", Window::Unit}, {"supplier", Window::Supplier}};
        for (const auto& [name, w] : windows)
            for (const char* how : {"answer lost", "never arrived", "server unreachable"})
                QTest::addRow("%s, %s", name, how) << w << QString::fromLatin1(how);
    }
    void lostCommit()
    {
        QFETCH(Window, window);
        QFETCH(QString, how);
        RelayedFixture f;
        QVERIFY(f.relay->port() > 0);
        f.open(window);
        f.enterNew();
        f.relay->cutAt("COMMIT", how == QLatin1String("never arrived") ? TcpRelay::Cut::Request : TcpRelay::Cut::Answer, 1,
                       how == QLatin1String("server unreachable"), f.insertStatement());
        f.act("acSave");
        if (how == QLatin1String("answer lost")) {
            // Stored: as after any save.
            QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
            QCOMPARE(f.stored(), 1);
            QVERIFY(f.showsSaved());
            return;
        }
        QCOMPARE(f.messages.shown.size(), 1);
        if (how == QLatin1String("never arrived")) {
            QVERIFY2(f.messages.lastText().contains(QStringLiteral("这次操作没有完成")), qPrintable(f.messages.lastText()));
            QCOMPARE(f.stored(), 0);
        } else {
            QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("存盘结果未知！")), qPrintable(f.messages.lastText()));
            QVERIFY2(f.messages.lastText().contains(QStringLiteral("无法确定这次操作是否已经完成")), qPrintable(f.messages.lastText()));
            QVERIFY(!f.messages.lastText().contains(QStringLiteral("没有完成")));
            QCOMPARE(f.stored(), 1);
            // Still unreachable: said again, nothing written.
            f.act("acSave");
            QCOMPARE(f.messages.shown.size(), 2);
            QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("存盘结果未知！")), qPrintable(f.messages.lastText()));
            QVERIFY(f.data->isEditing());
            f.relay->setRefusing(false);
        }
        // The input kept; the next 保存 stores it once (or learns it is stored).
        QVERIFY(f.data->isEditing());
        QVERIFY(!f.inTransaction());
        const qsizetype said = f.messages.shown.size();
        f.act("acSave");
        QVERIFY2(f.messages.shown.size() == said, qPrintable(f.messages.texts().join('|')));
        QCOMPARE(f.stored(), 1);
        QVERIFY(f.showsSaved());
        // And the window goes on: the next new row saves as usual.
        f.act("acNew");
        QVERIFY(f.data->isEditing());
    }

    // A save left unknown, the server reached again, then what a clerk does next: the save is
    // stored once, shown as stored, and no failure is said where none happened.
    void afterUnknownSave_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<QString>("then");
        for (const auto& [name, w] : QList<std::pair<const char*, Window>>{
                 {"order", Window::Order}, {"unit", Window::Unit}, {"supplier", Window::Supplier}}) {
            QTest::addRow("%s, login then save", name) << w << "login";
            QTest::addRow("%s, changed then save", name) << w << "changed";
            QTest::addRow("%s, another write first", name) << w << "another";
        }
        QTest::addRow("unit, moved to another row") << Window::Unit << "moved";
        QTest::addRow("supplier, moved to another row") << Window::Supplier << "moved";
        QTest::addRow("order, list read cut") << Window::Order << "list cut";
    }
    void afterUnknownSave()
    {
        QFETCH(Window, window);
        QFETCH(QString, then);
        RelayedFixture f;
        if (then == QLatin1String("moved"))
            f.sql(QStringLiteral("insert into tUnits (fName) values ('个');"));
        f.open(window);
        f.enterNew();
        QVERIFY(f.saveLeftUnknown());
        QCOMPARE(f.stored(), 1);
        if (then == QLatin1String("login")) {
            // A login opens the connections again.
            dmClient->adocnClothing->open();
        } else if (then == QLatin1String("changed")) {
            f.changeInput();
        } else if (then == QLatin1String("another")) {
            // Another window's write meanwhile learns the outcome first; this one's is kept.
            db::Query other(dmClient->adocnClothing);
            other.setSQL(QStringLiteral("select * from tseller"));
            other.open();
            other.append();
            other.fieldByName(QStringLiteral("fcode")).setAsString(QStringLiteral("Y1"));
            other.post();
        } else if (then == QLatin1String("list cut")) {
            f.relay->cutAt("where fdate>=", TcpRelay::Cut::Answer, 2);
        }
        if (then == QLatin1String("moved")) {
            os::guarded([&] { f.data->first(); });
        } else {
            f.act("acSave");
        }
        QCOMPARE(f.stored(), 1);
        if (then == QLatin1String("list cut")) {
            QCOMPARE(f.messages.shown.size(), 1);
            QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("单据已保存，但单据列表没有能重新读取")),
                     qPrintable(f.messages.lastText()));
            QVERIFY(f.nextNewReadsList());
            return;
        }
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
        if (then == QLatin1String("changed")) {
            // The change is kept and stored over the save, or by the next 保存.
            if (f.data->isEditing())
                f.act("acSave");
            QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
            QCOMPARE(f.stored(), 1);
            QVERIFY(f.storedChanged());
        }
        QVERIFY(!f.data->isEditing());
        QVERIFY(!f.inTransaction());
        if (then != QLatin1String("moved") && then != QLatin1String("changed"))
            QVERIFY(f.showsSaved());
        // The window goes on: the next new row saves as usual.
        f.act("acNew");
        QVERIFY(f.data->isEditing());
        f.act("acCancel");
    }

    // Two saves left unknown in two windows: each learned and shown as stored, once.
    void twoUnknownSaves()
    {
        RelayedFixture f;
        f.open(Window::Unit);
        f.enterNew();
        QVERIFY(f.saveLeftUnknown());
        QPointer<TfrmBaseCustomer> suppliers = new TfrmBaseCustomer;
        f.main.addChildWindow(suppliers);
        auto* q = suppliers->findChild<db::Query*>(QStringLiteral("QBaseInfo"));
        suppliers->findChild<QAction*>(QStringLiteral("acNew"))->trigger();
        q->fieldByName(QStringLiteral("fCode")).setAsString(QStringLiteral("S02"));
        q->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("二号供应商"));
        f.relay->cutAt("COMMIT", TcpRelay::Cut::Answer, 1, true, "insert into tCustomer");
        suppliers->findChild<QAction*>(QStringLiteral("acSave"))->trigger();
        QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("存盘结果未知！")), qPrintable(f.messages.texts().join('|')));
        f.relay->setRefusing(false);
        f.messages.clear();
        f.act("acSave");
        suppliers->findChild<QAction*>(QStringLiteral("acSave"))->trigger();
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
        QCOMPARE(f.stored(), 1);
        QCOMPARE(f.value(QStringLiteral("select count(*) from tCustomer where fCode = 'S02'")).toInt(), 1);
        QVERIFY(!f.data->isEditing());
        QVERIFY(!q->isEditing());
        suppliers->setCloseAgreed(true);
        suppliers->close();
        delete suppliers;
    }

    // An audit or a void whose COMMIT's answer is lost while the server cannot be reached: said
    // unknown, said again while it stays so, and once reached the repeated action finds it done
    // and shows it so, without a second write or a word about another workstation.
    void lostAuditOrVoid_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("listCut");  // the list read after the action found done is cut
        QTest::newRow("audit") << "acConfirm" << "fSubmitFlag" << QStringLiteral("审核结果未知！") << false;
        QTest::newRow("void") << "acCounteract" << "fCancelFlag" << QStringLiteral("作废结果未知！") << false;
        QTest::newRow("audit, list read cut") << "acConfirm" << "fSubmitFlag" << QStringLiteral("审核结果未知！") << true;
        QTest::newRow("void, list read cut") << "acCounteract" << "fCancelFlag" << QStringLiteral("作废结果未知！") << true;
    }
    void lostAuditOrVoid()
    {
        QFETCH(QString, action);
        QFETCH(QString, flag);
        QFETCH(QString, prefix);
        QFETCH(bool, listCut);
        RelayedFixture f;
        f.open(Window::Order);
        f.enterNew();
        f.act("acSave");
        if (action == QLatin1String("acCounteract"))
            f.act("acConfirm");
        QVERIFY2(f.messages.texts().filter(QStringLiteral("失败")).isEmpty(), qPrintable(f.messages.texts().join('|')));
        const QString stored = QStringLiteral("select coalesce(%1, 0) from tsellout").arg(flag);
        QCOMPARE(f.value(stored).toInt(), 0);
        f.relay->cutAt("COMMIT", TcpRelay::Cut::Answer, 1, true, flag.toLatin1());
        const QByteArray name = action.toLatin1();
        f.messages.clear();
        f.act(name.constData());
        QVERIFY2(f.messages.lastText().startsWith(prefix), qPrintable(f.messages.texts().join('|')));
        QCOMPARE(f.messages.shown.size(), 2);  // the question and the outcome
        QCOMPARE(f.value(stored).toInt(), 1);
        QVERIFY(!f.data->isEditing());
        QVERIFY(!f.inTransaction());
        // Still unreachable: said again, nothing written.
        f.messages.clear();
        f.act(name.constData());
        QVERIFY2(f.messages.lastText().startsWith(prefix), qPrintable(f.messages.texts().join('|')));
        QCOMPARE(f.messages.shown.size(), 2);
        QVERIFY(!f.data->isEditing());
        // Reached again: found done, shown as after it; nothing else said.
        f.relay->setRefusing(false);
        f.messages.clear();
        if (listCut)
            f.relay->cutAt("where fdate>=", TcpRelay::Cut::Answer, 2);
        f.act(name.constData());
        if (listCut) {
            // Said done, and the next action reads the list again.
            QCOMPARE(f.messages.shown.size(), 2);
            QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("单据已%1，但单据列表没有能重新读取").arg(prefix.left(2))),
                     qPrintable(f.messages.lastText()));
            QCOMPARE(f.value(stored).toInt(), 1);
            QVERIFY(f.nextNewReadsList());
            return;
        }
        QVERIFY2(f.messages.shown.size() == 1, qPrintable(f.messages.texts().join('|')));
        QCOMPARE(f.value(stored).toInt(), 1);
        QVERIFY(!f.data->isEditing());
        QVERIFY(!f.inTransaction());
        QVERIFY(f.field(flag.toLatin1().constData()).asBoolean());
    }

    // A delete whose COMMIT's answer is lost while the server cannot be reached: said unknown;
    // the next delete (of the row now current) first learns that outcome: said again while the
    // server stays out of reach, deleting nothing; once reached, it goes on.
    void lostDelete_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QByteArray>("marker");  // the statement only the delete's transaction sends
        QTest::addColumn<int>("saidAgain");      // messages of the delete repeated while unknown
        QTest::newRow("order") << Window::Order << QStringLiteral("删除结果未知！") << QByteArray("delete from tsellout ") << 2;
        QTest::newRow("voucher") << Window::Voucher << QStringLiteral("删除结果未知！") << QByteArray("delete from tPayCustomer") << 2;
        // Learned before its delete checks and question: not asked again.
        QTest::newRow("unit") << Window::Unit << QStringLiteral("删除结果未知！") << QByteArray("delete from tUnits") << 1;
    }
    void lostDelete()
    {
        QFETCH(Window, window);
        QFETCH(QString, prefix);
        QFETCH(QByteArray, marker);
        QFETCH(int, saidAgain);
        RelayedFixture f;
        f.open(window);
        for (int i = 0; i < 2; ++i) {
            f.enterNew();
            f.act("acSave");
        }
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
        QCOMPARE(f.stored(), 2);
        f.relay->cutAt("COMMIT", TcpRelay::Cut::Answer, 1, true, marker);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            f.messages.clear();
            f.act("acDelete");
            QCOMPARE(f.messages.shown.size(), attempt == 1 ? 2 : saidAgain);  // the question and the outcome
            QVERIFY2(f.messages.lastText().startsWith(prefix), qPrintable(f.messages.texts().join('|')));
            QVERIFY(!f.messages.lastText().contains(QStringLiteral("没有完成")));
            QCOMPARE(f.stored(), 1);
            QVERIFY(!f.inTransaction());
        }
        // Reached again: the earlier delete found done, the one asked now goes on.
        f.relay->setRefusing(false);
        f.messages.clear();
        f.act("acDelete");
        QVERIFY2(f.messages.shown.size() == 1, qPrintable(f.messages.texts().join('|')));
        QCOMPARE(f.stored(), 0);
        QVERIFY(!f.inTransaction());
    }

    // A committed order whose list read after the save is cut, and its one retry too: told it is
    // saved, and the next 新增 reads the list again.
    void listReadAfterSaveCut()
    {
        RelayedFixture f;
        f.open(Window::Order);
        f.enterNew();
        f.relay->cutAt("where fdate>=", TcpRelay::Cut::Answer, 2);
        f.act("acSave");
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("单据已保存，但单据列表没有能重新读取")),
                 qPrintable(f.messages.lastText()));
        QCOMPARE(f.stored(), 1);
        QVERIFY(f.nextNewReadsList());
        QCOMPARE(f.data->recordCount(), 1);  // the saved order
    }

    // The answer to the statements that begin a write transaction lost: the reason is given.
    void writeLockCut_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("request");  // cut before the statement reaches the server, else its answer lost
        for (const bool request : {false, true}) {
            const char* where = request ? "before" : "answer";
            QTest::addRow("new document, lock, %s", where)
                << QByteArray("pg_advisory_xact_lock") << "acNew" << QStringLiteral("新增单据失败！\r\n") << request;
            QTest::addRow("new document, time-out, %s", where)
                << QByteArray("lock_timeout") << "acNew" << QStringLiteral("新增单据失败！\r\n") << request;
            QTest::addRow("number, lock, %s", where)
                << QByteArray("pg_advisory_xact_lock") << "acSave" << QStringLiteral("取单据号失败！\r\n") << request;
            QTest::addRow("number, time-out, %s", where)
                << QByteArray("lock_timeout") << "acSave" << QStringLiteral("取单据号失败！\r\n") << request;
        }
    }
    void writeLockCut()
    {
        QFETCH(QByteArray, marker);
        QFETCH(QString, action);
        QFETCH(QString, prefix);
        QFETCH(bool, request);
        RelayedFixture f;
        f.open(Window::Order);
        if (action == QLatin1String("acSave"))
            f.enterNew();
        f.relay->cutAt(marker, request ? TcpRelay::Cut::Request : TcpRelay::Cut::Answer);
        f.act(action.toLatin1().constData());
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.lastText().startsWith(prefix + QStringLiteral("与数据库服务器的连接已断开，这次操作没有完成")),
                 qPrintable(f.messages.lastText()));
        QCOMPARE(f.stored(), 0);
    }
};

QTEST_MAIN(TestLostCommit)
#include "test_lostcommit.moc"
