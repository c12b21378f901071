// The payables summary window: the rebuild behind 查询, agreement with the statement window
// for every supplier, the name filter, Ctrl+Delete, a failed rebuild, the pick dialog, printing.
#include "payablesfixture.h"
#include "reportfixture.h"
#include "reports/cpkcmx.h"
#include "reports/dzd2frm.h"

#include <QProgressBar>
#include <QtTest>

namespace {

// Builds the summary window through the window factory by its registered name, lets the fixture
// open it and sets the period; the default of March 2024 is the month whose figures the tests
// below check.
Tcpkcmxform* openSummary(ReportFixture& f, const QDate& first = QDate(2024, 3, 1),
                         const QDate& last = QDate(2024, 3, 31))
{
    // The factory returns a creator; calling it builds the window, which is cast to its known type
    // and handed to f.open, whose result is returned.
    auto* w = f.open(static_cast<Tcpkcmxform*>(windowFactory(QStringLiteral("cpkcmxform"))()));
    ReportFixture::setPeriod(w, first, last);
    return w;
}

// Values of a progress bar each time it is painted.
struct ProgressSeen : QObject {
    QList<int> values;
    // Returning false lets every event, paint included, go on to the bar, so recording never
    // changes what is drawn.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Only paint events are recorded, and the cast means the filter must only ever be
        // installed on a QProgressBar.
        if (e->type() == QEvent::Paint)
            values << static_cast<QProgressBar*>(o)->value();
        return false;
    }
};

// The window's summary rows are read through its child db::Query named qkcb, the same object the
// print test compares with the report's dataset.
db::Query* summaryOf(QWidget* w) { return w->findChild<db::Query*>(QStringLiteral("qkcb")); }

QStringList columnOf(QWidget* w, const char* field)
{
    db::Query* q = summaryOf(w);
    QStringList list;
    // The isActive check in the loop condition makes an inactive query give an empty list instead
    // of reading records from it.
    for (int r = 0; q->isActive() && r < q->recordCount(); ++r)
        list << q->displayTextAt(r, q->fieldIndex(QLatin1String(field)));
    return list;
}

}  // namespace

// Each slot makes its own ReportFixture and window; Qt Test runs the slots in declaration order
// and runs nameFilter once per row of nameFilter_data.
class TestCpkcmx : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summaryOfEverySupplier();
    void agreesWithStatementWindow();
    void nameFilter_data();
    void nameFilter();
    void ctrlDeleteAfterConfirmation();
    void failedRebuildKeepsRowsShown();
    void pickDialogFillsEdit1();
    void printShowsPeriodRowsAndTotals();
    void printsFiguresWhole();
};

// Checks the captions, the progress bar over one rebuild, supplier A1's figures, the codes that
// share a name, the grid footers and a period with no activity.
void TestCpkcmx::summaryOfEverySupplier()
{
    ReportFixture f;
    Tcpkcmxform* w = openSummary(f);
    QCOMPARE(w->windowTitle(), QStringLiteral("应付款汇总"));
    QCOMPARE(child<QToolButton>(w, "ToolButton10")->text(), QStringLiteral(" 打印设置"));
    auto* pb1 = child<QProgressBar>(w, "pb1");
    // Before any query the bar is not shown.
    QVERIFY(pb1->isHidden());
    // The bar is painted while the rebuild runs, and hidden after it.
    ProgressSeen seen;
    // The filter goes on before the window is exposed and queried, so the paints made while the
    // rebuild runs are recorded.
    pb1->installEventFilter(&seen);
    // Without an exposed window nothing is painted, and the list of values would stay empty.
    QVERIFY(QTest::qWaitForWindowExposed(w->window()));
    ReportFixture::query(w);
    QCOMPARE(f.messages.texts(), QStringList());
    QVERIFY(pb1->isHidden());
    // At least one paint must have happened and the last painted value must be 100; on failure the
    // message gives the number of paints seen.
    QVERIFY2(!seen.values.isEmpty() && seen.values.last() == 100, qPrintable(QString::number(seen.values.size())));
    // Codes come in text order, so A10 sorts between A1 and B1.
    QCOMPARE(columnOf(w, "fcode"), (QStringList{QStringLiteral("A1"), QStringLiteral("A10"), QStringLiteral("B1"),
                                                QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("D1"),
                                                QStringLiteral("D2")}));
    // A1: -999 before; 25.5 bought (the voided 100 left out); 100 paid and 25.50 discounted.
    QCOMPARE(columnOf(w, "fqcje").first(), QStringLiteral("-999"));
    QCOMPARE(columnOf(w, "fbqfs").first(), QStringLiteral("25.5"));
    QCOMPARE(columnOf(w, "fbqsk").first(), QStringLiteral("125.5"));
    // Closing = opening + bought - settled: -999 + 25.5 - 125.5 = -1099, where 125.5 is the 100
    // paid plus the 25.50 discounted.
    QCOMPARE(columnOf(w, "fqmje").first(), QStringLiteral("-1099"));
    // C1 and C2 share a name, each keeps its own: C1's nameless line is left out.
    QCOMPARE(columnOf(w, "fbqfs").mid(3, 2), (QStringList{QStringLiteral("1"), QStringLiteral("7")}));
    auto* grid = child<widgets::DBGrid>(w, "dxDBGrid1");
    // The code column's footer counts the rows (7), while the fbqfs footer sums the amounts: 25.5
    // + 30 + 1 + 7 = 63.5, the figure the print test looks for as 63.50.
    QCOMPARE(grid->footerText(grid->columnOf(QStringLiteral("fcode"))), QStringLiteral("7"));
    QCOMPARE(grid->footerValue(grid->columnOf(QStringLiteral("fbqfs"))).toDouble(), 25.5 + 30 + 1 + 7);

    // A period with nothing is no error: the suppliers are listed with zeros, no message.
    ReportFixture::setPeriod(w, QDate(2025, 1, 1), QDate(2025, 1, 31));
    ReportFixture::query(w);
    QCOMPARE(f.messages.texts(), QStringList());
    // The same seven suppliers come back, each with 0 bought.
    QCOMPARE(columnOf(w, "fbqfs"), QStringList(7, QStringLiteral("0")));
}

// Runs the summary and the statement window side by side for January and March 2024 and requires,
// for every summary row, that the statement of that supplier opens and closes on the summary's
// figures.
void TestCpkcmx::agreesWithStatementWindow()
{
    // The report data and the dozen suppliers (empty code, shared code, voided orders,
    // discounts before and in the period, nameless lines) over January and March 2024.
    ReportFixture f;
    PayablesWriter writer(*f.check);
    DozenSuppliers dozen(writer);
    Tcpkcmxform* summary = openSummary(f);
    Tfrmdzd2* statement = f.open(static_cast<Tfrmdzd2*>(windowFactory(QStringLiteral("frmdzd2"))()));
    for (const QDate& first : {QDate(2024, 1, 1), QDate(2024, 3, 1)}) {
        // Last day of the month: 2024-01-01 plus one month is 2024-02-01, minus one day is
        // 2024-01-31.
        const QDate last = first.addMonths(1).addDays(-1);
        ReportFixture::setPeriod(summary, first, last);
        ReportFixture::setPeriod(statement, first, last);
        ReportFixture::query(summary);
        db::Query* rows = summaryOf(summary);
        // The fixture's seven suppliers plus the ones DozenSuppliers adds.
        QCOMPARE(rows->recordCount(), 7 + dozen.ids.size());
        for (int r = 0; r < rows->recordCount(); ++r) {
            rows->moveTo(r);
            auto* picker = child<reports::SupplierPicker>(statement, "dblk1");
            // The supplier is picked by id together with code and name, so suppliers that share a
            // code or a name still each get their own statement.
            picker->pick(rows->fieldByName(QStringLiteral("fcustomerid")).asInteger(),
                         rows->fieldByName(QStringLiteral("fcode")).asString(),
                         rows->fieldByName(QStringLiteral("fname")).asString());
            ReportFixture::query(statement);
            db::Query* st = statement->resultQuery();
            // The supplier's name, as UTF-8, labels any failure.
            const QByteArray who = rows->fieldByName(QStringLiteral("fname")).asString().toUtf8();
            // Even a supplier with no activity gets an opening, two subtotals and a closing, so
            // four rows is the least.
            QVERIFY2(st->recordCount() >= 4, who.constData());
            st->first();
            // The first row's fye is the opening balance; it must equal the summary's fqcje with
            // plain ==, not a fuzzy compare.
            QVERIFY2(st->fieldByName(QStringLiteral("fye")).asFloat() == rows->fieldByName(QStringLiteral("fqcje")).asFloat(),
                     who.constData());
            st->last();
            // The last row's fye is the closing balance, compared the same way with fqmje.
            QVERIFY2(st->fieldByName(QStringLiteral("fye")).asFloat() == rows->fieldByName(QStringLiteral("fqmje")).asFloat(),
                     who.constData());
        }
    }
    QCOMPARE(f.messages.texts(), QStringList());
}

// The filter is typed into Edit1 as is: surrounding spaces and an apostrophe must still find B1
// (O'Neil), ABC finds both codes whose names match it, and an unknown name gives no rows and no
// message.
void TestCpkcmx::nameFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("quote") << QStringLiteral(" O'N ") << QStringList{QStringLiteral("B1")};
    QTest::newRow("prefix") << QStringLiteral("ABC") << QStringList{QStringLiteral("A1"), QStringLiteral("A10")};
    QTest::newRow("no match") << QStringLiteral("XYZ") << QStringList();
}

void TestCpkcmx::nameFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, codes);
    ReportFixture f;
    Tcpkcmxform* w = openSummary(f);
    // Edit1 holds the name filter that the rebuild reads.
    child<QLineEdit>(w, "Edit1")->setText(filter);
    ReportFixture::query(w);
    QCOMPARE(f.messages.texts(), QStringList());
    // An empty list here means no rows, or a query that is not active.
    QCOMPARE(columnOf(w, "fcode"), codes);
}

// Ctrl+Delete on the grid asks first: Cancel keeps the row, Ok removes it from both the grid's
// query and the bill_ysk_tmp work table.
void TestCpkcmx::ctrlDeleteAfterConfirmation()
{
    ReportFixture f;
    Tcpkcmxform* w = openSummary(f);
    ReportFixture::query(w);
    auto* grid = child<widgets::DBGrid>(w, "dxDBGrid1");
    // Row 1 in code order is A10, as the first test shows.
    summaryOf(w)->moveTo(1);  // A10
    // The next question is answered with Cancel.
    f.messages.answer(os::Cancel);
    QTest::keyClick(grid->view(), Qt::Key_Delete, Qt::ControlModifier);
    // The grid's fixed question is the only message, and all seven rows remain.
    QCOMPARE(f.messages.texts(), QStringList{widgets::DBGrid::deleteQuestion()});
    QCOMPARE(summaryOf(w)->recordCount(), 7);

    f.messages.answer(os::Ok);
    QTest::keyClick(grid->view(), Qt::Key_Delete, Qt::ControlModifier);
    // Two messages in all, the two questions: the deletion itself reports nothing.
    QCOMPARE(f.messages.shown.size(), 2);
    QVERIFY(!columnOf(w, "fcode").contains(QStringLiteral("A10")));
    QCOMPARE(summaryOf(w)->recordCount(), 6);
    // The deletion reaches the work table, not only the rows shown.
    QCOMPARE(DM->ADOCon->scalar(QStringLiteral("select count(*) from bill_ysk_tmp")).toInt(), 6);
    QCOMPARE(DM->ADOCon->scalar(QStringLiteral("select count(*) from bill_ysk_tmp where fcode = 'A10'")).toInt(), 0);
}

// A rebuild that fails part way leaves the March rows on screen and in bill_ysk_tmp, no open
// transaction and the progress bar hidden.
void TestCpkcmx::failedRebuildKeepsRowsShown()
{
    ReportFixture f;
    Tcpkcmxform* w = openSummary(f);
    ReportFixture::query(w);
    const QStringList shown = columnOf(w, "fqmje");
    // From here on, inserting the D2 row into bill_ysk_tmp fails, so the February rebuild cannot
    // finish.
    refuseInserts(*DM->ADOCon, QStringLiteral("bill_ysk_tmp"), QStringLiteral("fcode"), QStringLiteral("D2"));
    ReportFixture::setPeriod(w, QDate(2024, 2, 1), QDate(2024, 2, 29));
    ReportFixture::query(w);
    // Exactly one message, and it carries the database's refusal text.
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY2(f.messages.lastText().contains(QStringLiteral("refused")), qPrintable(f.messages.lastText()));
    QCOMPARE(columnOf(w, "fqmje"), shown);
    // Still the seven March rows in the work table.
    QCOMPARE(DM->ADOCon->scalar(QStringLiteral("select count(*) from bill_ysk_tmp")).toInt(), 7);
    QVERIFY(!DM->ADOCon->inTransaction());
    QVERIFY(child<QProgressBar>(w, "pb1")->isHidden());
}

// Double-clicking Edit1 opens a supplier search dialog; the hook drives it by searching for code
// B1, checking that the result can be located, and pressing OK.
void TestCpkcmx::pickDialogFillsEdit1()
{
    ReportFixture f;
    Tcpkcmxform* w = openSummary(f);
    auto* edit = child<QLineEdit>(w, "Edit1");
    // modalHook is static, so it is cleared right after the double click; otherwise later dialogs
    // would run this lambda too.
    TfrmBase::modalHook = [](TfrmBase& d) {
        child<QLineEdit>(&d, "edtCode")->setText(QStringLiteral("B1"));
        child<QPushButton>(&d, "btnSearch")->click();
        QVERIFY(d.findChild<db::Query*>(QStringLiteral("QCustomer"))->locate(QStringLiteral("fCode"), QStringLiteral("B1")));
        child<QPushButton>(&d, "btnOK")->click();
    };
    QTest::mouseDClick(edit, Qt::LeftButton);
    TfrmBase::modalHook = nullptr;
    // The chosen supplier's name goes into the text and its code into the tooltip.
    QCOMPARE(edit->text(), QStringLiteral("O'Neil"));
    QCOMPARE(edit->toolTip(), QStringLiteral("B1"));
    ReportFixture::query(w);
    // The query then filters on that name and finds only B1.
    QCOMPARE(columnOf(w, "fcode"), QStringList{QStringLiteral("B1")});
}

// Prints the summary through the preview once before and once after the first query, then opens
// the designer.
void TestCpkcmx::printShowsPeriodRowsAndTotals()
{
    QVERIFY(installTemplate(QStringLiteral(REPORT_TEMPLATES "/fkhz.rmf"), QStringLiteral("fkhz.rmf")));
    ReportFixture f;
    Tcpkcmxform* w = openSummary(f);
    // Before the first query the work table of this connection is empty.
    const QString before = f.printThroughPreview(w);
    QVERIFY2(before.contains(QStringLiteral("共 0 家")), qPrintable(before));
    QVERIFY(summaryOf(w)->isActive());
    ReportFixture::query(w);
    const QString text = f.printThroughPreview(w);
    // -1,099.00 is A1's closing and 63.50 the total bought from the first test; this template
    // groups thousands.
    for (const QString& expected :
         {QStringLiteral("应付款汇总"), QStringLiteral("期间：2024-03-01 至 2024-03-31"), QStringLiteral("O'Neil"),
          QStringLiteral("-1,099.00"), QStringLiteral("63.50"), QStringLiteral("共 7 家")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));

    // 打印设置 opens the designer on the same datasets.
    child<QToolButton>(w, "ToolButton10")->click();
    // 打印设置 opens a designer window as a child of the summary window.
    QVERIFY(w->findChild<report::DesignerWindow*>());
    // The designer's RMDBDataSet1 is the summary query object itself, and rmdb_title is bound as
    // well.
    QCOMPARE(w->reportComponent().dataSet(QStringLiteral("RMDBDataSet1")), summaryOf(w));
    QVERIFY(w->reportComponent().dataSet(QStringLiteral("rmdb_title")));
}

void TestCpkcmx::printsFiguresWhole()
{
    // A supplier whose figures are wider than the amount columns: a return of goods worth more
    // than a million million before March, a larger purchase and payments in March.
    QVERIFY(installTemplate(QStringLiteral(REPORT_TEMPLATES "/fkhz.rmf"), QStringLiteral("fkhz.rmf")));
    // The fixture's own suppliers are still listed beside Z1.
    ReportFixture f;
    PayablesWriter writer(*f.check);
    const int big = writer.supplier(QStringLiteral("Z1"), QStringLiteral("巨额商行"));
    writer.purchase(big, QStringLiteral("2024-02-01"), QStringLiteral("-1234567890123.45678"));
    writer.purchase(big, QStringLiteral("2024-03-02"), QStringLiteral("9876543210987.65432"));
    // Voucher type 0 is a payment and type 1 a discount, each 9,999,999,999.99, so
    // 19,999,999,999.98 is settled in March.
    writer.voucher(big, QStringLiteral("0"), QStringLiteral("2024-03-03"), QStringLiteral("9999999999.99"));
    writer.voucher(big, QStringLiteral("1"), QStringLiteral("2024-03-04"), QStringLiteral("9999999999.99"));
    Tcpkcmxform* w = openSummary(f);
    ReportFixture::query(w);
    // The report is prepared through the preview and its text items are collected page by page.
    const report::PreparedReport prepared = ReportFixture::preparedThroughPreview(w);
    QStringList texts;
    for (int page = 0; page < prepared.pageCount(); ++page)
        texts << prepared.pageTexts(page);
    // contains on a QStringList matches whole items, so each figure must be one complete text.
    // Closing: -1,234,567,890,123.45678 + 9,876,543,210,987.65432 - 19,999,999,999.98 =
    // 8,621,975,320,864.21754, shown as ...864.22.
    for (const QString& figure :
         {QStringLiteral("-1,234,567,890,123.46"), QStringLiteral("9,876,543,210,987.65"), QStringLiteral("19,999,999,999.98"),
          QStringLiteral("8,621,975,320,864.22"), QStringLiteral("-1,234,567,891,121.46")})
        QVERIFY2(texts.contains(figure), qPrintable(figure + QStringLiteral(" not in ") + texts.join(u' ')));
    // No number may spill out of the box it is printed in.
    QCOMPARE(ReportFixture::numbersOutsideTheirBoxes(prepared), QStringList());
}

QTEST_MAIN(TestCpkcmx)
#include "test_cpkcmx.moc"
