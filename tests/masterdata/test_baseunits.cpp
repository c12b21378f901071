// The units window: names may repeat, the name is required and stops at ten characters, leaving
// a changed unit through the grid saves it first.
#include "infofixture.h"
#include "masterdata/baseunits.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "support/typing.h"

#include <QTreeView>

namespace {

struct Units : InfoFixture<TfrmBaseUnits> {
    Units() { sql(QStringLiteral("insert into tUnits (fID, fName, fNotes) values (1, '个', ''), (2, '箱', '十二个')")); }
    widgets::DBEdit* nameBox() const { return window->findChild<widgets::DBEdit*>(QStringLiteral("DBEdit2")); }
    widgets::DBGrid* grid() const { return window->findChild<widgets::DBGrid*>(QStringLiteral("DBGrid1")); }
    // Clicks the grid's row showing the unit at row r of the list.
    void clickRow(int r) const
    {
        QTreeView* v = grid()->view();
        const QModelIndex i = v->model()->index(r, 0);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(i).center());
    }
    QString names() { return value(QStringLiteral("select group_concat(fName, ',') from (select fName from tUnits order by fID) t")).toString(); }
};

}  // namespace

class TestBaseUnits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Opened by its menu name on every unit; the boxes are read-only until 新增 or 编辑.
    void opening()
    {
        Units f;
        auto factory = windowFactory(QStringLiteral("FRMBASEUNITS"));
        QVERIFY(factory);
        f.window = qobject_cast<TfrmBaseUnits*>(factory());
        f.show(f.window);
        QCOMPARE(f.window.data(), frmBaseUnits.data());
        QCOMPARE(f.window->windowTitle(), QStringLiteral("计量单位基础资料"));
        QCOMPARE(f.list()->recordCount(), 2);
        QVERIFY(f.nameBox()->isReadOnly());
        f.trigger("acModify");
        QVERIFY(!f.nameBox()->isReadOnly());
        QVERIFY(!f.window->findChild<widgets::DBMemo*>(QStringLiteral("DBMemo1"))->isReadOnly());
    }

    // Two units may bear the same name; the name box takes at most ten characters; an empty
    // name is refused with its message and no transaction is left open.
    void names()
    {
        Units f;
        f.open();
        f.trigger("acNew");
        QCOMPARE(f.window->focusWidget(), f.nameBox());
        typeText(f.nameBox(), QStringLiteral("个"));
        f.trigger("acSave");
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.names(), QStringLiteral("个,箱,个"));

        f.trigger("acNew");
        typeText(f.nameBox(), QStringLiteral("一二三四五六七八九十十一"));
        QCOMPARE(f.nameBox()->text(), QStringLiteral("一二三四五六七八九十"));
        f.nameBox()->clear();
        f.trigger("acSave");
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("单位名称不能为空，请重新输入！")});
        QVERIFY(f.window->isEditing());
        QVERIFY(!f.inTransaction());
        QCOMPARE(f.count(QStringLiteral("tUnits")), 3);
    }

    // Clicking another unit while a changed one is edited saves it first; an emptied name is
    // refused and the grid stays on the row, still in edit.
    void leavingThroughTheGrid_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("names");
        QTest::newRow("changed") << "只" << "只,箱";
        QTest::newRow("emptied") << "" << "个,箱";
    }
    void leavingThroughTheGrid()
    {
        QFETCH(QString, typed);
        QFETCH(QString, names);
        Units f;
        f.open();
        f.list()->first();
        f.trigger("acModify");
        f.nameBox()->setFocus();
        f.nameBox()->selectAll();
        if (typed.isEmpty())
            QTest::keyClick(f.nameBox(), Qt::Key_Delete);
        else
            typeText(f.nameBox(), typed);
        f.clickRow(1);
        QCOMPARE(f.names(), names);
        QCOMPARE(f.window->isEditing(), typed.isEmpty());
        QCOMPARE(f.list()->recNo(), typed.isEmpty() ? 0 : 1);
        if (typed.isEmpty())
            QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("单位名称不能为空，请重新输入！")});
    }
};

QTEST_MAIN(TestBaseUnits)
#include "test_baseunits.moc"
