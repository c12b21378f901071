#include "documents/querycustomerout.h"
#include "searchfixture.h"

#include <QToolButton>

namespace {

struct ViewerFixture : SearchFixture {
    QPointer<QWidget> report = new QWidget;  // the opener (the purchase detail report)

    ~ViewerFixture()
    {
        if (frmQueryCustomerOut) {
            frmQueryCustomerOut->setCloseAgreed(true);
            frmQueryCustomerOut->close();
        }
        delete report;
        processDeletes();
    }
    // The opener's steps: a viewer into frmQueryCustomerOut owned by the report, the clicked
    // order loaded, shown as a child window and brought to the front.
    TfrmQueryCustomerOut* view(const QString& id)
    {
        if (!frmQueryCustomerOut)
            frmQueryCustomerOut = new TfrmQueryCustomerOut(report);
        frmQueryCustomerOut->openOrder(id);
        if (!frmQueryCustomerOut->isVisible())
            main.addChildWindow(frmQueryCustomerOut);
        frmQueryCustomerOut->raise();
        return frmQueryCustomerOut;
    }
    // Keys go to the viewer's line grid, as when the user works in the viewer.
    void press(const QKeySequence& key)
    {
        auto* grid = frmQueryCustomerOut->findChild<QWidget*>("wwDGDetail");
        main.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main.area));
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QTest::keySequence(grid, key);
    }
    QAction* viewerAction(const char* name) const { return frmQueryCustomerOut->findChild<QAction*>(name); }
    int current() const { return int(frmQueryCustomerOut->masterQuery()->fieldByName("fID").asInteger()); }
};

const QList<std::pair<const char*, QKeySequence>> kDead{
    {"acNew", QKeySequence(Qt::CTRL | Qt::Key_Insert)},   {"acModify", QKeySequence(Qt::CTRL | Qt::Key_E)},
    {"acDelete", QKeySequence(Qt::CTRL | Qt::Key_Delete)}, {"acSave", QKeySequence(Qt::CTRL | Qt::Key_S)},
    {"acCancel", QKeySequence(Qt::CTRL | Qt::Key_Backspace)}, {"acAddLine", QKeySequence(Qt::CTRL | Qt::Key_I)},
    {"acDelLine", QKeySequence(Qt::CTRL | Qt::Key_D)},
};

void verifyDead(ViewerFixture& f)
{
    for (const auto& [name, key] : kDead) {
        QAction* a = f.viewerAction(name);
        QVERIFY2(!a->isVisible() && !a->isEnabled(), name);
    }
}

}  // namespace

class TestQueryCustomerOut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensOrder();
    void deadActions_data();
    void deadActions();
    void auditAndVoid();
    void orderWindowDeletesWhatViewerAudited();
    void navigation();
    void findReloadsOrderWindow();
    void findWithoutOrderWindow();
    void destroyedWithOwner();
};

void TestQueryCustomerOut::opensOrder()
{
    ViewerFixture f;
    TfrmQueryCustomerOut* v = f.view("3");
    QCOMPARE(v->windowTitle(), QStringLiteral("送货单查询"));
    QCOMPARE(SearchFixture::ids(v->masterQuery()), QList<int>{3});
    QCOMPARE(v->detailQuery()->recordCount(), 2);
    QCOMPARE(v->masterQuery()->fieldByName("sCustomerName").asString(), QStringLiteral("引号供应商"));
    QCOMPARE(v->Edit1->text(), QStringLiteral("3"));
    QVERIFY(v->Edit1->isHidden());
    verifyDead(f);
    // A second double-click reuses the viewer for the other order.
    QCOMPARE(f.view("4"), v);
    QCOMPARE(SearchFixture::ids(v->masterQuery()), QList<int>{4});
    QCOMPARE(v->detailQuery()->recordCount(), 1);
    // An empty id (double-click on an empty report) shows no order.
    f.view("");
    QCOMPARE(v->masterQuery()->recordCount(), 0);
    QCOMPARE(v->detailQuery()->recordCount(), 0);
    verifyDead(f);
    QCOMPARE(f.messages.texts(), QStringList());
}

void TestQueryCustomerOut::deadActions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QKeySequence>("key");
    for (const auto& [name, key] : kDead)
        QTest::newRow(name) << QString(name) << key;
}

// Neither the tool button, the shortcut nor the action itself changes anything, on an order
// that the order window would let the user edit and delete (not audited, with a line).
void TestQueryCustomerOut::deadActions()
{
    QFETCH(QString, name);
    QFETCH(QKeySequence, key);
    ViewerFixture f;
    TfrmQueryCustomerOut* v = f.view("5");
    QAction* a = v->findChild<QAction*>(name);
    QCOMPARE(a->shortcut(), key);
    QVERIFY(!a->isVisible());
    QVERIFY(!a->isEnabled());
    for (QToolButton* b : v->findChildren<QToolButton*>())
        QVERIFY(b->defaultAction() != a || !b->isVisible());
    const QString before = f.value("select group_concat(fID || fNO || fSubmitFlag || coalesce(fRemarks, '-')) from tsellout").toString();
    f.press(key);
    a->trigger();
    QCOMPARE(v->masterQuery()->state(), db::DataSetState::Browse);
    QCOMPARE(SearchFixture::ids(v->masterQuery()), QList<int>{5});
    QCOMPARE(v->detailQuery()->recordCount(), 1);
    QVERIFY(!v->detailQuery()->updatesPending());
    QCOMPARE(f.messages.texts(), QStringList());
    QCOMPARE(f.value("select group_concat(fID || fNO || fSubmitFlag || coalesce(fRemarks, '-')) from tsellout").toString(), before);
    QCOMPARE(f.value("select count(*) from tSellOutSub").toInt(), 4);
    QVERIFY(v->findChild<widgets::DBGrid*>("wwDGDetail")->isReadOnly());
    // The shortcuts that stay do act (the key reached the window): 查找 opens the search.
    f.press(QKeySequence(Qt::CTRL | Qt::Key_F));
    QVERIFY(frmLookupCustomerOut);
}

void TestQueryCustomerOut::auditAndVoid()
{
    ViewerFixture f;
    TfrmQueryCustomerOut* v = f.view("2");
    QVERIFY(f.viewerAction("acConfirm")->isEnabled());
    f.messages.answer(os::Ok);
    f.viewerAction("acConfirm")->trigger();
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("你确定要审核当前单据吗?")});
    QCOMPARE(f.value("select fSubmitFlag || '|' || fSubmitDate || '|' || fSubmitUser from tsellout where fID=2").toString(),
             QStringLiteral("1|2024-07-05|张三"));
    QCOMPARE(v->masterQuery()->state(), db::DataSetState::Browse);
    QCOMPARE(f.viewerAction("acConfirm")->text(), QStringLiteral("弃审"));
    QVERIFY(!v->findChild<QLabel*>("lblSubmit")->isHidden());
    verifyDead(f);

    f.messages.clear();
    f.messages.answer(os::Ok);
    v->findChild<QToolButton*>("tbtCounteract")->click();
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("你确定要作废当前单据吗?")});
    QCOMPARE(f.value("select fCancelFlag || '|' || fCancelDate || '|' || fCancelUser || '|' || fBeCancel || '|' || "
                     "fCancelNO from tsellout where fID=2")
                 .toString(),
             QStringLiteral("1|2024-07-05|张三|1|"));
    QCOMPARE(f.current(), 2);
    QVERIFY(!v->findChild<QLabel*>("lblCancel")->isHidden());
    QVERIFY(!f.viewerAction("acCounteract")->isEnabled());
    QCOMPARE(f.value("select count(*) from tSellOutSub").toInt(), 4);  // the lines stay
    verifyDead(f);
    QVERIFY(!f.inTransaction());
}

// F2 to F5 move within the orders the opener selected; the lines follow.
// The order window shows order 2 as it read it; the viewer audits it meanwhile. The order
// window's delete is refused and shows the order audited.
void TestQueryCustomerOut::orderWindowDeletesWhatViewerAudited()
{
    ViewerFixture f;
    f.openOrders();
    QVERIFY(frmCustomerOut->masterQuery()->locate(QStringLiteral("fID"), 2));
    QVERIFY(frmCustomerOut->findChild<QAction*>("acDelete")->isEnabled());
    f.view("2");
    f.messages.answer(os::Ok);
    f.viewerAction("acConfirm")->trigger();
    QCOMPARE(f.value("select fSubmitFlag from tsellout where fID = 2").toInt(), 1);

    f.messages.clear();
    f.messages.answer(os::Ok);
    frmCustomerOut->findChild<QAction*>("acDelete")->trigger();
    QCOMPARE(f.messages.texts(), (QStringList{QStringLiteral("您确定要删除当前单据吗?"), QStringLiteral("该单据已被他人审核，不能删除。")}));
    QCOMPARE(f.value("select count(*) from tsellout where fID = 2").toInt(), 1);
    QCOMPARE(f.value("select fSubmitUser from tsellout where fID = 2").toString(), QStringLiteral("张三"));
    QVERIFY(!f.inTransaction());
    QCOMPARE(frmCustomerOut->masterQuery()->fieldByName("fID").asInteger(), qint64(2));
    QVERIFY(frmCustomerOut->masterQuery()->fieldByName("fSubmitFlag").asBoolean());
    QVERIFY(!frmCustomerOut->findChild<QAction*>("acDelete")->isEnabled());
}

void TestQueryCustomerOut::navigation()
{
    ViewerFixture f;
    TfrmQueryCustomerOut* v = f.view("3");
    v->showOrders(TfrmLookupCustomerOut::baseSQL() + QStringLiteral(" and fCustomerID in (1, 2) order by fID"));
    QCOMPARE(SearchFixture::ids(v->masterQuery()), (QList<int>{1, 3, 4}));
    const QList<std::tuple<Qt::Key, int, int>> steps{
        {Qt::Key_F4, 3, 2}, {Qt::Key_F4, 4, 1}, {Qt::Key_F2, 1, 0}, {Qt::Key_F5, 4, 1}, {Qt::Key_F3, 3, 2},
    };
    for (const auto& [key, order, lines] : steps) {
        f.press(QKeySequence(key));
        QCOMPARE(f.current(), order);
        QCOMPARE(v->detailQuery()->recordCount(), lines);
        verifyDead(f);
    }
}

// 查找 in the viewer reloads the purchase order window, not the viewer; closing the viewer
// leaves that window and its search working.
void TestQueryCustomerOut::findReloadsOrderWindow()
{
    ViewerFixture f;
    TfrmCustomerOut* orders = f.openOrders();
    TfrmQueryCustomerOut* v = f.view("3");
    QPointer<TfrmLookupCustomerOut> d = f.find(v);
    QVERIFY(d);
    f.type("edtNO", "CG202406");
    f.ok();
    QCOMPARE(f.shownOrders(), (QList<int>{1, 2}));
    QCOMPARE(SearchFixture::ids(v->masterQuery()), QList<int>{3});

    f.main.toolBarVisible = false;
    f.viewerAction("acExit")->trigger();
    processDeletes();
    QVERIFY(!frmQueryCustomerOut);
    QVERIFY(!frmLookupCustomerOut);
    QVERIFY(!d);  // it went with the viewer that owned it
    QCOMPARE(frmCustomerOut.data(), orders);
    QVERIFY(f.main.toolBarVisible);

    QVERIFY(f.find(orders));
    QCOMPARE(frmLookupCustomerOut->parentWidget(), orders);
    f.type("edtNO", "CG202407");
    f.ok();
    QCOMPARE(f.shownOrders(), (QList<int>{3, 4}));
    // A new viewer afterwards starts afresh.
    QVERIFY(f.view("1") != nullptr);
}

void TestQueryCustomerOut::findWithoutOrderWindow()
{
    ViewerFixture f;
    TfrmQueryCustomerOut* v = f.view("3");
    QVERIFY(f.find(v));
    f.type("edtNO", "CG202406");
    f.ok();
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(SearchFixture::ids(v->masterQuery()), QList<int>{3});
    QVERIFY(!frmCustomerOut);
}

void TestQueryCustomerOut::destroyedWithOwner()
{
    ViewerFixture f;
    QPointer<TfrmQueryCustomerOut> v = f.view("3");
    f.find(v);
    QCOMPARE(f.main.childWindows().size(), 1);
    delete f.report;
    processDeletes();
    QVERIFY(!v);
    QVERIFY(!frmQueryCustomerOut);
    QVERIFY(!frmLookupCustomerOut);
    QCOMPARE(f.main.childWindows().size(), 0);
    f.report = new QWidget;
    QVERIFY(f.view("4"));
    QCOMPARE(f.current(), 4);
}

QTEST_MAIN(TestQueryCustomerOut)
#include "test_querycustomerout.moc"
