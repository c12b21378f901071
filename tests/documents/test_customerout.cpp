// The purchase order window: opening, defaults, supplier, lines, price lookup, amounts, the save
// chain (manual number, product registration, price list) and printing.
#include "billfixture.h"
#include "support/failingcommits.h"
#include "documents/customerout.h"
#include "documents/ordersavechain.h"
#include "masterdata/productfilter.h"
#include "platform/report/previewwindow.h"
#include "platform/report/report.h"
#include "platform/widgets/dblookupcombo.h"

#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QThread>
#include <functional>
#include <thread>
#include <tuple>

namespace {

// Suppliers: 1 "S01" full name "ABC" with account figures, 2 "S'2" (a quote) without a full name,
// 3 with a full name wider than 20 GBK bytes. Salesman 01 王五. 50 lines per order allowed.
const char* kData =
    "insert into tCustomer (fID, fCode, fName, fFullName, fTel, fAddress, fRelation) "
    "  values (1, 'S01', '一号供应商', 'ABC', '0571-1234', '杭州', '赵六');"
    "insert into tCustomer (fID, fCode, fName, fFullName) values (2, 'S''2', '引号供应商', '');"
    "insert into tCustomer (fID, fCode, fName, fFullName) values (3, 'S03', '长名供应商', 'A一二三四五六七八九十');"
    "insert into tAccountC (fCustomerID, fPaySum, fRemain) values (1, 10000, 4000);"
    "insert into tseller (fcode, fname) values ('01', '王五');"
    "update tCompanyInfo set frows = 50, fXstag = 'CG';";

}  // namespace

// OrderFixture: Extends BillFixture with the suppliers, account row, salesman and line limit of
// kData, plus a PDF path that printing is sent to. Its helpers drive the order window only through
// its controls' object names and its master and detail queries, and they read results back through
// check.
struct OrderFixture : BillFixture {
    // out must be declared before pdf, because members are set up in the order they are declared
    // and pdf's initializer asks out for its path.
    QTemporaryDir out;
    QString pdf = out.filePath(QStringLiteral("print.pdf"));

    OrderFixture()
    {
        // kData is UTF-8 text, so it is decoded with fromUtf8 before it goes to sql; that way the
        // Chinese names arrive in the tables as written.
        sql(QString::fromUtf8(kData));
        // Every test that prints through this fixture writes the PDF file instead of using a
        // printer. printed() and printedText() read that file.
        report::Report::setPrintRedirect(pdf);
    }
    ~OrderFixture()
    {
        // The redirect is cleared before anything is deleted, so a later fixture starts without a
        // stale path that points into this fixture's removed temporary directory.
        report::Report::setPrintRedirect(QString());
        // Preview windows are top-level widgets that the order window does not hold, so each one
        // still open is deleted here. Otherwise it would outlive the fixture.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<report::PreviewWindow*>(w))
                delete w;
        // The order window is closed last, after its previews are gone.
        closeUnasked(frmCustomerOut);
    }

    TfrmCustomerOut* openOrders()
    {
        // openOrders stores the new window in the global frmCustomerOut, and control, m, d and the
        // other helpers all read that global. Every test therefore calls openOrders before it uses
        // any of them.
        frmCustomerOut = new TfrmCustomerOut;
        // The window is registered with the fixture's main window before the caller gets it.
        main.addChildWindow(frmCustomerOut);
        return frmCustomerOut;
    }
    template <class T>
    T* control(const char* name) const
    {
        // findChild searches every descendant by object name. A missing name stops the whole run
        // with qFatal and prints the name, instead of handing back a null pointer that would crash
        // later with no hint.
        T* c = frmCustomerOut->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    // act triggers the QAction directly, so the window's handler runs synchronously before the
    // next line of the test.
    void act(const char* name) const { control<QAction>(name)->trigger(); }
    // m and d are the window's master (order header) and detail (lines) queries. mf and df return
    // their fields by reference, so a setter acts on the query's current record.
    db::Query* m() const { return frmCustomerOut->masterQuery(); }
    db::Query* d() const { return frmCustomerOut->detailQuery(); }
    db::Field& mf(const char* name) const { return m()->fieldByName(QLatin1String(name)); }
    db::Field& df(const char* name) const { return d()->fieldByName(QLatin1String(name)); }

    // Chooses a supplier in "供应商编号：" as the user does from its list; false when it cannot.
    [[nodiscard]] bool chooseSupplier(int id)
    {
        // The lookup list is first positioned on the row whose fID matches, and that row number is
        // then chosen as a user pick.
        auto* box = control<widgets::DBLookupCombo>("wwDBLookupCombo2");
        // The && short-circuits: when locate finds no such supplier, choose is not called and the
        // helper returns false.
        return box->listSource()->locate(QStringLiteral("fID"), id) && box->choose(box->listSource()->recNo());
    }
    // A new order for a supplier; false when the supplier could not be chosen.
    [[nodiscard]] bool newOrder(int supplier)
    {
        // acNew comes first so that the master is in insert state before the supplier is chosen;
        // the supplier fills the new header.
        act("acNew");
        return chooseSupplier(supplier);
    }
    // A line entered through "增加": texts, then the unit price (when given), then the quantity.
    void addLine(const QString& name, const QString& specText, const QString& color, const QString& units,
                 const QString& qty, const QString& price = QString())
    {
        // The order of the setters matters. The texts come first because setting the quantity
        // looks the price up by those texts. The price is set before the quantity, so a price
        // found in the list replaces it and a price not found leaves it (see priceLookup).
        act("acAddLine");
        df("FNAME").setAsString(name);
        df("FSPEC").setAsString(specText);
        df("FCOLOR").setAsString(color);
        df("FUNITS").setAsString(units);
        // An empty price argument leaves fUnitPrice alone, so the line keeps whatever the lookup
        // gave, or stays null.
        if (!price.isEmpty())
            df("fUnitPrice").setAsString(price);
        df("fQty").setAsString(qty);
        // Posting ends the line's edit, so the next acAddLine starts a new line rather than
        // changing this one.
        d()->post();
    }
    // The order window made the active one, as a click on it does; false when it does not become so.
    [[nodiscard]] bool activate() const
    {
        // Key clicks in the tests go to QApplication::focusWindow(), which is only the order
        // window once it is active.
        frmCustomerOut->activateWindow();
        // qWaitForWindowActive waits with a timeout and reports false if the window never becomes
        // active. Callers wrap the call in QVERIFY so the test stops there instead of typing into
        // another window.
        return QTest::qWaitForWindowActive(frmCustomerOut->window());
    }
    bool printed() const { return QFile::exists(pdf); }
    // The text of the printed order, without blanks (they do not survive extraction).
    QString printedText() const
    {
        // The external pdftotext tool is given "-" as its output file, so it writes the text to
        // standard output.
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        // An empty string comes back when the tool does not finish within 30 seconds, cannot be
        // started, or exits with an error. The contains checks in savedOrderStaysCurrent then fail
        // and show the empty text.
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return QString();
        QString text = QString::fromUtf8(p.readAllStandardOutput());
        // With spaces removed, a check such as "单据号：" followed by the number matches however the
        // layout spaced the label and the value.
        text.remove(QLatin1Char(' '));
        return text;
    }
    // Every stored column of an order and its lines, to show that it did not change.
    QString orderRow(int id) const
    {
        // The query runs on check's database, not through the window, so it shows what is stored
        // rather than what the window holds.
        QSqlQuery q(check->database());
        // id is an int inserted with arg, so no quoting is needed. The header's columns come in
        // table order, followed by each line ordered by id.
        q.exec(QStringLiteral("select * from tsellout where fID = %1").arg(id));
        QStringList values;
        // When the order does not exist, neither loop adds anything, and the result is an empty
        // string. changedElsewhere relies on this to compare a deleted order before and after.
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
        q.exec(QStringLiteral("select * from tSellOutSub where fID = %1 order by id").arg(id));
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
        // All values joined with '|' give one string, so a change in any column of the header or
        // of any line changes the result.
        return values.join(QLatin1Char('|'));
    }
    QStringList products() const
    {
        QStringList list;
        QSqlQuery q(check->database());
        // The products are ordered by fID, so products added by a save appear at the end.
        // productRegistration compares only the part after the earlier count.
        q.exec(QStringLiteral("select fCode, fName, fSpec, fColor, fUnitsName, fdcf, fTypeID, fTypeCode, fStatus "
                              "from tProduct order by fID"));
        while (q.next()) {
            QStringList row;
            // Nine columns, matching the select list, are joined per product in the same '|' form
            // as the expected rows in productRegistration_data.
            for (int i = 0; i < 9; ++i)
                row << q.value(i).toString();
            list << row.join(QLatin1Char('|'));
        }
        return list;
    }
};

// Each slot that has a _data twin runs once per row its twin adds, and QFETCH reads that row's
// columns. Every test builds its own OrderFixture, so no data or window carries over between rows.
class TestCustomerOut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void openingShowsLastThirtyDays_data();
    void openingShowsLastThirtyDays();
    void openingFailureClosesWindow();
    void productListOnDemand();
    void newOrderDefaults();
    void supplierCopiesAccountFigures();
    void lineLimit_data();
    void lineLimit();
    void priceLookup_data();
    void priceLookup();
    void sameQuantityTypedAgainLooksUpPrice();
    void tabFromSelectedLineCell_data();
    void tabFromSelectedLineCell();
    void tabLeavesLinesAtEitherEnd_data();
    void tabLeavesLinesAtEitherEnd();
    void amountOnPostAndOnEnterInOrderNumber();
    void productPickKeepsBlankAttributes();
    void productPickDialogFillsLine();
    void productOfOneNameChosenFromList_data();
    void productOfOneNameChosenFromList();
    void emptyLinesDroppedAtSave();
    void enterInHeaderKeepsFocus();
    void salesmanName();
    void saveWithoutSupplier();
    void manualNumber_data();
    void manualNumber();
    void changedOrderKeepsNumbers();
    void numberTakenMeanwhile();
    void productRegistration_data();
    void productRegistration();
    void priceListUpsert();
    void lineWithoutPriceDoesNotStopChain();
    void teachingIsOneTransaction();
    void teachingCommitsWithTheOrder();
    void failedCommitKeepsInput_data();
    void failedCommitKeepsInput();
    void connectionEndedEarlyInSave();
    void savedOrderStaysCurrent_data();
    void savedOrderStaysCurrent();
    void deleteWhileEditingOrderOutsideList();
    void changedElsewhere_data();
    void changedElsewhere();
    void priceListKeyedByWholeSupplierCode();
    void printOrPreview();
    void closingWithYesRunsNoChain();
};

void TestCustomerOut::initTestCase()
{
    // The template where the window looks for it: report\shd.rmf beside the program.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/report");
    // mkpath creates the report directory beside the test program when it is missing, and does
    // nothing when it already exists.
    QDir().mkpath(dir);
    // QFile::copy refuses to overwrite an existing file, so any template left by an earlier run is
    // removed first.
    QFile::remove(dir + QStringLiteral("/shd.rmf"));
    // SHD_RMF is a path given to the build, and the window is expected to look for the template at
    // this copy.
    QVERIFY(QFile::copy(QStringLiteral(SHD_RMF), dir + QStringLiteral("/shd.rmf")));
    // templatePath returns native separators, so the expected path is converted the same way
    // before the two are compared.
    QCOMPARE(TfrmCustomerOut::templatePath(), QDir::toNativeSeparators(dir + QStringLiteral("/shd.rmf")));
}

// --- opening -------------------------------------------------------------------------------

void TestCustomerOut::openingShowsLastThirtyDays_data()
{
    // Each entry is "id:date", split first on commas and then on the colon by the test.
    QTest::addColumn<QString>("orders");  // fID:fDate, ...
    QTest::addColumn<QList<int>>("shown");
    // current is the fID expected to be the current record after opening, or -1 when no order is
    // shown and the check is skipped.
    QTest::addColumn<int>("current");
    // Today is 2024-07-05: 30 days before is 2024-06-05.
    QTest::newRow("window edge and highest id") << "1:2024-06-04,2:2024-06-05,9:2024-07-05,4:2024-07-01"
                                                << QList<int>{2, 4, 9} << 9;
    // Here the current order is the one with the higher id, 7, even though the order with id 3 has
    // the later date. So the window picks its current record by id, not by date.
    QTest::newRow("highest id not the latest date") << "7:2024-06-20,3:2024-07-05" << QList<int>{3, 7} << 7;
    // An order older than thirty days is not shown, so the list is empty.
    QTest::newRow("none") << "1:2024-05-01" << QList<int>{} << -1;
}

void TestCustomerOut::openingShowsLastThirtyDays()
{
    QFETCH(QString, orders);
    QFETCH(QList<int>, shown);
    QFETCH(int, current);
    OrderFixture f;
    // Each order's number is "CG" followed by its id, and every order belongs to supplier 1.
    for (const QString& o : orders.split(QLatin1Char(','))) {
        const QStringList p = o.split(QLatin1Char(':'));
        f.sql(QStringLiteral("insert into tsellout (fID, fNO, fCustomerID, fDate) values (%1, 'CG%1', 1, '%2')").arg(p[0], p[1]));
    }
    f.openOrders();
    QList<int> ids;
    // The field index is looked up once, and each row's fID is then read by row number to build
    // the list in display order.
    const int fi = f.m()->fieldIndex(QStringLiteral("fID"));
    for (int r = 0; r < f.m()->recordCount(); ++r)
        ids << f.m()->valueAt(r, fi).toInt();
    QCOMPARE(ids, shown);
    // current is -1 only for the "none" row, where there is no record to check.
    if (current > 0)
        QCOMPARE(f.mf("fID").asInteger(), qint64(current));
    QVERIFY(f.messages.shown.isEmpty());
    // Every list the window opens exists and is open; the product list waits to be dropped down.
    for (const char* q : {"QCustomer", "QStorage", "QSellOrder", "QStorageManager", "Qseller", "QSHCH",
                          "Qwlgs", "qunits", "Qcp", "qcpmc", "qcpgg", "qcpys", "QDetail"})
        QVERIFY2(f.control<db::Query>(q)->isActive(), q);
    // The product list stays closed; productListOnDemand shows when it opens.
    QVERIFY(!f.control<db::Query>("QProducts")->isActive());
    QCOMPARE(f.control<QLabel>("lblBillCaption")->text(), QStringLiteral("采购单"));
    // The unchecked box is the default; printOrPreview shows that checking it makes 打印 preview
    // instead of print.
    QVERIFY(!f.control<QCheckBox>("CheckBox1")->isChecked());
}

// Opening reads no product list: the lines' products named by fResID come from a statement of
// their own, and the name list is read when it is first dropped down.
void TestCustomerOut::productListOnDemand()
{
    OrderFixture f;
    // Product 7 is the one the stored line names through fResID; product 8 exists only so the
    // product list, once read, holds two rows.
    f.sql(QStringLiteral(
        "insert into tProduct (fID, fCode, fName, fSpec, fColor, fUnitsName, fPrePrice) values (7, 'P7', '螺丝', 'M3', '黑', '个', 150);"
        "insert into tProduct (fID, fCode, fName, fSpec, fColor, fUnitsName) values (8, 'P8', '垫片', 'M4', '', '片');"
        "insert into tsellout (fID, fNO, fCustomerID, fDate) values (1, 'CG1', 1, '2024-07-01');"
        "insert into tSellOutSub (fID, FNAME, fResID) values (1, '旧名', 7)"));
    f.openOrders();
    QVERIFY(!f.control<db::Query>("QProducts")->isActive());
    // The line's product code, name and preset price come through fResID, while QProducts is still
    // closed.
    QCOMPARE(f.df("sCode").asString(), QStringLiteral("P7"));
    QCOMPARE(f.df("sName").asString(), QStringLiteral("螺丝"));
    // The stored 150 reads back as a Decimal with two decimals.
    QCOMPARE(f.df("spreprice").asDecimal(), db::Decimal(150, 2));

    QVERIFY(f.newOrder(1));
    f.act("acAddLine");
    // A new line names no product yet, so its product code is null.
    QVERIFY(f.df("sCode").isNull());
    auto* grid = f.control<widgets::DBGrid>("wwDGDetail");
    // The focus is set only after the window is activated, and QTRY_VERIFY waits because focus
    // changes arrive through the event loop.
    frmCustomerOut->activateWindow();
    grid->view()->setFocus();
    QTRY_VERIFY(grid->view()->hasFocus());
    grid->setCurrentColumn(grid->columnOf(QStringLiteral("FNAME")));
    // Editing the name cell creates the cell editor, the lookup combo named dblk_cp, as a child of
    // the grid's view.
    grid->view()->edit(grid->view()->currentIndex());
    auto* box = grid->view()->findChild<widgets::DBLookupCombo*>(QStringLiteral("dblk_cp"));
    QVERIFY(box);
    box->dropDown();
    QVERIFY(box->isDroppedDown());
    db::Query* products = f.control<db::Query>("QProducts");
    QVERIFY(products->isActive());
    // Dropping the name list down opens QProducts, which then holds both products.
    QCOMPARE(products->recordCount(), 2);
}

void TestCustomerOut::openingFailureClosesWindow()
{
    OrderFixture f;
    // With a view the window reads dropped, opening fails part-way.
    f.sql(QStringLiteral("drop view VIEW_wlgs"));
    QPointer<TfrmCustomerOut> w = f.openOrders();
    QCOMPARE(f.messages.shown.size(), 1);
    // Exactly one message is shown, and it starts with the window's own text followed by CR LF.
    // Any further text after that is not checked.
    QVERIFY(f.messages.lastText().startsWith(QStringLiteral("连接数据表失败!\r\n")));
    // The window may close through the event loop, so the test waits until it is deleted (the
    // QPointer becomes null) or hidden.
    QTRY_VERIFY(!w || !w->isVisible());
    processDeletes();
    // Once deferred deletes have run, the global no longer points at the closed window.
    QVERIFY(!frmCustomerOut);
}

// --- header --------------------------------------------------------------------------------

void TestCustomerOut::newOrderDefaults()
{
    OrderFixture f;
    f.openOrders();
    f.act("acNew");
    // acNew alone puts the master into insert state, and the defaults below are filled before any
    // supplier is chosen.
    QCOMPARE(f.m()->state(), db::DataSetState::Insert);
    QCOMPARE(f.mf("fOutType").asString(), QStringLiteral("1"));
    QCOMPARE(f.mf("fOutDepot").asInteger(), qint64(31));
    QCOMPARE(f.mf("fMaker").asString(), QStringLiteral("张三"));
    QCOMPARE(f.mf("fDate").asDate(), QDate(2024, 7, 5));
    // The table holds no orders, so the new order's id is 1.
    QCOMPARE(f.mf("fID").asInteger(), qint64(1));
    QVERIFY(f.control<db::Query>("QSHCH")->isActive());
    // Unlike the framework, this window shows the maker, read-only.
    auto* maker = f.control<widgets::DBEdit>("dbedtMaker");
    // The maker's box and label must be visible, with the label text as shown.
    QVERIFY(maker->isVisible());
    QVERIFY(f.control<QLabel>("lblMaker")->isVisible());
    QCOMPARE(f.control<QLabel>("lblMaker")->text(), QStringLiteral("制 单 人："));
    QCOMPARE(maker->text(), QStringLiteral("张三"));
    QVERIFY(maker->isReadOnly());
}

void TestCustomerOut::supplierCopiesAccountFigures()
{
    OrderFixture f;
    f.openOrders();
    QVERIFY(f.newOrder(1));
    // Both figures come from supplier 1's tAccountC row and read back with two decimals.
    QCOMPARE(f.mf("fPaySum").asDecimal(), db::Decimal(10000, 2));
    QCOMPARE(f.mf("fRemain").asDecimal(), db::Decimal(4000, 2));
    // The looked-up supplier texts show in their boxes.
    QCOMPARE(f.control<widgets::DBEdit>("dbedtCustomerName")->text(), QStringLiteral("一号供应商"));
    QCOMPARE(f.control<widgets::DBEdit>("dbedtTel2")->text(), QStringLiteral("0571-1234"));
    QCOMPARE(f.control<widgets::DBEdit>("dbedtLxr")->text(), QStringLiteral("赵六"));
    QVERIFY(f.chooseSupplier(2));
    // Supplier 2 has no account row, so changing to it clears both figures to an empty Decimal
    // rather than keeping supplier 1's.
    QCOMPARE(f.mf("fPaySum").asDecimal(), db::Decimal());
    QCOMPARE(f.mf("fRemain").asDecimal(), db::Decimal());
    QVERIFY(f.chooseSupplier(1));
    f.addLine(QStringLiteral("螺丝"), QString(), QString(), QString(), QStringLiteral("1"), QStringLiteral("1"));
    f.act("acSave");
    // After changing back to supplier 1 and saving, the stored header holds that supplier's
    // figures, joined as "pay/remain".
    QCOMPARE(f.value(QStringLiteral("select fPaySum || '/' || fRemain from tsellout")).toString(), QStringLiteral("10000/4000"));
}

void TestCustomerOut::salesmanName()
{
    OrderFixture f;
    f.openOrders();
    QVERIFY(f.newOrder(1));
    auto* box = f.control<widgets::DBLookupCombo>("DBLK_SELLER");
    box->dropDown();
    QVERIFY(box->isDroppedDown());
    // closeUp(true) takes the highlighted row of the drop-down. The only salesman is that row, and
    // both seller fields receive the name.
    box->closeUp(true);
    QCOMPARE(f.mf("fsellercode").asString(), QStringLiteral("王五"));
    QCOMPARE(f.mf("fseller").asString(), QStringLiteral("王五"));
    // Cleared with the clear key and closed up: both empty.
    box->setFocus();
    // Ctrl+Delete clears the box. Closing up with false then takes no row, and both fields end up
    // empty rather than keeping the earlier name.
    QTest::keyClick(box, Qt::Key_Delete, Qt::ControlModifier);
    box->dropDown();
    box->closeUp(false);
    QVERIFY(f.mf("fsellercode").asString().isEmpty());
    QVERIFY(f.mf("fseller").asString().isEmpty());
}

void TestCustomerOut::enterInHeaderKeepsFocus()
{
    OrderFixture f;
    f.openOrders();
    QVERIFY(f.newOrder(1));
    auto* wldh = f.control<widgets::DBEdit>("dbedtWldh");
    frmCustomerOut->activateWindow();
    wldh->setFocus();
    QTRY_VERIFY(wldh->hasFocus());
    // Return in a header box must not move the focus to another control.
    QTest::keyClick(wldh, Qt::Key_Return);
    QVERIFY(wldh->hasFocus());
}

void TestCustomerOut::saveWithoutSupplier()
{
    OrderFixture f;
    f.openOrders();
    f.act("acNew");
    f.addLine(QStringLiteral("螺丝"), QString(), QString(), QString(), QStringLiteral("1"), QStringLiteral("1"));
    f.messages.clear();
    f.act("acSave");
    // The only message is the supplier prompt. It comes before anything is written.
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("请指定客户！")});
    QCOMPARE(f.m()->state(), db::DataSetState::Insert);
    // The refusal happens before a transaction starts and before the number counter is used. The
    // counter stays at 0, no order is stored, and nothing is printed.
    QVERIFY(!f.inTransaction());
    QCOMPARE(f.value(QStringLiteral("select foutnumber from tbilltype where fID = 2")).toInt(), 0);
    QCOMPARE(f.value(QStringLiteral("select count(*) from tsellout")).toInt(), 0);
    QVERIFY(!f.printed());
    // Chosen now, the same input saves.
    QVERIFY(f.chooseSupplier(1));
    f.act("acSave");
    QCOMPARE(f.value(QStringLiteral("select count(*) from tSellOutSub")).toInt(), 1);
}

// --- lines ---------------------------------------------------------------------------------

void TestCustomerOut::lineLimit_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("three") << 3;
    QTest::newRow("none") << 0;
}

void TestCustomerOut::lineLimit()
{
    QFETCH(int, rows);
    OrderFixture f;
    // frows overrides kData's limit of 50 for this row.
    f.sql(QStringLiteral("update tCompanyInfo set frows = %1").arg(rows));
    f.openOrders();
    QVERIFY(f.newOrder(1));
    for (int i = 0; i < rows; ++i)
        f.addLine(QStringLiteral("件%1").arg(i), QString(), QString(), QString(), QStringLiteral("1"));
    f.messages.clear();
    // One line more than frows is refused. With frows 0, even the first line is refused.
    f.act("acAddLine");
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("超过每张最多开单数！")});
    // The refused line leaves no trace: the count is unchanged and the detail is back in browse
    // state, not inserting.
    QCOMPARE(f.d()->recordCount(), rows);
    QCOMPARE(f.d()->state(), db::DataSetState::Browse);
}

void TestCustomerOut::priceLookup_data()
{
    // Each field is split on '|'. An empty field stands for an empty text, and the last field is
    // the price.
    QTest::addColumn<QString>("row");   // fkhcode|fname|fspec|fcolor|funits|price of the price list
    QTest::addColumn<QString>("line");  // FNAME|FSPEC|FCOLOR|FUNITS of the line
    QTest::addColumn<int>("supplier");
    QTest::addColumn<QString>("price");  // expected unit price ("" keeps the earlier one, 9.00000)
    QTest::addColumn<QString>("money");  // "": 4 × the kept 9
    // Exact match: 0.5 × quantity 4 = 2.0000, replacing the typed price 9 and the typed amount 7.
    QTest::newRow("exact") << "S01|N|S||U|0.5" << "N|S||U" << 1 << "0.50000" << "2.0000";
    // The colour is part of the match, so a red line finds nothing and keeps 9: 9 × 4 = 36.0000.
    QTest::newRow("other colour keeps price") << "S01|N|S||U|0.5" << "N|S|红|U" << 1 << "" << "";
    // A row kept under another supplier's code is not used for supplier 1.
    QTest::newRow("other supplier") << "S03|N|S||U|0.5" << "N|S||U" << 1 << "" << "";
    // Trailing blanks stored in the code and texts still match the line's texts.
    QTest::newRow("stored trailing blanks") << "S01  |N  |S ||U |0.5" << "N|S||U" << 1 << "0.50000" << "2.0000";
    // Lower-case texts in the list match upper-case texts on the line.
    QTest::newRow("letters without case") << "s01|n|s||u|0.5" << "N|S||U" << 1 << "0.50000" << "2.0000";
    // Quotes and a double quote in the name and spec are plain characters in the lookup: 1.25 × 4
    // = 5.0000.
    QTest::newRow("quote in the texts") << "S01|O'Neil 螺丝|1/2\"'|||1.25" << "O'Neil 螺丝|1/2\"'||" << 1 << "1.25000" << "5.0000";
    // Supplier 2's code contains a single quote, and its row is still found.
    QTest::newRow("quote in the supplier code") << "S'2|N|S||U|0.5" << "N|S||U" << 2 << "0.50000" << "2.0000";
}

void TestCustomerOut::priceLookup()
{
    QFETCH(QString, row);
    QFETCH(QString, line);
    QFETCH(int, supplier);
    QFETCH(QString, price);
    QFETCH(QString, money);
    OrderFixture f;
    const QStringList r = row.split(QLatin1Char('|'));
    // The values are bound by name, so the quotes in the rows reach the table unchanged. The price
    // goes in as a double.
    f.check->execute(QStringLiteral("insert into tkhbj (fkhcode, fname, fspec, fcolor, funits, funitprice) values (:k, :n, :s, :c, :u, :p)"),
               {{"k", r[0]}, {"n", r[1]}, {"s", r[2]}, {"c", r[3]}, {"u", r[4]}, {"p", r[5].toDouble()}});
    f.openOrders();
    QVERIFY(f.newOrder(supplier));
    const QStringList l = line.split(QLatin1Char('|'));
    f.act("acAddLine");
    f.df("FNAME").setAsString(l[0]);
    f.df("FSPEC").setAsString(l[1]);
    f.df("FCOLOR").setAsString(l[2]);
    f.df("FUNITS").setAsString(l[3]);
    // The price and the amount are typed before the quantity, so the lookup that the quantity
    // triggers decides what both finally hold.
    f.df("fUnitPrice").setAsString(QStringLiteral("9"));
    f.df("fMoney").setAsString(QStringLiteral("7"));
    f.df("fQty").setAsString(QStringLiteral("4"));
    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(f.df("fQty").asDecimal(), db::Decimal(400, 2));
    // toString(5) prints five decimals, which matches the data column's format.
    QCOMPARE(f.df("fUnitPrice").asDecimal().toString(5), price.isEmpty() ? QStringLiteral("9.00000") : price);
    // Found or not, the amount follows the quantity at once.
    QCOMPARE(f.df("fMoney").displayText(), money.isEmpty() ? QStringLiteral("36.0000") : money);
}

// A quantity typed into its cell looks the price up also when it equals the quantity there:
// 50 typed before the product is known finds nothing; 50 typed again afterwards finds 0.35.
void TestCustomerOut::sameQuantityTypedAgainLooksUpPrice()
{
    OrderFixture f;
    f.check->execute(QStringLiteral("insert into tkhbj (fkhcode, fname, fspec, fcolor, funits, funitprice) "
                                    "values ('S01', 'N', 'S', '', 'U', 0.35)"));
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.act("acAddLine");
    auto* grid = f.control<widgets::DBGrid>("wwDGDetail");
    QVERIFY(f.activate());
    // typeQuantity types into the quantity cell of the current line as a user would, and the final
    // Tab commits the cell editor to the field.
    const auto typeQuantity = [&] {
        // The cell is located through the grid's model at the detail query's current record and
        // the fQty column.
        const QModelIndex cell = grid->view()->model()->index(f.d()->recNo(), grid->columnOf(QStringLiteral("fQty")));
        grid->view()->setFocus();
        grid->view()->setCurrentIndex(cell);
        for (const char key : {'5', '0'})
            QTest::keyClick(QApplication::focusWindow(), key);
        QTest::keyClick(QApplication::focusWindow(), Qt::Key_Tab);
    };
    typeQuantity();
    // The first "50" arrives before any product texts are set, so the quantity is stored but no
    // price is found.
    QCOMPARE(f.df("fQty").asDecimal(), db::Decimal(5000, 2));
    QVERIFY(f.df("fUnitPrice").isNull());
    f.df("FNAME").setAsString(QStringLiteral("N"));
    f.df("FSPEC").setAsString(QStringLiteral("S"));
    f.df("FUNITS").setAsString(QStringLiteral("U"));
    // The same 50 is typed again, now with name, spec and unit set. The lookup still runs although
    // the value does not change: 50 × 0.35 = 17.5000.
    typeQuantity();
    QCOMPARE(f.df("fUnitPrice").asDecimal().toString(4), QStringLiteral("0.3500"));
    QCOMPARE(f.df("fMoney").displayText(), QStringLiteral("17.5000"));
    QVERIFY(f.messages.shown.isEmpty());
}

void TestCustomerOut::tabFromSelectedLineCell_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("back");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("stored");  // "25" typed there, then Tab
    QTest::newRow("Tab from 数量 to 单价") << "fQty" << false << "fUnitPrice" << "25";
    QTest::newRow("Shift+Tab from 单价 to 数量") << "fUnitPrice" << true << "fQty" << "25";
    QTest::newRow("Tab from 订单号 to 备注") << "fddh" << false << "fnotes" << "25";
}

// Tab from a selected cell of a line (no editor open) goes on to the line's next editable cell,
// Shift+Tab to the previous one; the digits typed next land in that cell.
void TestCustomerOut::tabFromSelectedLineCell()
{
    QFETCH(QString, from);
    QFETCH(bool, back);
    QFETCH(QString, to);
    QFETCH(QString, stored);
    OrderFixture f;
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.addLine(QStringLiteral("N"), QStringLiteral("S"), QString(), QStringLiteral("U"), QStringLiteral("4"), QStringLiteral("3"));
    auto* grid = f.control<widgets::DBGrid>("wwDGDetail");
    QVERIFY(f.activate());
    QAbstractItemModel* m = grid->view()->model();
    grid->view()->setFocus();
    // The cell is selected without opening an editor, and the Tab below acts on that selection.
    grid->view()->setCurrentIndex(m->index(0, grid->columnOf(from)));
    QTest::keyClick(QApplication::focusWindow(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    // The current index is the target cell on the same line, and the focus stays on the view
    // rather than leaving the grid.
    QCOMPARE(grid->view()->currentIndex(), m->index(0, grid->columnOf(to)));
    QCOMPARE(QApplication::focusWidget(), grid->view());
    for (const char key : {'2', '5'})
        QTest::keyClick(QApplication::focusWindow(), key);
    // The second Tab commits "25" typed into the target cell. The line count staying at 1 shows
    // that no line was appended.
    QTest::keyClick(QApplication::focusWindow(), Qt::Key_Tab);
    QCOMPARE(f.d()->recordCount(), 1);
    QCOMPARE(f.df(to.toLatin1().constData()).asString(), stored);
    QVERIFY(f.messages.shown.isEmpty());
}

void TestCustomerOut::tabLeavesLinesAtEitherEnd_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("editor");  // "25" typed into the cell's editor first
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("focus");  // the control that has the focus then
    // Tab from the last line's last cell goes round to the window's first control. Nothing was
    // typed, so 备注 stays empty.
    QTest::newRow("Tab from 备注 of the last line") << 1 << "fnotes" << false << false << "" << "wwPKDate";
    QTest::newRow("Tab in the editor of 备注 of the last line") << 1 << "fnotes" << false << true << "25" << "wwPKDate";
    // Shift+Tab before the first line's first cell goes to the previous control, and the name
    // keeps "N1".
    QTest::newRow("Shift+Tab from 产品名称 of the first line") << 0 << "FNAME" << true << false << "N1" << "Button1";
    QTest::newRow("Shift+Tab in the editor of 产品名称 of the first line") << 0 << "FNAME" << true << true << "25" << "Button1";
}

// Tab past the last line's last cell and Shift+Tab before the first line's first cell move the
// focus out of the lines to the next control (round to the window's first) or the previous one,
// a cell editor's text written first; the lines stay as they are.
void TestCustomerOut::tabLeavesLinesAtEitherEnd()
{
    QFETCH(int, line);
    QFETCH(QString, column);
    QFETCH(bool, back);
    QFETCH(bool, editor);
    QFETCH(QString, stored);
    QFETCH(QString, focus);
    OrderFixture f;
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.addLine(QStringLiteral("N1"), QStringLiteral("S"), QString(), QStringLiteral("U"), QStringLiteral("4"), QStringLiteral("3"));
    f.addLine(QStringLiteral("N2"), QStringLiteral("S"), QString(), QStringLiteral("U"), QStringLiteral("5"), QStringLiteral("3"));
    auto* grid = f.control<widgets::DBGrid>("wwDGDetail");
    QVERIFY(f.activate());
    QAbstractItemModel* m = grid->view()->model();
    grid->view()->setFocus();
    grid->view()->setCurrentIndex(m->index(line, grid->columnOf(column)));
    if (editor) {
        for (const char key : {'2', '5'})
            QTest::keyClick(QApplication::focusWindow(), key);  // the cell editor opens on the first key
        QVERIFY(grid->view()->findChild<QLineEdit*>());
    }
    // Only one key is sent. The grid must pass the focus on to the next or previous control
    // instead of keeping it.
    QTest::keyClick(QApplication::focusWindow(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(f.d()->recordCount(), 2);
    // The current line does not change and no line is added, whichever way the focus left.
    QCOMPARE(f.d()->recNo(), line);
    QCOMPARE(f.df(column.toLatin1().constData()).asString(), stored);
    QVERIFY(f.messages.shown.isEmpty());
}

void TestCustomerOut::amountOnPostAndOnEnterInOrderNumber()
{
    OrderFixture f;
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.act("acAddLine");
    f.df("FNAME").setAsString(QStringLiteral("螺丝"));
    f.df("fQty").setAsString(QStringLiteral("3"));
    f.df("fUnitPrice").setAsString(QStringLiteral("0.33333"));
    // 3 × 0.33333 = 0.99999, shown with four decimals as 1.0000 as soon as the price changes.
    QCOMPARE(f.df("fMoney").displayText(), QStringLiteral("1.0000"));  // on the price change
    f.df("fMoney").setAsString(QStringLiteral("123"));
    f.d()->post();
    // The typed 123 does not survive posting: the amount is recomputed to 1.0000, Decimal(10000,
    // 4).
    QCOMPARE(f.df("fMoney").asDecimal(), db::Decimal(10000, 4));
    // rSumPrice totals the lines with two decimals.
    QCOMPARE(f.df("rSumPrice").displayText(), QStringLiteral("1.00"));

    // A changed quantity without a price list row: the amount and the footer total follow
    // at once (7 × 2.0 once showed the old figure until the line was posted).
    auto* grid = f.control<widgets::DBGrid>("wwDGDetail");
    auto* footer = f.control<widgets::DBGrid>("dxDGSumFooter");
    f.d()->edit();
    // 6 × 0.33333 = 1.99998, shown as 2.0000. The footer's column 2 follows at once as 2.00,
    // before the line is posted.
    f.df("fQty").setAsString(QStringLiteral("6"));
    QCOMPARE(f.df("fMoney").displayText(), QStringLiteral("2.0000"));
    QCOMPARE(footer->footerText(2), QStringLiteral("2.00"));
    // A typed amount: recomputed by Enter in "订单号", not in other columns.
    f.df("fMoney").setAsString(QStringLiteral("5"));
    frmCustomerOut->activateWindow();
    grid->view()->setFocus();
    QTRY_VERIFY(grid->view()->hasFocus());
    grid->setCurrentColumn(grid->columnOf(QStringLiteral("fQty")));
    // Enter in the quantity column leaves the typed amount 5 alone.
    QTest::keyClick(grid->view(), Qt::Key_Return);
    QCOMPARE(f.df("fMoney").displayText(), QStringLiteral("5.0000"));
    grid->setCurrentColumn(grid->columnOf(QStringLiteral("fddh")));
    // Enter in 订单号 recomputes the amount from 6 × 0.33333, back to 2.0000.
    QTest::keyClick(grid->view(), Qt::Key_Return);
    QCOMPARE(f.df("fMoney").displayText(), QStringLiteral("2.0000"));
    f.act("acSave");
    // 6 × 0.33333 = 1.99998, held to four decimals.
    QCOMPARE(f.value(QStringLiteral("select fMoney from tSellOutSub")).toLongLong(), 200000LL);
}

// Picking a product by name copies size, colour and unit only where the product has one:
// a blank text (stored as '') keeps what the line has.
void TestCustomerOut::productPickKeepsBlankAttributes()
{
    OrderFixture f;
    // P1 has a spec and a unit but an empty colour. P2's spec and unit are empty and its colour is
    // two spaces, so all three count as blank.
    f.sql(QStringLiteral("insert into tProduct (fCode, fName, fSpec, fColor, fUnitsName) values ('P1', '螺丝', 'M3', '', '个');"
                         "insert into tProduct (fCode, fName, fSpec, fColor, fUnitsName) values ('P2', '垫片', '', '  ', '');"));
    f.openOrders();
    QVERIFY(f.newOrder(1));
    auto* grid = f.control<widgets::DBGrid>("wwDGDetail");
    auto pick = [&](const QString& product) {
        f.act("acAddLine");
        // Each line starts with its own texts, so the test can see which of them the product pick
        // replaces.
        f.df("FSPEC").setAsString(QStringLiteral("旧规格"));
        f.df("FCOLOR").setAsString(QStringLiteral("红"));
        f.df("FUNITS").setAsString(QStringLiteral("箱"));
        // Column 0 is taken to be the name cell, whose editor is dblk_cp.
        grid->setCurrentColumn(0);
        grid->view()->edit(grid->view()->currentIndex());
        auto* box = grid->findChild<widgets::DBLookupCombo*>(QStringLiteral("dblk_cp"));
        QVERIFY(box);
        box->dropDown();  // reads the product list
        QVERIFY(box->listSource()->locate(QStringLiteral("fName"), product));
        const int row = box->listSource()->recNo();
        auto* list = box->findChild<QTreeView*>(QStringLiteral("lookupList"));
        QVERIFY(list);
        // The row is highlighted in the drop-down's tree view, and closeUp(true) then takes it.
        list->setCurrentIndex(list->model()->index(row, 0));
        box->closeUp(true);  // chosen from the list, as a click does
    };
    pick(QStringLiteral("螺丝"));
    QCOMPARE(f.df("FNAME").asString(), QStringLiteral("螺丝"));
    QCOMPARE(f.df("FSPEC").asString(), QStringLiteral("M3"));
    QCOMPARE(f.df("FCOLOR").asString(), QStringLiteral("红"));
    // From P1, the spec and the unit are copied, and the line keeps its colour.
    QCOMPARE(f.df("FUNITS").asString(), QStringLiteral("个"));
    f.d()->post();
    pick(QStringLiteral("垫片"));
    QCOMPARE(f.df("FNAME").asString(), QStringLiteral("垫片"));
    // From P2 nothing but the name is copied. The spaces-only colour also counts as blank.
    QCOMPARE(f.df("FSPEC").asString(), QStringLiteral("旧规格"));
    QCOMPARE(f.df("FCOLOR").asString(), QStringLiteral("红"));
    QCOMPARE(f.df("FUNITS").asString(), QStringLiteral("箱"));
}

void TestCustomerOut::productOfOneNameChosenFromList_data()
{
    // With byKeys, the list is worked by keyboard; otherwise the arrow button and a mouse click on
    // the row are used.
    QTest::addColumn<bool>("byKeys");   // the list opened by F4, Down to the row, Enter; else ▼ and a click
    QTest::addColumn<QString>("row");   // the list row chosen: name and 规格
    QTest::addColumn<QString>("line");  // the line then: name, 规格, colour, unit
    // 14*7 is the second 螺母0 by fID, and 6*6 the third.
    QTest::newRow("click 螺母0 14*7") << false << "螺母0|14*7" << "螺母0|14*7|白|箱";
    QTest::newRow("click 螺母0 6*6") << false << "螺母0|6*6" << "螺母0|6*6|红|个";
    // 32*7 is the second 纽扣99, so the keys must move down past other rows.
    QTest::newRow("keys to 纽扣99 32*7") << true << "纽扣99|32*7" << "纽扣99|32*7|蓝|箱";
}

// Several products of one name: the one chosen in the name cell's list is the one whose 规格,
// colour and unit the line gets and keeps when saved. The list opens again on that row; a new
// line's list opens at its top.
void TestCustomerOut::productOfOneNameChosenFromList()
{
    QFETCH(bool, byKeys);
    QFETCH(QString, row);
    QFETCH(QString, line);
    OrderFixture f;
    // Three products share the name 螺母0 and two share 纽扣99, so the name alone cannot tell which
    // one was chosen.
    f.sql(QStringLiteral(
        "insert into tProduct (fID, fCode, fTypeCode, fName, fSpec, fColor, fUnitsName) values "
        "  (1, 'P1', '001', '螺母0', '2*2', '黑', '箱'), (2, 'P2', '001', '纽扣99', '8*4', '黑', '箱'),"
        "  (3, 'P3', '001', '螺母0', '14*7', '白', '箱'), (4, 'P4', '001', '纽扣99', '32*7', '蓝', '箱'),"
        "  (5, 'P5', '001', '螺母0', '6*6', '红', '个')"));
    f.openOrders();
    QVERIFY(f.newOrder(1));
    auto* grid = f.control<widgets::DBGrid>("wwDGDetail");
    QVERIFY(f.activate());
    auto lineText = [&] {
        return QStringList{f.df("FNAME").asString(), f.df("FSPEC").asString(), f.df("FCOLOR").asString(), f.df("FUNITS").asString()}
            .join(QLatin1Char('|'));
    };
    // Opens the list of the current line's name cell; its highlighted row, or -1.
    QPointer<widgets::DBLookupCombo> box;
    QTreeView* list = nullptr;
    // The lambda returns -2 when any step fails. That value differs from -1 (nothing highlighted)
    // and from any real row, so the QCOMPAREs that use it fail.
    auto openList = [&]() -> int {
        // The platform without a window manager leaves the focus on a closed list's window.
        if (QApplication::focusWindow() != grid->window()->windowHandle() && !f.activate())
            return -2;
        // A visible editor is reused. Otherwise F2 on the name cell opens one, and the visible one
        // among any dblk_cp children is kept.
        if (!box || !box->isVisible()) {
            grid->view()->setFocus();
            grid->setCurrentColumn(grid->columnOf(QStringLiteral("FNAME")));
            QTest::keyClick(QApplication::focusWindow(), Qt::Key_F2);
            for (auto* editor : grid->findChildren<widgets::DBLookupCombo*>(QStringLiteral("dblk_cp")))
                if (editor->isVisible())
                    box = editor;
        }
        // The list is only opened once the editor has the focus and its window is the focus
        // window, so the F4 or the click reaches it.
        if (!box || !QTest::qWaitFor([&] { return box->hasFocus() && QApplication::focusWindow() == box->window()->windowHandle(); }))
            return -2;
        if (byKeys)
            QTest::keyClick(QApplication::focusWindow(), Qt::Key_F4);
        else
            QTest::mouseClick(box->findChild<QToolButton*>(), Qt::LeftButton);
        // The popup's window must take the focus before its view is read; the row it highlights on
        // opening is the result.
        auto* popup = box->findChild<widgets::LookupPopup*>();
        if (!popup || !box->isDroppedDown()
            || !QTest::qWaitFor([&] { return QApplication::focusWindow() == popup->windowHandle(); }))
            return -2;
        list = popup->view();
        return list->currentIndex().isValid() ? list->currentIndex().row() : -1;
    };
    // A row is matched by name in column 0 and spec in column 1, since the name alone repeats. The
    // lambda returns -1 when no row matches.
    auto rowOf = [&](const QString& nameAndSpec) {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data().toString() + QLatin1Char('|') + list->model()->index(r, 1).data().toString()
                == nameAndSpec)
                return r;
        return -1;
    };
    // By keys, Down is pressed once for each row from the opening row to the target, then Return.
    // By mouse, the target's spec cell is scrolled into view and clicked at its centre.
    auto choose = [&](int target, int from) {
        if (byKeys) {
            for (int r = from; r < target; ++r)
                QTest::keyClick(QApplication::focusWindow(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWindow(), Qt::Key_Return);
        } else {
            const QModelIndex i = list->model()->index(target, 1);
            list->scrollTo(i);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(i).center());
        }
    };

    // Two lines run through the same steps. The second shows that a new line's list opens at the
    // top, not at the row chosen on the first line.
    for (int n = 0; n < 2; ++n) {
        f.act("acAddLine");
        const int opened = openList();
        QCOMPARE(opened, 0);  // an empty line's list opens at its top
        const int target = rowOf(row);
        // The target must not be the top row, so the line can only get its texts if the choice
        // really moved off the row the list opened on.
        QVERIFY(target > 0);
        choose(target, opened);
        QVERIFY(!box->isDroppedDown());
        QCOMPARE(lineText(), line);
        QCOMPARE(openList(), target);  // opened again on the row chosen
        // Escape closes the reopened list without changing the line's texts.
        QTest::keyClick(QApplication::focusWindow(), Qt::Key_Escape);
        QVERIFY(!box->isDroppedDown());
        QCOMPARE(lineText(), line);
        QVERIFY(f.activate());
        QTest::keyClick(QApplication::focusWindow(), Qt::Key_Tab);  // on to 规格型号
        // The quantity is set so the line is complete before it is posted.
        f.df("fQty").setAsString(QStringLiteral("2"));
        f.d()->post();
    }
    f.act("acSave");
    QVERIFY(f.messages.shown.isEmpty());
    // Both stored lines, in id order, hold the chosen product's texts.
    QCOMPARE(f.value(QStringLiteral("select group_concat(t, ';') from (select FNAME || '|' || FSPEC || '|' || FCOLOR || '|' || FUNITS as t "
                                    "from tSellOutSub order by id) x")).toString(),
             line + QLatin1Char(';') + line);
}

// Double-clicking the product name cell opens 产品检索 in its own event loop, which closes the
// cell editor meanwhile: the product chosen with keys and Alt+O still fills the line.
void TestCustomerOut::productPickDialogFillsLine()
{
    OrderFixture f;
    f.sql(QStringLiteral(
        "insert into tProduct (fID, fCode, fTypeCode, fName, fSpec, fColor, fUnitsName) values (5, 'P5', '001', '螺母', 'M5', '白', '只');"
        "insert into tProduct (fID, fCode, fTypeCode, fName, fSpec, fColor, fUnitsName) values (6, 'P6', '001', '螺栓', 'M6', '黑', '根');"));
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.act("acAddLine");
    auto* grid = f.control<widgets::DBGrid>("wwDGDetail");
    QVERIFY(f.activate());
    grid->view()->setFocus();
    grid->setCurrentColumn(grid->columnOf(QStringLiteral("FNAME")));
    grid->view()->edit(grid->view()->currentIndex());
    QPointer<widgets::DBLookupCombo> box = grid->findChild<widgets::DBLookupCombo*>(QStringLiteral("dblk_cp"));
    QVERIFY(box);
    QTRY_VERIFY(box->hasFocus());

    // Drives the dialog from inside its event loop once it has the focus.
    QString shown;
    // tries limits the polling to 500 rounds of 10 ms, so a dialog that never takes the focus does
    // not hang the test.
    int tries = 0;
    // The driver is a std::function so that it can schedule itself again through
    // QTimer::singleShot until the dialog's window has the focus.
    std::function<void()> drive = [&] {
        if (!frmProductFilter || QGuiApplication::focusWindow() != frmProductFilter->windowHandle()) {
            if (++tries < 500)
                QTimer::singleShot(10, drive);
            else if (frmProductFilter)
                frmProductFilter->hide();  // its loop ends: the test fails instead of waiting
            return;
        }
        shown = frmProductFilter->windowTitle();
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);   // from 名称 to the list
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Down);  // the second product
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_O, Qt::AltModifier);  // 确定[&O]
    };
    // The driver is queued before the double-click, because the double-click opens the dialog and
    // runs its loop. Only events such as the timer can act while that loop runs.
    QTimer::singleShot(0, drive);
    QTest::mouseDClick(box, Qt::LeftButton);
    // The title is captured inside the dialog's loop. QTRY_COMPARE waits for it, in case the loop
    // has not reached the driver yet.
    QTRY_COMPARE(shown, QStringLiteral("产品检索"));
    QTRY_VERIFY(!frmProductFilter);
    processDeletes();
    // The QPointer became null once deferred deletes ran, which shows the editor was destroyed
    // while the dialog was open.
    QVERIFY(!box);  // the dialog closed the cell editor

    // The second product by the list's order, chosen with Down, fills all four texts of the line.
    QCOMPARE(f.df("FNAME").asString(), QStringLiteral("螺栓"));
    QCOMPARE(f.df("FSPEC").asString(), QStringLiteral("M6"));
    QCOMPARE(f.df("FCOLOR").asString(), QStringLiteral("黑"));
    QCOMPARE(f.df("FUNITS").asString(), QStringLiteral("根"));
    f.df("fQty").setAsString(QStringLiteral("2"));
    f.d()->post();
    f.act("acSave");
    QCOMPARE(f.value(QStringLiteral("select FNAME || '|' || FSPEC || '|' || FCOLOR || '|' || FUNITS from tSellOutSub")).toString(),
             QStringLiteral("螺栓|M6|黑|根"));
}

// Lines with nothing entered (appended by Enter in the last cell, or posted blank) are not
// saved and not printed.
void TestCustomerOut::emptyLinesDroppedAtSave()
{
    OrderFixture f;
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.act("acAddLine");
    // A line posted with nothing entered stays in the detail between the lines that follow.
    f.d()->post();  // a blank line posted in the middle
    f.addLine(QStringLiteral("螺丝"), QStringLiteral("M3"), QString(), QStringLiteral("个"), QStringLiteral("2"), QStringLiteral("1.5"));
    // A quantity of 0 does not make a line empty; the name alone is enough to keep it.
    f.addLine(QStringLiteral("螺母"), QString(), QString(), QString(), QStringLiteral("0"));  // zero, but named: kept
    auto* grid = f.control<widgets::DBGrid>("wwDGDetail");
    frmCustomerOut->activateWindow();
    grid->view()->setFocus();
    QTRY_VERIFY(grid->view()->hasFocus());
    grid->setCurrentColumn(grid->columnOf(QStringLiteral("fnotes")));
    QTest::keyClick(grid->view(), Qt::Key_Return);  // Enter in the last cell appends a line
    // Four lines: the blank one, the two named ones, and the one Enter appended, still being
    // inserted.
    QCOMPARE(f.d()->recordCount(), 4);
    QCOMPARE(f.d()->state(), db::DataSetState::Insert);
    f.act("acSave");
    QVERIFY(!f.m()->isEditing());
    // Only the two named lines are stored, in the order they were entered.
    QCOMPARE(f.value(QStringLiteral("select count(*) from tSellOutSub")).toInt(), 2);
    QCOMPARE(f.value(QStringLiteral("select group_concat(FNAME) from (select FNAME from tSellOutSub order by id) t")).toString(),
             QStringLiteral("螺丝,螺母"));
    // After the save, the window's lines match what was stored.
    QCOMPARE(f.d()->recordCount(), 2);
    // The footer's first column carries the total label after the reload.
    QCOMPARE(f.control<widgets::DBGrid>("dxDGSumFooter")->footerText(0), QStringLiteral("合计："));
}

// --- save chain ----------------------------------------------------------------------------

void TestCustomerOut::manualNumber_data()
{
    QTest::addColumn<int>("supplier");
    // Each entry is "number:date". A date followed by "*N" stands for N orders with that date, of
    // which only the first carries the given number.
    QTest::addColumn<QString>("existing");  // fHandWorkNO:fDate of the supplier's stored orders
    QTest::addColumn<QString>("number");
    // Only the order month's orders count. Last month's 0009 does not carry over, so the number
    // starts at 0001.
    QTest::newRow("first of the month") << 1 << "ABC24060009:2024-06-30" << "ABC24070001";
    // Two numbers in the month give 0003. The earlier month's 0001 is not counted.
    QTest::newRow("two in the month") << 1 << "ABC24070001:2024-07-01,ABC24070002:2024-07-03,ABC24060001:2024-06-02"
                                       << "ABC24070003";
    // Supplier 2 has an empty full name, so the number has no prefix.
    QTest::newRow("no full name") << 2 << "" << "24070001";
    // The full name is an A plus ten Chinese characters. In GBK the A takes 1 byte and each
    // character 2, so nine characters give 19 bytes; a tenth would make 21, over 20, and the
    // prefix ends at 九.
    QTest::newRow("full name cut to 20 bytes") << 3 << "" << "A一二三四五六七八九24070001";
    // 0001 and 0003 are stored, two orders in the month, and 0004 is expected: one past the
    // highest number, not the count plus one.
    QTest::newRow("after a deletion") << 1 << "ABC24070001:2024-07-01,ABC24070003:2024-07-02" << "ABC24070004";
    // 9999 orders of the month exist, only one numbered ABC…0001, and 10000 is expected. The
    // sequence widens to five digits.
    QTest::newRow("10000th") << 1 << "ABC24070001:2024-07-01*9999" << "ABC240710000";
}

void TestCustomerOut::manualNumber()
{
    QFETCH(int, supplier);
    QFETCH(QString, existing);
    QFETCH(QString, number);
    OrderFixture f;
    int id = 1000;
    // SkipEmptyParts makes an empty column mean no stored orders, instead of one entry that cannot
    // be parsed.
    for (const QString& e : existing.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList p = e.split(QLatin1Char(':'));
        QString date = p[1];
        int copies = 1;
        if (date.contains(QLatin1Char('*'))) {
            copies = date.section(QLatin1Char('*'), 1).toInt();
            date = date.section(QLatin1Char('*'), 0, 0);
        }
        // Numbered orders get ids from 1001 upward, so the new order's id 1 does not collide with
        // them.
        f.sql(QStringLiteral("insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate) values (%1, 'X%1', '%2', %3, '%4')")
                  .arg(++id).arg(p[0]).arg(supplier).arg(date));
        if (copies > 1) {
            // A recursive CTE adds copies - 1 more orders with ids 5001 and up, numbers "OLD" plus
            // a counter, and the same supplier and date.
            f.sql(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                 "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate) "
                                 "select 5000 + i, 'Y' || i, 'OLD' || i, %2, '%3' from n")
                      .arg(copies - 1).arg(supplier).arg(date));
        }
    }
    f.openOrders();
    QVERIFY(f.newOrder(supplier));
    // The text typed into the manual-number box is not what gets stored for a new order; the save
    // replaces it with the generated number.
    QTest::keyClicks(f.control<widgets::DBEdit>("dbedtHandWorkNO"), QStringLiteral("typed"));
    f.addLine(QStringLiteral("螺丝"), QString(), QString(), QString(), QStringLiteral("1"), QStringLiteral("1"));
    f.act("acSave");
    QCOMPARE(f.m()->state(), db::DataSetState::Browse);
    QCOMPARE(f.value(QStringLiteral("select fHandWorkNO from tsellout where fID = 1")).toString(), number);
    // The box shows the stored number after the save, not the typed text.
    QCOMPARE(f.control<widgets::DBEdit>("dbedtHandWorkNO")->text(), number);
}

void TestCustomerOut::changedOrderKeepsNumbers()
{
    OrderFixture f;
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.addLine(QStringLiteral("螺丝"), QString(), QString(), QString(), QStringLiteral("1"), QStringLiteral("1"));
    f.act("acSave");
    const QString no = f.mf("fNO").asString();
    // The first order's number is "CG" plus the date digits and a sequence starting at 0001.
    QCOMPARE(no, QStringLiteral("CG2024070001"));
    f.act("acModify");
    auto* hand = f.control<widgets::DBEdit>("dbedtHandWorkNO");
    hand->selectAll();
    // selectAll first, so the typed text replaces the generated number.
    QTest::keyClicks(hand, QStringLiteral("MANUAL-1"));
    // updateRecord writes the box's text into the field before the save reads it.
    hand->updateRecord();
    f.act("acSave");
    // Saving a changed order keeps its fNO and stores the manual number as typed, without
    // generating a new one.
    QCOMPARE(f.value(QStringLiteral("select fNO || '/' || fHandWorkNO from tsellout")).toString(), no + QStringLiteral("/MANUAL-1"));
}

// A number the counter issues but another workstation stored meanwhile (here: a row written
// without the counter) is refused by the unique index; the save goes on with the next one.
void TestCustomerOut::numberTakenMeanwhile()
{
    OrderFixture f;
    // The row belongs to another supplier and carries the number the counter would issue first.
    f.sql(QStringLiteral("insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate) "
                         "values (900, 'CG2024070001', 'OTHER', 2, '2024-06-01')"));
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.addLine(QStringLiteral("螺丝"), QString(), QString(), QString(), QStringLiteral("1"), QStringLiteral("1"));
    f.act("acSave");
    // The clash produces no message; the save simply moves on.
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));
    QCOMPARE(f.m()->state(), db::DataSetState::Browse);
    // The order gets the next number after the taken one, 0002.
    QCOMPARE(f.mf("fNO").asString(), QStringLiteral("CG2024070002"));
    QCOMPARE(f.value(QStringLiteral("select count(*) from tsellout")).toInt(), 2);
    // The order's single line is stored under the order with the new number, not under the other
    // row.
    QCOMPARE(f.value(QStringLiteral("select count(*) from tSellOutSub l join tsellout o on o.fID = l.fID "
                                    "where o.fNO = 'CG2024070002'")).toInt(), 1);
    QVERIFY(!f.inTransaction());
}

void TestCustomerOut::productRegistration_data()
{
    // Fields are split on ':'. An empty fdcf is stored as null, and a seventh field gives the
    // product code, which defaults to "OLD" plus fdcf.
    QTest::addColumn<QString>("stored");   // existing products: fdcf:fTypeCode:fName:fSpec:fColor:fUnitsName[:fCode], ...
    QTest::addColumn<QString>("lines");    // FNAME:FSPEC:FCOLOR:FUNITS, ...
    QTest::addColumn<QStringList>("added"); // fCode|fName|fSpec|fColor|fUnitsName|fdcf|1|001|1
    // The first product of type 001 gets the code 001 plus the four-digit sequence 0001, and fdcf
    // 1.
    QTest::newRow("first of the category") << "" << "螺丝:M3:黑:个"
                                           << QStringList{"0010001|螺丝|M3|黑|个|1|1|001|1"};
    // fdcf 99 belongs to another type, so type 001 continues after 41 with 42. The same line
    // entered twice is registered once.
    QTest::newRow("after fdcf 41, twice in one order")
        << "41:001:旧:::,99:002:别类:::" << "螺丝:M3::个,螺丝:M3::个"
        << QStringList{"0010042|螺丝|M3||个|42|1|001|1"};
    // The stored product has trailing blanks and matches the first line, so that line adds
    // nothing. The white line and the line without a spec differ, so they become 6 and 7.
    QTest::newRow("known with trailing blanks, one attribute differs")
        << "5:001:螺丝  :M3 ::个" << "螺丝:M3::个,螺丝:M3:白:个,螺丝:::个"
        << QStringList{"0010006|螺丝|M3|白|个|6|1|001|1", "0010007|螺丝|||个|7|1|001|1"};
    // The hand-entered products have no fdcf, but their codes 0010042 and " 0010043 " (with
    // blanks) are taken, so the new product gets 0010044 and fdcf 44.
    QTest::newRow("a product entered by hand, without 编号, holds the next code")
        << "41:001:旧:::,:001:手工:::个:0010042,:001:手工二:::个: 0010043 " << "螺丝:M3::个"
        << QStringList{"0010044|螺丝|M3||个|44|1|001|1"};
    // Quotes in the name, the spec and the unit are stored as characters.
    QTest::newRow("quotes are characters") << "" << "O'Neil:1/2\"::'"
                                           << QStringList{"0010001|O'Neil|1/2\"||'|1|1|001|1"};
}

void TestCustomerOut::productRegistration()
{
    QFETCH(QString, stored);
    QFETCH(QString, lines);
    QFETCH(QStringList, added);
    OrderFixture f;
    for (const QString& s : stored.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList p = s.split(QLatin1Char(':'));
        // Every stored product has type 1 and status 1, like the rows the save adds.
        f.check->execute(QStringLiteral("insert into tProduct (fCode, fdcf, fTypeCode, fName, fSpec, fColor, fUnitsName, fTypeID, fStatus) "
                                  "values (:code, :d, :t, :n, :s, :c, :u, 1, 1)"),
                   {{"code", p.value(6, QStringLiteral("OLD") + p[0])}, {"d", p[0].isEmpty() ? QVariant() : QVariant(p[0].toInt())},
                    {"t", p[1]}, {"n", p[2]}, {"s", p[3]}, {"c", p[4]}, {"u", p[5]}});
    }
    // Taken before the window opens, so only the products added by the save come after it.
    const QStringList before = f.products();
    f.openOrders();
    db::Query* products = f.control<db::Query>("QProducts");
    // The list is opened before the save, as a drop-down would open it; the check below then looks
    // for the new product in this already open list.
    products->open();  // as by a drop-down of the name list
    QVERIFY(f.newOrder(1));
    for (const QString& l : lines.split(QLatin1Char(','))) {
        const QStringList p = l.split(QLatin1Char(':'));
        // Every line has quantity 1 and price 1, so each one also gets a price row.
        f.addLine(p[0], p[1], p[2], p[3], QStringLiteral("1"), QStringLiteral("1"));
    }
    f.act("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));
    // The new products, in fID order, must be exactly the expected rows.
    QCOMPARE(f.products().mid(before.size()), added);
    QVERIFY(f.printed());
    // The product list already read offers the new products.
    QVERIFY(products->locate(QStringLiteral("fCode"), added.last().section(QLatin1Char('|'), 0, 0)));
}

void TestCustomerOut::priceListUpsert()
{
    OrderFixture f;
    // The S01 row is stored with a trailing blank in the code. The S03 row has the same product
    // under another supplier.
    f.sql(QStringLiteral("insert into tkhbj (fkhcode, fkhname, fname, fspec, fcolor, funits, funitprice) "
                         "values ('S01 ', '一号', 'P', 'X', '', '个', 1.0);"
                         "insert into tkhbj (fkhcode, fkhname, fname, fspec, fcolor, funits, funitprice) "
                         "values ('S03', '长名', 'P', 'X', '', '个', 7.0)"));
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.addLine(QStringLiteral("P"), QStringLiteral("X"), QString(), QStringLiteral("个"), QStringLiteral("2"));
    // The 1.0 comes from the S01 row despite its trailing blank.
    QCOMPARE(f.df("fUnitPrice").asDecimal(), db::Decimal(100000, 5));  // looked up
    f.d()->edit();
    f.df("fUnitPrice").setAsString(QStringLiteral("2.5"));
    f.d()->post();
    // The same new product appears twice with prices 3 and 4. Only one row is added for it, with
    // the later price.
    f.addLine(QStringLiteral("Q'x"), QString(), QString(), QStringLiteral("套"), QStringLiteral("1"), QStringLiteral("3"));
    f.addLine(QStringLiteral("Q'x"), QString(), QString(), QStringLiteral("套"), QStringLiteral("1"), QStringLiteral("4"));
    f.act("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));
    // The stored price is multiplied by 10 and cast to an integer so that the comparison does not
    // depend on floating-point text.
    QCOMPARE(f.value(QStringLiteral("select group_concat(fkhcode || '|' || fkhname || '|' || fname || '|' || funits || '|' || cast(funitprice * 10 as integer), ';') "
                                    "from (select * from tkhbj order by id) t"))
                 .toString(),
             QStringLiteral("S01 |一号|P|个|25;S03|长名|P|个|70;S01|一号供应商|Q'x|套|40"));
}

void TestCustomerOut::lineWithoutPriceDoesNotStopChain()
{
    OrderFixture f;
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.addLine(QStringLiteral("A"), QString(), QString(), QString(), QStringLiteral("1"), QStringLiteral("1.5"));
    // Line B has no price, so no price row is written for it. Lines A and C still get theirs, and
    // all three products are registered.
    f.addLine(QStringLiteral("B"), QString(), QString(), QString(), QStringLiteral("1"));
    f.addLine(QStringLiteral("C"), QString(), QString(), QString(), QStringLiteral("1"), QStringLiteral("2"));
    f.act("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));
    QCOMPARE(f.value(QStringLiteral("select group_concat(fname || '=' || cast(funitprice * 10 as integer), ',') from tkhbj")).toString(),
             QStringLiteral("A=15,C=20"));
    QCOMPARE(f.value(QStringLiteral("select count(*) from tProduct")).toInt(), 3);
    QVERIFY(f.printed());
}

void TestCustomerOut::teachingIsOneTransaction()
{
    // A failure in the price list update leaves no product registered and nothing printed;
    // the order stays saved.
    OrderFixture f;
    // Every insert into tkhbj is refused with the given text.
    addRefusal(*f.check, "no_prices", "before insert", "tkhbj", QString(), "price list locked");
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.addLine(QStringLiteral("新件"), QString(), QString(), QString(), QStringLiteral("1"), QStringLiteral("1"));
    f.act("acSave");
    QCOMPARE(f.messages.shown.size(), 1);
    // The message joins the window's own text and the database's refusal.
    QVERIFY(f.messages.lastText().startsWith(QStringLiteral("登记产品和更新价格表失败！")));
    QVERIFY(f.messages.lastText().contains(QStringLiteral("price list locked")));
    // The order itself is stored despite the failure. Its products are not, because the
    // registration failed with the price list.
    QCOMPARE(f.value(QStringLiteral("select count(*) from tsellout")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("select count(*) from tProduct")).toInt(), 0);
    QVERIFY(!f.printed());
    QVERIFY(!f.inTransaction());
}

void TestCustomerOut::teachingCommitsWithTheOrder()
{
    // Products and prices are written in the order's own transaction: when its commit fails
    // (a deferred check that a price row trips), none of the three is kept, and the input
    // stays for another save.
    OrderFixture f;
    // The column references tProduct's fID as a deferred key, so a bad value is only refused when
    // the transaction commits.
    f.sql(QStringLiteral("create table price_guard (p integer references tProduct (fID) deferrable initially deferred)"));
    // The trigger fires only for the line 坏件 and inserts -1, which matches no product, so the
    // commit fails.
    addTrigger(*f.check, "price_guard", "after insert", "tkhbj", "new.fname = '坏件'", "insert into price_guard values (-1)");
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.addLine(QStringLiteral("坏件"), QString(), QString(), QString(), QStringLiteral("1"), QStringLiteral("1"));
    f.act("acSave");
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("存盘失败！\r\n")), qPrintable(f.messages.lastText()));
    // A failed commit undoes the order, its lines, the product and the price together.
    for (const char* table : {"tsellout", "tSellOutSub", "tProduct", "tkhbj"})
        QVERIFY2(f.value(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt() == 0, table);
    QVERIFY(!f.inTransaction());
    QVERIFY(!f.printed());
    // The header stays in insert state with its one line, so the same input can be saved again.
    QCOMPARE(f.m()->state(), db::DataSetState::Insert);
    QCOMPARE(f.d()->recordCount(), 1);
    // Mended, the same input saves all of it.
    dropTrigger(*f.check, "price_guard", "tkhbj");
    f.messages.clear();
    f.act("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));
    QCOMPARE(f.value(QStringLiteral("select count(*) from tSellOutSub")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("select count(*) from tProduct where fName = '坏件'")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("select count(*) from tkhbj where fname = '坏件'")).toInt(), 1);
}

void TestCustomerOut::failedCommitKeepsInput_data()
{
    QTest::addColumn<bool>("newOrder");
    QTest::newRow("new order") << true;
    QTest::newRow("edited order") << false;
}

// A commit that the database fails and ends by itself: the message once, nothing kept, the
// header and every line still on screen; the same input saves once the cause is gone.
void TestCustomerOut::failedCommitKeepsInput()
{
    QFETCH(bool, newOrder);
    OrderFixture f;
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.addLine(QStringLiteral("甲件"), QString(), QString(), QString(), QStringLiteral("2"), QStringLiteral("3"));
    // For the edited case, the order is saved once with one line and then opened for editing
    // again.
    if (!newOrder) {
        f.act("acSave");
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));
        f.act("acModify");
        QCOMPARE(f.m()->state(), db::DataSetState::Edit);
    }
    f.mf("fRemarks").setAsString(QStringLiteral("改过"));
    f.addLine(QStringLiteral("乙件"), QString(), QString(), QString(), QStringLiteral("1"), QStringLiteral("5"));
    {
        // The scope of failing ends at the closing brace, so only this save hits the failing
        // commit and the save below runs normally.
        FailingCommits failing(*dmClient->adocnClothing, {QStringLiteral("tsellout"), QStringLiteral("tSellOutSub")});
        f.act("acSave");
        QCOMPARE(f.messages.shown.size(), 1);
        // The message starts with the window's own text and contains the failure's message.
        QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("存盘失败！\r\n")) && f.messages.lastText().contains(failing.message()),
                 qPrintable(f.messages.lastText()));
    }
    QVERIFY(!f.inTransaction());
    // The remarks are not stored. An edited order keeps only its line from the first save.
    QCOMPARE(f.value(QStringLiteral("select count(*) from tsellout where fRemarks = '改过'")).toInt(), 0);
    QCOMPARE(f.value(QStringLiteral("select count(*) from tSellOutSub")).toInt(), newOrder ? 0 : 1);
    // The window stays in its editing state with both lines and the typed remarks, nothing lost.
    QCOMPARE(f.m()->state(), newOrder ? db::DataSetState::Insert : db::DataSetState::Edit);
    QCOMPARE(f.mf("fRemarks").asString(), QStringLiteral("改过"));
    QCOMPARE(f.d()->recordCount(), 2);

    f.messages.clear();
    f.act("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));
    QCOMPARE(f.m()->state(), db::DataSetState::Browse);
    // The second save stores the remarks and both lines.
    QCOMPARE(f.value(QStringLiteral("select count(*) from tsellout where fRemarks = '改过'")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("select count(*) from tSellOutSub")).toInt(), 2);
}

// The server ends the window's connection (an administrator, from another connection) as the
// save writes its first row: the save says in Chinese that the connection is gone, the server's
// message in brackets; the order stays on screen as typed, and the next save stores it.
void TestCustomerOut::connectionEndedEarlyInSave()
{
    OrderFixture f;
    // The test needs a server that can end another session, so a SQLite run skips it.
    if (!f.tdb.isPostgres())
        QSKIP("a PostgreSQL server ends connections; a SQLite file has none");
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.addLine(QStringLiteral("甲件"), QString(), QString(), QString(), QStringLiteral("2"), QStringLiteral("3"));
    // pid is the server process of the window's connection, the one the killer ends.
    const QVariant pid = dmClient->adocnClothing->scalar(QStringLiteral("select pg_backend_pid()"));
    // The order's first write waits for the orders another connection holds; meanwhile a third
    // one ends the window's connection.
    QSqlDatabase holder = f.check->database();
    QVERIFY(holder.transaction());
    QVERIFY(QSqlQuery(holder).exec(QStringLiteral("lock table tsellout in share mode")));
    QString killed;
    // The killer runs on its own thread, because acSave blocks the main thread while the insert
    // waits.
    std::thread killer([&] {
        try {
            db::Connection admin(QStringLiteral("admin"));
            admin.setConnectionString(f.tdb.connectionString());
            admin.open();
            const QVariantMap p{{QStringLiteral("p"), pid}};
            QDeadlineTimer deadline(20000);
            // The thread polls every 10 ms until the window's process shows an ungranted lock,
            // that is, until it is waiting, or until 20 seconds have passed.
            while (admin.scalar(QStringLiteral("select count(*) from pg_locks where pid = :p and not granted"), p).toInt() == 0
                   && !deadline.hasExpired())
                QThread::msleep(10);
            // pg_terminate_backend returns a boolean, read back as the text "true".
            killed = admin.scalar(QStringLiteral("select pg_terminate_backend(:p)"), p).toString();
        } catch (const std::exception& e) {
            killed = os::errorText(e);
        }
    });
    // acSave returns once the ended connection has failed the write. Only then does the join wait
    // for the thread.
    f.act("acSave");
    killer.join();
    // Rolling back releases the lock, so the second save is not held up.
    holder.rollback();
    QCOMPARE(killed, QStringLiteral("true"));
    // The code is 57P01 when the server's answer came, none (0) when only the closed socket did.
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY2(f.messages.lastText().startsWith(
                 QStringLiteral("存盘失败!\n\r与数据库服务器的连接已断开，这次操作没有完成。请稍后再试；仍不成功时请检查网络和数据库服务器。"
                                "（terminating connection due to administrator command） (错误码:")),
             qPrintable(f.messages.lastText()));
    QVERIFY(!f.inTransaction());
    // The order stays as typed, in insert state with its line, and nothing is stored.
    QCOMPARE(f.m()->state(), db::DataSetState::Insert);
    QCOMPARE(f.d()->recordCount(), 1);
    QCOMPARE(f.value(QStringLiteral("select count(*) from tsellout")).toInt(), 0);

    f.messages.clear();
    // The second save succeeds on the same window.
    f.act("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));
    QCOMPARE(f.value(QStringLiteral("select count(*) from tSellOutSub where FNAME = '甲件'")).toInt(), 1);
}

void TestCustomerOut::savedOrderStaysCurrent_data()
{
    QTest::addColumn<QString>("list");     // the list shown before the save
    QTest::addColumn<int>("edited");       // 0: a new order
    QTest::addColumn<int>("supplier");     // supplier chosen for the saved order
    QTest::addColumn<int>("daysBack");     // its date of issue, days before today
    // The price row is expected under this supplier's code, the one the saved order carries at
    // save time.
    QTest::addColumn<QString>("code");     // the price list's code of that supplier
    // The list holds only order 900, so the new order is not in it when saved.
    QTest::newRow("search without it") << "fID = 900" << 0 << 1 << 0 << "S01";
    // Forty days back is outside the thirty days the window shows on opening.
    QTest::newRow("dated 40 days back") << "" << 0 << 1 << 40 << "S01";
    // Order 901 is edited and moved to supplier 3, so its price goes to S03, not to the list's
    // supplier 1.
    QTest::newRow("supplier changed") << "fCustomerID = 1" << 901 << 3 << 0 << "S03";
}

void TestCustomerOut::savedOrderStaysCurrent()
{
    QFETCH(QString, list);
    QFETCH(int, edited);
    QFETCH(int, supplier);
    QFETCH(int, daysBack);
    QFETCH(QString, code);
    OrderFixture f;
    // Two orders of supplier 1 in the window's list; the new order's id is after theirs.
    f.sql(QStringLiteral("insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate, fMaker) "
                         "  values (900, 'CG-A', 'HW-A', 1, '2024-07-01', '甲');"
                         "insert into tSellOutSub (fID, FNAME, fQty, fUnitPrice) values (900, '旧件', 1, 1);"
                         "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate, fMaker) "
                         "  values (901, 'CG-B', 'HW-B', 1, '2024-07-02', '乙');"
                         "insert into tSellOutSub (fID, FNAME, fQty, fUnitPrice) values (901, '乙件', 1, 1);"
                         "update tbilltype set finnumber = 1000 where fID = 2"));
    const QString before900 = f.orderRow(900);
    const QString before901 = f.orderRow(901);
    f.openOrders();
    if (!list.isEmpty())
        frmCustomerOut->showOrders(QStringLiteral("select * from tsellout where ") + list + QStringLiteral(" order by fID"));
    if (edited) {
        QVERIFY(f.m()->locate(QStringLiteral("fID"), edited));
        f.act("acModify");
        QVERIFY(f.chooseSupplier(supplier));
    } else {
        QVERIFY(f.newOrder(supplier));
    }
    // The date is counted back from the fixture's today.
    f.mf("fDate").setAsDate(QDate(2024, 7, 5).addDays(-daysBack));
    f.addLine(QStringLiteral("新件"), QStringLiteral("X1"), QString(), QStringLiteral("个"), QStringLiteral("2"),
              QStringLiteral("2.5"));
    f.act("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));

    // A new order gets 1001, one past the finnumber set above; an edited one keeps its id.
    const int saved = edited ? edited : 1001;
    QCOMPARE(f.m()->state(), db::DataSetState::Browse);
    QCOMPARE(f.mf("fID").asInteger(), qint64(saved));
    // The edited order 901 has its old line plus the new one.
    QCOMPARE(f.d()->recordCount(), edited ? 2 : 1);
    // Registered, priced for the order's own supplier, printed: the saved order.
    QCOMPARE(f.value(QStringLiteral("select count(*) from tProduct where fName = '新件' and fSpec = 'X1'")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("select group_concat(fkhcode || '=' || cast(funitprice * 10 as integer)) from tkhbj where fname = '新件'")).toString(),
             code + QStringLiteral("=25"));
    const QString number = f.value(QStringLiteral("select fNO from tsellout where fID = %1").arg(saved)).toString();
    const QString text = f.printedText();
    QVERIFY2(text.contains(QStringLiteral("单据号：") + number), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("新件")), qPrintable(text));
    // The printout holds the saved order's number and its line, and neither of the other two
    // orders' numbers.
    for (const QString& other : {QStringLiteral("CG-A"), QStringLiteral("CG-B")})
        if (other != number)
            QVERIFY2(!text.contains(other), qPrintable(text));
    // No other order changed.
    QCOMPARE(f.orderRow(900), before900);
    // An edited 901 has changed, so only a new order leaves it to compare.
    if (!edited)
        QCOMPARE(f.orderRow(901), before901);
    // The list still holds what it held, besides the saved order.
    QVERIFY(f.m()->locate(QStringLiteral("fID"), 900));
}

void TestCustomerOut::deleteWhileEditingOrderOutsideList()
{
    // 删除 while editing an order that the list's search no longer selects: it is saved, then
    // it (and nothing else) is deleted.
    OrderFixture f;
    f.sql(QStringLiteral("insert into tsellout (fID, fNO, fCustomerID, fDate) values (900, 'CG-A', 1, '2024-07-01');"
                         "insert into tsellout (fID, fNO, fCustomerID, fDate) values (901, 'CG-B', 1, '2024-07-02');"
                         "insert into tSellOutSub (fID, FNAME, fQty) values (901, '乙件', 1)"));
    f.openOrders();
    // The search takes a named value, and the list shows only supplier 1's orders.
    frmCustomerOut->showOrders(QStringLiteral("select * from tsellout where fCustomerID = :c"), {{QStringLiteral("c"), 1}});
    QVERIFY(f.m()->locate(QStringLiteral("fID"), 901));
    f.act("acModify");
    // Once changed to supplier 3, the edited order no longer matches the list's search.
    QVERIFY(f.chooseSupplier(3));
    // The queued answer Ok confirms the deletion prompt.
    f.messages.answer(os::Ok);
    f.act("acDelete");
    // The deletion prompt is the only message shown.
    QVERIFY2(f.messages.texts() == QStringList{QStringLiteral("您确定要删除当前单据吗?")}, qPrintable(f.messages.lastText()));
    QCOMPARE(f.value(QStringLiteral("select group_concat(fID) from tsellout")).toString(), QStringLiteral("900"));
    // Order 901 is deleted with its line, and order 900 stays.
    QCOMPARE(f.value(QStringLiteral("select count(*) from tSellOutSub")).toInt(), 0);
    QVERIFY(!f.inTransaction());
}

void TestCustomerOut::changedElsewhere_data()
{
    QTest::addColumn<QString>("change");   // what another workstation did to order 900
    QTest::addColumn<QString>("action");   // what this window then does with its copy
    QTest::addColumn<QString>("message");
    // A deleted order gives this message, whatever the action.
    const QString gone = QStringLiteral("当前单据已不存在，可能已被他人删除。");
    // The action and the verb of its refusal when the order was audited, voided.
    const QList<std::tuple<const char*, const char*, const char*>> actions{
        {"edit", "修改", "修改"}, {"add line", "修改", "修改"}, {"delete", "删除", "删除"}, {"audit", "再审核", "审核"}};
    // Each action yields three rows: audited and voided use their own verb in the message, and
    // deleted uses the message above.
    for (const auto& [action, audited, voided] : actions) {
        QTest::addRow("audited, %s", action) << "audited" << action
                                             << QStringLiteral("该单据已被他人审核，不能%1。").arg(QString::fromUtf8(audited));
        QTest::addRow("voided, %s", action) << "voided" << action
                                            << QStringLiteral("该单据已被他人作废，不能%1。").arg(QString::fromUtf8(voided));
        // The row names come from addRow's format, one for each change and action.
        QTest::addRow("deleted, %s", action) << "deleted" << action << gone;
    }
    // Voiding needs an audited order: the window shows 900 audited.
    QTest::newRow("voided, void") << "voided" << "void" << QStringLiteral("该单据已被他人作废，不能再作废。");
    // Voiding a deleted order gives the same message as any other action on it.
    QTest::newRow("deleted, void") << "deleted" << "void" << gone;
}

// Another workstation audits, voids or deletes the order the window shows; the window's write
// is refused with what happened, nothing is stored, and the window shows the stored state.
void TestCustomerOut::changedElsewhere()
{
    QFETCH(QString, change);
    QFETCH(QString, action);
    QFETCH(QString, message);
    OrderFixture f;
    const bool voiding = action == QLatin1String("void");
    // When voiding, order 900 is stored already audited by the window's own user, so 作废 is enabled
    // when the window opens.
    f.sql(QStringLiteral("insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate, fMaker, fSubmitFlag, fSubmitUser) "
                         "  values (900, 'CG-A', 'HW-A', 1, '2024-07-01', '甲', %1, '%2');"
                         "insert into tSellOutSub (fID, FNAME, fQty, fUnitPrice, fMoney) values (900, '旧件', 1, 1, 1);"
                         "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate, fMaker) "
                         "  values (901, 'CG-B', 'HW-B', 1, '2024-07-02', '乙')")
              .arg(voiding ? 1 : 0)
              .arg(voiding ? QStringLiteral("甲") : QString()));
    f.openOrders();
    QVERIFY(f.m()->locate(QStringLiteral("fID"), 900));
    // Edit and add line enter edit mode before the other workstation's change, so the refusal
    // comes at save.
    if (action == QLatin1String("edit") || action == QLatin1String("add line"))
        f.act("acModify");  // the change elsewhere comes while the window edits

    if (change == QLatin1String("audited"))
        f.sql("update tsellout set fSubmitFlag = 1, fSubmitDate = '2024-07-04', fSubmitUser = '李四' where fID = 900");
    else if (change == QLatin1String("voided"))
        f.sql("update tsellout set fSubmitFlag = 1, fSubmitDate = '2024-07-04', fSubmitUser = '李四', "
              "  fCancelFlag = 1, fCancelDate = '2024-07-04', fCancelUser = '李四', fBeCancel = 1 where fID = 900");
    else
        f.sql("delete from tSellOutSub where fID = 900; delete from tsellout where fID = 900");
    // The stored state after the other workstation's change. The window's action must leave it
    // exactly so.
    const QString stored = f.orderRow(900);

    if (action == QLatin1String("edit")) {
        f.mf("fRemarks").setAsString(QStringLiteral("改过"));
        f.act("acSave");
    } else if (action == QLatin1String("add line")) {
        f.addLine(QStringLiteral("新件"), QStringLiteral("X1"), QString(), QStringLiteral("个"), QStringLiteral("2"),
                  QStringLiteral("2.5"));
        f.act("acSave");
    } else {
        // The action is enabled from what the window showed, so the refusal has to come from
        // checking the stored order.
        QVERIFY(f.control<QAction>(action == QLatin1String("delete") ? "acDelete"
                                   : voiding                         ? "acCounteract"
                                                                     : "acConfirm")
                    ->isEnabled());
        // The queued Ok answers the confirmation those actions ask first.
        f.messages.answer(os::Ok);
        f.act(action == QLatin1String("delete") ? "acDelete" : voiding ? "acCounteract" : "acConfirm");
    }

    QCOMPARE(f.messages.lastText(), message);
    QCOMPARE(f.orderRow(900), stored);
    // The new line of "add line" is not stored under any other order.
    QCOMPARE(f.value("select count(*) from tSellOutSub where fID <> 900").toInt(), 0);
    QCOMPARE(f.value("select count(*) from tProduct").toInt(), 0);  // the save chain did not run
    QVERIFY(!f.printed());
    QVERIFY(!f.inTransaction());
    // The window shows what is stored.
    QCOMPARE(f.m()->state(), db::DataSetState::Browse);
    if (change == QLatin1String("deleted")) {
        // A deleted order is gone from the list.
        QVERIFY(!f.m()->locate(QStringLiteral("fID"), 900));
    } else {
        QCOMPARE(f.mf("fID").asInteger(), qint64(900));
        // Otherwise the window shows the stored audit by the other user and one line, and 修改 is no
        // longer enabled.
        QCOMPARE(f.mf("fSubmitUser").asString(), QStringLiteral("李四"));
        QCOMPARE(f.d()->recordCount(), 1);
        QVERIFY(!f.control<QAction>("acModify")->isEnabled());
    }
}

void TestCustomerOut::priceListKeyedByWholeSupplierCode()
{
    // Two supplier codes with the same first 10 bytes, and one longer than 10 bytes.
    OrderFixture f;
    // The two codes share their first ten characters, and each has its own price for P.
    f.sql(QStringLiteral("insert into tCustomer (fID, fCode, fName) values (11, 'SUPPLIER-0001', '甲方');"
                         "insert into tCustomer (fID, fCode, fName) values (12, 'SUPPLIER-0002', '乙方');"
                         "insert into tkhbj (fkhcode, fkhname, fname, fspec, fcolor, funits, funitprice) "
                         "  values ('SUPPLIER-0001', '甲方', 'P', '', '', '个', 1.0);"
                         "insert into tkhbj (fkhcode, fkhname, fname, fspec, fcolor, funits, funitprice) "
                         "  values ('SUPPLIER-0002', '乙方', 'P', '', '', '个', 2.0)"));
    f.openOrders();
    QVERIFY(f.newOrder(12));
    // The header shows the code cut to ten characters.
    QCOMPARE(f.mf("sCustomerCode").asString(), QStringLiteral("SUPPLIER-0"));  // the cut code shown
    f.addLine(QStringLiteral("P"), QString(), QString(), QStringLiteral("个"), QStringLiteral("3"));
    // The lookup uses the whole code and finds 2.0, not supplier 0001's 1.0.
    QCOMPARE(f.df("fUnitPrice").asDecimal(), db::Decimal(20000, 4));  // its own price, not 1.0
    f.d()->edit();
    f.df("fUnitPrice").setAsString(QStringLiteral("2.5"));
    f.d()->post();
    f.act("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));
    // Only SUPPLIER-0002's row changes to 2.5, and SUPPLIER-0001 keeps 1.0.
    QCOMPARE(f.value(QStringLiteral("select group_concat(fkhcode || '=' || cast(funitprice * 10 as integer), ';') from (select * from tkhbj order by id) t"))
                 .toString(),
             QStringLiteral("SUPPLIER-0001=10;SUPPLIER-0002=25"));
}

// --- printing and closing ------------------------------------------------------------------

void TestCustomerOut::printOrPreview()
{
    OrderFixture f;
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.addLine(QStringLiteral("螺丝"), QStringLiteral("M3"), QString(), QStringLiteral("个"), QStringLiteral("2"), QStringLiteral("1.5"));
    f.act("acSave");
    // Saving prints straight away to the redirected file.
    QVERIFY(f.printed());
    // More than 1000 bytes shows a real page was written, not an empty file.
    QVERIFY(QFileInfo(f.pdf).size() > 1000);
    // The file is removed so the next check can tell whether 打印 wrote it again.
    QFile::remove(f.pdf);

    f.control<QCheckBox>("CheckBox1")->setChecked(true);
    // With the box checked, 打印 opens a preview and writes no file.
    f.act("acPrint");
    QVERIFY(!f.printed());
    report::PreviewWindow* preview = nullptr;
    // The visible preview is found among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<report::PreviewWindow*>(w); p && p->isVisible())
            preview = p;
    QVERIFY(preview);
    QVERIFY(preview->prepared().pageCount() >= 1);
    preview->close();
    processDeletes();

    f.control<QCheckBox>("CheckBox1")->setChecked(false);
    // With the box unchecked, 打印 prints to the file again, with no message.
    f.act("acPrint");
    QVERIFY(f.printed());
    QVERIFY(f.messages.shown.isEmpty());
}

void TestCustomerOut::closingWithYesRunsNoChain()
{
    OrderFixture f;
    f.openOrders();
    QVERIFY(f.newOrder(1));
    f.addLine(QStringLiteral("新件"), QString(), QString(), QString(), QStringLiteral("1"), QStringLiteral("1"));
    // The queued Yes answers the save question when the window closes.
    f.messages.answer(os::Yes);
    QPointer<TfrmCustomerOut> w = frmCustomerOut;
    f.act("acExit");
    QTRY_VERIFY(!w || !w->isVisible());
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("是否保存当前的修改？")});
    // Closing with Yes stores the order with its generated manual number.
    QCOMPARE(f.value(QStringLiteral("select count(*) from tsellout")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("select fHandWorkNO from tsellout")).toString(), QStringLiteral("ABC24070001"));
    // No product, no price and no printout: closing saves the order without the steps that a 保存
    // runs after it.
    QCOMPARE(f.value(QStringLiteral("select count(*) from tProduct")).toInt(), 0);
    QCOMPARE(f.value(QStringLiteral("select count(*) from tkhbj")).toInt(), 0);
    QVERIFY(!f.printed());
    // The main window's toolbar is visible again after the order window closes.
    QVERIFY(f.main.toolBarVisible);
    processDeletes();
    QVERIFY(!frmCustomerOut);
}

QTEST_MAIN(TestCustomerOut)
#include "test_customerout.moc"
