/*
 * Drives DBGrid through Qt Test against a query on the fixture's tLine table, checking footer
 * summaries, grouping, row sync with the dataset, sorting, Ctrl+Delete, cell editors, keyboard
 * moves and spreadsheet export. GridWindow holds the whole chain: the fixture's connection, a
 * query, a DataSource over it and the grid bound to that source. Rows must be added through the
 * fixture before open() runs the query. After that, tests change data only through the dataset or
 * the grid. Dialogs raised by the grid are answered by ScriptedMessages, which records each
 * message shown so tests can check its text, title and buttons.
 */
#include "gridfixture.h"
#include "support/scriptedmessages.h"

#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/fieldlink.h"
#include "platform/widgets/workprogress.h"
#include "platform/os/errors.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QDir>
#include <QProgressDialog>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

using namespace widgets;

namespace {

// Sets only field, caption, summary kind, cell format and footer format; every other GridColumn
// member keeps its default. An empty format leaves the grid's own way of showing the value.
GridColumn col(const QString& field, const QString& caption, SummaryKind s = SummaryKind::None,
               const QString& format = {}, const QString& summaryFormat = {})
{
    GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.summary = s;
    c.displayFormat = format;
    c.summaryFormat = summaryFormat;
    return c;
}

// The unit column as a lookup of fCode by fName in list, no free text.
GridColumn unitLookup(db::Query* list)
{
    GridColumn unit = col("fUnit", "单位");
    unit.editor = EditorKind::Lookup;
    unit.lookupList = list;
    unit.lookupDisplayField = "fName";
    unit.lookupKeyField = "fCode";
    // The lookup list shows the name column first, then the code; the stored value is the code.
    unit.lookupColumns = {{"fName", "名称", 10}, {"fCode", "编码", 6}};
    unit.lookupFreeText = false;
    return unit;
}

// Members are destroyed in reverse order, so the grid goes first, then the data source, then the
// query, then the fixture. Each object is gone before the one it points to.
struct GridWindow {
    GridFixture fx;
    std::unique_ptr<db::Query> q;
    std::unique_ptr<db::DataSource> ds;
    std::unique_ptr<DBGrid> grid;

    // Each call replaces the query, data source and grid, so a test gets a fresh grid bound to the
    // rows inserted so far.
    void open(const QString& sql = "select * from tLine order by id")
    {
        q = fx.query(sql);
        ds = std::make_unique<db::DataSource>(q.get());
        grid = std::make_unique<DBGrid>();
        grid->setDataSource(ds.get());
        // Tests refer to these columns by index: 0 fCode (count), 1 fName, 2 fGroup, 3 fQty (sum,
        // "0.00"), 4 fPrice (max, "0.0000"), 5 fRate (sum, "0.00").
        grid->setColumns({col("fCode", "编码", SummaryKind::Count, {}, "合计："),
                          col("fName", "名称"),
                          col("fGroup", "组"),
                          col("fQty", "数量", SummaryKind::Sum, "0.00"),
                          col("fPrice", "单价", SummaryKind::Max, "0.0000"),
                          col("fRate", "比率", SummaryKind::Sum, "0.00")});
        grid->setFooterVisible(true);
        grid->setGroupPanelVisible(true);
        // The grid is shown so that header section sizes, visual rects and mouse clicks have real
        // geometry.
        grid->resize(800, 400);
        grid->show();
    }
    // Three lines whose amounts add up exactly only in decimal arithmetic.
    void fill()
    {
        fx.addLine("A1", "螺丝", "五金", 0.10, 1.2345, "2026-01-05");
        fx.addLine("A2", "螺母", "五金", 0.20, 2.5, "2026-02-06");
        fx.addLine("B1", "胶水", "化工", 0.70, 10, "2026-03-07");
        // The fourth row has Null quantity, price and date. Its cells show empty, sums and max
        // skip it, and the count still includes it, so there are four rows but the quantity sum is
        // 0.10 + 0.20 + 0.70 = 1.00.
        fx.addLine("B2", "胶带", "化工", QVariant(), QVariant(), QVariant());
    }
    QTreeView* view() const { return grid->view(); }
    // Units 01 个, 02 箱, 03 箱子 and a list of them in code order.
    std::unique_ptr<db::Query> addUnits()
    {
        // 箱 is a prefix of both 02 and 03. Type-ahead on it lands on row 1 of the list, the first
        // match in code order.
        fx.conn->execute("insert into tUnit (fCode, fName) values ('01', '个'), ('02', '箱'), ('03', '箱子')");
        return fx.query("select fCode, fName from tUnit order by fCode");
    }
};

}  // namespace

// QTEST_MAIN runs each private slot as a test; a slot named X_data supplies the rows for the slot
// X.
class TestDBGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void footerSumsAreExact();
    void footerFollowsChanges();
    void amountsShownWhole();
    void largeFooterShownWholeOrMarked();
    void groupRowsShowTheirSums();
    void droppingHeaderOnPanelGroups();
    void currentRowFollowsBothWays();
    void sortKeepsCurrentRow();
    void ctrlDelete_data();
    void ctrlDelete();
    void cellEditing_data();
    void cellEditing();
    void openEditorIsWrittenBeforePost();
    void enterMovesAndAppends();
    void tabFromSelectedCell_data();
    void tabFromSelectedCell();
    void lookupEditorStoresKey();
    void lookupEditorListKeysPastEitherEnd_data();
    void lookupEditorListKeysPastEitherEnd();
    void pickListAndNumberEditors();
    void exportWritesAllRowsInGridOrder();
    void checkBoxColumnsExportAsShown();
    void cancelledExportLeavesTargetAsItWas();
    void exportBytesStayTheSame();
};

void TestDBGrid::footerSumsAreExact()
{
    GridWindow w;
    w.fill();
    w.open();
    // 0.1 + 0.2 + 0.7 in floating point is 0.9999999999999999; the footer holds exactly 1.00.
    const QVariant sum = w.grid->footerValue(3);
    QCOMPARE(sum.userType(), qMetaTypeId<db::Decimal>());
    // Decimal(100, 2) is 100 units at scale 2, that is 1.00 held exactly.
    QCOMPARE(sum.value<db::Decimal>(), db::Decimal(100, 2));
    QCOMPARE(w.grid->footerText(3), QStringLiteral("1.00"));
    QCOMPARE(w.grid->footerText(0), QStringLiteral("合计："));  // a count shown by a text-only format
    // The price column summarises by Max: of 1.2345, 2.5, 10 and Null the largest is 10, shown
    // with four decimals.
    QCOMPARE(w.grid->footerText(4), QStringLiteral("10.0000"));
    QCOMPARE(w.grid->footerText(1), QString());  // no summary
    // column() is edited in place, and refreshColumns() makes the grid pick up the change. The 0
    // in the new footer format is replaced by the count 4.
    w.grid->column(0).summaryFormat = "共0条";
    w.grid->refreshColumns();
    QCOMPARE(w.grid->footerText(0), QStringLiteral("共4条"));
    // A footer-only strip under another grid shows the same summaries.
    DBGrid strip;
    // The strip shares the same data source and column list, so its summaries are computed from
    // the same rows.
    strip.setDataSource(w.ds.get());
    strip.setColumns(w.grid->columns());
    strip.setFooterOnly(true);
    QCOMPARE(strip.footerText(3), QStringLiteral("1.00"));
    QVERIFY(strip.footer()->isVisibleTo(&strip));
    QVERIFY(strip.view()->isHeaderHidden());
    // Cells use the column's format.
    QCOMPARE(w.view()->model()->index(0, 3).data().toString(), QStringLiteral("0.10"));
    QCOMPARE(w.view()->model()->index(0, 4).data().toString(), QStringLiteral("1.2345"));
    QCOMPARE(w.view()->model()->index(3, 3).data().toString(), QString());
}

// Amounts up to 99,999,999.99 show whole in cells and footer, also in a column given a
// narrow width, and in a footer-only strip (350138.45 once showed as "!50138.45").
void TestDBGrid::amountsShownWhole()
{
    GridWindow w;
    w.fx.addLine("A1", "螺丝", "五金", 49999999.99, 99999999.99);
    w.fx.addLine("A2", "螺母", "五金", -99999999.99, 1);
    w.open();
    // Four characters is too narrow for these amounts; the checks below expect the section to end
    // up wide enough anyway.
    w.grid->column(3).widthChars = 4;
    w.grid->column(3).displayFormat = "#,##0.00";
    w.grid->refreshColumns();
    DBGrid strip;
    strip.setDataSource(w.ds.get());
    // The strip's quantity column has no cell format but a footer format; the price column has
    // neither, so its footer falls back to the default text.
    strip.setColumns({col("fQty", QString(), SummaryKind::Sum, {}, "0.00"), col("fPrice", QString(), SummaryKind::Sum)});
    strip.setFooterOnly(true);
    const QFontMetrics fm(w.view()->font());
    auto fits = [&fm](DBGrid& g, int column, const QString& text) {
        // The text counts as fitting only when its width plus 9 pixels is strictly below the
        // section width.
        return fm.horizontalAdvance(text) + 9 < g.header()->sectionSize(column);  // the footer's inner margins
    };
    QCOMPARE(w.view()->model()->index(1, 3).data().toString(), QStringLiteral("-99,999,999.99"));
    QVERIFY(fits(*w.grid, 3, QStringLiteral("-99,999,999.99")));
    QVERIFY(fits(*w.grid, 4, QStringLiteral("99999999.9900")));
    // 49999999.99 + (-99999999.99) = -50000000.00, shown with the "0.00" footer format.
    QCOMPARE(strip.footerText(0), QStringLiteral("-50000000.00"));
    QVERIFY(fits(strip, 0, QStringLiteral("-99999999.99")));
    // 99999999.99 + 1 = 100000000.99, one digit more than any single cell holds.
    QCOMPARE(strip.footerText(1), QStringLiteral("100000000.99"));
    QVERIFY(fits(strip, 1, QStringLiteral("99999999.99")));
}

// A footer is never shown as another number: its column grows to show a total past 10^10
// whole, and narrowed by hand it shows "…" with the whole total as its tooltip
// (-13749513043.77 once showed as "3749513043.77").
void TestDBGrid::largeFooterShownWholeOrMarked()
{
    GridWindow w;
    // The row has only a code and a rate; every other column is Null.
    w.fx.conn->execute("insert into tLine (fCode, fRate) values ('A1', -13749513043.77)");
    w.open();
    const QString whole = QStringLiteral("-13749513043.77");
    QCOMPARE(w.grid->footerText(5), whole);
    // footerText is the formatted total, footerShownText what is actually painted. QTRY lets the
    // event loop run until the column has grown to fit.
    QTRY_COMPARE(w.grid->footerShownText(5), whole);
    QHeaderView* h = w.grid->header();
    const int fitted = h->sectionSize(5);
    QVERIFY(QFontMetrics(w.grid->footer()->font()).horizontalAdvance(whole) < fitted);

    // At half width the painted text is elided: it keeps its leading minus and ends in U+2026, so
    // it is never shown as a shorter number.
    h->resizeSection(5, fitted / 2);
    const QString shown = w.grid->footerShownText(5);
    QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.startsWith(QLatin1Char('-')), qPrintable(shown));
    QWidget* footer = w.grid->footer();
    // The x position is turned into footer coordinates: the viewport origin in grid terms, minus
    // the footer's offset, plus section 5's position, plus 3 pixels to land inside that section.
    const int x = w.view()->viewport()->mapTo(w.grid.get(), QPoint(0, 0)).x() - footer->x()
                  + h->sectionViewportPosition(5) + 3;
    // A tooltip request is sent to the footer directly; the tooltip should carry the whole
    // unelided total.
    QHelpEvent help(QEvent::ToolTip, QPoint(x, 5), footer->mapToGlobal(QPoint(x, 5)));
    QApplication::sendEvent(footer, &help);
    QTRY_COMPARE(QToolTip::text(), whole);
}

void TestDBGrid::footerFollowsChanges()
{
    GridWindow w;
    w.fill();
    w.open();
    // Row 3 is B2, whose Null quantity counted for nothing until now.
    w.q->moveTo(3);
    w.q->edit();
    w.q->fieldByName("fQty").setAsString("2.05");
    // 0.10 + 0.20 + 0.70 + 2.05 = 3.05, read from the unposted edit buffer.
    QCOMPARE(w.grid->footerText(3), QStringLiteral("3.05"));  // the edit buffer counts at once
    w.q->post();
    w.q->append();
    w.q->fieldByName("fCode").setAsString("C1");
    w.q->fieldByName("fQty").setAsString("0.01");
    w.q->post();
    // The appended C1 adds 0.01: 3.05 + 0.01 = 3.06.
    QCOMPARE(w.grid->footerText(3), QStringLiteral("3.06"));
    // The count column's footer format has no digit placeholder, so it stays the same text for
    // five rows as for four.
    QCOMPARE(w.grid->footerText(0), QStringLiteral("合计："));
    w.q->remove();
    // remove() deletes the current row, the posted C1, which takes the sum back to 3.05.
    QCOMPARE(w.grid->footerText(3), QStringLiteral("3.05"));
    w.q->close();
    // A closed dataset leaves the grid's model with no rows.
    QCOMPARE(w.view()->model()->rowCount(), 0);
}

void TestDBGrid::groupRowsShowTheirSums()
{
    GridWindow w;
    w.fill();
    w.open();
    // Grouping by fGroup turns the model into a tree: one top-level row per group value, with the
    // data rows as its children.
    w.grid->setGroupFields({"fGroup"});
    QAbstractItemModel* m = w.view()->model();
    QCOMPARE(m->rowCount(), 2);  // groups in ascending order of their value
    const QModelIndex hardware = m->index(0, 0), chem = m->index(1, 0);
    QCOMPARE(chem.data().toString(), QStringLiteral("组 : 化工"));
    QCOMPARE(hardware.data().toString(), QStringLiteral("组 : 五金"));
    QCOMPARE(m->rowCount(chem), 2);
    QCOMPARE(m->rowCount(hardware), 2);
    // Group rows carry their own summaries. For example, the hardware quantities are 0.10 + 0.20 =
    // 0.30, and the chemical group has 0.70 plus a Null, giving 0.70.
    QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("0.30"));  // the group's own sum
    QCOMPARE(m->index(1, 3).data().toString(), QStringLiteral("0.70"));
    QCOMPARE(m->index(1, 4).data().toString(), QStringLiteral("10.0000"));
    QCOMPARE(m->index(0, 4).data().toString(), QStringLiteral("2.5000"));
    QCOMPARE(w.grid->footerText(3), QStringLiteral("1.00"));  // the grand total stays
    // Rows keep their dataset order inside a group; the dataset row follows the grid.
    QCOMPARE(m->index(0, 0, hardware).data().toString(), QStringLiteral("A1"));
    // Selecting the second child of the chemical group moves the dataset onto B2.
    w.view()->setCurrentIndex(m->index(1, 1, chem));
    QCOMPARE(w.q->fieldByName("fCode").asString(), QStringLiteral("B2"));
    // Moving the dataset to A2 (record 1) moves the grid's current index to the second child under
    // the hardware group.
    w.q->moveTo(1);
    QCOMPARE(w.view()->currentIndex().parent(), hardware);
    QCOMPARE(w.view()->currentIndex().row(), 1);
    QCOMPARE(w.view()->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("A2"));
    // Export writes the rows, not the group rows.
    w.grid->setGroupFields({});
    QCOMPARE(m->rowCount(), 4);
}

void TestDBGrid::droppingHeaderOnPanelGroups()
{
    GridWindow w;
    w.fill();
    w.open();
    auto* mime = new QMimeData;
    // The payload is the field name, under the MIME type that the group panel accepts.
    mime->setData("application/x-dbgrid-field", "fGroup");
    QWidget* panel = w.grid->groupPanel();
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &enter);
    // The panel has to accept the drag-enter for the following drop to be honoured.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &drop);
    QCOMPARE(w.grid->groupFields(), QStringList{"fGroup"});
    QCOMPARE(w.view()->model()->rowCount(), 2);
    // The panel shows the grouping as a child widget named group_ followed by the field name.
    QVERIFY(panel->findChild<QWidget*>("group_fGroup"));
    // mime is deleted by the test itself once both events have been sent.
    delete mime;
}

void TestDBGrid::currentRowFollowsBothWays()
{
    GridWindow w;
    w.fill();
    w.open();
    QAbstractItemModel* m = w.view()->model();
    // A click on a cell of row 2 moves the dataset to record 2; recNo counts from 0.
    QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, w.view()->visualRect(m->index(2, 1)).center());
    QCOMPARE(w.q->recNo(), 2);
    w.q->last();
    QCOMPARE(w.view()->currentIndex().row(), 3);
    // Only the current row is selected after the dataset moves; selectedRows reports it by row
    // number.
    QCOMPARE(w.view()->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(w.grid->selectedRows(), QList<int>{3});
    // A key press in the view moves the dataset too, from record 3 back to 2.
    QTest::keyClick(w.view(), Qt::Key_Up);
    QCOMPARE(w.q->recNo(), 2);
}

void TestDBGrid::sortKeepsCurrentRow()
{
    GridWindow w;
    w.fill();
    w.open();
    w.q->moveTo(0);
    // Sorting is done in the view. By descending quantity the order is B1 0.7, A2 0.2, A1 0.1,
    // then B2 Null, while the dataset keeps its own order.
    w.grid->setSort("fQty", Qt::DescendingOrder);
    QAbstractItemModel* m = w.view()->model();
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("B1"));
    QCOMPARE(m->index(3, 0).data().toString(), QStringLiteral("B2"));  // Null last when descending
    // The current record A1 stays current and simply moves to its new visual row.
    QCOMPARE(w.view()->currentIndex().row(), 2);  // A1 is now third
    QCOMPARE(w.q->recNo(), 0);
}

void TestDBGrid::ctrlDelete_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QList<int>>("select");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("questions");
    // Each row gives: whether deleting is enabled, the scripted answer, the rows to select, the
    // codes left in the table and the number of questions shown.
    QTest::newRow("on, OK") << true << int(os::Ok) << QList<int>{1} << QStringList{"A1", "B1", "B2"} << 1;
    QTest::newRow("on, cancel") << true << int(os::Cancel) << QList<int>{1} << QStringList{"A1", "A2", "B1", "B2"} << 1;
    // Three selected rows are deleted with a single question, leaving only A2.
    QTest::newRow("on, several rows") << true << int(os::Ok) << QList<int>{0, 2, 3} << QStringList{"A2"} << 1;
    QTest::newRow("off") << false << int(os::Ok) << QList<int>{1} << QStringList{"A1", "A2", "B1", "B2"} << 0;
}

void TestDBGrid::ctrlDelete()
{
    QFETCH(bool, enabled);
    QFETCH(int, answer);
    QFETCH(QList<int>, select);
    QFETCH(QStringList, left);
    QFETCH(int, questions);
    GridWindow w;
    w.fill();
    w.open();
    w.grid->setDeleteEnabled(enabled);
    QAbstractItemModel* m = w.view()->model();
    // The current index is set first, and then each listed row is added to the selection.
    w.view()->setCurrentIndex(m->index(select.first(), 0));
    for (int r : select)
        w.view()->selectionModel()->select(m->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ScriptedMessages messages;
    messages.answer(answer);
    QTest::keyClick(w.view(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(messages.shown.size(), questions);
    if (questions) {
        QCOMPARE(messages.lastText(), DBGrid::deleteQuestion());
        QCOMPARE(messages.shown.last().buttons, int(os::Ok | os::Cancel));
    }
    // A fresh query reads the table, so the check covers what reached the database and not only
    // the dataset's buffer.
    auto check = w.fx.query("select fCode from tLine order by id");
    QStringList codes;
    for (check->first(); !check->eof(); check->next())
        codes << check->fieldByName("fCode").asString();
    QCOMPARE(codes, left);
    // The dataset, the grid model and the table must all agree on the remaining rows.
    QCOMPARE(w.q->recordCount(), int(left.size()));
    QCOMPARE(m->rowCount(), int(left.size()));
}

void TestDBGrid::cellEditing_data()
{
    QTest::addColumn<bool>("autoEdit");
    QTest::addColumn<bool>("readOnlyGrid");
    QTest::addColumn<QString>("stored");
    // With auto-edit on, typing "0" opens an editor and ".25" completes 0.25. With auto-edit off
    // or a read-only grid the keys change nothing, and 0.10 stays.
    QTest::newRow("auto-edit on") << true << false << "0.25";
    QTest::newRow("auto-edit off") << false << false << "0.10";
    QTest::newRow("read-only grid") << true << true << "0.10";
}

void TestDBGrid::cellEditing()
{
    QFETCH(bool, autoEdit);
    QFETCH(bool, readOnlyGrid);
    QFETCH(QString, stored);
    GridWindow w;
    w.fill();
    w.open();
    w.ds->setAutoEdit(autoEdit);
    w.grid->setReadOnly(readOnlyGrid);
    QAbstractItemModel* m = w.view()->model();
    w.view()->setFocus();
    w.view()->setCurrentIndex(m->index(0, 3));
    QTest::keyClick(w.view(), '0');
    // The editor exists only when typing was allowed to open one, so each step is skipped
    // otherwise.
    if (auto* editor = w.view()->findChild<QLineEdit*>())
        QTest::keyClicks(editor, ".25");
    if (auto* editor = w.view()->findChild<QLineEdit*>()) {
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // Commits the edit buffer only if the key presses left the dataset editing.
    if (w.q->isEditing())
        w.q->post();
    // The column is read back as a whole number of hundredths: "0.25" rescaled to two decimals is
    // 25 units, and "0.10" is 10.
    QCOMPARE(w.fx.scalar("select fQty from tLine where fCode = 'A1'").toLongLong(),
             db::Decimal::fromString(stored).rescaled(2).units());
    QCOMPARE(m->index(0, 3).data().toString(), stored);
}

void TestDBGrid::openEditorIsWrittenBeforePost()
{
    GridWindow w;
    w.fill();
    w.open();
    w.grid->setReadOnly(false);
    QAbstractItemModel* m = w.view()->model();
    w.view()->setFocus();
    w.view()->setCurrentIndex(m->index(1, 1));
    // typeText types into the view, which opens a line editor holding the text; the text is not
    // yet committed.
    typeText(w.view(), "新");
    QVERIFY(w.view()->findChild<QLineEdit*>());
    // A save from a tool button leaves the focus in the editor: the window writes pending input.
    updateRecord(w.ds.get());
    w.q->post();
    QCOMPARE(w.fx.scalar("select fName from tLine where fCode = 'A2'").toString(), QStringLiteral("新"));
}

void TestDBGrid::enterMovesAndAppends()
{
    GridWindow w;
    w.fx.addLine("A1", "螺丝", "五金", 1);
    w.open();
    w.grid->setReadOnly(false);
    w.grid->setAllowAppend(true);
    // Hiding columns 2, 4 and 5 leaves 0, 1 and 3 as the visible columns Enter steps through.
    for (int c : {2, 4, 5})
        w.grid->setColumnVisible(c, false);
    QAbstractItemModel* m = w.view()->model();
    w.view()->setFocus();
    w.view()->setCurrentIndex(m->index(0, 0));
    QTest::keyClick(w.view(), Qt::Key_Return);
    QCOMPARE(w.view()->currentIndex().column(), 1);
    QTest::keyClick(w.view(), Qt::Key_Return);
    QCOMPARE(w.view()->currentIndex().column(), 3);  // hidden columns are passed over
    // Enter on the last visible cell of the last row appends a row and lands on its first column,
    // with the dataset in Insert.
    QTest::keyClick(w.view(), Qt::Key_Return);       // below the last row: a new row
    QCOMPARE(w.q->state(), db::DataSetState::Insert);
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(w.view()->currentIndex().row(), 1);
    QCOMPARE(w.view()->currentIndex().column(), 0);
    typeText(w.view(), "N");
    // The first key "N" opened the editor; "1" is added to it and Return commits N1, then moves on
    // to column 1.
    QTest::keyClicks(w.view()->findChild<QLineEdit*>(), "1");
    QTest::keyClick(w.view()->findChild<QLineEdit*>(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(w.q->fieldByName("fCode").asString(), QStringLiteral("N1"));
    QCOMPARE(w.view()->currentIndex().column(), 1);
    w.q->post();
    QCOMPARE(w.fx.scalar("select count(*) from tLine where fCode = 'N1'").toInt(), 1);
    // Up from an untouched new row drops it.
    w.view()->setCurrentIndex(m->index(1, 3));
    // Down from the last row appends another untouched row, which makes three.
    QTest::keyClick(w.view(), Qt::Key_Down);
    QCOMPARE(m->rowCount(), 3);
    // Leaving that untouched row with Up cancels the insert, so the dataset returns to Browse with
    // two rows.
    QTest::keyClick(w.view(), Qt::Key_Up);
    QCOMPARE(w.q->state(), db::DataSetState::Browse);
    QCOMPARE(m->rowCount(), 2);
    // A refused new row (the dataset's check) shows its message and adds nothing.
    ScriptedMessages messages;
    // A throwing beforeInsert stands for a check in the dataset; the grid shows the error's text
    // as a message instead of adding a row.
    w.q->beforeInsert = [](db::Query&) { throw os::Error("超过每张最多开单数！"); };
    w.view()->setCurrentIndex(m->index(1, 3));
    QTest::keyClick(w.view(), Qt::Key_Return);
    QCOMPARE(messages.lastText(), QStringLiteral("超过每张最多开单数！"));
    QCOMPARE(m->rowCount(), 2);
}

void TestDBGrid::tabFromSelectedCell_data()
{
    // Columns 0 编码, 2 组, 3 数量, 4 单价 are editable; 1 名称 and 5 比率 are not.
    QTest::addColumn<bool>("readOnlyGrid");
    // x is the column and y is the row.
    QTest::addColumn<QPoint>("from");  // (column, row)
    QTest::addColumn<bool>("back");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QString>("shown");  // "7" typed there, as the cell shows it; empty: focus left the grid
    QTest::newRow("Tab passes a read-only cell") << false << QPoint(0, 0) << false << QPoint(2, 0) << "7";
    QTest::newRow("Tab from a read-only cell") << false << QPoint(1, 0) << false << QPoint(2, 0) << "7";
    // Column 3 has the format "0.00", so a typed 7 shows as 7.00; column 4 uses "0.0000".
    QTest::newRow("Tab to a number cell") << false << QPoint(2, 0) << false << QPoint(3, 0) << "7.00";
    QTest::newRow("Shift+Tab passes a read-only cell") << false << QPoint(2, 1) << true << QPoint(0, 1) << "7";
    // Column 5 is read-only, so Tab from column 4 goes down to column 4 of the next row.
    QTest::newRow("Tab on the row's last editable cell: the row below") << false << QPoint(4, 0) << false << QPoint(4, 1) << "7.0000";
    QTest::newRow("Tab on the last row's last editable cell leaves") << false << QPoint(4, 3) << false << QPoint(4, 3) << "";
    QTest::newRow("Tab past the last row's read-only cell leaves") << false << QPoint(5, 3) << false << QPoint(5, 3) << "";
    QTest::newRow("Shift+Tab on the first row's first editable cell leaves") << false << QPoint(0, 0) << true << QPoint(0, 0) << "";
    QTest::newRow("read-only grid: Tab leaves") << true << QPoint(0, 0) << false << QPoint(0, 0) << "";
    QTest::newRow("read-only grid: Shift+Tab leaves") << true << QPoint(0, 2) << true << QPoint(0, 2) << "";
}

// Tab from a selected cell (no editor open) of an editable grid moves as Tab in a cell editor
// does, and digits typed then land in the cell it moved to; with no cell to go to (and from a
// read-only grid) the focus goes to the control after (before) the grid.
void TestDBGrid::tabFromSelectedCell()
{
    QFETCH(bool, readOnlyGrid);
    QFETCH(QPoint, from);
    QFETCH(bool, back);
    QFETCH(QPoint, to);
    QFETCH(QString, shown);
    // w is declared after window, so the grid, which the layout re-parents into window, is
    // destroyed before window deletes its remaining children.
    QWidget window;  // the grid between two controls, so Tab has somewhere to go either way
    GridWindow w;
    w.fill();
    w.open();
    auto* layout = new QVBoxLayout(&window);
    QLineEdit before(&window);
    layout->addWidget(&before);
    layout->addWidget(w.grid.get());
    QLineEdit next(&window);
    layout->addWidget(&next);
    w.grid->column(1).readOnly = true;
    w.grid->column(5).readOnly = true;
    w.grid->refreshColumns();
    // Made editable first and only then set as the case asks, so each case also covers switching
    // back from an editable grid.
    w.grid->setReadOnly(false);  // editable, then as the case has it (a window between edits)
    w.grid->setReadOnly(readOnlyGrid);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAbstractItemModel* m = w.view()->model();
    w.view()->setFocus();
    w.view()->setCurrentIndex(m->index(from.y(), from.x()));
    // The key goes to the focus window, so Qt's own focus chain handles a Tab that leaves the
    // grid.
    QTest::keyClick(QApplication::focusWindow(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(w.view()->currentIndex(), m->index(to.y(), to.x()));
    // Tab moves to a selected cell and never opens an editor.
    QVERIFY(!w.view()->findChild<QLineEdit*>());  // a selected cell, no editor
    if (shown.isEmpty()) {
        QCOMPARE(QApplication::focusWidget(), back ? &before : &next);
        return;
    }
    QCOMPARE(QApplication::focusWidget(), w.view());
    // Typing 7 opens an editor on the target cell, and Return commits it; the cell then shows the
    // value through its column format.
    QTest::keyClick(QApplication::focusWindow(), '7');
    QTest::keyClick(QApplication::focusWindow(), Qt::Key_Return);
    QCOMPARE(m->index(to.y(), to.x()).data().toString(), shown);
}

void TestDBGrid::lookupEditorStoresKey()
{
    GridWindow w;
    w.fx.addLine("A1", "螺丝", "五金", 1);
    auto units = w.addUnits();
    w.open();
    GridColumn unit = unitLookup(units.get());
    int setups = 0;
    // Counts how many times setupLookup runs for the lookup editor it receives.
    unit.setupLookup = [&](DBLookupCombo*) { ++setups; };
    w.grid->addColumn(unit);
    w.grid->setReadOnly(false);
    QAbstractItemModel* m = w.view()->model();
    w.view()->setFocus();
    // Column 6 is the lookup column appended after the six default columns.
    w.view()->setCurrentIndex(m->index(0, 6));
    QTest::keyClick(w.view(), Qt::Key_F2);
    auto* box = w.view()->findChild<DBLookupCombo*>();
    QVERIFY(box);
    // F2 created the editor, and setupLookup has run for it exactly once.
    QCOMPARE(setups, 1);
    typeText(box, "箱");
    // Row 1 of the unit list is 02, the first name that starts with the typed text.
    QCOMPARE(units->recNo(), 1);  // type-ahead positions the list
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
    // The field stores the key 02 rather than the name shown in the editor.
    QCOMPARE(w.q->fieldByName("fUnit").asString(), QStringLiteral("02"));
    QVERIFY(!w.view()->findChild<DBLookupCombo*>() || !w.view()->findChild<DBLookupCombo*>()->isVisible());
}

void TestDBGrid::lookupEditorListKeysPastEitherEnd_data()
{
    // listEndKeyRows supplies the key to press and the list row it should end on.
    listEndKeyRows();
}

// The list of a cell's lookup editor, open, at either end: the highlight stays there, the editor
// stays open on its cell with its text, the field keeps its value.
void TestDBGrid::lookupEditorListKeysPastEitherEnd()
{
    QFETCH(Qt::Key, key);
    QFETCH(int, endRow);
    GridWindow w;
    w.fx.addLine("A1", "螺丝", "五金", 1);
    // Unit 02 is stored, so the list opens on its middle row.
    w.fx.conn->execute("update tLine set fUnit = '02'");
    auto units = w.addUnits();
    w.open();
    GridColumn unit = unitLookup(units.get());
    w.grid->addColumn(unit);
    w.grid->setReadOnly(false);
    QVERIFY(QTest::qWaitForWindowActive(w.grid.get()));
    const QModelIndex cell = w.view()->model()->index(0, 6);
    w.view()->setFocus();
    w.view()->setCurrentIndex(cell);
    QTest::keyClick(QApplication::focusWindow(), Qt::Key_F2);
    auto* box = w.view()->findChild<DBLookupCombo*>();
    QVERIFY(box);
    QTest::keyClick(QApplication::focusWindow(), Qt::Key_Down, Qt::AltModifier);
    QVERIFY(box->isDroppedDown());
    auto* list = box->findChild<QTreeView*>("lookupList");
    QCOMPARE(list->currentIndex().row(), 1);  // the stored unit, away from both ends
    // Four presses are more than the two needed to reach either end of a three-row list, so the
    // extra presses test what happens past the end.
    for (int i = 0; i < 4; ++i) {
        // The open list runs in its own popup window. Each key waits for that popup to hold the
        // focus, so the press goes to the list and not to the grid.
        QTRY_COMPARE(QApplication::focusWindow(), box->findChild<LookupPopup*>()->windowHandle());
        QTest::keyClick(QApplication::focusWindow(), key);
    }
    QCOMPARE(list->currentIndex().row(), endRow);
    QVERIFY(box->isDroppedDown());
    QCOMPARE(box->text(), QStringLiteral("箱"));
    QCOMPARE(w.view()->currentIndex(), cell);
    QCOMPARE(w.view()->findChild<DBLookupCombo*>(), box);
    QCOMPARE(w.q->fieldByName("fUnit").asString(), QStringLiteral("02"));
}

void TestDBGrid::pickListAndNumberEditors()
{
    GridWindow w;
    w.fx.addLine("A1", "螺丝", "五金", 1);
    w.open();
    GridColumn unit = col("fUnit", "单位");
    unit.editor = EditorKind::PickList;
    // A pick list stores the chosen text itself, so choosing index 1 stores 箱.
    unit.pickList = {"个", "箱"};
    w.grid->addColumn(unit);
    w.grid->setReadOnly(false);
    QAbstractItemModel* m = w.view()->model();
    w.view()->setFocus();
    w.view()->setCurrentIndex(m->index(0, 6));
    QTest::keyClick(w.view(), Qt::Key_F2);
    auto* box = w.view()->findChild<QComboBox*>();
    QVERIFY(box);
    QCOMPARE(box->count(), 2);
    box->setCurrentIndex(1);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(w.q->fieldByName("fUnit").asString(), QStringLiteral("箱"));
    // A number column refuses text with a message and keeps its value.
    ScriptedMessages messages;
    w.view()->setCurrentIndex(m->index(0, 3));
    QTest::keyClick(w.view(), Qt::Key_F2);
    auto* edit = w.view()->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->selectAll();
    // selectAll makes the typed "1x" replace the current value instead of adding to it.
    QTest::keyClicks(edit, "1x");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(messages.lastText(), QStringLiteral("“1x”不是有效的数值"));
    QCOMPARE(messages.shown.last().title, QStringLiteral("错误"));  // no English caption
    // The refused text leaves the stored quantity at 1, that is 100 units at scale 2.
    QCOMPARE(w.q->fieldByName("fQty").asDecimal(), db::Decimal(100, 2));
}

void TestDBGrid::exportWritesAllRowsInGridOrder()
{
    GridWindow w;
    w.fill();
    w.open();
    // The sort is descending by code, and the two hidden columns are left out of the file.
    w.grid->setSort("fCode", Qt::DescendingOrder);
    w.grid->setColumnVisible(2, false);
    w.grid->setColumnVisible(5, false);
    // Selecting a single row does not limit the export; all four rows are written.
    w.view()->selectionModel()->select(w.view()->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QString path = w.fx.dir.filePath("grid.xls");
    w.grid->exportToXls(path);
    const QStringList rows = readXls(path);
    // readXls gives a sheet marker line, then one line per row with cells joined by "|". Numbers
    // are written as stored values, not through the display format: 0.7, not 0.70. Null cells are
    // empty.
    QCOMPARE(rows, (QStringList{"#Sheet1", "编码|名称|数量|单价", "B2|胶带||", "B1|胶水|0.7|10.0",
                                "A2|螺母|0.2|2.5", "A1|螺丝|0.1|1.2345"}));
}

// A Yes/No column is written as the grid's text, in Chinese (once "True"/"False").
void TestDBGrid::checkBoxColumnsExportAsShown()
{
    GridWindow w;
    w.fill();
    // Only A2 is flagged; the other rows, including those that are 0 or Null, export as the
    // unflagged text.
    w.fx.conn->execute("update tLine set fFlag = 1 where fCode = 'A2'");
    w.open();
    w.grid->setColumns({col("fCode", "编码"), col("fFlag", "作废")});
    const QString path = w.fx.dir.filePath("flags.xls");
    w.grid->exportToXls(path);
    QCOMPARE(readXls(path), (QStringList{"#Sheet1", "编码|作废", "A1|否", "A2|是", "B1|否", "B2|否"}));
}

// 取消 in the export's progress stops it; the file it would replace stays as it was.
void TestDBGrid::cancelledExportLeavesTargetAsItWas()
{
    GridWindow w;
    w.fill();
    w.open();
    const QString path = w.fx.dir.filePath("grid.xls");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The target already exists with known contents, so the test can see whether the export
        // touched it.
        old.write("old");
    }
    // The progress dialog allows cancelling and is cancelled before the export starts, so the
    // export's first progress check throws os::Abort.
    WorkProgress progress(w.grid.get(), QStringLiteral("正在导出到 Excel…"), true);
    auto* dialog = w.grid->findChild<QProgressDialog*>("workProgress");
    QVERIFY(dialog);
    dialog->cancel();
    QVERIFY_THROWS_EXCEPTION(os::Abort, w.grid->exportToXls(path, &progress));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
    // Only grid.xls is left in the directory, so no partly written file with a similar name
    // remains.
    QCOMPARE(QDir(w.fx.dir.path()).entryList({"grid*"}, QDir::Files), QStringList{"grid.xls"});
}

// The file an export writes, byte for byte: dates (at the edges of Excel's calendar, Null,
// with a time, in other spellings, not dates at all), Nulls in every kind of column, texts
// repeated, wide, longer than one record and longer than a cell holds. The digest is the
// file's as first written; a faster path must keep it.
void TestDBGrid::exportBytesStayTheSame()
{
    GridWindow w;
    const QString dates[] = {"2026-01-05", "1900-01-01", "1900-02-28", "1900-03-01", "9999-12-31", "1899-12-31",
                             "2026-03-07 10:20:30", "2026-3-7", "2026-02-30", "20260307", "明天", ""};
    // Row i takes date i % 12, code C(i % 7), a Null name every fifth row, a Null quantity every
    // fourth and a Null price every sixth. The 12 dates therefore repeat five times over 60 rows.
    for (int i = 0; i < 60; ++i) {
        const QString date = dates[i % std::size(dates)];
        w.fx.addLine(QStringLiteral("C%1").arg(i % 7), i % 5 == 0 ? QString() : QStringLiteral("螺丝%1").arg(i % 4),
                     i % 3 ? "五金" : "Hardware", i % 4 == 0 ? QVariant() : QVariant(i * 0.25),
                     i % 6 == 0 ? QVariant() : QVariant(i * 1.5), date.isEmpty() ? QVariant() : QVariant(date));
    }
    // Long note texts go into rows 3 and 4, and a short note into every row whose id is a multiple
    // of 9.
    w.fx.conn->execute("update tLine set fNotes = :n where id = 3", {{"n", QString(9000, QChar(u'长'))}});
    w.fx.conn->execute("update tLine set fNotes = :n where id = 4", {{"n", QString(40000, QLatin1Char('x'))}});
    w.fx.conn->execute("update tLine set fNotes = :n where id % 9 = 0", {{"n", QStringLiteral("备注 notes")}});
    w.open();
    QList<GridColumn> columns = {col("fCode", "编码"), col("fName", "名称"), col("fGroup", "组"),
                                 col("fQty", "数量", SummaryKind::Sum, "0.00"), col("fPrice", "单价", SummaryKind::None, "0.0000"),
                                 col("fRate", "比率"), col("fDate", "日期"), col("fFlag", "作废"), col("fNotes", "备注")};
    for (GridColumn& c : columns)
        c.widthChars = 12;  // not from the font the machine has
    w.grid->setColumns(columns);
    const QString path = w.fx.dir.filePath("bytes.xls");
    // The file is compared as a SHA-256 digest of its bytes, so any change in layout, encoding or
    // cell contents fails the test.
    w.grid->exportToXls(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), QByteArray("7bb2961114541d9f1350eba593f98a66dddf710e853c0e2d1877f6264c0e59f3"));
}

// QTEST_MAIN creates the application object that widgets need and runs the test slots. The moc
// include is needed because TestDBGrid is declared with Q_OBJECT in this source file.
QTEST_MAIN(TestDBGrid)
#include "test_dbgrid.moc"
