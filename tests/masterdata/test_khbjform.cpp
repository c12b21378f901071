// The supplier price list window: search (a chosen supplier matches exactly, typed criteria are
// values), price correction used by the order's price lookup, Ctrl+Delete, the last search
// kept over a close.
#include "listfixture.h"
#include "documents/ordersavechain.h"
#include "masterdata/khbj_form.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "support/failingcommits.h"
#include "support/transactionsonly.h"

#include <QLineEdit>
#include <QTreeView>
#include <optional>

namespace {

// Suppliers 01 and 101 (whose code contains 01) and one with a quote in its name's product.
const char* kData =
    "insert into tCustomer (fID, fCode, fName) values (1, '01', '甲供应商'), (2, '101', '乙供应商');"
    "insert into tkhbj (id, fkhcode, fkhname, fname, fspec, fcolor, funits, funitprice) values "
    "  (1, '01', '甲供应商', '螺丝', 'M4', '黑', '个', 0.5),"
    "  (2, '01', '甲供应商', '螺母', 'M4', '白', '个', 0.2),"
    "  (3, '101', '乙供应商', '螺丝', 'M4', '黑', '个', 0.45),"
    "  (4, '101', '乙供应商', 'O''Neil 垫片', '1/2\"', '', '片', 1.25)";

struct PriceList : ListFixture<Tkhbjform> {
    PriceList() : ListFixture(QString::fromUtf8(kData)) {}
    db::Query* list() const { return DM->QBj; }
    QStringList ids() const { return column(list(), "id"); }
    widgets::DBGrid* grid() const { return control<widgets::DBGrid>("DBGrid1"); }
    // Chooses a supplier in "客户:" as the user does from its list; false when it cannot.
    [[nodiscard]] bool chooseSupplier(const QString& name) const
    {
        auto* box = control<widgets::DBLookupCombo>("dblk1");
        db::Query* suppliers = box->listSource();
        if (!suppliers->locate(QStringLiteral("fname"), name) || !box->choose(suppliers->recNo()))
            return false;
        Q_EMIT box->closedUp(true);
        return true;
    }
    void search(const QString& name, const QString& specText = QString(), const QString& color = QString()) const
    {
        control<QLineEdit>("Edit1")->setText(name);
        control<QLineEdit>("Edit2")->setText(specText);
        control<QLineEdit>("Edit4")->setText(color);
        click("Button1");
    }
    // A price written into the current row as the grid's cell editor does.
    void typePrice(const QString& price) const
    {
        QVERIFY(DM->Sbj->edit());
        list()->fieldByName(QStringLiteral("funitprice")).setAsString(price);
    }
    // Moves the grid to a row as a click does.
    void gridTo(int row, int column = 0) const
    {
        QTreeView* v = grid()->view();
        v->setCurrentIndex(v->model()->index(row, column));
    }
};

documents::OrderLine line(const QString& name, const QString& specText, const QString& color, const QString& units)
{
    documents::OrderLine l;
    l.name = name;
    l.specText = specText;
    l.color = color;
    l.units = units;
    return l;
}

}  // namespace

class TestKhbjForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Opened by its menu name on the whole list; only export and close are on the tool bar.
    void opening()
    {
        PriceList f;
        f.window = qobject_cast<Tkhbjform*>(windowFactory(QStringLiteral("KHBJFORM"))());
        f.main.addChildWindow(f.window);
        QCOMPARE(f.window.data(), khbjform.data());
        QCOMPARE(f.window->windowTitle(), QStringLiteral("报价资料"));
        QCOMPARE(f.ids(), (QStringList{"1", "2", "4", "3"}));
        for (const char* b : {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton6", "ToolButton5"})
            QVERIFY2(f.control<QToolButton>(b)->isHidden(), b);
        QVERIFY(!f.control<QToolButton>("ToolButton4")->isHidden());
        QVERIFY(!f.control<QToolButton>("ToolButton9")->isHidden());
    }

    // A chosen supplier matches its own code only (01 does not find 101); clearing the box
    // covers every supplier again; name, size and colour match anywhere, a quote is a character.
    void search_data()
    {
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("specText");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("supplier 01 without 101") << "甲供应商" << "" << "" << QStringList{"1", "2"};
        QTest::newRow("supplier 101") << "乙供应商" << "螺" << "" << QStringList{"3"};
        QTest::newRow("every supplier, by name") << "" << "丝" << "M" << QStringList{"3", "1"};
        QTest::newRow("quote in the name") << "" << "O'Neil" << "1/2\"" << QStringList{"4"};
        QTest::newRow("nothing found") << "甲供应商" << "垫片" << "" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, supplier);
        QFETCH(QString, name);
        QFETCH(QString, specText);
        QFETCH(QStringList, ids);
        PriceList f;
        f.open();
        QVERIFY(f.chooseSupplier(QStringLiteral("甲供应商")));
        QCOMPARE(f.control<widgets::DBLookupCombo>("dblk1")->toolTip(), QStringLiteral("01"));
        if (supplier.isEmpty())
            f.control<widgets::DBLookupCombo>("dblk1")->clear();
        else
            QVERIFY(f.chooseSupplier(supplier));
        f.search(name, specText);
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.ids(), ids);
    }

    // A supplier name that names no supplier: 查询 says so and lists nothing; the name stays.
    void unknownSupplier()
    {
        PriceList f;
        f.open();
        auto* box = f.control<widgets::DBLookupCombo>("dblk1");
        box->activateWindow();
        box->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(box->window()));
        const QString typed = QStringLiteral("丙供应商");
        box->setText(typed);
        Q_EMIT box->textEdited(typed);
        box->closeUp(false);
        QCOMPARE(box->toolTip(), QString());
        QTest::mouseClick(f.control<QPushButton>("Button1"), Qt::LeftButton);  // the box loses the focus
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("没有名称为“丙供应商”的供应商，请从列表中选择供应商。")});
        QCOMPARE(f.ids(), QStringList{});
        QCOMPARE(box->text(), typed);
    }

    // A price corrected in the grid is written when the row is left and is the price the next
    // order's lookup finds.
    void correctedPriceIsUsed()
    {
        PriceList f;
        f.open();
        db::Connection& orders = *f.check;
        const documents::OrderLine screw = line(QStringLiteral("螺丝"), QStringLiteral("M4"), QStringLiteral("黑"), QStringLiteral("个"));
        QCOMPARE(documents::lookUpPrice(orders, QStringLiteral("01"), screw).value().toDouble(), 0.5);
        f.gridTo(0, 5);
        QCOMPARE(f.list()->fieldByName(QStringLiteral("id")).asInteger(), 1);
        QTest::keyClick(f.grid()->view(), Qt::Key_0);  // the cell editor opens on the first key
        auto* editor = f.grid()->view()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral(".625"));
        QVERIFY(f.list()->isEditing());
        QTest::keyClick(editor, Qt::Key_Down);
        QVERIFY(!f.list()->isEditing());
        QCOMPARE(f.list()->recNo(), 1);
        QCOMPARE(f.value(QStringLiteral("select funitprice from tkhbj where id = 1")).toString(), QString("0.625"));
        QCOMPARE(documents::lookUpPrice(orders, QStringLiteral("01"), screw).value().toDouble(), 0.625);
        QCOMPARE(documents::lookUpPrice(orders, QStringLiteral("101"), screw).value().toDouble(), 0.45);
    }

    // Ctrl+Delete asks the grid's question; OK deletes the row from tkhbj, Cancel keeps it.
    void ctrlDelete_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("ok") << int(os::Ok) << 3;
        QTest::newRow("cancel") << int(os::Cancel) << 4;
    }
    void ctrlDelete()
    {
        QFETCH(int, answer);
        QFETCH(int, rows);
        PriceList f;
        f.open();
        f.gridTo(1);
        f.messages.answer(answer);
        QTest::keyClick(f.grid()->view(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown.first().title, QStringLiteral("确认删除"));
        QCOMPARE(f.value(QStringLiteral("select count(*) from tkhbj")).toInt(), rows);
        QCOMPARE(f.value(QStringLiteral("select count(*) from tkhbj where id = 2")).toInt(), rows - 3);
    }

    // A price written as the grid leaves its row, and Ctrl+Delete, run in a transaction: one
    // whose commit fails stores nothing, says why and keeps the row (the typed price still in
    // edit); the same move or Ctrl+Delete once the cause is gone stores it once.
    void failedCommit_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<QString>("rows");  // id:price of tkhbj after the second attempt
        QTest::newRow("price") << false << "1:0.5,2:0.375,3:0.45,4:1.25";
        QTest::newRow("delete") << true << "1:0.5,3:0.45,4:1.25";
    }
    void failedCommit()
    {
        QFETCH(bool, deleting);
        QFETCH(QString, rows);
        PriceList f;
        db::Connection& c = *DM->ADOCon;
        const QStringList tables{QStringLiteral("tkhbj")};
        const TransactionsOnly transactionsOnly(c, tables);
        const auto stored = [&f] {
            return f.value(QStringLiteral("select group_concat(r, ',') from (select id || ':' || funitprice as r from tkhbj order by id) t"))
                .toString();
        };
        f.open();
        const QString before = stored();
        const auto act = [&] {
            if (deleting) {
                f.messages.answer(os::Ok);
                QTest::keyClick(f.grid()->view(), Qt::Key_Delete, Qt::ControlModifier);
            } else {
                f.gridTo(2, 5);
            }
        };
        f.gridTo(1, 5);
        QCOMPARE(f.list()->fieldByName(QStringLiteral("id")).asInteger(), 2);
        if (!deleting)
            f.typePrice(QStringLiteral("0.375"));
        std::optional<FailingCommits> failing(std::in_place, c, tables);
        act();
        QVERIFY2(f.messages.lastText().contains(failing->message()), qPrintable(f.messages.lastText()));
        QCOMPARE(stored(), before);
        QCOMPARE(f.list()->recordCount(), 4);
        QCOMPARE(f.list()->fieldByName(QStringLiteral("id")).asInteger(), 2);
        QCOMPARE(f.list()->isEditing(), !deleting);
        if (!deleting)
            QCOMPARE(f.list()->fieldByName(QStringLiteral("funitprice")).asString(), QStringLiteral("0.375"));
        QVERIFY(!c.inTransaction());
        QTRY_COMPARE(f.grid()->view()->currentIndex().row(), 1);  // the grid goes back to the row kept
        failing.reset();
        const qsizetype shown = f.messages.shown.size();
        act();
        QCOMPARE(f.messages.shown.size(), shown + (deleting ? 1 : 0));
        QCOMPARE(stored(), rows);
        QVERIFY(!f.list()->isEditing());
        QVERIFY(!c.inTransaction());
    }

    // The window opens again on the last search; a price typed last before the close is kept.
    void reopening()
    {
        PriceList f;
        f.open();
        f.search(QStringLiteral("螺母"));
        f.gridTo(0, 5);
        f.typePrice(QStringLiteral("0.3"));
        f.closeWindow();
        QVERIFY(!khbjform);
        QVERIFY(!f.list()->isEditing());
        QCOMPARE(f.value(QStringLiteral("select funitprice from tkhbj where id = 2")).toDouble(), 0.3);
        f.open();
        QCOMPARE(f.ids(), QStringList{"2"});
    }

    // The price list grid, always editable, lets the focus go: Tab past the last row's 单价 to the
    // next control, Shift+Tab before the first row's to the previous one, a price typed in the
    // cell editor written first.
    void tabLeavesGridAtEitherEnd_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("typed");  // typed into the cell's editor first
        QTest::addColumn<QString>("focus");  // the control that has the focus then
        QTest::newRow("Tab from 单价 of the last row") << 3 << false << "" << "dblk1";
        QTest::newRow("Tab in the editor of 单价 of the last row") << 3 << false << "9" << "dblk1";
        QTest::newRow("Shift+Tab from 单价 of the first row") << 0 << true << "" << "Button1";
        QTest::newRow("Shift+Tab in the editor of 单价 of the first row") << 0 << true << "9" << "Button1";
    }
    void tabLeavesGridAtEitherEnd()
    {
        QFETCH(int, row);
        QFETCH(bool, back);
        QFETCH(QString, typed);
        QFETCH(QString, focus);
        PriceList f;
        f.open();
        QTreeView* v = f.grid()->view();
        f.window->activateWindow();
        v->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(f.window->window()));
        f.gridTo(row, 5);
        const QString id = f.list()->fieldByName(QStringLiteral("id")).asString();
        const QString before = f.value(QStringLiteral("select funitprice from tkhbj where id = ") + id).toString();
        for (const QChar ch : typed)
            QTest::keyClick(QApplication::focusWindow(), ch.toLatin1());  // the cell editor opens on the first key
        QCOMPARE(!v->findChild<QLineEdit*>(), typed.isEmpty());
        QTest::keyClick(QApplication::focusWindow(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(f.list()->recNo(), row);
        QCOMPARE(f.list()->fieldByName(QStringLiteral("funitprice")).asString(), typed.isEmpty() ? before : typed);
        QVERIFY(f.messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestKhbjForm)
#include "test_khbjform.moc"
