/*
 * Tests the areas and product categories tree windows. They share the `TfrmCodedTreeBase` window
 * type and check the layout, how new rows are prefilled, the code-prefix rule, duplicates,
 * upper-casing, required fields, deleting and drag-and-drop. Each test builds a `Trees` fixture,
 * which empties the table. It then inserts rows listed parents first with `rows`, opens the window
 * and drives it through actions, focus changes or simulated drag events. Results are read back
 * from the window's fields, its scripted messages and queries on the table.
 */
#include "infofixture.h"
#include "masterdata/basearea.h"
#include "masterdata/baseproducttype.h"
#include "platform/os/guarded.h"

#include <QDropEvent>
#include <QMimeData>
#include <QToolButton>

namespace {

// The areas or the product categories window, on a table emptied first.
struct Trees : InfoFixture<TfrmCodedTreeBase> {
    // Either "tArea" or "tProductType". It fills every %1 in the fixture's queries.
    QString table;

    explicit Trees(bool areas) : table(areas ? QStringLiteral("tArea") : QStringLiteral("tProductType"))
    {
        // Each test starts from only the rows it inserts itself.
        check->execute(QStringLiteral("delete from ") + table);
    }
    // Rows "code/parent code", each under the row whose code its parent code names.
    void rows(const QStringList& codes)
    {
        // Each entry is "code/parent code". The parent's id comes from a query on rows already
        // inserted, so parents must come before their children.
        for (const QString& entry : codes) {
            const QString code = entry.section(QLatin1Char('/'), 0, 0);
            const QString parentCode = entry.section(QLatin1Char('/'), 1, 1);
            // Area parent codes carry a trailing '-' that the parent row's own code lacks.
            // "01-02/01-" finds its parent by "01". For categories the parent code is the parent's
            // code as given.
            const QString parentRef = parentCode.endsWith(QLatin1Char('-')) && table == QLatin1String("tArea")
                                          ? parentCode.chopped(1) : parentCode;
            // An empty parent code makes a root row with fParentID 0.
            const QVariant parentID = parentCode.isEmpty()
                                          ? QVariant(0)
                                          : check->scalar(QStringLiteral("select fID from %1 where fCode=:c").arg(table), {{QStringLiteral("c"), parentRef}});
            // The name is 名 followed by the code, so every row has a name.
            check->execute(QStringLiteral("insert into %1 (fParentID,fCode,fName,fParentCode) values (:p,:c,:n,:pc)").arg(table),
                           {{QStringLiteral("p"), parentID}, {QStringLiteral("c"), code}, {QStringLiteral("n"), QString(QStringLiteral("名") + code)},
                            {QStringLiteral("pc"), parentCode}});
        }
    }
    TfrmCodedTreeBase* open(bool areas)
    {
        // The `static_cast` gives both branches of the conditional one type. The window is kept in
        // the fixture's `window` for `tree()`.
        window = areas ? static_cast<TfrmCodedTreeBase*>(new TfrmBaseArea) : new TfrmBaseProductType;
        show(window);
        return window;
    }
    masterdata::CodedTreeList* tree() const { return window->findChild<masterdata::CodedTreeList*>(QStringLiteral("dxDBTreeList1")); }
    QVariant idOf(const QString& code) const
    {
        return check->scalar(QStringLiteral("select fID from %1 where fCode=:c").arg(table), {{QStringLiteral("c"), code}});
    }
    // The SQL must hold %1, which becomes the table name.
    QVariant value(const QString& sql) { return check->scalar(sql.arg(table)); }
    void focus(const QString& code) const
    {
        QVERIFY(list()->locate(QStringLiteral("fCode"), code));
    }
    // Drags the node of one code onto (or, with Ctrl, copies it onto) the node of another.
    void drop(const QString& from, const QString& onto, Qt::KeyboardModifiers modifiers = {})
    {
        // The source index is taken while `from` is the current record. The target index is taken
        // after moving to `onto`.
        focus(from);
        masterdata::CodedTreeList* t = tree();
        const QModelIndex source = t->nodeOfRow(list()->recNo());
        QVERIFY(list()->locate(QStringLiteral("fCode"), onto));
        const QModelIndex target = t->nodeOfRow(list()->recNo());
        // Focus goes back to the dragged node, so the list's current record is the one being
        // dropped.
        focus(from);
        // `mimeData` returns a new object that the caller owns. The `unique_ptr` frees it after
        // the three events.
        std::unique_ptr<QMimeData> mime(t->model()->mimeData({source}));
        // The drop point is the middle of the target node's rectangle, in the viewport's
        // coordinates.
        const QPointF at = t->visualRect(target).center();
        // Enter, move and drop follow each other as in a real drag. Each offers copy and move and
        // carries the modifiers, Ctrl for a copy.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(t->viewport(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(t->viewport(), &move);
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(t->viewport(), &dropped);
    }
};

}  // namespace

class TestCodedTrees : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row for each window, with the title each must show.
    void layout_data()
    {
        QTest::addColumn<bool>("areas");
        QTest::addColumn<QString>("title");
        QTest::newRow("areas") << true << "地区基础资料";
        QTest::newRow("categories") << false << "产品类型基础资料";
    }
    void layout()
    {
        QFETCH(bool, areas);
        QFETCH(QString, title);
        Trees t(areas);
        TfrmCodedTreeBase* w = t.open(areas);
        QCOMPARE(w->windowTitle(), title);
        // The new button stays hidden, while the parent, sibling and child buttons are shown.
        QVERIFY(!w->findChild<QToolButton*>(QStringLiteral("tbtNew"))->isVisibleTo(w));
        for (const char* b : {"bbtParent", "bbtSelf", "bbtChild"})
            QVERIFY(w->findChild<QToolButton*>(QLatin1String(b))->isVisibleTo(w));
        QCOMPARE(w->findChild<QAction*>(QStringLiteral("acChild"))->text(), QStringLiteral("增加子类"));
        // Only the categories window has the parent code text box.
        QCOMPARE(w->findChild<QWidget*>(QStringLiteral("dbtxtParentCode")) != nullptr, !areas);
    }

    // The new row each way of adding gives: parent id, parent code and the code box.
    void addRows_data()
    {
        QTest::addColumn<bool>("areas");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("parent");     // code of the parent row, "0" or "null"
        QTest::addColumn<QString>("parentCode");
        QTest::addColumn<QString>("code");
        // Area 01 with child 01-02 (parent code "01-") and a second root 02.
        const QStringList areaRows{"01/", "01-02/01-", "02/"};
        // Under area 01 the parent code is "01-", and the code box is prefilled with the same
        // "01-".
        QTest::newRow("area: child of 01") << true << areaRows << "01" << "acChild" << "01" << "01-" << "01-";
        // Under category 01 the parent code is "01", while the code box gets "01-".
        QTest::newRow("category: child of 01") << false << QStringList{"01/", "02/"} << "01" << "acChild" << "01" << "01" << "01-";
        QTest::newRow("area: sibling of 01-02") << true << areaRows << "01-02" << "acSelf" << "01" << "01-" << "01-";
        // A sibling of a root is itself a root, with parent id 0 and nothing prefilled.
        QTest::newRow("area: sibling of a root") << true << areaRows << "02" << "acSelf" << "0" << "" << "";
        QTest::newRow("area: root") << true << areaRows << "01-02" << "acParent" << "0" << "" << "";
        // With no rows at all, acChild makes a root, and the area window still prefills "-" in
        // both parent code and code.
        QTest::newRow("area: child on an empty list") << true << QStringList{} << "" << "acChild" << "0" << "-" << "-";
        QTest::newRow("category: child on an empty list") << false << QStringList{} << "" << "acChild" << "0" << "" << "-";
        // acNew leaves fParentID null instead of 0 and prefills nothing.
        QTest::newRow("area: Ctrl+Ins") << true << areaRows << "01-02" << "acNew" << "null" << "" << "";
    }
    void addRows()
    {
        QFETCH(bool, areas);
        QFETCH(QStringList, rows);
        QFETCH(QString, current);
        QFETCH(QString, action);
        QFETCH(QString, parent);
        QFETCH(QString, parentCode);
        QFETCH(QString, code);
        Trees t(areas);
        t.rows(rows);
        t.open(areas);
        // An empty `current` means no row is focused, as on the empty list.
        if (!current.isEmpty())
            t.focus(current);
        t.trigger(qPrintable(action));
        QCOMPARE(t.list()->state(), db::DataSetState::Insert);
        QVERIFY(t.messages.shown.isEmpty());
        const db::Field& parentID = t.field("fParentID");
        // "null" expects a null fParentID, "0" a root, and any other value the id of the row with
        // that code.
        if (parent == QLatin1String("null"))
            QVERIFY(parentID.isNull());
        else
            QCOMPARE(parentID.asInteger(), parent == QLatin1String("0") ? 0 : t.idOf(parent).toLongLong());
        QCOMPARE(t.field("fParentCode").asString(), parentCode);
        QCOMPARE(t.field("fCode").asString(), code);
        // The tree stays disabled while a row is being inserted.
        QVERIFY(!t.tree()->isEnabled());
    }

    // A code must begin with its parent code: 0101 is refused under area 01 (01-) and accepted
    // under category 01; a row without parent code takes any code.
    void codeInheritsParent_data()
    {
        QTest::addColumn<bool>("areas");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("area 0101 under 01") << true << "acChild" << "0101" << false;
        QTest::newRow("area 01-05 under 01") << true << "acChild" << "01-05" << true;
        QTest::newRow("category 0101 under 01") << false << "acChild" << "0101" << true;
        QTest::newRow("category 0201 under 01") << false << "acChild" << "0201" << false;
        QTest::newRow("area: any code on Ctrl+Ins") << true << "acNew" << "X9" << true;
    }
    void codeInheritsParent()
    {
        QFETCH(bool, areas);
        QFETCH(QString, action);
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        Trees t(areas);
        t.rows({"01/", "02/"});
        t.open(areas);
        t.focus(QStringLiteral("01"));
        t.trigger(qPrintable(action));
        // The code before the edit is kept, since a refused code must leave it unchanged.
        const QString before = t.field("fCode").asString();
        os::guarded([&] { t.field("fCode").setAsString(code); });
        if (!accepted) {
            QCOMPARE(t.messages.texts(), QStringList{QStringLiteral("子类的代码必须继承父类的代码")});
            QCOMPARE(t.field("fCode").asString(), before);
            return;
        }
        QVERIFY(t.messages.shown.isEmpty());
        t.field("fName").setAsString(QStringLiteral("新"));
        t.trigger("acSave");
        QCOMPARE(t.list()->state(), db::DataSetState::Browse);
        // After an accepted save, exactly one row holds the typed code.
        QCOMPARE(t.value(QStringLiteral("select count(*) from %1 where fCode='") + code + QLatin1Char('\'')).toInt(), 1);
        // Saving enables the tree again.
        QVERIFY(t.tree()->isEnabled());
    }

    // A prefilled code that exists already: the duplicate message, the row stays in insert with
    // its parent and no code.
    void prefilledDuplicate()
    {
        Trees t(true);
        // Row "01-" is already a child of 01, and acChild under 01 prefills "01-" for areas, so
        // the prefilled code is a duplicate at once.
        t.rows({"01/", "01-/01-"});
        t.open(true);
        t.focus(QStringLiteral("01"));
        t.trigger("acChild");
        QCOMPARE(t.messages.texts(), QStringList{QStringLiteral("地区编码重复，请重新输入")});
        QCOMPARE(t.list()->state(), db::DataSetState::Insert);
        QCOMPARE(t.field("fParentCode").asString(), QStringLiteral("01-"));
        // The parent code stays after the message, but the code is emptied.
        QVERIFY(t.field("fCode").isNull());
    }

    // Typed codes are stored in upper case; the required fields have the window's messages.
    void typedCodeAndRequiredFields()
    {
        Trees t(false);
        TfrmCodedTreeBase* w = t.open(false);
        // acParent adds a root row on the empty categories table. Saving it with no code gives
        // only the code message.
        t.trigger("acParent");
        t.trigger("acSave");
        QCOMPARE(t.messages.texts(), QStringList{QStringLiteral("产品类别编号不能为空，请重新输入！")});
        auto* code = w->findChild<QLineEdit*>(QStringLiteral("dbedtCode"));
        code->setFocus();
        // Keys go to the code box as typed, "ab", and the save below stores "AB".
        QTest::keyClicks(code, QStringLiteral("ab"));
        t.trigger("acSave");
        // `lastText` is used because the earlier message is still in the list.
        QCOMPARE(t.messages.lastText(), QStringLiteral("产品类别名称不能为空，请重新输入！"));
        t.field("fName").setAsString(QStringLiteral("服装"));
        t.trigger("acSave");
        QCOMPARE(t.value(QStringLiteral("select fCode from %1")).toString(), QStringLiteral("AB"));
    }

    // 删除 on a node with a child: "请先删除子类" and no question; on a leaf: the question.
    void deleteFromTheLeaves()
    {
        Trees t(true);
        t.rows({"01/", "01-02/01-"});
        t.open(true);
        t.focus(QStringLiteral("01"));
        t.trigger("acDelete");
        QCOMPARE(t.messages.texts(), QStringList{QStringLiteral("请先删除子类")});
        // The refusal deletes nothing, so both rows remain.
        QCOMPARE(t.value(QStringLiteral("select count(*) from %1")).toInt(), 2);
        // Messages are cleared so the check below sees only the leaf's delete.
        t.messages.clear();
        t.focus(QStringLiteral("01-02"));
        // The Ok answer is queued before the question it answers.
        t.messages.answer(os::Ok);
        t.trigger("acDelete");
        QCOMPARE(t.messages.texts(), QStringList{QStringLiteral("您确定要删除当前记录吗?")});
        QCOMPARE(t.value(QStringLiteral("select count(*) from %1")).toInt(), 1);
    }

    // A drop moves a node only under a parent whose prefix its code carries (its parent code
    // follows); otherwise the message and nothing changes. A Ctrl-drop copies nothing.
    void dropRule_data()
    {
        QTest::addColumn<bool>("areas");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("parent");       // code of the parent afterwards
        QTest::addColumn<QString>("parentCode");
        QTest::addColumn<QString>("message");
        // 01-02 lacks the prefix "02-", so it stays under 01 with parent code "01-".
        QTest::newRow("area onto a foreign parent") << true << "01-02" << "02" << false << "01" << "01-" << "子类的代码必须继承父类的代码";
        // 01-02-03 begins with "01-", so it moves from 01-02 to 01 and its parent code follows.
        QTest::newRow("area onto its prefix") << true << "01-02-03" << "01" << false << "01" << "01-" << "";
        QTest::newRow("category onto its prefix") << false << "0102" << "01" << false << "01" << "01" << "";
        // A node dropped on its own child is refused and stays a root, so the expected parent is
        // empty, meaning id 0.
        QTest::newRow("onto its own child") << true << "01" << "01-02" << false << "" << "" << "子类的代码必须继承父类的代码";
        // A Ctrl-drop brings no message and no new row, and the node stays where it was.
        QTest::newRow("copy") << true << "01-02" << "02" << true << "01" << "01-" << "";
    }
    void dropRule()
    {
        QFETCH(bool, areas);
        QFETCH(QString, from);
        QFETCH(QString, onto);
        QFETCH(bool, ctrl);
        QFETCH(QString, parent);
        QFETCH(QString, parentCode);
        QFETCH(QString, message);
        Trees t(areas);
        if (areas)
            t.rows({"01/", "01-02/01-", "01-02-03/01-02-", "02/"});
        else
            t.rows({"01/", "0102/", "02/"});
        t.open(areas);
        // The row count taken before the drop must match afterwards in every case, copies
        // included.
        const int before = t.value(QStringLiteral("select count(*) from %1")).toInt();
        t.drop(from, onto, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(t.messages.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        // No drop leaves the list in an edit state.
        QCOMPARE(t.list()->state(), db::DataSetState::Browse);
        QCOMPARE(t.value(QStringLiteral("select count(*) from %1")).toInt(), before);
        const QString where = QStringLiteral(" from %1 where fCode='") + from + QLatin1Char('\'');
        const QVariant parentID = t.value(QStringLiteral("select fParentID") + where);
        // An empty expected parent means fParentID 0.
        QCOMPARE(parentID.toLongLong(), parent.isEmpty() ? 0 : t.idOf(parent).toLongLong());
        QCOMPARE(t.value(QStringLiteral("select fParentCode") + where).toString(), parentCode);
        // The drop, whether refused or done, leaves no transaction open on the client connection.
        QVERIFY(!dmClient->adocnClothing->inTransaction());
    }
};

// `QTEST_MAIN` supplies the `main` that runs every slot of the class.
QTEST_MAIN(TestCodedTrees)
#include "test_codedtrees.moc"
