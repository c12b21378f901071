// From a freshly created database: a supplier entered through the suppliers window is chosen in
// a new purchase order, which saves. Everything through the main window's menus and the windows'
// own controls.
#include "appfixture.h"
#include "documents/customerout.h"
#include "documents/paymentcustomer.h"
#include "masterdata/basecustomer.h"
#include "platform/report/report.h"
#include "platform/widgets/dblookupcombo.h"

#include <QKeyEvent>
#include <QTemporaryDir>

// Each test builds its own AppFixture, so the program's globals start from a fresh database and a
// fresh login.
class TestFirstOrder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The master-data menu items open their windows, once per name (the lists maximised).
    void menuOpensMasterData_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("区域设置") << "N22" << "地区基础资料" << true;
        QTest::newRow("产品类别") << "N23" << "产品类型基础资料" << true;
        QTest::newRow("供应商资料") << "N12" << "供应商基础资料" << true;
        QTest::newRow("产品资料") << "N7" << "产品基础资料" << true;
        QTest::newRow("供应商报价") << "N27" << "报价资料" << true;
        QTest::newRow("业务员资料") << "N20" << "业务员资料" << true;
        QTest::newRow("计量单位") << "N11" << "计量单位基础资料" << false;
        QTest::newRow("企业信息") << "N14" << "企业资料管理" << false;
    }
    void menuOpensMasterData()
    {
        QFETCH(QString, item);
        QFETCH(QString, title);
        QFETCH(bool, maximised);
        AppFixture f;
        f.login(QStringLiteral("001"), QStringLiteral("123"));
        // Triggered twice: the second trigger must bring back the open window, so exactly one
        // child window exists.
        f.trigger(qPrintable(item));
        f.trigger(qPrintable(item));
        QCOMPARE(frmmain->childWindows().size(), 1);
        QWidget* w = frmmain->childWindows().first();
        QCOMPARE(w->windowTitle(), title);
        // The maximised state is read from the child window's parent frame.
        QCOMPARE(w->parentWidget()->isMaximized(), maximised);
        QVERIFY(!f.toolBarShown());
    }

    // 付款单 of the business menu opens the voucher window, once; 关闭 shows the tool bar again.
    void menuOpensVouchers()
    {
        AppFixture f;
        f.login(QStringLiteral("001"), QStringLiteral("123"));
        f.trigger("N25");
        f.trigger("N25");
        QCOMPARE(frmmain->childWindows().size(), 1);
        QVERIFY(frmPaymentCustomer);
        QCOMPARE(frmmain->childWindows().first(), static_cast<QWidget*>(frmPaymentCustomer.data()));
        QCOMPARE(frmPaymentCustomer->windowTitle(), QStringLiteral("付款单"));
        QVERIFY(!f.toolBarShown());
        frmPaymentCustomer->findChild<QAction*>(QStringLiteral("acExit"))->trigger();
        // Runs the pending deferred deletes so the closed window is destroyed before the pointer
        // and tool bar are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!frmPaymentCustomer);
        QVERIFY(f.toolBarShown());
    }

    void supplierEnteredThenOrdered()
    {
        AppFixture f;
        QTemporaryDir out;
        // Any printing goes to a file in the temporary directory; the redirect is reset after the
        // order is saved.
        report::Report::setPrintRedirect(out.filePath(QStringLiteral("order.pdf")));
        f.login(QStringLiteral("001"), QStringLiteral("123"));
        QVERIFY(f.unlocked());

        // 供应商资料: a new supplier typed into the code and name boxes, saved, the window closed.
        f.trigger("N12");
        QVERIFY(frmBaseCustomer);
        // A fresh database holds no suppliers, so the one entered below is the only row.
        QCOMPARE(frmBaseCustomer->findChild<db::Query*>(QStringLiteral("QBaseInfo"))->recordCount(), 0);
        frmBaseCustomer->findChild<QAction*>(QStringLiteral("acNew"))->trigger();
        for (const auto& [box, text] : {std::pair{"dbedtCode", "g01"}, std::pair{"dbedtName", "第一供应商"}}) {
            auto* edit = frmBaseCustomer->findChild<QLineEdit*>(QLatin1String(box));
            edit->setFocus();
            // Key code 0 with text delivers the whole string in one event, the way an input method
            // commits it, instead of key-by-key clicks.
            QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(text));  // as an input method delivers it
            QCoreApplication::sendEvent(edit, &typed);
        }
        frmBaseCustomer->findChild<QAction*>(QStringLiteral("acSave"))->trigger();
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));
        frmBaseCustomer->findChild<QAction*>(QStringLiteral("acExit"))->trigger();
        processDeletes();
        QVERIFY(!frmBaseCustomer);
        QVERIFY(f.toolBarShown());

        // 采购单: a new order, the supplier chosen from the supplier box's list, one line, saved.
        f.trigger("N13");
        QVERIFY(frmCustomerOut);
        frmCustomerOut->findChild<QAction*>(QStringLiteral("acNew"))->trigger();
        auto* supplier = frmCustomerOut->findChild<widgets::DBLookupCombo*>(QStringLiteral("wwDBLookupCombo2"));
        // Typed as g01 but located as G01; the final check also expects G01 as the stored code.
        QVERIFY(supplier->listSource()->locate(QStringLiteral("fCode"), QStringLiteral("G01")));
        // choose() receives the located row's record number and selects that supplier as a pick
        // from the drop-down would.
        QVERIFY(supplier->choose(supplier->listSource()->recNo()));
        frmCustomerOut->findChild<QAction*>(QStringLiteral("acAddLine"))->trigger();
        db::Query* lines = frmCustomerOut->detailQuery();
        lines->fieldByName(QStringLiteral("FNAME")).setAsString(QStringLiteral("螺丝"));
        lines->fieldByName(QStringLiteral("fQty")).setAsString(QStringLiteral("10"));
        // The line is posted before saving, so the detail set holds it when the order is written.
        lines->post();
        frmCustomerOut->findChild<QAction*>(QStringLiteral("acSave"))->trigger();
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));
        // Browse state shows the save finished and the order left editing, with no message shown.
        QCOMPARE(frmCustomerOut->masterQuery()->state(), db::DataSetState::Browse);
        report::Report::setPrintRedirect(QString());

        // A separate connection reads what was committed, independent of the window's own
        // datasets.
        auto check = f.database->connect(QStringLiteral("check"));
        // The join proves the order's fCustomerID is the id of the supplier entered earlier.
        QCOMPARE(check->scalar(QStringLiteral("select c.fCode || '/' || c.fName from tsellout h join tCustomer c on c.fID = h.fCustomerID"))
                     .toString(),
                 QStringLiteral("G01/第一供应商"));
        QCOMPARE(check->scalar(QStringLiteral("select count(*) from tSellOutSub")).toInt(), 1);
    }
};

QTEST_MAIN(TestFirstOrder)
#include "test_firstorder.moc"
