// The four report windows on the shared fixture: payment detail, purchase detail (with the
// order viewer), purchase summary and delivery statistics; their statements, footers and
// printed pages.
#include "reportfixture.h"

#include "documents/querycustomerout.h"
#include "masterdata/productfilter.h"
#include "reports/cpfhmx.h"
#include "reports/shtjfrm.h"
#include "reports/skmx.h"
#include "reports/xsfhmx.h"

namespace {

// The period every window from openMember starts with; the fixture's rows lie in March, and April
// holds none (summaryPerSupplier gets the no-data message there).
const QDate kFirst(2024, 3, 1);
const QDate kLast(2024, 3, 31);

// Opens a fresh report window through the fixture and sets March as its period, so a query right
// after it covers the fixture's data.
template <class W>
W* openMember(ReportFixture& f)
{
    W* w = f.open(new W);
    ReportFixture::setPeriod(w, kFirst, kLast);
    return w;
}

// Reads the footer cell of the grid column bound to field; the name is taken as UTF-8 because some
// fields are Chinese, such as 数量 and 金额.
QString footer(QWidget* w, const char* field)
{
    auto* grid = child<widgets::DBGrid>(w, "dxDBGrid1");
    return grid->footerText(grid->columnOf(QString::fromUtf8(field)));
}

// Captions of the visible grid columns in grid order; hidden columns are left out so the
// comparison matches what the user sees.
QStringList captions(QWidget* w)
{
    QStringList list;
    for (const widgets::GridColumn& c : child<widgets::DBGrid>(w, "dxDBGrid1")->columns())
        if (c.visible)
            list << c.caption;
    return list;
}

// Texts of the tool buttons that are not hidden, in this fixed order of names (ToolButton6 before
// ToolButton4), not their order on screen.
QStringList shownButtons(QWidget* w)
{
    QStringList list;
    for (const char* name : {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton6", "ToolButton4", "ToolButton5",
                             "ToolButton9", "ToolButton11", "ToolButton10"})
        if (!child<QToolButton>(w, name)->isHidden())
            list << child<QToolButton>(w, name)->text();
    return list;
}

// Lines in the order detail lists them; an order's row carries its order number in fddh.
void doubleClickRow(QWidget* w, const QString& fddh)
{
    // locate makes the first row with that fddh current; its recNo is mapped to the grid model's
    // index, and the double-click lands at the centre of that cell.
    auto* q = static_cast<TfrmReportBase*>(w)->resultQuery();
    QVERIFY(q->locate(QStringLiteral("fddh"), fddh));
    auto* grid = child<widgets::DBGrid>(w, "dxDBGrid1");
    const QModelIndex index = grid->model()->indexOfRow(q->recNo());
    QTest::mouseDClick(grid->view()->viewport(), Qt::LeftButton, {}, grid->view()->visualRect(index).center());
}

}  // namespace

// Each test builds its own ReportFixture, so inserts, deletes and the dropped index in one test do
// not reach the others.
class TestReportWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // payment detail
    void paymentDetail();
    void paymentDetailPrint();
    void paymentDetailPrintsFiguresWhole();
    // purchase detail
    void purchaseDetailLayout();
    void purchaseDetailFilters_data();
    void purchaseDetailFilters();
    void purchaseDetailOpensOrders();
    void nameOfSeveralSuppliers_data();
    void nameOfSeveralSuppliers();
    void detailTotalEqualsSummaryTotal();
    // purchase summary
    void summaryPerSupplier();
    void summaryKeepsSupplierIdWithoutRow();
    void summaryPrint();
    // delivery statistics
    void deliveryAllFiltersEmpty();
    void deliveryProductPicker();
    void deliveryPrint();
    // all four
    void orderIgnoresCase_data();
    void orderIgnoresCase();
};

// Installs the templates used by the three printing windows; the purchase detail window shows no
// print button, so it needs none.
void TestReportWindows::initTestCase()
{
    for (const char* name : {"fkmx.rmf", "gyshz.rmf", "shtj.rmf"})
        QVERIFY(installTemplate(QStringLiteral(REPORT_TEMPLATES "/") + QLatin1String(name), QLatin1String(name)));
}

void TestReportWindows::paymentDetail()
{
    ReportFixture f;
    auto* w = openMember<Tskmxform>(f);
    QCOMPARE(w->windowTitle(), QStringLiteral("付款明细"));
    QCOMPARE(shownButtons(w), (QStringList{"查询", "导出EXCEL", "关闭", "打   印", " 打印设置"}));
    QCOMPARE(captions(w), (QStringList{"日期", "单号", "供应商", "结算方式", "备注", "金额", "凭证号", "制单人"}));
    // The payment window does not show the second lookup box.
    QVERIFY(child<QWidget>(w, "dblk2")->isHidden());
    // ABC (A1) without ABCD (A10); the discount voucher counts like a payment.
    QVERIFY(ReportFixture::chooseSupplier(w, QStringLiteral("A1")));
    ReportFixture::query(w);
    QCOMPARE(ReportFixture::column(w, "fNO"), (QStringList{"FK1", "FK2"}));
    // The total of FK1 and FK2 only.
    QCOMPARE(footer(w, "fSum"), QStringLiteral("125.50"));
    // All suppliers, ordered by name and date.
    ReportFixture::type(w, "dblk1", QString());
    ReportFixture::query(w);
    QCOMPARE(ReportFixture::column(w, "fNO"), (QStringList{"FK6", "FK7", "FK1", "FK2", "FK3", "FK4"}));
    QCOMPARE(footer(w, "fSum"), QStringLiteral("390.50"));
    // Neither query raised a message box, so both found data.
    QCOMPARE(f.messages.texts(), QStringList());
}

void TestReportWindows::paymentDetailPrint()
{
    ReportFixture f;
    auto* w = openMember<Tskmxform>(f);
    ReportFixture::query(w);
    const QString text = f.printThroughPreview(w);
    // Company heading, title, period line, a row date, a voucher number, a name with an
    // apostrophe, the total and the page count must all appear in the printed text.
    for (const QString& s : {QStringLiteral("测试贸易有限公司"), QStringLiteral("付款明细"),
                             QStringLiteral("日期：2024-03-01 至 2024-03-31"), QStringLiteral("2024-03-15"),
                             QStringLiteral("FK2"), QStringLiteral("O'Neil"), QStringLiteral("390.50"), QStringLiteral("第1页/共1页")})
        QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text.right(300)));
    // FK5 is not among the queried rows either, so it must not be printed.
    QVERIFY(!text.contains(QStringLiteral("FK5")));
}

void TestReportWindows::paymentDetailPrintsFiguresWhole()
{
    // Eleven refunds of -9,999,999,999.99: a total wider than the amount column.
    ReportFixture f;
    // Adds vouchers TK100 to TK110 for supplier 3 on 5 March, each stored as -999999999999 and
    // shown as -9999999999.99.
    for (int i = 0; i < 11; ++i)
        f.sql(QStringLiteral("insert into tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum, fPayMode, fMaker)"
                             " values (%1, 'TK%1', '0', '2024-03-05', 3, -999999999999, '现金', '张三')").arg(100 + i));
    auto* w = openMember<Tskmxform>(f);
    ReportFixture::query(w);
    // Eleven refunds give -109999999999.89; adding the 390.50 of the fixture's own payments gives
    // -109999999609.39.
    QCOMPARE(footer(w, "fSum"), QStringLiteral("-109999999609.39"));
    const report::PreparedReport prepared = ReportFixture::preparedThroughPreview(w);
    // The total is printed on the last page, so only that page is searched for both figures.
    const QStringList texts = prepared.pageTexts(prepared.pageCount() - 1);
    for (const QString& figure : {QStringLiteral("-9999999999.99"), QStringLiteral("-109999999609.39")})
        QVERIFY2(texts.contains(figure), qPrintable(texts.join(u' ')));
    // An empty list means no printed number runs past its box, so wide figures are printed whole
    // rather than cut off.
    QCOMPARE(ReportFixture::numbersOutsideTheirBoxes(prepared), QStringList());
}

void TestReportWindows::purchaseDetailLayout()
{
    ReportFixture f;
    auto* w = openMember<Tfhmxform>(f);
    QCOMPARE(w->windowTitle(), QStringLiteral("采购明细"));
    QCOMPARE(shownButtons(w), (QStringList{"查询", "导出EXCEL", "关闭"}));
    QCOMPARE(captions(w), (QStringList{"采购单号", "供应商名称", "订单号", "日期", "业务员", "送货车号", "名称", "规格", "颜色",
                                       "单位", "数量", "单价", "金额", "备注", "制单人", "作废", "签回人", "签回日期", "签回",
                                       "产品编码"}));
    // Every filter control of the purchase detail is shown, along with both dates.
    for (const char* name : {"dblk1", "dblk2", "Edit2", "DBLK_SELLER", "Edit3", "dblk_ch", "Edit4", "dt1", "dt2"})
        QVERIFY2(!child<QWidget>(w, name)->isHidden(), name);
    // DBEdit1 stays hidden in this window.
    QVERIFY(child<QWidget>(w, "DBEdit1")->isHidden());
}

void TestReportWindows::purchaseDetailFilters_data()
{
    // control names the widget the text is typed into; "list" and "dialog" choose the supplier
    // with that code instead; empty sets no filter.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QStringList>("rows");  // fddh of the listed lines
    // Every listed line in March, in the window's order.
    const QStringList all{"DD1", "50%A", "50B", "5C", "DD2"};
    QTest::newRow("all empty") << "" << "" << kFirst << kLast << all;
    QTest::newRow("supplier from the list") << "list" << "A1" << kFirst << kLast << QStringList{"DD1", "50%A"};
    QTest::newRow("supplier by the pick dialog") << "dialog" << "A1" << kFirst << kLast << QStringList{"DD1", "50%A"};
    QTest::newRow("supplier name typed in part") << "dblk1" << "同" << kFirst << kLast << QStringList{"5C", "DD2"};
    // A quote in the filter text must not break the query: nothing matches and only the no-data
    // message shows.
    QTest::newRow("a quote") << "Edit2" << "1'" << kFirst << kLast << QStringList{};
    QTest::newRow("50%") << "Edit4" << "50%" << kFirst << kLast << QStringList{"50%A", "50B"};
    QTest::newRow("vehicle") << "dblk_ch" << "沪a" << kFirst << kLast << QStringList{"DD1", "50%A", "5C"};
    QTest::newRow("product name") << "dblk2" << "布" << kFirst << kLast << QStringList{"DD1", "50B", "DD2"};
    QTest::newRow("size") << "Edit2" << "15" << kFirst << kLast << QStringList{"DD1", "50B", "DD2"};
    QTest::newRow("salesman") << "Edit3" << "赵" << kFirst << kLast << QStringList{"50B", "DD2"};
    // A reversed period lists nothing and brings the no-data message.
    QTest::newRow("first day after last day") << "" << "" << kLast << kFirst << QStringList{};
    // Both bounds are inclusive: a one-day period of 15 March still lists DD2.
    QTest::newRow("first day equal to last day") << "" << "" << QDate(2024, 3, 15) << QDate(2024, 3, 15) << QStringList{"DD2"};
    // From 16 March on only 5C remains.
    QTest::newRow("one row on the last day") << "" << "" << QDate(2024, 3, 16) << kLast << QStringList{"5C"};
}

// Voided orders, lines without a name and lines outside the period never show.
void TestReportWindows::purchaseDetailFilters()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QStringList, rows);
    ReportFixture f;
    auto* w = openMember<Tfhmxform>(f);
    // The supplier is chosen before the period is set and the query run.
    if (control == "list")
        QVERIFY(ReportFixture::chooseSupplier(w, text));
    else if (control == "dialog")
        QVERIFY(ReportFixture::pickSupplier(w, text));
    else if (!control.isEmpty())
        ReportFixture::type(w, qPrintable(control), text);
    ReportFixture::setPeriod(w, first, last);
    ReportFixture::query(w);
    QCOMPARE(ReportFixture::column(w, "fddh"), rows);
    // An empty result must raise exactly the no-data message; any listed rows must raise none.
    QCOMPARE(f.messages.texts(), rows.isEmpty() ? QStringList{reports::kNoData} : QStringList{});
}

void TestReportWindows::nameOfSeveralSuppliers_data()
{
    // The first word of how is the action, the second the supplier code it chooses.
    QTest::addColumn<QString>("how");       // after 同名 is typed: "dialog C2", "cancel", "list C1"
    QTest::addColumn<QStringList>("rows");  // fddh of the listed lines; "closed": nothing queried
    QTest::addColumn<bool>("asked");
    QTest::newRow("chosen in the pick dialog") << "dialog C2" << QStringList{"DD2"} << true;
    QTest::newRow("pick dialog cancelled") << "cancel" << QStringList{"closed"} << true;
    // A choice from the list settles the supplier, so the pick dialog never opens and listed stays
    // empty.
    QTest::newRow("chosen from the list") << "list C1" << QStringList{"5C"} << false;
}

// Typed text that two suppliers bear as their name chooses neither: the user is told and picks
// one of them in the pick dialog, which lists them; one chosen from the list counts as chosen.
void TestReportWindows::nameOfSeveralSuppliers()
{
    QFETCH(QString, how);
    QFETCH(QStringList, rows);
    QFETCH(bool, asked);
    ReportFixture f;
    auto* w = openMember<Tfhmxform>(f);
    // 同名 is the name of both C1 and C2.
    ReportFixture::type(w, "dblk1", QStringLiteral("同名"));
    auto* box = child<reports::SupplierPicker>(w, "dblk1");
    // Closing the list without a choice leaves the box in its several-suppliers state, with no
    // tooltip.
    box->closeUp(false);
    QVERIFY(box->choice().several);
    QCOMPARE(box->toolTip(), QString());
    // "C2" or "C1" from how; empty for "cancel".
    const QString code = how.section(QLatin1Char(' '), 1);
    if (how.startsWith(QLatin1String("list"))) {
        QVERIFY(ReportFixture::chooseSupplier(w, code));
        // Emitted as a user's choice from the list would emit it, so the box takes the code as
        // chosen.
        Q_EMIT box->closedUp(true);
    }
    QStringList listed;
    // modalHook runs on the modal dialog the query opens; it records every supplier code the
    // dialog lists, then cancels or selects code and confirms.
    TfrmBase::modalHook = [&](TfrmBase& d) {
        auto* q = d.findChild<db::Query*>(QStringLiteral("QCustomer"));
        for (int r = 0; r < q->recordCount(); ++r)
            listed << q->valueAt(r, q->fieldIndex(QStringLiteral("fCode"))).toString();
        if (how == QLatin1String("cancel")) {
            child<QPushButton>(&d, "btnCancel")->click();
            return;
        }
        QVERIFY(q->locate(QStringLiteral("fCode"), code));
        child<QPushButton>(&d, "btnOK")->click();
    };
    ReportFixture::query(w);
    // The hook is static, so it is cleared before another test can open a modal window.
    TfrmBase::modalHook = nullptr;
    listed.sort();
    QCOMPARE(listed, asked ? (QStringList{"C1", "C2"}) : QStringList{});
    QCOMPARE(f.messages.texts(),
             asked ? QStringList{QStringLiteral("名称为“同名”的供应商不止一个，请选择其中一个。")} : QStringList{});
    // After a cancelled pick the result query was never opened, which reads as "closed".
    QCOMPARE(w->resultQuery()->isActive() ? ReportFixture::column(w, "fddh") : QStringList{"closed"}, rows);
}

void TestReportWindows::purchaseDetailOpensOrders()
{
    ReportFixture f;
    // QPointer turns null once the window is deleted, which the last checks rely on.
    QPointer<Tfhmxform> w = openMember<Tfhmxform>(f);
    ReportFixture::query(w);
    doubleClickRow(w, QStringLiteral("50%A"));  // the second line of order 1
    // The double-click opens the order viewer, reached through the frmQueryCustomerOut pointer.
    QPointer<TfrmQueryCustomerOut> viewer = frmQueryCustomerOut.data();
    QVERIFY(viewer);
    QVERIFY(f.main.childWindows().contains(viewer.data()));
    // Order 1 holds two lines, DD1 and 50%A; Edit1 shows its id.
    QCOMPARE(viewer->masterQuery()->fieldByName("fID").asInteger(), 1);
    QCOMPARE(viewer->detailQuery()->recordCount(), 2);
    QCOMPARE(viewer->Edit1->text(), QStringLiteral("1"));
    // Another order's row: the same viewer shows that order.
    doubleClickRow(w, QStringLiteral("DD2"));
    // The open viewer is reused rather than a second one being made.
    QCOMPARE(frmQueryCustomerOut.data(), viewer.data());
    QCOMPARE(viewer->masterQuery()->fieldByName("fID").asInteger(), 4);
    QCOMPARE(viewer->detailQuery()->recordCount(), 1);
    // Reusing the viewer also brings it to the front of the document area.
    QCOMPARE(f.main.area.activeSubWindow()->widget(), viewer.data());
    // The viewer goes with the report window.
    child<QToolButton>(w, "ToolButton9")->click();
    // Runs the deferred deletes so both windows are really gone before the pointers are checked.
    processDeletes();
    QVERIFY(w.isNull());
    QVERIFY(viewer.isNull());
    QVERIFY(frmQueryCustomerOut.isNull());
    QCOMPARE(f.messages.texts(), QStringList());
}

// Over the same period, for orders whose lines all have a product name, the detail's amount
// total is the summary's total.
void TestReportWindows::detailTotalEqualsSummaryTotal()
{
    ReportFixture f;
    // The summary counts lines without a product name and the detail does not, so they are removed
    // to make the totals comparable.
    f.sql(QStringLiteral("delete from tSellOutSub where FNAME = ''"));
    auto* detail = openMember<Tfhmxform>(f);
    ReportFixture::query(detail);
    auto* summary = openMember<Txsmxform>(f);
    ReportFixture::query(summary);
    // With the nameless lines in, the summary's March total is 67.50, so those lines account for
    // 67.50 - 63.50 = 4.00.
    QCOMPARE(footer(detail, "fMoney"), QStringLiteral("63.50"));
    QCOMPARE(footer(summary, "JE"), footer(detail, "fMoney"));
}

void TestReportWindows::summaryPerSupplier()
{
    ReportFixture f;
    auto* w = openMember<Txsmxform>(f);
    // The summary window carries the same title as the detail window; its printout is headed 采购汇总表
    // instead.
    QCOMPARE(w->windowTitle(), QStringLiteral("采购明细"));
    QCOMPARE(captions(w), (QStringList{"供应商编码", "供应商名称", "金额"}));
    // The summary has no supplier filter box.
    QVERIFY(child<QWidget>(w, "dblk1")->isHidden());
    ReportFixture::query(w);
    // Two suppliers named 同名 keep a row each; the voided order of A1 is not counted; the
    // line without a product name is.
    QCOMPARE(ReportFixture::column(w, "FCODE"), (QStringList{"A1", "A10", "C1", "C2"}));
    QCOMPARE(ReportFixture::column(w, "FNAME"), (QStringList{"ABC", "ABCD", "同名", "同名"}));
    // Grid values are unformatted; the footer 67.50 is 25.5 + 30 + 5 + 7.
    QCOMPARE(ReportFixture::column(w, "JE"), (QStringList{"25.5", "30", "5", "7"}));
    QCOMPARE(footer(w, "JE"), QStringLiteral("67.50"));
    // April holds no fixture rows, so the query raises the no-data message.
    ReportFixture::setPeriod(w, QDate(2024, 4, 1), QDate(2024, 4, 30));
    ReportFixture::query(w);
    QCOMPARE(f.messages.texts(), QStringList{reports::kNoData});
}

// Lines are summed per supplier id: an id whose supplier row is gone keeps a row of its own,
// without code or name (where that row sorts differs between the backends).
void TestReportWindows::summaryKeepsSupplierIdWithoutRow()
{
    ReportFixture f;
    // Orders 7 and 8 belong to supplier id 99, which has no tCustomer row.
    f.sql(QStringLiteral("insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate, fCancelFlag) values"
                         " (7, 'CG7', 'H7', 99, '2024-03-05', 0), (8, 'CG8', 'H8', 99, '2024-03-06', 0);"
                         "insert into tSellOutSub (id, fID, FNAME, fQty, fUnitPrice, fMoney) values"
                         " (9, 7, '布', 100, 200000, 200000), (10, 8, '线', 100, 150000, 150000)"));
    auto* w = openMember<Txsmxform>(f);
    ReportFixture::query(w);
    QStringList codes = ReportFixture::column(w, "FCODE");
    QStringList names = ReportFixture::column(w, "FNAME");
    QStringList sums = ReportFixture::column(w, "JE");
    // Exactly one row lacks a code: the two orders of id 99 merge into it.
    QCOMPARE(codes.count(QString()), 1);
    const qsizetype orphan = codes.indexOf(QString());
    QCOMPARE(names.at(orphan), QString());
    // The lines' 200000 and 150000 sum to 350000, shown as 3.5.
    QCOMPARE(sums.at(orphan), QStringLiteral("3.5"));
    codes.removeAt(orphan);
    names.removeAt(orphan);
    sums.removeAt(orphan);
    QCOMPARE(codes, (QStringList{"A1", "A10", "C1", "C2"}));
    QCOMPARE(names, (QStringList{"ABC", "ABCD", "同名", "同名"}));
    QCOMPARE(sums, (QStringList{"25.5", "30", "5", "7"}));
    // 67.50 from the listed suppliers plus 3.5 from the orphan id.
    QCOMPARE(footer(w, "JE"), QStringLiteral("71.00"));
}

void TestReportWindows::summaryPrint()
{
    ReportFixture f;
    auto* w = openMember<Txsmxform>(f);
    ReportFixture::query(w);
    const QString text = f.printThroughPreview(w);
    for (const QString& s : {QStringLiteral("测试贸易有限公司"), QStringLiteral("采购汇总表"),
                             QStringLiteral("日期：2024-03-01 至 2024-03-31"), QStringLiteral("A10"),
                             QStringLiteral("ABCD"), QStringLiteral("25.50"), QStringLiteral("67.50")})
        QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text.right(300)));
    // Each of the two suppliers named 同名 is printed on its own row.
    QCOMPARE(text.count(QStringLiteral("同名")), 2);
}

void TestReportWindows::deliveryAllFiltersEmpty()
{
    ReportFixture f;
    auto* w = openMember<Tfrmshtj>(f);
    QCOMPARE(w->windowTitle(), QStringLiteral("送货统计表"));
    QCOMPARE(shownButtons(w), (QStringList{"查询", "导出EXCEL", "关闭", "打   印", "模板设计"}));
    QCOMPARE(captions(w), (QStringList{"客户名称", "品名", "规格", "颜色", "单位", "数量", "单价", "金额"}));
    // This window labels the supplier filter 客户.
    QCOMPARE(child<QLabel>(w, "Label3")->text(), QStringLiteral("客户:"));
    QVERIFY(!child<QWidget>(w, "Edit1")->isHidden());
    QVERIFY(child<QWidget>(w, "dblk_ch")->isHidden());
    QVERIFY(child<QWidget>(w, "Edit4")->isHidden());
    ReportFixture::query(w);
    // Every line of the period that is not voided, the one without a name and the one
    // without a vehicle number included.
    QCOMPARE(ReportFixture::column(w, "fresid").size(), 6);
    QCOMPARE(footer(w, "数量"), QStringLiteral("18.00"));
    QCOMPARE(footer(w, "金额"), QStringLiteral("67.50"));
    // A chosen supplier: its code, not a prefix of others.
    QVERIFY(ReportFixture::chooseSupplier(w, QStringLiteral("A1")));
    ReportFixture::query(w);
    QCOMPARE(ReportFixture::column(w, "客户名称"), (QStringList{"ABC", "ABC"}));
    QCOMPARE(f.messages.texts(), QStringList());
}

void TestReportWindows::deliveryProductPicker()
{
    ReportFixture f;
    auto* w = openMember<Tfrmshtj>(f);
    // The picker is driven by id, so P1's id is read from the database first.
    const int product = f.value(QStringLiteral("select fID from tProduct where fCode = 'P1'")).toInt();
    TfrmBase::modalHook = [product](TfrmBase& d) {
        auto* q = d.findChild<db::Query*>(QStringLiteral("QProducts"));
        QVERIFY(q->locate(QStringLiteral("fID"), product));
        child<QPushButton>(&d, "btnOK")->click();
    };
    // Double-clicking the product box opens the product picker, which the hook answers.
    QTest::mouseDClick(child<QWidget>(w, "dblk2"), Qt::LeftButton);
    TfrmBase::modalHook = nullptr;
    // Choosing a product fills its code, name and size into the three boxes.
    QCOMPARE(child<QLineEdit>(w, "dblk2")->text(), QStringLiteral("P1"));
    QCOMPARE(child<QLineEdit>(w, "Edit1")->text(), QStringLiteral("布"));
    QCOMPARE(child<QLineEdit>(w, "Edit2")->text(), QStringLiteral("150"));
    ReportFixture::query(w);
    // The chosen product filters the lines down to these three suppliers.
    QCOMPARE(ReportFixture::column(w, "客户名称"), (QStringList{"ABC", "ABCD", "同名"}));
    // Clearing the product and closing its list empties name and size.
    ReportFixture::type(w, "dblk2", QString());
    // Closing the list without a choice after clearing the text is what empties the name and size
    // boxes.
    Q_EMIT child<widgets::DBLookupCombo>(w, "dblk2")->closedUp(false);
    QCOMPARE(child<QLineEdit>(w, "Edit1")->text(), QString());
    QCOMPARE(child<QLineEdit>(w, "Edit2")->text(), QString());
}

void TestReportWindows::deliveryPrint()
{
    ReportFixture f;
    auto* w = openMember<Tfrmshtj>(f);
    ReportFixture::query(w);
    const QString text = f.printThroughPreview(w);
    for (const QString& s : {QStringLiteral("测试贸易有限公司"), QStringLiteral("送货统计表"),
                             QStringLiteral("日期：2024-03-01 至 2024-03-31"), QStringLiteral("ABCD"),
                             QStringLiteral("10.0000"), QStringLiteral("18.00"), QStringLiteral("67.50")})
        QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text.right(300)));
}

// Codes and names order as the columns compare: case folded to lower ('a_' before 'AB'); those
// alike but for case order by what follows (payment: date; detail: date; summary and delivery
// statistics: the supplier's id).
void TestReportWindows::orderIgnoresCase_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("payment detail") << "skmx" << "fNO" << QStringList{"FK12", "FK11", "FK13", "FK14"};
    // O11 and O15 both belong to AB and sort by date; O13 and O14 belong to Ab1 and aB1.
    QTest::newRow("purchase detail") << "fhmx" << "fddh" << QStringList{"O12", "O11", "O15", "O13", "O14"};
    // 'a_' comes before 'AB' because case is folded: '_' sorts before 'b', whereas by raw code 'A'
    // would sort before 'a'.
    QTest::newRow("purchase summary") << "xsmx" << "FCODE" << QStringList{"a_", "AB", "ab1", "AB1"};
    // AB appears twice because supplier 11 has two orders; Ab1 (id 13) precedes aB1 (id 14).
    QTest::newRow("delivery statistics, suppliers") << "shtj" << "客户名称" << QStringList{"a_", "AB", "AB", "Ab1", "aB1"};
    // Rows sort by supplier name, then product name: a_'s 布, AB's a_ and AB lines, then the 布
    // lines of Ab1 and aB1.
    QTest::newRow("delivery statistics, products") << "shtj" << "品名" << QStringList{"布", "a_", "AB", "布", "布"};
}

void TestReportWindows::orderIgnoresCase()
{
    QFETCH(QString, report);
    QFETCH(QString, field);
    QFETCH(QStringList, expected);
    ReportFixture f;
    // Suppliers 13 and 14 differ only in case, in code and in name (as a database made by an
    // earlier build may hold them).
    f.sql(QStringLiteral(
        "drop index ux_tcustomer_fcode;"
        "insert into tCustomer (fID, fCode, fName) values (11, 'AB', 'AB'), (12, 'a_', 'a_'), (13, 'ab1', 'Ab1'), (14, 'AB1', 'aB1');"
        "insert into tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum) values (11, 'FK11', '0', '2024-04-02', 11, 100),"
        " (12, 'FK12', '0', '2024-04-03', 12, 100), (13, 'FK13', '0', '2024-04-04', 13, 100), (14, 'FK14', '0', '2024-04-05', 14, 100);"
        "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate) values (11, 'CG11', 'H11', 11, '2024-04-02'),"
        " (12, 'CG12', 'H12', 12, '2024-04-03'), (13, 'CG13', 'H13', 13, '2024-04-04'), (14, 'CG14', 'H14', 14, '2024-04-05'),"
        " (15, 'CG15', 'H15', 11, '2024-04-06');"
        "insert into tSellOutSub (id, fID, FNAME, fQty, fUnitPrice, fMoney, fddh) values (11, 11, 'AB', 100, 100000, 100000, 'O11'),"
        " (12, 12, '布', 100, 100000, 100000, 'O12'), (13, 13, '布', 100, 100000, 100000, 'O13'),"
        " (14, 14, '布', 100, 100000, 100000, 'O14'), (15, 15, 'a_', 100, 100000, 100000, 'O15');"));
    // openMember is not used, since its March period would be overwritten anyway.
    TfrmReportBase* w = nullptr;
    if (report == "skmx")
        w = f.open(new Tskmxform);
    else if (report == "fhmx")
        w = f.open(new Tfhmxform);
    else if (report == "xsmx")
        w = f.open(new Txsmxform);
    else
        w = f.open(new Tfrmshtj);
    // Only the rows added above fall in April, so the order checked is theirs alone.
    ReportFixture::setPeriod(w, QDate(2024, 4, 1), QDate(2024, 4, 30));
    ReportFixture::query(w);
    QCOMPARE(ReportFixture::column(w, field), expected);
}

QTEST_MAIN(TestReportWindows)
#include "test_reportwindows.moc"
