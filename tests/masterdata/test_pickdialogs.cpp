/*
 * Tests the customer and product pick dialogs against a seeded test database. Each test builds a
 * PickFixture, creates a dialog as a child of the fixture's owner window and stores it in the
 * global frmCustomerFilter or frmProductFilter. The helpers fill the criteria, click 查询, and read
 * the codes from the dialog's named query. Modal tests install TfrmBase::modalHook, which runs a
 * script on the dialog when ShowModal is called; the script must hide the dialog so ShowModal can
 * return. The tests then check SelectedID and whether the global pointer was cleared.
 */
#include "data/datamodule.h"
#include "data/global.h"
#include "masterdata/customerfilter.h"
#include "masterdata/productfilter.h"
#include "support/scriptedmessages.h"
#include "support/testdb.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Seeds the data, creates the global data module, and tears both down in a fixed order. Area 4 has
// code '010', which starts like area 1's '01'. Customer 13 has no area, and product 22 has no
// type.
struct PickFixture {
    TestDatabase tdb;
    // A separate connection named "check", used only to insert the seed rows before dmClient
    // exists.
    std::unique_ptr<db::Connection> check = tdb.connect(QStringLiteral("check"));
    ScriptedMessages messages;
    QWidget owner;

    PickFixture()
    {
        tdb.exec(*check,
                 "insert into tArea (fID, fParentID, fCode, fName) values (1, 0, '01', '华东');"
                 "insert into tArea (fID, fParentID, fCode, fName) values (2, 1, '01-01', '上海');"
                 "insert into tArea (fID, fParentID, fCode, fName) values (3, 0, '02', '华北');"
                 "insert into tArea (fID, fParentID, fCode, fName) values (4, 0, '010', '海外');"
                 "insert into tCustomer (fID, fCode, fName, fAreaCode) values (11, 'C001', '甲公司', '01-01');"
                 "insert into tCustomer (fID, fCode, fName, fAreaCode) values (12, 'C002', 'O''Brien 贸易', '02');"
                 "insert into tCustomer (fID, fCode, fName, fAreaCode) values (13, 'C003', '散户', '');"
                 "insert into tCustomer (fID, fCode, fName, fAreaCode) values (14, 'C004', '乙公司', '01');"
                 "insert into tCustomer (fID, fCode, fName, fAreaCode) values (15, 'C005', '海外商行', '010');"
                 "insert into tProductType (fID, fParentID, fCode, fName) values (2, 1, '00101', '螺丝类');"
                 "insert into tProduct (fID, fCode, fName, fTypeCode) values (21, 'P1', '螺丝', '00101');"
                 "insert into tProduct (fID, fCode, fName, fTypeCode) values (22, 'P2', '无类别件', '');"
                 "insert into tProduct (fID, fCode, fName, fTypeCode) values (23, 'P3', '5'' 管', '001')");
        // Created after seeding, on the same database, so the dialogs see the rows inserted above.
        dmClient = new TdmClient(nullptr, tdb.connectionString());
        owner.resize(400, 300);
        // Shown so that dialogs parented to it can become visible and active.
        owner.show();
    }
    ~PickFixture()
    {
        // Cleared so a later ShowModal cannot run a script whose captured references point into a
        // finished test.
        TfrmBase::modalHook = nullptr;
        delete frmCustomerFilter;
        delete frmProductFilter;
        // Dialogs freed with deleteLater are destroyed here, while dmClient still exists; only
        // then is the data module deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete dmClient;
    }
};

// Returns null when no child of type T has that object name.
template <class T> T* child(QWidget* w, const char* name) { return w->findChild<T*>(QLatin1String(name)); }

// Returns the sorted fCode values of the named query, or an empty list while the query is inactive
// (before the first search, or after 清除).
QStringList resultCodes(QWidget* dialog, const char* query)
{
    auto* q = dialog->findChild<db::Query*>(QLatin1String(query));
    QStringList codes;
    if (q->isActive())
        for (int r = 0; r < q->recordCount(); ++r)
            codes << q->valueAt(r, q->fieldIndex("fCode")).toString();
    codes.sort();  // in the order the view returns them: compared as a set
    return codes;
}

// An invalid node leaves the tree picker as it is, so no area or type criterion is set. The code
// and name are typed exactly as given; any trimming is the dialog's own work.
void search(QWidget* dialog, const char* picker, const QVariant& node, const QString& code, const QString& name)
{
    if (node.isValid())
        child<widgets::DBTreePicker>(dialog, picker)->setValue(node);
    child<QLineEdit>(dialog, "edtCode")->setText(code);
    child<QLineEdit>(dialog, "edtName")->setText(name);
    child<QPushButton>(dialog, "btnSearch")->click();
}

}  // namespace

class TestPickDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void supplierSearch_data();
    void supplierSearch();
    void productSearchAndClear();
    void supplierPickProtocol();
    void supplierOkWaitsForSearch();
    void productDialogFreedOnClose();
    void enterSearchesEscapeCancels();
    void nameColumnTakesSpareWidth();
};

void TestPickDialogs::supplierSearch_data()
{
    QTest::addColumn<QVariant>("area");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no criteria: suppliers without an area too") << QVariant() << "" << "" << QStringList{"C001", "C002", "C003", "C004", "C005"};
    // Area 1 ('01') covers itself (C004) and its child area 2 ('01-01', C001). It does not cover
    // C005, whose area '010' only shares the text prefix.
    QTest::newRow("area node finds its subtree, not area 010") << QVariant(1) << "" << "" << QStringList{"C001", "C004"};
    QTest::newRow("leaf area") << QVariant(2) << "" << "" << QStringList{"C001"};
    QTest::newRow("a quote is just a character") << QVariant() << "" << "O'Brien" << QStringList{"C002"};
    QTest::newRow("name anywhere") << QVariant() << "" << "公司" << QStringList{"C001", "C004"};
    // The spaces are trimmed, and "03" then matches as a part of C003's code.
    QTest::newRow("code part, trimmed") << QVariant() << " 03 " << "" << QStringList{"C003"};
    // The typed % acts as a wildcard, so 甲%司 matches 甲公司.
    QTest::newRow("typed wildcard kept") << QVariant() << "" << "甲%司" << QStringList{"C001"};
    // The whole text is compared as a literal name fragment; no name contains it, so the list is
    // empty.
    QTest::newRow("sql in a criterion finds nothing") << QVariant() << "" << "' or '1'='1" << QStringList{};
}

void TestPickDialogs::supplierSearch()
{
    QFETCH(QVariant, area);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    PickFixture f;
    frmCustomerFilter = new TfrmCustomerFilter(&f.owner);
    QCOMPARE(frmCustomerFilter->windowTitle(), QStringLiteral("客户检索"));
    QCOMPARE(resultCodes(frmCustomerFilter, "QCustomer"), QStringList{});  // empty until the first search
    search(frmCustomerFilter, "lktvArea", area, code, name);
    // A search that raises no message leaves this list empty.
    QCOMPARE(f.messages.texts(), QStringList{});
    QCOMPARE(resultCodes(frmCustomerFilter, "QCustomer"), expected);
}

void TestPickDialogs::productSearchAndClear()
{
    PickFixture f;
    frmProductFilter = new TfrmProductFilter(&f.owner);
    QCOMPARE(frmProductFilter->windowTitle(), QStringLiteral("产品检索"));
    // Unlike the customer dialog, this one lists every product as soon as it is created.
    QCOMPARE(resultCodes(frmProductFilter, "QProducts"), (QStringList{"P1", "P2", "P3"}));
    search(frmProductFilter, "lktvTypeCode", QVariant(1), "", "");
    // Type node 1 finds P1 (type '00101', under node 1) and P3 ('001'). P2, which has no type, is
    // left out.
    QCOMPARE(resultCodes(frmProductFilter, "QProducts"), (QStringList{"P1", "P3"}));
    search(frmProductFilter, "lktvTypeCode", QVariant(2), "", "");
    QCOMPARE(resultCodes(frmProductFilter, "QProducts"), QStringList{"P1"});
    child<QPushButton>(frmProductFilter, "btnClear")->click();
    // 清除 closes the query and empties the type picker, so the next search starts without a type.
    QVERIFY(!frmProductFilter->findChild<db::Query*>("QProducts")->isActive());
    QVERIFY(child<widgets::DBTreePicker>(frmProductFilter, "lktvTypeCode")->text().isEmpty());
    // A name with a quote in it finds P3 ('5'' 管' in the seed).
    search(frmProductFilter, "lktvTypeCode", QVariant(), "", "5' 管");
    QCOMPARE(resultCodes(frmProductFilter, "QProducts"), QStringList{"P3"});
}

// The caller's protocol: create when empty, show modally, read SelectedID (0 after a cancel).
void TestPickDialogs::supplierPickProtocol()
{
    PickFixture f;
    // Mirrors a caller: reuses the global dialog while it is set, otherwise creates one, installs
    // the script as the hook, and shows it modally.
    auto pick = [&](const std::function<void(TfrmCustomerFilter&)>& script) {
        if (!frmCustomerFilter)
            frmCustomerFilter = new TfrmCustomerFilter(&f.owner);
        TfrmBase::modalHook = [&](TfrmBase& d) { script(static_cast<TfrmCustomerFilter&>(d)); };
        frmCustomerFilter->ShowModal();
    };

    QPointer<TfrmCustomerFilter> first;
    // Preset to 99 so the check inside the script proves that opening the dialog resets it to 0.
    SelectedID = 99;
    pick([&](TfrmCustomerFilter& d) {
        first = &d;
        QCOMPARE(SelectedID, 0);  // 0 while the dialog is open
        child<QPushButton>(&d, "btnOK")->click();  // before any search: nothing happens
        QVERIFY(d.isVisible());
        search(&d, "lktvArea", QVariant(), "", "无此供应商");
        child<QPushButton>(&d, "btnOK")->click();  // on an empty list: nothing happens
        QVERIFY(d.isVisible());
        QVERIFY(!d.close());  // the close box is refused
        QVERIFY(d.isVisible());
        search(&d, "lktvArea", QVariant(1), "", "");
        // Moves the query's current record to C004 (fID 14); 确定 returns that record's ID.
        QVERIFY(d.findChild<db::Query*>("QCustomer")->locate("fCode", "C004"));
        child<QPushButton>(&d, "btnOK")->click();
        QVERIFY(!d.isVisible());
    });
    QCOMPARE(SelectedID, 14);
    QVERIFY(frmCustomerFilter.isNull());  // cleared on close ...
    QVERIFY(!first.isNull());             // ... the dialog itself is only hidden
    QVERIFY(!first->isVisible());

    // The global was cleared by the first close, so pick creates a new dialog here.
    pick([&](TfrmCustomerFilter& d) {
        QVERIFY(&d != first.data());  // a fresh dialog: empty criteria and list
        QVERIFY(child<QLineEdit>(&d, "edtName")->text().isEmpty());
        QCOMPARE(resultCodes(&d, "QCustomer"), QStringList{});
        search(&d, "lktvArea", QVariant(), "", "");
        child<QPushButton>(&d, "btnCancel")->click();
    });
    QCOMPARE(SelectedID, 0);
    QVERIFY(frmCustomerFilter.isNull());
}

// In its own event loop: 确定 (Alt+O) on the list a fresh supplier dialog opens with does
// nothing; after a search (Enter) it picks the current supplier.
void TestPickDialogs::supplierOkWaitsForSearch()
{
    // Runs ShowModal's real event loop with no hook; the single-shot timer drives the dialog with
    // key presses once that loop is processing events.
    PickFixture f;
    frmCustomerFilter = new TfrmCustomerFilter(&f.owner);
    QPointer<TfrmCustomerFilter> dialog = frmCustomerFilter;
    bool openAfterOk = false;
    int current = 0;
    QStringList listed;
    QTimer::singleShot(0, [&] {
        // Waits until the dialog's window has focus, so the key clicks reach it.
        if (!QTest::qWaitFor([&] { return dialog && QGuiApplication::focusWindow() == dialog->windowHandle(); })) {
            if (dialog)
                dialog->hide();  // its loop ends (its close box is refused): the test fails instead of waiting
            return;
        }
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_O, Qt::AltModifier);
        // Alt+O before any search must leave the dialog open and SelectedID at 0.
        openAfterOk = dialog->isVisible() && SelectedID == 0;
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);  // the search, no criteria
        listed = resultCodes(dialog, "QCustomer");
        // The record the query sits on after the search; the second Alt+O must return exactly this
        // ID.
        current = int(dialog->findChild<db::Query*>("QCustomer")->fieldByName("fid").asInteger());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_O, Qt::AltModifier);
    });
    // Preset to 99 so SelectedID can only end up equal to current if 确定 set it.
    SelectedID = 99;
    frmCustomerFilter->ShowModal();
    QVERIFY(openAfterOk);
    QCOMPARE(listed, (QStringList{"C001", "C002", "C003", "C004", "C005"}));
    QVERIFY(current > 0);
    QCOMPARE(SelectedID, current);
    QVERIFY(frmCustomerFilter.isNull());
}

void TestPickDialogs::productDialogFreedOnClose()
{
    PickFixture f;
    frmProductFilter = new TfrmProductFilter(&f.owner);
    QPointer<TfrmProductFilter> dialog = frmProductFilter;
    TfrmBase::modalHook = [&](TfrmBase& d) {
        search(&d, "lktvTypeCode", QVariant(), "P2", "");
        child<QPushButton>(&d, "btnOK")->click();
    };
    frmProductFilter->ShowModal();
    // 22 is the fID of P2, the only product whose code contains "P2".
    QCOMPARE(SelectedID, 22);
    // Deleting the dialog through deferred deletion must leave both the local QPointer and the
    // global pointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog.isNull());
    QVERIFY(frmProductFilter.isNull());
}

// Enter in a criteria edit runs the search (not a move to the next control); Escape cancels.
void TestPickDialogs::enterSearchesEscapeCancels()
{
    PickFixture f;
    frmCustomerFilter = new TfrmCustomerFilter(&f.owner);
    QPointer<TfrmCustomerFilter> dialog = frmCustomerFilter;
    TfrmBase::modalHook = [&](TfrmBase& d) {
        // Activates the dialog and waits for it, so the key clicks go to a focused widget.
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto* name = child<QLineEdit>(&d, "edtName");
        // The name edit starts with the focus.
        QCOMPARE(QApplication::focusWidget(), name);
        name->setText(QStringLiteral("乙"));
        QTest::keyClick(name, Qt::Key_Return);
        // Enter searches without moving the focus; a plain dialog would pass it to the next
        // control.
        QCOMPARE(QApplication::focusWidget(), name);
        QCOMPARE(resultCodes(&d, "QCustomer"), QStringList{"C004"});
        QTest::keyClick(name, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
    };
    frmCustomerFilter->ShowModal();
    // Escape closes the dialog as a cancel, so SelectedID stays 0.
    QCOMPARE(SelectedID, 0);
    QVERIFY(frmCustomerFilter.isNull());
}

// The name column takes the width the other columns leave (names were cut beside an empty
// third of the list).
void TestPickDialogs::nameColumnTakesSpareWidth()
{
    PickFixture f;
    // Both dialogs are also stored in the globals, so the fixture deletes them.
    for (QWidget* dialog : std::initializer_list<QWidget*>{frmCustomerFilter = new TfrmCustomerFilter(&f.owner),
                                                           frmProductFilter = new TfrmProductFilter(&f.owner)}) {
        auto* grid = child<widgets::DBGrid>(dialog, "DBGrid1");
        QHeaderView* header = grid->header();
        const int name = grid->columnOf("fName");
        // The name column's width before the dialog is shown, before any stretch is applied.
        const int own = header->sectionSize(name);
        dialog->show();
        // Adds up the widths of the visible header sections.
        auto usedWidth = [&] {
            int used = 0;
            for (int c = 0; c < header->count(); ++c)
                used += header->isSectionHidden(c) ? 0 : header->sectionSize(c);
            return used;
        };
        // Polled because the columns are laid out only after the show events are handled. The
        // sections must fill the viewport exactly.
        QTRY_COMPARE(usedWidth(), grid->view()->viewport()->width());
        QVERIFY(header->sectionSize(name) > own);
        dialog->hide();
    }
}

QTEST_MAIN(TestPickDialogs)
#include "test_pickdialogs.moc"
