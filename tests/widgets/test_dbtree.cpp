/*
 * Tests the data-aware tree list and tree picker against an area table whose rows point to their
 * parent through fParentID. Each test builds an Areas fixture, binds a DBTreeList or DBTreePicker
 * to its query, then drives either the query or the widget. It checks the tree text, the focused
 * node, the bound field and the table. treeText flattens any model into indented "col0|col1"
 * lines, so a whole tree compares as one string list.
 */
#include "gridfixture.h"
#include "support/scriptedmessages.h"

#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dbtreelist.h"

#include <QStandardItemModel>
#include <QTreeView>

using namespace widgets;

namespace {

// Seeds six rows: a root 01 with children 01-01 and 01-02, and a grandchild 01-02-01. It also adds
// a row with a null parent and one whose parent 99 does not exist; the expected tree shows both of
// these at top level.
struct Areas {
    GridFixture fx;
    std::unique_ptr<db::Query> q;
    std::unique_ptr<db::DataSource> ds;

    Areas()
    {
        fx.conn->execute("insert into tArea (fID, fParentID, fCode, fName) values "
                         "(1, 0, '01', '华东'), (2, 1, '01-01', '上海'), (3, 1, '01-02', '杭州'), "
                         "(4, null, '02', '华南'), (5, 99, '03', '华北'), (6, 3, '01-02-01', '西湖')");
        // Ordering by fCode fixes the sibling order that the expected lists in the tests compare
        // against.
        q = fx.query("select * from tArea order by fCode");
        // ds is declared after q, so it is destroyed first, before the query it was given.
        ds = std::make_unique<db::DataSource>(q.get());
    }
};

// Walks depth-first, listing a parent before its children and indenting two spaces per level, e.g.
// 01-02-01 at depth 2 gives four leading spaces. On a one-column model, index(r, 1) is invalid, so
// nothing follows the "|".
QStringList treeText(QAbstractItemModel* m, const QModelIndex& parent = {}, int depth = 0)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        out << QString(depth * 2, ' ') + i.data().toString() + "|" + m->index(r, 1, parent).data().toString();
        out << treeText(m, i, depth + 1);
    }
    return out;
}

}  // namespace

class TestDBTree : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buildsTreeFromCodedRows();
    void focusFollowsDataSetBothWays();
    void followsEditsOfTheList();
    void moveAndCopyChangeOnlyTheParent();
    void pickerChoosesAnyNode();
    void pickerUnboundAndCleared();
};

void TestDBTree::buildsTreeFromCodedRows()
{
    Areas a;
    DBTreeList tree;
    tree.setColumns({{"fCode", "编号", 10}, {"fName", "名称", 20}});
    tree.setDataSource(a.ds.get());
    QCOMPARE(treeText(tree.treeModel()), (QStringList{"01|华东", "  01-01|上海", "  01-02|杭州", "    01-02-01|西湖",
                                                      "02|华南", "03|华北"}));
    QCOMPARE(tree.treeModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("编号"));
    // A cycle of parents does not hang the tree; its rows still show.
    a.fx.conn->execute("update tArea set fParentID = 6 where fID = 1");
    a.q->requery();
    QCOMPARE(treeText(tree.treeModel()).size(), 6);
}

void TestDBTree::focusFollowsDataSetBothWays()
{
    Areas a;
    DBTreeList tree;
    tree.setDataSource(a.ds.get());
    tree.show();
    int changes = 0;
    // Counts changeNode; focus moves from the query and from a click must each emit once.
    connect(&tree, &DBTreeList::changeNode, &tree, [&] { ++changes; });
    a.q->locate("fCode", "01-02");
    QCOMPARE(tree.focusedKey().toInt(), 3);
    QVERIFY(tree.focusedHasChildren());
    QCOMPARE(changes, 1);
    const QModelIndex shanghai = tree.nodeOfRow(1);
    // A click on the node must move the query to that record, which the fName check confirms.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(shanghai).center());
    QCOMPARE(a.q->fieldByName("fName").asString(), QStringLiteral("上海"));
    QVERIFY(!tree.focusedHasChildren());
    QCOMPARE(changes, 2);
}

void TestDBTree::followsEditsOfTheList()
{
    Areas a;
    DBTreeList tree;
    tree.setDataSource(a.ds.get());
    a.q->locate("fCode", "02");
    // Appends a child of fID 4, i.e. of 02; after post the tree must show it one level under 02
    // and focus it.
    a.q->append();
    a.q->fieldByName("fParentID").setAsInteger(4);
    a.q->fieldByName("fCode").setAsString("02-01");
    a.q->fieldByName("fName").setAsString("广州");
    a.q->post();
    QVERIFY(treeText(tree.treeModel()).contains("  02-01|广州"));
    QCOMPARE(tree.focusedNode().data().toString(), QStringLiteral("02-01"));
    // remove deletes the current record, the one just posted, and its node must leave the tree.
    a.q->remove();
    QVERIFY(!treeText(tree.treeModel()).contains("  02-01|广州"));
}

void TestDBTree::moveAndCopyChangeOnlyTheParent()
{
    Areas a;
    DBTreeList tree;
    tree.setDragDropEnabled(true);
    tree.setDataSource(a.ds.get());
    a.q->locate("fCode", "01-02");
    // Moves fID 3 under fID 4. Only fParentID changes, the code stays 01-02, and the grandchild
    // moves along with it.
    tree.moveRow(a.q->recNo(), 4);  // under 华南, with its child
    QCOMPARE(a.fx.scalar("select fParentID from tArea where fID = 3").toInt(), 4);
    QCOMPARE(a.fx.scalar("select fCode from tArea where fID = 3").toString(), QStringLiteral("01-02"));
    QVERIFY(treeText(tree.treeModel()).contains("    01-02-01|西湖"));
    QCOMPARE(tree.model()->rowCount(tree.nodeOfRow(a.q->recNo()).parent()), 1);
    // A copy runs the list's checks; a refused copy stays in insert.
    a.q->fieldByName("fCode").onValidate = [](db::Field&, const QVariant&) { throw os::Error("地区编码重复，请重新输入"); };
    a.q->locate("fCode", "02");
    // The copy of 02 under key 1 fails, yet the query stays in Insert with fParentID already 1, so
    // the parent is set before the code. cancel then leaves the count at six.
    QVERIFY_THROWS_EXCEPTION(os::Error, tree.copyRow(a.q->recNo(), 1));
    QCOMPARE(a.q->state(), db::DataSetState::Insert);
    QCOMPARE(a.q->fieldByName("fParentID").asInteger(), 1);
    a.q->cancel();
    QCOMPARE(a.fx.scalar("select count(*) from tArea").toInt(), 6);
}

void TestDBTree::pickerChoosesAnyNode()
{
    Areas a;
    // The concatenated fName is what the picker shows for each node.
    auto list = a.fx.query("select fID, fParentID, fCode, fCode || '_' || fName as fName from tArea");
    a.fx.conn->execute("update tLine set fUnit = null");
    a.fx.addLine("S1", "供应商", "", 1);
    auto suppliers = a.fx.query("select * from tLine");
    db::DataSource ds(suppliers.get());
    QWidget window;
    DBTreePicker picker(&window);
    picker.setListSource(list.get());
    picker.setDataSource(&ds);
    picker.setDataField("fGroup");  // stores the chosen fID
    window.show();
    int closed = 0;
    // Adds only the closes where chosen is true.
    connect(&picker, &DBLookupCombo::closedUp, &picker, [&](bool chosen) { closed += chosen; });
    picker.dropDown();
    QVERIFY(picker.isDroppedDown());
    auto* view = picker.findChild<QTreeView*>("lookupList");
    QCOMPARE(treeText(view->model()).first(), QStringLiteral("01_华东|"));
    // A parent node may be chosen as well as a leaf.
    const QModelIndex east = view->model()->index(0, 0);
    view->setCurrentIndex(east);
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(closed, 1);
    QCOMPARE(picker.text(), QStringLiteral("01_华东"));
    // The bound field receives the chosen node's fID, here 1.
    QCOMPARE(suppliers->fieldByName("fGroup").asString(), QStringLiteral("1"));
    QCOMPARE(list->fieldByName("fCode").asString(), QStringLiteral("01"));  // the window reads the chosen row
    picker.dropDown();
    // Path: first root → its second child → that child's first child.
    const QModelIndex westLake = view->model()->index(0, 0, view->model()->index(1, 0, view->model()->index(0, 0)));
    QCOMPARE(westLake.data().toString(), QStringLiteral("01-02-01_西湖"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(westLake).center());
    QCOMPARE(suppliers->fieldByName("fGroup").asString(), QStringLiteral("6"));
    suppliers->post();
    // After post and requery, the text is rebuilt from the stored fGroup of 6.
    suppliers->requery();
    QCOMPARE(picker.text(), QStringLiteral("01-02-01_西湖"));
    // Refused while browsing when the window says so.
    picker.canDropDown = [&] { return suppliers->isEditing(); };
    picker.dropDown();
    QVERIFY(!picker.isDroppedDown());
}

void TestDBTree::pickerUnboundAndCleared()
{
    Areas a;
    auto list = a.fx.query("select fID, fParentID, fCode, fCode || '_' || fName as fName from tArea");
    QWidget window;
    DBTreePicker picker(&window);
    picker.setListSource(list.get());
    window.show();
    // With no data source bound, the picker starts with an invalid value.
    QVERIFY(!picker.value().isValid());
    picker.dropDown();
    auto* view = picker.findChild<QTreeView*>("lookupList");
    view->setCurrentIndex(view->model()->index(1, 0));  // 02_华南
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(picker.value().toInt(), 4);
    QCOMPARE(list->fieldByName("fCode").asString(), QStringLiteral("02"));
    // A null QVariant clears the text and leaves value() null.
    picker.setValue(QVariant());
    QCOMPARE(picker.text(), QString());
    QVERIFY(picker.value().isNull());
}

QTEST_MAIN(TestDBTree)
#include "test_dbtree.moc"
