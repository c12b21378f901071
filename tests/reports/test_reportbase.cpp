// The report window frame, through a small member over the vouchers: tool bar, filter panel,
// the supplier picker, the query with its bound filters and empty-result message, printing
// through the preview, design and closing.
#include "reportfixture.h"

#include <QSplitter>

namespace {

// A member as a report window plugs in: filters, columns, a statement, a template.
class TestReport : public TfrmReportBase {
public:
    // Configures the member the way a report window does: two filter rows (supplier and dates,
    // then seller and order number), the unfiltered starting SQL for qrkmx, three grid columns
    // with fSum summed and shown to two decimals, and the template name. toolBarAndPanel checks
    // that these filters show and that the others stay hidden.
    TestReport()
    {
        setObjectName(QStringLiteral("testreport"));
        setWindowTitle(QStringLiteral("测试报表"));
        showFilters({{Filter::Supplier, Filter::Dates}, {Filter::Seller, Filter::OrderNo}});
        // This starting statement has no filter. printBeforeFirstQueryUsesStartingStatement relies
        // on it returning all seven rows, including FK5, which lies outside the set period.
        qrkmx->setSQL(QStringLiteral("select * from view_skd order by fID"));
        widgets::GridColumn no, name, sum;
        no.fieldName = QStringLiteral("fNO");
        name.fieldName = QStringLiteral("fName");
        sum.fieldName = QStringLiteral("fSum");
        sum.displayFormat = QStringLiteral("0.00");
        sum.summary = widgets::SummaryKind::Sum;
        dxDBGrid1->setColumns({no, name, sum});
        // Names the file that initTestCase installs as frametest.rmf. missingTemplateDesign
        // replaces it through setTemplate.
        FTemplate = QStringLiteral("report\\frametest.rmf");
    }
    void setTemplate(const QString& path) { FTemplate = path; }
    // Builds the filtered statement that replaces the starting one on each query. It adds the
    // supplier condition, the period between firstDay() and lastDay(), an fNO prefix from Edit4,
    // and the tail ordering by supplier name first, which the expected row orders in filters_data
    // follow.
    reports::Statement statement() const override
    {
        reports::Statement s(QStringLiteral("select * from view_skd"));
        // Takes two fields because the tests show two ways of matching: a picked supplier matches
        // by fCustomerID, while typed text matches fName as a prefix, with % and _ acting as
        // wildcards.
        supplierCondition(s, QStringLiteral("fCustomerID"), QStringLiteral("fName"));
        s.between(QStringLiteral("fDate"), firstDay(), lastDay());
        // filters_data expects the lowercase text fk1 to keep only FK1.
        s.prefix(QStringLiteral("fNO"), QStringLiteral("no"), Edit4->text());
        s.setTail(QStringLiteral("order by fName, fDate, fID"));
        return s;
    }
};

// Title: company and period; one line per row; the total.
const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="210" height="297" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <band name="Title1" type="title" height="14">
    <text name="Company" x="0" y="0" width="190" height="7">[RMDBDataSet2.fCompanyName]</text>
    <text name="Period" x="0" y="7" width="190" height="7">期间 [RMDBDataSet2.fStartDate] 至 [RMDBDataSet2.fEndDate]</text>
  </band>
  <band name="MasterData1" type="masterData" height="6" dataset="RMDBDataSet1">
    <text name="No" x="0" y="0" width="40" height="6">[RMDBDataSet1.fNO]</text>
    <text name="Sum" x="40" y="0" width="40" height="6">[RMDBDataSet1.fSum|0.00]</text>
  </band>
  <band name="Footer1" type="footer" height="6" band="MasterData1">
    <text name="Total" x="0" y="0" width="80" height="6">合计 [SUM(RMDBDataSet1.fSum)|0.00]</text>
  </band>
</report>
)";

// The period that every window opened through openReport starts with; the filters rows and the
// printed title use it.
const QDate kFirst(2024, 3, 1);
const QDate kLast(2024, 3, 31);

// Sets the known period after opening, so results do not depend on today's date, which show puts
// into both date boxes.
TestReport* openReport(ReportFixture& f)
{
    auto* w = f.open(new TestReport);
    ReportFixture::setPeriod(w, kFirst, kLast);
    return w;
}

}  // namespace

// Each slot opens its own ReportFixture and window; only the template installed once by
// initTestCase is shared between slots.
class TestReportBase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void toolBarAndPanel();
    void showSetsTodayAndOpensLists();
    void filters_data();
    void filters();
    void supplierByIdNotByPrefix_data();
    void supplierByIdNotByPrefix();
    void pickDialogForDeletedSupplier();
    void enterInDateRunsQuery();
    void typedDates_data();
    void typedDates();
    void salesmanFillsName();
    void failedQueryLeavesGridEmpty();
    void printThroughPreview();
    void printBeforeFirstQueryUsesStartingStatement();
    void missingTemplateDesign();
    void closeShowsMainToolBar();
};

// Writes kTemplate to a temporary file and installs it under the name FTemplate uses. The
// QTemporaryDir is removed when this slot returns, so later slots depend on what installTemplate
// kept.
void TestReportBase::initTestCase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.rmf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kTemplate);
    file.close();
    QVERIFY(installTemplate(path, QStringLiteral("frametest.rmf")));
}

// Gathers the texts of the buttons that are not hidden, in this order, so the comparison checks
// both which buttons show and their sequence. The spaces inside the print labels are part of the
// texts.
void TestReportBase::toolBarAndPanel()
{
    ReportFixture f;
    TestReport* w = openReport(f);
    QStringList shown;
    for (const char* name : {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton6", "ToolButton4", "ToolButton5",
                             "ToolButton9", "ToolButton11", "ToolButton10"}) {
        auto* b = child<QToolButton>(w, name);
        if (!b->isHidden())
            shown << b->text();
    }
    QCOMPARE(shown, (QStringList{"查询", "导出EXCEL", "关闭", "打   印", " 打印设置"}));
    // Shown filters only, in the rows the member gave; the panel stands above the grid.
    for (const char* name : {"dblk1", "dt1", "dt2", "DBLK_SELLER", "Edit3", "Edit4"})
        QVERIFY2(!child<QWidget>(w, name)->isHidden(), name);
    // These belong to filters the member did not request.
    for (const char* name : {"dblk2", "Edit2", "dblk_ch"})
        QVERIFY2(child<QWidget>(w, name)->isHidden(), name);
    auto* splitter = child<QSplitter>(w, "Splitter1");
    // Panel2 as the splitter's first widget is what places the filter panel above the grid.
    QCOMPARE(splitter->widget(0), child<QWidget>(w, "Panel2"));
    QCOMPARE(splitter->widget(1), child<QWidget>(w, "dxDBGrid1"));
    auto* grid = child<widgets::DBGrid>(w, "dxDBGrid1");
    QVERIFY(grid->isReadOnly());
    QVERIFY(!grid->deleteEnabled());
    // The result stays closed until the first query.
    QVERIFY(!w->resultQuery()->isActive());
}

// Opens without openReport, so the date boxes keep the value that show sets.
void TestReportBase::showSetsTodayAndOpensLists()
{
    ReportFixture f;
    auto* w = f.open(new TestReport);
    QCOMPARE(child<widgets::DBDateEdit>(w, "dt1")->value(), QDate::currentDate());
    QCOMPARE(child<widgets::DBDateEdit>(w, "dt2")->value(), QDate::currentDate());
    // The supplier and seller lists back shown filters, so they are opened on show.
    QVERIFY(w->findChild<db::Query*>("qgys")->isActive());
    QVERIFY(w->findChild<db::Query*>("Qseller")->isActive());
    // Lists behind hidden filters stay closed.
    QVERIFY(!w->findChild<db::Query*>("QSHCH")->isActive());
    QVERIFY(!w->findChild<db::Query*>("qcpmc")->isActive());
}

void TestReportBase::filters_data()
{
    QTest::addColumn<QString>("supplier");  // typed into the picker
    QTest::addColumn<QString>("orderNo");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QStringList>("rows");
    // With no filters every row in the period comes back, ordered by the statement's tail, which
    // sorts by supplier name first.
    QTest::newRow("all empty") << "" << "" << kFirst << kLast << QStringList{"FK6", "FK7", "FK1", "FK2", "FK3", "FK4"};
    QTest::newRow("a quote, exact name") << "O'Neil" << "" << kFirst << kLast << QStringList{"FK4"};
    // A quote in the typed text must not break the statement: both the full name and a
    // two-character prefix keep only FK4.
    QTest::newRow("a quote, prefix") << "o'" << "" << kFirst << kLast << QStringList{"FK4"};
    QTest::newRow("50% is a wildcard") << "50%" << "" << kFirst << kLast << QStringList{"FK6"};
    QTest::newRow("% leads") << "%X" << "" << kFirst << kLast << QStringList{"FK7"};
    QTest::newRow("_ is one character") << "_x" << "" << kFirst << kLast << QStringList{"FK7"};
    QTest::newRow("typed prefix") << "AB" << "" << kFirst << kLast << QStringList{"FK1", "FK2", "FK3"};
    QTest::newRow("order number prefix") << "" << "fk1" << kFirst << kLast << QStringList{"FK1"};
    // A reversed period gives no rows and, like any empty result, the kNoData message that
    // filters() expects.
    QTest::newRow("first day after last day") << "" << "" << kLast << kFirst << QStringList{};
    QTest::newRow("first day equal to last day") << "" << "" << QDate(2024, 3, 15) << QDate(2024, 3, 15) << QStringList{"FK2"};
    // Both bounds are inclusive: a one-day period still finds FK2, and a period ending on the last
    // day still finds FK3.
    QTest::newRow("one row on the last day") << "" << "" << QDate(2024, 3, 21) << kLast << QStringList{"FK3"};
    QTest::newRow("nothing matches") << "没有" << "" << kFirst << kLast << QStringList{};
}

// Runs one row of data. It checks the fNO column in grid order, that the result query is open even
// when empty, and that kNoData appears only for an empty result.
void TestReportBase::filters()
{
    QFETCH(QString, supplier);
    QFETCH(QString, orderNo);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QStringList, rows);
    ReportFixture f;
    TestReport* w = openReport(f);
    ReportFixture::type(w, "dblk1", supplier);
    ReportFixture::type(w, "Edit4", orderNo);
    ReportFixture::setPeriod(w, first, last);
    ReportFixture::query(w);
    QCOMPARE(ReportFixture::column(w, "fNO"), rows);
    QVERIFY(w->resultQuery()->isActive());
    QCOMPARE(f.messages.texts(), rows.isEmpty() ? QStringList{reports::kNoData} : QStringList{});
}

void TestReportBase::supplierByIdNotByPrefix_data()
{
    // how selects the way of choosing: from the list, through the pick dialog, or by typing the
    // name ABC in full.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("A1 from the list") << "list" << "A1" << QStringList{"FK1", "FK2"};
    QTest::newRow("A1 by the pick dialog") << "dialog" << "A1" << QStringList{"FK1", "FK2"};
    QTest::newRow("A10 by the pick dialog") << "dialog" << "A10" << QStringList{"FK3"};
    QTest::newRow("ABC typed in full") << "typed" << "A1" << QStringList{"FK1", "FK2"};
}

// Supplier A1 (name ABC) is not a prefix filter: A10 (name ABCD) stays out.
void TestReportBase::supplierByIdNotByPrefix()
{
    QFETCH(QString, how);
    QFETCH(QString, code);
    QFETCH(QStringList, rows);
    ReportFixture f;
    TestReport* w = openReport(f);
    auto* box = child<reports::SupplierPicker>(w, "dblk1");
    // The list stands elsewhere first: the choice, not the list's position, counts.
    ReportFixture::type(w, "dblk1", QStringLiteral("同"));
    if (how == "list")
        QVERIFY(ReportFixture::chooseSupplier(w, code));
    else if (how == "dialog")
        QVERIFY(ReportFixture::pickSupplier(w, code));
    else
        ReportFixture::type(w, "dblk1", QStringLiteral("abc"));
    // The picker shows the chosen supplier's code as its tool tip, which is how a choice is told
    // apart from typed text.
    QCOMPARE(box->toolTip(), code);
    QCOMPARE(box->choice().code, code);
    // A1 yields FK1 and FK2, while A10 yields only FK3, although its name ABCD starts with ABC; so
    // a choice filters by id.
    ReportFixture::query(w);
    QCOMPARE(ReportFixture::column(w, "fNO"), rows);
    // Typing on turns the choice into a name prefix; clearing the text clears the hint.
    ReportFixture::type(w, "dblk1", QStringLiteral("ABC%"));
    QCOMPARE(box->toolTip(), QString());
    ReportFixture::query(w);
    QCOMPARE(ReportFixture::column(w, "fNO"), (QStringList{"FK1", "FK2", "FK3"}));
    ReportFixture::type(w, "dblk1", QString());
    QCOMPARE(box->toolTip(), QString());
    QCOMPARE(f.messages.texts(), QStringList());
}

void TestReportBase::pickDialogForDeletedSupplier()
{
    ReportFixture f;
    TestReport* w = openReport(f);
    QVERIFY(ReportFixture::chooseSupplier(w, QStringLiteral("B1")));
    // The modal hook drives the pick dialog when it opens. It searches for A1, deletes that
    // supplier underneath the dialog, locates its row again and presses OK.
    TfrmBase::modalHook = [&f](TfrmBase& d) {
        child<QLineEdit>(&d, "edtCode")->setText(QStringLiteral("A1"));
        child<QPushButton>(&d, "btnSearch")->click();
        f.sql(QStringLiteral("delete from tCustomer where fID = 1"));
        d.findChild<db::Query*>(QStringLiteral("QCustomer"))->locate(QStringLiteral("fCode"), QStringLiteral("A1"));
        child<QPushButton>(&d, "btnOK")->click();
    };
    QTest::mouseDClick(child<QWidget>(w, "dblk1"), Qt::LeftButton);
    auto* box = child<reports::SupplierPicker>(w, "dblk1");
    // The deleted choice leaves the picker empty with no hint, rather than keeping B1.
    QCOMPARE(box->text(), QString());
    QCOMPARE(box->toolTip(), QString());
    // A cancelled dialog changes nothing.
    QVERIFY(ReportFixture::chooseSupplier(w, QStringLiteral("B1")));
    bool shown = false;
    TfrmBase::modalHook = [&shown](TfrmBase& d) {
        shown = true;
        child<QPushButton>(&d, "btnCancel")->click();
    };
    QTest::mouseDClick(box, Qt::LeftButton);
    // modalHook belongs to TfrmBase, not to this window, so it is reset before later slots open
    // dialogs.
    TfrmBase::modalHook = nullptr;
    QVERIFY(shown);
    QCOMPARE(box->text(), QStringLiteral("O'Neil"));
    QCOMPARE(box->toolTip(), QStringLiteral("B1"));
}

void TestReportBase::enterInDateRunsQuery()
{
    ReportFixture f;
    TestReport* w = openReport(f);
    // Return in a date box runs the query: all six rows for the set period, then none and kNoData
    // for a day without data.
    QTest::keyClick(child<widgets::DBDateEdit>(w, "dt2"), Qt::Key_Return);
    QCOMPARE(ReportFixture::column(w, "fNO").size(), 6);
    ReportFixture::setPeriod(w, QDate(2020, 1, 1), QDate(2020, 1, 1));
    QTest::keyClick(child<widgets::DBDateEdit>(w, "dt1"), Qt::Key_Enter);
    QCOMPARE(ReportFixture::column(w, "fNO"), QStringList());
    QCOMPARE(f.messages.texts(), QStringList{reports::kNoData});
    // Enter in a text filter does not query.
    f.messages.clear();
    QTest::keyClick(child<QLineEdit>(w, "Edit4"), Qt::Key_Return);
    QCOMPARE(f.messages.texts(), QStringList());
}

// The period boxes take dates as typed; an empty or invalid one is reported and nothing is queried.
void TestReportBase::typedDates_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("message");
    // Both yyyyMMdd and yyyy-MM-dd are accepted, giving the full six rows.
    QTest::newRow("yyyyMMdd and yyyy-MM-dd") << "20240301" << "2024-03-31" << 6 << QString();
    QTest::newRow("empty last day") << "20240301" << QString() << 0 << QStringLiteral("日期不能为空！");
    // For an unparsable date, the single message only needs to contain the typed text.
    QTest::newRow("no date") << "2024-13-45" << "20240331" << 0 << QStringLiteral("2024-13-45");
}

void TestReportBase::typedDates()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, rows);
    QFETCH(QString, message);
    ReportFixture f;
    TestReport* w = openReport(f);
    // Each box is cleared first so typed keys replace the value set by openReport instead of
    // adding to it.
    for (const auto& [name, text] : {std::pair{"dt1", first}, std::pair{"dt2", last}}) {
        auto* box = child<widgets::DBDateEdit>(w, name);
        box->clear();
        QTest::keyClicks(box, text);
    }
    // Return in dt2 runs the query; an empty or invalid date gives zero rows and one message.
    QTest::keyClick(child<widgets::DBDateEdit>(w, "dt2"), Qt::Key_Return);
    QCOMPARE(ReportFixture::column(w, "fNO").size(), rows);
    if (message.isEmpty()) {
        QCOMPARE(f.messages.texts(), QStringList());
    } else {
        QCOMPARE(f.messages.texts().size(), 1);
        QVERIFY2(f.messages.texts().first().contains(message), qPrintable(f.messages.texts().first()));
    }
}

void TestReportBase::salesmanFillsName()
{
    ReportFixture f;
    TestReport* w = openReport(f);
    auto* seller = child<widgets::DBLookupCombo>(w, "DBLK_SELLER");
    // Locates seller 02 in the combo's list, then chooses that record by its number, as a user
    // pick would.
    QVERIFY(seller->listSource()->locate(QStringLiteral("fcode"), QStringLiteral("02")));
    QVERIFY(seller->choose(seller->listSource()->recNo()));
    // Choosing a seller copies the seller's name into Edit3; clearing the combo's text clears
    // Edit3 again.
    QCOMPARE(child<QLineEdit>(w, "Edit3")->text(), QStringLiteral("赵六"));
    ReportFixture::type(w, "DBLK_SELLER", QString());
    QCOMPARE(child<QLineEdit>(w, "Edit3")->text(), QString());
}

void TestReportBase::failedQueryLeavesGridEmpty()
{
    ReportFixture f;
    TestReport* w = openReport(f);
    ReportFixture::query(w);
    QVERIFY(w->resultQuery()->recordCount() > 0);
    // Dropping the view makes the next query fail. The failure shows one message other than
    // kNoData, leaves the result closed and the grid without rows, and keeps the window open.
    f.sql(QStringLiteral("drop view view_skd"));
    ReportFixture::query(w);
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY(f.messages.lastText() != reports::kNoData);
    QVERIFY(!w->resultQuery()->isActive());
    QCOMPARE(child<widgets::DBGrid>(w, "dxDBGrid1")->model()->rowCount(), 0);
    QVERIFY(w->isVisible());
}

void TestReportBase::printThroughPreview()
{
    ReportFixture f;
    TestReport* w = openReport(f);
    // Choosing A1 limits the printout to FK1 and FK2. The title band reads company and period from
    // RMDBDataSet2, and the footer sums fSum over the printed rows to two decimals.
    QVERIFY(ReportFixture::chooseSupplier(w, QStringLiteral("A1")));
    ReportFixture::query(w);
    const QString text = f.printThroughPreview(w);
    QVERIFY2(text.contains(QStringLiteral("测试贸易有限公司")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("期间 2024-03-01 至 2024-03-31")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("FK1")) && text.contains(QStringLiteral("FK2")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("FK3")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("合计 125.50")), qPrintable(text));
    QCOMPARE(f.messages.texts(), QStringList());
}

void TestReportBase::printBeforeFirstQueryUsesStartingStatement()
{
    ReportFixture f;
    TestReport* w = openReport(f);
    // Printing before any query runs the constructor's unfiltered statement, so FK5 is printed and
    // the grid then holds seven rows.
    const QString text = f.printThroughPreview(w);
    QVERIFY2(text.contains(QStringLiteral("FK5")), qPrintable(text));  // February too: no filter yet
    QCOMPARE(ReportFixture::column(w, "fNO").size(), 7);  // the grid shows those rows too
}

void TestReportBase::missingTemplateDesign()
{
    ReportFixture f;
    TestReport* w = openReport(f);
    // A missing template is not reported: the preview is empty, the designer opens on it.
    w->setTemplate(QStringLiteral("report\\nosuch.rmf"));
    // A missing template is not reported.
    ReportFixture::query(w);
    // ToolButton11 opens the preview, and ToolButton10 opens the designer.
    child<QToolButton>(w, "ToolButton11")->click();
    report::PreviewWindow* preview = w->findChild<report::PreviewWindow*>();
    QVERIFY(preview);
    // pageCount() <= 1 accepts an empty preview whether zero pages or one blank page are prepared.
    QVERIFY(preview->prepared().pageCount() <= 1);
    delete preview;
    child<QToolButton>(w, "ToolButton10")->click();
    QVERIFY(w->findChild<report::DesignerWindow*>());
    QCOMPARE(f.messages.texts(), QStringList());
}

void TestReportBase::closeShowsMainToolBar()
{
    ReportFixture f;
    TestReport* first = openReport(f);
    f.open(new TestReport);
    QPointer<TestReport> guard = first;
    child<QToolButton>(first, "ToolButton9")->click();
    processDeletes();
    // The guard turns null once processDeletes has run the window's deferred deletion.
    QVERIFY(guard.isNull());
    // Closing through the 关闭 button shows the main tool bar even while another report window
    // remains.
    QVERIFY(f.main.toolBarVisible);  // although another window stays open
    f.main.hideToolBar();
    f.main.childWindows().first()->parentWidget()->close();  // the close box
    processDeletes();
    QVERIFY(f.main.toolBarVisible);
}

QTEST_MAIN(TestReportBase)
#include "test_reportbase.moc"
