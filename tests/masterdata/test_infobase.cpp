/*
 * Drives the shared master-data editing window through InfoFixture. TestInfo builds a small window
 * over tArea, and each test opens a fixture, triggers actions by name, queues answers for message
 * boxes and then checks four things: the enabled actions, the list's dataset state, the stored
 * rows, and that no transaction is left open on the connection. f.messages records every box
 * shown, and an answer must be queued before the action that asks. Refusals come from triggers
 * added by refuseBadRows or from FailingCommits. Modal dialogs are scripted through the static
 * TfrmBase::modalHook, and the last data-driven test builds the real area, customer and product
 * windows.
 */
#include "infofixture.h"
#include "support/failingcommits.h"
#include "masterdata/basearea.h"
#include "masterdata/basecustomer.h"
#include "masterdata/baseproduct.h"
#include "masterdata/lookupproduct.h"
#include "masterdata/baseinfobase.h"
#include "masterdata/lookupprocus.h"
#include "masterdata/finddialog.h"
#include "platform/db/errors.h"
#include "platform/db/transaction.h"
#include "platform/os/guarded.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <optional>

// A window on the frame over tArea: code and name required, the code unique, a grid and a
// code box.
class TestInfo : public TfrmBaseInfoBase {
public:
    // Configures the query, a grid and a code box bound to dsBaseInfo, two required fields, the
    // unique code and the find columns, and calls FormCreate() last, once all of these are in
    // place.
    TestInfo()
    {
        setObjectName(QStringLiteral("frmTestInfo"));
        // Ordering by fCode makes the rows from threeAreas come back as 01, 02, 03 at rows 0 to 2;
        // acModify on an opened list edits 01 and a click on grid row 2 lands on 03.
        QBaseInfo->setSQL(QStringLiteral("Select * from tArea\nOrder by fCode"));
        // The layout is owned by pnlClient, so the grid and the code box sit side by side in the
        // client panel.
        auto* layout = new QHBoxLayout(pnlClient);
        grid = new widgets::DBGrid(pnlClient);
        grid->setObjectName(QStringLiteral("grid"));
        grid->setDataSource(dsBaseInfo);
        // Only code and name are shown; the second string of each pair is the column header.
        grid->setColumns(masterdata::gridColumns({{"fCode", "编号"}, {"fName", "名称"}}));
        layout->addWidget(grid);
        code = new widgets::DBEdit(pnlClient);
        code->setObjectName(QStringLiteral("dbedtCode"));
        code->setDataSource(dsBaseInfo);
        // The code box edits fCode of the current row; hiddenActionShortcut gives it the focus to
        // send a key to a line edit.
        code->setDataField(QStringLiteral("fCode"));
        layout->addWidget(code);
        // The required fields are registered code first. refusedPost expects the code's message
        // alone when both code and name are empty, which matches this order.
        addRequiredField(QStringLiteral("fCode"), QStringLiteral("编码不能为空，请重新输入！"));
        addRequiredField(QStringLiteral("fName"), QStringLiteral("名称不能为空，请重新输入！"));
        // Makes an fCode that another tArea row already holds fail when assigned; uniqueCode
        // checks both the message and that the field keeps its old value.
        setUniqueCode(QStringLiteral("tArea"), QStringLiteral("编码重复，请重新输入"));
        // Columns the find dialog searches and shows; findDialog types 华北 and expects exactly one
        // match.
        setFindColumns({{QStringLiteral("fCode"), QStringLiteral("编号")}, {QStringLiteral("fName"), QStringLiteral("名称")}});
        // Lets a click on another grid row during an edit save or drop the row first, which
        // gridLeavesRow exercises.
        watchGrid(grid);
        FormCreate();
    }
    using TfrmInfoBase::hideToolButton;
    widgets::DBGrid* grid = nullptr;
    widgets::DBEdit* code = nullptr;
};

using Fixture = InfoFixture<TestInfo>;

namespace {

// The enabled actions among the twelve, in tool bar order (the hidden 过滤 is disabled).
QString enabledActions(const Fixture& f)
{
    // Fixed tool bar order, so the joined result can be compared with a literal string; name + 2
    // drops the "ac" prefix, turning "acNew" into "New".
    QStringList on;
    for (const char* name : {"acNew", "acModify", "acDelete", "acFirst", "acPrior", "acNext", "acLast", "acSave",
                             "acCancel", "acFind", "acFilter", "acExit"})
        if (f.action(name)->isEnabled())
            on << QString::fromLatin1(name + 2);
    // Gives an empty string when nothing is enabled.
    return on.join(QLatin1Char(' '));
}

// Three top-level areas (parent 0, empty parent code) with codes 01 to 03, the data most tests
// start from.
void threeAreas(Fixture& f)
{
    f.sql(QStringLiteral("insert into tArea (fParentID,fCode,fName,fParentCode) values (0,'01','华东',''),"
                         "(0,'02','华南',''),(0,'03','华北','')"));
}

// A trigger that makes the database refuse a row named 坏 (insert, update or delete).
void refuseBadRows(Fixture& f)
{
    // Insert and update are refused when the new name is 坏; delete is refused only when the stored
    // name is 坏删, so deleteError renames a row before deleting it.
    addRefusal(*f.check, "bad_ins", "before insert", "tArea", "new.fName='坏'", "拒绝写入");
    addRefusal(*f.check, "bad_upd", "before update", "tArea", "new.fName='坏'", "拒绝写入");
    addRefusal(*f.check, "bad_del", "before delete", "tArea", "old.fName='坏删'", "拒绝删除");
}

// The point of a child window's close button on its title bar.
QPoint closeButtonOf(QMdiSubWindow* sub)
{
    // The option copies the child window's flags and state so the style places the buttons as it
    // does on screen.
    QStyleOptionTitleBar o;
    o.initFrom(sub);
    o.titleBarFlags = sub->windowFlags();
    o.titleBarState = sub->windowState();
    o.subControls = QStyle::SC_All;
    // The title bar strip spans the full width at the style's title bar height, starting at the
    // sub window's top left.
    o.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &o, sub));
    // The centre is in the sub window's own coordinates, ready for QTest::mouseMove and mouseClick
    // on it.
    return sub->style()->subControlRect(QStyle::CC_TitleBar, &o, QStyle::SC_TitleBarCloseButton, sub).center();
}

}  // namespace

// Nearly every slot builds its own Fixture, so the rows, triggers and window of one test do not
// reach the next.
class TestInfoBase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The connection's first error comes first, behind LF CR; the exception's own message only
    // when the collection is empty.
    void errorText()
    {
        TestDatabase tdb;
        auto c = tdb.connect();
        const os::Error plain(QStringLiteral("自己的消息"));
        // With an empty error collection on the connection, the exception's own message comes back
        // unchanged.
        QCOMPARE(GetADOErrorText(&plain, c.get()), QStringLiteral("自己的消息"));
        // A null exception with no connection errors gives an empty string, not the prefix.
        QCOMPARE(GetADOErrorText(nullptr, c.get()), QString());
        try {
            // fID 2 is expected to exist already in tbilltype, so this insert must fail on the
            // unique key and leave an error on the connection.
            c->execute(QStringLiteral("insert into tbilltype (fID) values (2)"));
            QFAIL("duplicate key accepted");
        } catch (const db::DatabaseError& e) {
            const QString text = GetADOErrorText(&e, c.get());
            QVERIFY2(text.startsWith(QStringLiteral("\n\r")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive), qPrintable(text));
            // The suffix carries the database's native error as a number in the form " (错误码:N)".
            QVERIFY2(text.endsWith(QStringLiteral(" (错误码:%1)").arg(e.nativeError().toInt())), qPrintable(text));
            // Once the connection holds an error, the plain exception's own message is ignored and
            // the same text as for the database error is returned.
            QCOMPARE(GetADOErrorText(&plain, c.get()), text);
        }
    }

    void layout()
    {
        Fixture f;
        TestInfo* w = f.open();
        QStringList buttons;
        // Only buttons visible in the window and tied to an action count, each written as
        // objectName=text/shortcut.
        for (QToolButton* b : w->findChild<QToolBar*>(QStringLiteral("ToolBar"))->findChildren<QToolButton*>())
            if (b->isVisibleTo(w) && b->defaultAction())
                buttons << b->objectName() + QLatin1Char('=') + b->text() + QLatin1Char('/') + b->defaultAction()->shortcut().toString();
        QCOMPARE(buttons.join(QLatin1Char(' ')),
                 QStringLiteral("tbtNew=新增/Ctrl+Ins tbtModify=编辑/Ctrl+E tbtDelete=删除/Ctrl+Del tbtFirst=首条/F2 "
                                "tbtPrior=上条/F3 tbtNext=下条/F4 tbtLast=末条/F5 tbtSave=保存/Ctrl+S "
                                "tbtCancel=取消/Ctrl+Backspace tbtFind=查找/Ctrl+F tbtExit=关闭/Ctrl+Q"));
        // The filter action exists but is hidden, which is why no tbtFilter appears above and
        // enabledActions never lists it.
        QVERIFY(!f.action("acFilter")->isVisible());
    }

    // The enabling rule after a sequence of steps on a list of three rows (or none).
    void enablingRule_data()
    {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("enabled");
        // The state with a middle row current: every browse action on, Save and Cancel off.
        const QString browseAll = QStringLiteral("New Modify Delete First Prior Next Last Find Exit");
        // With no rows the navigation actions are all off, while Modify and Delete stay on
        // (emptyList shows what they do there).
        QTest::newRow("empty list") << false << "" << "New Modify Delete Find Exit";
        QTest::newRow("opened") << true << "" << "New Modify Delete Next Last Find Exit";
        QTest::newRow("next") << true << "next" << browseAll;
        QTest::newRow("last") << true << "last" << "New Modify Delete First Prior Find Exit";
        QTest::newRow("back onto the first row") << true << "next prior" << browseAll;
        // A prior on the first row changes nothing: the state is the same as right after opening.
        QTest::newRow("prior past the first row") << true << "next prior prior" << "New Modify Delete Next Last Find Exit";
        QTest::newRow("next past the last row") << true << "last prior next next" << "New Modify Delete First Prior Find Exit";
        QTest::newRow("first") << true << "last first" << "New Modify Delete Next Last Find Exit";
        // During an edit or insert only Delete, Save, Cancel and Exit stay on.
        QTest::newRow("edit") << true << "next modify" << "Delete Save Cancel Exit";
        QTest::newRow("insert") << true << "new" << "Delete Save Cancel Exit";
        QTest::newRow("new on an empty list") << false << "new" << "Delete Save Cancel Exit";
        // Cancelling the edit asks first; the test answers OK and the browse state comes back.
        QTest::newRow("after cancel") << true << "next modify cancel" << browseAll;
    }
    void enablingRule()
    {
        QFETCH(bool, rows);
        QFETCH(QString, steps);
        QFETCH(QString, enabled);
        Fixture f;
        if (rows)
            threeAreas(f);
        f.open();
        // Each step maps to an action name by capitalising it, e.g. "next" becomes "acNext"; an
        // empty steps string runs nothing.
        for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // acCancel asks for confirmation, so the answer is queued before the trigger.
            if (step == QLatin1String("cancel"))
                f.messages.answer(os::Ok);
            f.trigger(qPrintable(QStringLiteral("ac") + step.at(0).toUpper() + step.mid(1)));
        }
        QCOMPARE(enabledActions(f), enabled);
    }

    // 编辑 on an empty list starts a new row; 删除 there asks nothing.
    void emptyList()
    {
        Fixture f;
        f.open();
        // Deleting on an empty list shows no confirmation at all.
        f.trigger("acDelete");
        QVERIFY(f.messages.shown.isEmpty());
        // Modify with no row to edit switches to inserting a new row.
        f.trigger("acModify");
        QCOMPARE(f.list()->state(), db::DataSetState::Insert);
        f.field("fCode").setAsString(QStringLiteral("01"));
        f.field("fName").setAsString(QStringLiteral("华东"));
        f.trigger("acSave");
        QCOMPARE(f.count(QStringLiteral("tArea")), 1);
        QVERIFY(f.messages.shown.isEmpty());
        // The save commits and leaves the connection with no open transaction.
        QVERIFY(!f.inTransaction());
    }

    // 删除 during an insert discards the new row; during an edit it deletes the row; Cancel
    // keeps everything.
    void deleteRow_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rowsLeft");
        QTest::addColumn<int>("listRows");
        // Deleting during an insert only discards the unsaved row, so all three stored rows
        // remain.
        QTest::newRow("new row, OK") << "acNew" << int(os::Ok) << 3 << 3;
        QTest::newRow("edited row, OK") << "acModify" << int(os::Ok) << 2 << 2;
        QTest::newRow("browsing, OK") << "" << int(os::Ok) << 2 << 2;
        QTest::newRow("browsing, Cancel") << "" << int(os::Cancel) << 3 << 3;
    }
    void deleteRow()
    {
        QFETCH(QString, start);
        QFETCH(int, answer);
        QFETCH(int, rowsLeft);
        QFETCH(int, listRows);
        Fixture f;
        threeAreas(f);
        f.open();
        // An empty start means deleting while browsing, on row 01.
        if (!start.isEmpty())
            f.trigger(qPrintable(start));
        // The answer is queued before the trigger because the confirmation box is shown inside
        // acDelete.
        f.messages.answer(answer);
        f.trigger("acDelete");
        // The same single question is asked in every case, even when only an unsaved row is
        // discarded.
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("您确定要删除当前记录吗?")});
        QCOMPARE(f.count(QStringLiteral("tArea")), rowsLeft);
        QCOMPARE(f.list()->recordCount(), listRows);
        QVERIFY(!f.inTransaction());
    }

    // A post refused by a check shows its message, begins no transaction and keeps the input.
    void refusedPost_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("no code") << "" << "华东" << "编码不能为空，请重新输入！";
        QTest::newRow("no code, no name: the code first") << "" << "" << "编码不能为空，请重新输入！";
        QTest::newRow("no name") << "01" << "" << "名称不能为空，请重新输入！";
    }
    void refusedPost()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, message);
        Fixture f;
        f.open();
        f.trigger("acNew");
        // For an empty code the field is left unset rather than given an empty string.
        if (!code.isEmpty())
            f.field("fCode").setAsString(code);
        f.field("fName").setAsString(name);
        // A started transaction would be visible here: the connection must have none.
        bool checked = false;
        // The init-capture keeps the window's original handler and the wrapper still calls it, so
        // the checks still run; checked proves the hook ran.
        f.list()->beforePost = [&, inner = f.list()->beforePost](db::Query& q) {
            checked = true;
            QVERIFY(!f.inTransaction());
            inner(q);
        };
        f.trigger("acSave");
        QVERIFY(checked);
        QCOMPARE(f.messages.texts(), QStringList{message});
        // Check failures use the application title, unlike database errors, which use "Error".
        QCOMPARE(f.messages.shown.first().title, os::applicationTitle());
        // The row stays in insert with its input, so the user can correct it and save again.
        QCOMPARE(f.list()->state(), db::DataSetState::Insert);
        QCOMPARE(f.field("fName").asString(), name);
        QVERIFY(!f.inTransaction());
        QCOMPARE(f.count(QStringLiteral("tArea")), 0);
        // Cancel asks for confirmation; answering OK drops the new row and returns to browsing.
        f.messages.answer(os::Ok);
        f.trigger("acCancel");
        QVERIFY(!f.inTransaction());
        QCOMPARE(f.list()->state(), db::DataSetState::Browse);
    }

    // A post the database refuses, at the write or at the commit: "存盘失败!", LF CR,
    // description and code in the error dialog, rolled back, the row still in edit or insert
    // with the input; a second try saves.
    void postError_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<bool>("atCommit");
        QTest::newRow("insert, row refused") << true << false;
        QTest::newRow("edit, row refused") << false << false;
        QTest::newRow("insert, commit fails") << true << true;
        QTest::newRow("edit, commit fails") << false << true;
    }
    void postError()
    {
        QFETCH(bool, inserting);
        QFETCH(bool, atCommit);
        Fixture f;
        threeAreas(f);
        refuseBadRows(f);
        f.open();
        f.trigger(inserting ? "acNew" : "acModify");
        f.field("fCode").setAsString(QStringLiteral("09"));
        // For a commit failure the name is acceptable, so the write passes and only the commit
        // fails; otherwise 坏 fires the insert or update trigger.
        f.field("fName").setAsString(atCommit ? QStringLiteral("好") : QStringLiteral("坏"));
        QString reason = QStringLiteral("拒绝写入");
        {
            // The optional keeps FailingCommits alive only for the first save; leaving the block
            // destroys it, so the second save can commit.
            std::optional<FailingCommits> failing;
            if (atCommit)
                reason = failing.emplace(*dmClient->adocnClothing, QStringList{QStringLiteral("tArea")}).message();
            f.trigger("acSave");
        }
        QVERIFY(!f.inTransaction());
        QCOMPARE(f.list()->state(), inserting ? db::DataSetState::Insert : db::DataSetState::Edit);
        QCOMPARE(f.field("fCode").asString(), QStringLiteral("09"));
        QCOMPARE(f.field("fName").asString(), atCommit ? QStringLiteral("好") : QStringLiteral("坏"));
        QVERIFY(f.action("acSave")->isEnabled());
        QCOMPARE(f.messages.shown.size(), 1);
        const os::MessageRequest box = f.messages.shown.first();
        QCOMPARE(box.title, QStringLiteral("Error"));
        // The box text is the 存盘失败! prefix, LF CR, the database reason, then " (错误码:" with the
        // code and a closing bracket.
        QVERIFY2(box.text.startsWith(QStringLiteral("存盘失败!\n\r") + reason + QStringLiteral(" (错误码:")), qPrintable(box.text));
        QVERIFY2(box.text.endsWith(QLatin1Char(')')), qPrintable(box.text));
        // No row with code 09 is stored, showing the write was rolled back, including the edit
        // case where row 01 was recoded to 09.
        QCOMPARE(f.value(QStringLiteral("select count(*) from tArea where fCode='09'")).toInt(), 0);
        QCOMPARE(f.count(QStringLiteral("tArea")), 3);
        // The second save runs with an acceptable name and shows no further box: the count of
        // shown boxes stays at 1.
        f.field("fName").setAsString(QStringLiteral("好"));
        f.trigger("acSave");
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.list()->state(), db::DataSetState::Browse);
        QCOMPARE(f.value(QStringLiteral("select fName from tArea where fCode='09'")).toString(), QStringLiteral("好"));
        // An insert adds a fourth row; an edit only recodes row 01, so the count stays 3.
        QCOMPARE(f.count(QStringLiteral("tArea")), inserting ? 4 : 3);
        QCOMPARE(f.list()->recordCount(), inserting ? 4 : 3);
        QVERIFY(!f.inTransaction());
    }

    // A save that the disk, the permissions or another workstation stops: the box says in
    // Chinese what happened and what to do, the database's message in brackets, behind the
    // usual prefix; the input stays for the next save, which saves once the cause is gone.
    void saveFailureExplained_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("sqlite");    // the reason as SQLite gives it, with its code
        QTest::addColumn<QString>("postgres");  // as PostgreSQL gives it
        QTest::newRow("disk full") << "full"
                                   << QStringLiteral("磁盘已满，无法写入数据库。请腾出磁盘空间后再试。（database or disk is full） (错误码:13)")
                                   << QStringLiteral("磁盘已满，无法写入数据库。请腾出磁盘空间后再试。"
                                                     "（could not extend file: No space left on device） (错误码:53100)");
        QTest::newRow("read-only") << "readonly"
                                   << QStringLiteral("数据库是只读的，无法写入。请检查数据库的写入权限后再试。"
                                                     "（attempt to write a readonly database） (错误码:8)")
                                   << QStringLiteral("数据库是只读的，无法写入。请检查数据库的写入权限后再试。"
                                                     "（cannot execute INSERT in a read-only transaction） (错误码:25006)");
        QTest::newRow("busy") << "busy"
                              << QStringLiteral("数据库正忙（其他用户或窗口正在写入），这次操作没有完成。请稍后再试。（database is locked） (错误码:5)")
                              << QStringLiteral("数据库正忙（其他用户或窗口正在写入），这次操作没有完成。请稍后再试。"
                                                "（canceling statement due to lock timeout） (错误码:55P03)");
    }
    void saveFailureExplained()
    {
        QFETCH(QString, cause);
        QFETCH(QString, sqlite);
        QFETCH(QString, postgres);
        Fixture f;
        db::Connection& c = *dmClient->adocnClothing;
        // The expected text depends on the backend, because each database words the reason and
        // numbers the code differently.
        const bool pg = f.tdb.isPostgres();
        // For the busy case the connection is closed, given a command timeout of 0 and reopened,
        // all before the window opens its list.
        if (cause == QLatin1String("busy")) {
            c.close();
            c.setCommandTimeout(0);
            c.open();
        }
        f.open();
        f.trigger("acNew");
        f.field("fCode").setAsString(QStringLiteral("09"));
        f.field("fName").setAsString(QStringLiteral("华中"));
        {
            std::optional<FailingCommits> failing;
            // For the busy case a transaction is held open on the fixture's second connection
            // while the window saves; it lives only inside this block.
            std::optional<db::Transaction> otherWriter;
            if (cause == QLatin1String("full"))
                failing.emplace(c, QStringList{QStringLiteral("tArea")}, FailingCommits::Cause::DiskFull);
            else if (cause == QLatin1String("readonly"))
                c.execute(pg ? QStringLiteral("set default_transaction_read_only = on") : QStringLiteral("pragma query_only = 1"));
            else
                otherWriter.emplace(*f.check);
            f.trigger("acSave");
        }
        if (cause == QLatin1String("readonly"))
            c.execute(pg ? QStringLiteral("set default_transaction_read_only = off") : QStringLiteral("pragma query_only = 0"));
        // The expected text is the usual prefix, a Chinese explanation, the database's message in
        // full-width brackets, and the code.
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("存盘失败!\n\r") + (pg ? postgres : sqlite)});
        QCOMPARE(f.messages.shown.first().title, QStringLiteral("Error"));
        QVERIFY(!f.inTransaction());
        QCOMPARE(f.list()->state(), db::DataSetState::Insert);
        QCOMPARE(f.field("fName").asString(), QStringLiteral("华中"));
        // With the cause gone the same input saves and no second box appears.
        f.trigger("acSave");
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.value(QStringLiteral("select fName from tArea where fCode='09'")).toString(), QStringLiteral("华中"));
    }

    void deleteError()
    {
        Fixture f;
        threeAreas(f);
        refuseBadRows(f);
        // Row 01 keeps its code, so it is still the first and current row when the list opens, and
        // the delete trigger now refuses it.
        f.sql(QStringLiteral("update tArea set fName='坏删' where fCode='01'"));
        f.open();
        f.messages.answer(os::Ok);
        f.trigger("acDelete");
        // Two boxes in all: the confirmation, then the error.
        QCOMPARE(f.messages.shown.size(), 2);
        QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("删除失败!\n\r拒绝删除 (错误码:")), qPrintable(f.messages.lastText()));
        QVERIFY(!f.inTransaction());
        // The refused row stays both in the list and in the table.
        QCOMPARE(f.list()->recordCount(), 3);
        QCOMPARE(f.count(QStringLiteral("tArea")), 3);
    }

    // The close question: Yes saves (and a refused save keeps the window, message shown once),
    // No drops the edit, Cancel keeps the window; a closed window shows the main tool bar.
    void closeQuestion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("boxes");
        // Yes saves the new row, so one row is stored and only the close question was shown.
        QTest::newRow("Yes") << "华西" << int(os::Yes) << true << 1 << 1;
        // With an empty name, Yes runs into the required-name check; its box is the second one,
        // and the window stays open in insert.
        QTest::newRow("Yes on a row that fails a check") << "" << int(os::Yes) << false << 0 << 2;
        QTest::newRow("No") << "华西" << int(os::No) << true << 0 << 1;
        QTest::newRow("Cancel") << "华西" << int(os::Cancel) << false << 0 << 1;
    }
    void closeQuestion()
    {
        QFETCH(QString, name);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(int, saved);
        QFETCH(int, boxes);
        Fixture f;
        f.open();
        f.trigger("acNew");
        f.field("fCode").setAsString(QStringLiteral("04"));
        f.field("fName").setAsString(name);
        f.messages.answer(answer);
        f.trigger("acExit");
        // Closing deletes the window later; processing the deferred deletions first lets f.window
        // report whether it is gone.
        processDeletes();
        QCOMPARE(f.messages.shown.first().text, QStringLiteral("是否保存当前的修改？"));
        QCOMPARE(f.messages.shown.size(), boxes);
        QCOMPARE(f.window.isNull(), closed);
        // The main tool bar is shown again only when the info window has closed.
        QCOMPARE(f.main.toolBarVisible, closed);
        QCOMPARE(f.count(QStringLiteral("tArea")), saved);
        QVERIFY(!f.inTransaction());
        if (!closed)
            QCOMPARE(f.list()->state(), db::DataSetState::Insert);
    }

    // The unique code: another row's code is refused and the field keeps its value; the row
    // being edited may keep (or be saved with) its own code.
    void uniqueCode()
    {
        Fixture f;
        threeAreas(f);
        f.open();
        // The first row, code 01, is current after opening.
        f.trigger("acModify");  // row 01
        // The refused assignment runs inside os::guarded; afterwards the unique-code box has been
        // shown and the field still holds 01.
        os::guarded([&] { f.field("fCode").setAsString(QStringLiteral("02")); });
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("编码重复，请重新输入")});
        QCOMPARE(f.field("fCode").asString(), QStringLiteral("01"));
        // Assigning the row's own code is accepted: the uniqueness check does not compare the
        // edited row with itself.
        f.field("fCode").setAsString(QStringLiteral("01"));
        f.field("fName").setAsString(QStringLiteral("华东区"));
        f.trigger("acSave");
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.value(QStringLiteral("select fName from tArea where fCode='01'")).toString(), QStringLiteral("华东区"));
        f.trigger("acNew");
        // A new row may not take 01 either; the box is the second shown, and the field stays null
        // because the new row had no code.
        os::guarded([&] { f.field("fCode").setAsString(QStringLiteral("01")); });
        QCOMPARE(f.messages.shown.size(), 2);
        QVERIFY(f.field("fCode").isNull());
    }

    // The row picked in the find dialog becomes the current row; a cancel moves nothing.
    void findDialog()
    {
        Fixture f;
        threeAreas(f);
        f.open();
        // modalHook is static: this one receives the find dialog that acFind shows, searches,
        // checks there is one match and confirms.
        TfrmBase::modalHook = [](TfrmBase& d) {
            auto& dialog = static_cast<masterdata::FindDialog&>(d);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("查找"));
            dialog.edtSearch->setText(QStringLiteral("华北"));
            // Searching 华北 leaves one row, the area with code 03, which becomes current after OK.
            QCOMPARE(dialog.grdLookup->model()->rowCount(), 1);
            dialog.btnOK->click();
        };
        f.trigger("acFind");
        QCOMPARE(f.field("fCode").asString(), QStringLiteral("03"));
        bool shown = false;
        TfrmBase::modalHook = [&shown](TfrmBase& d) {
            shown = true;
            auto& dialog = static_cast<masterdata::FindDialog&>(d);
            // Typing 01 and cancelling must leave 03 current.
            dialog.edtSearch->setText(QStringLiteral("01"));
            dialog.btnCancel->click();
        };
        f.trigger("acFind");
        // Reset because the hook is static and would otherwise act on dialogs in later tests.
        TfrmBase::modalHook = {};
        QVERIFY(shown);
        QCOMPARE(f.field("fCode").asString(), QStringLiteral("03"));
    }

    // Clicking another row of the grid while editing: a changed row is saved first (a refused
    // save keeps it current and in edit), an unchanged one is dropped.
    void gridLeavesRow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("stored");
        QTest::newRow("changed: saved") << "华东区" << "03" << "华东区";
        // An empty name fails the required check, so row 01 stays current, still in edit, with its
        // stored name unchanged.
        QTest::newRow("refused: stays") << "" << "01" << "华东";
        // "-" means the name is not touched, so the row is unchanged and the edit is simply
        // dropped.
        QTest::newRow("unchanged: dropped") << "-" << "03" << "华东";
    }
    void gridLeavesRow()
    {
        QFETCH(QString, name);
        QFETCH(QString, current);
        QFETCH(QString, stored);
        Fixture f;
        threeAreas(f);
        TestInfo* w = f.open();
        f.trigger("acModify");
        if (name != QLatin1String("-"))
            f.field("fName").setAsString(name);
        QTreeView* view = w->grid->view();
        // Grid row 2 is code 03, given the fCode ordering of the query.
        const QRect third = view->visualRect(w->grid->model()->indexOfRow(2, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(f.field("fCode").asString(), current);
        // Only the refused case is still editing after the click.
        QCOMPARE(f.list()->isEditing(), name.isEmpty());
        QCOMPARE(f.value(QStringLiteral("select fName from tArea where fCode='01'")).toString(), stored);
        QVERIFY(!f.inTransaction());
    }

    // A new row's code box holding a duplicate code typed by the user: 取消 and closing the
    // window drop it unchecked; moving on (Tab, Enter, a click into another box) and 保存 check it
    // and keep the focus in the box.
    void pendingDuplicateCode_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");  // the one box shown
        QTest::addColumn<bool>("closed");
        for (const char* window : {"areas", "suppliers", "products"}) {
            // The duplicate message starts with the kind of record the window edits.
            const QString duplicate = QString::fromUtf8(window == QLatin1String("areas") ? "地区" : window == QLatin1String("suppliers") ? "供应商" : "产品")
                + QStringLiteral("编码重复，请重新输入");
            // Each row is named "window: gesture" and gets its first two columns here; the caller
            // streams answer, message and closed.
            const auto row = [&](const char* gesture) -> QTestData& {
                return QTest::newRow(qPrintable(QString::fromLatin1(window) + QStringLiteral(": ") + QString::fromUtf8(gesture))) << window << gesture;
            };
            // Cancel asks once and, answered OK, drops the row without checking its code.
            row("tbtCancel") << int(os::Ok) << "您确定要取消修改吗?" << false;
            // Exit and the title bar close ask the save question; No closes the window without
            // checking the code.
            row("tbtExit") << int(os::No) << "是否保存当前的修改？" << true;
            row("title bar close") << int(os::No) << "是否保存当前的修改？" << true;
            // An answer of 0 queues nothing, since the only box is the duplicate-code message,
            // which needs no choice.
            row("tbtSave") << 0 << duplicate << false;
            row("Tab") << 0 << duplicate << false;
            row("Enter") << 0 << duplicate << false;
            row("dbedtName") << 0 << duplicate << false;
            // Only the product and customer windows have pages, so only they get the page gesture.
            if (window != QLatin1String("areas"))  // the windows with pages
                row("another page") << 0 << duplicate << false;
        }
    }
    void pendingDuplicateCode()
    {
        QFETCH(QString, window);
        QFETCH(QString, gesture);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(bool, closed);
        // The fixture is typed on the base window because the concrete window differs per row.
        InfoFixture<TfrmBaseInfoBase> f;
        const bool areas = window == QLatin1String("areas"), products = window == QLatin1String("products");
        const QString table = areas ? QStringLiteral("tArea") : products ? QStringLiteral("tProduct") : QStringLiteral("tCustomer");
        const QString stored = areas ? QStringLiteral("01") : products ? QStringLiteral("P1") : QStringLiteral("S1");
        // Each table is reset to exactly one row, holding the code the test will type again.
        f.sql(QStringLiteral("delete from tCustomer; delete from tArea; delete from tProduct;"
                             "insert into tArea (fParentID,fCode,fName,fParentCode) values (0,'01','华东','');"
                             "insert into tCustomer (fCode,fName) values ('S1','一号');"
                             "insert into tProduct (fCode,fName,fTypeID,fTypeCode) values ('P1','一号',1,'001')"));
        if (areas) {
            f.window = new TfrmBaseArea;
        } else if (products) {
            f.window = new TfrmBaseProduct;
            // The product and customer windows show a lookup window of their own; closing it keeps
            // keys and focus on the tested window.
            frmLookupProduct->close();  // the search dialog shown beside the window
        } else {
            f.window = new TfrmBaseCustomer;
            frmLookupProCus->close();
        }
        f.show(f.window);
        QVERIFY(QTest::qWaitForWindowActive(f.window->window()));
        // The area window starts its new row through bbtParent, the others through tbtNew.
        QTest::mouseClick(f.window->findChild<QToolButton*>(areas ? "bbtParent" : "tbtNew"), Qt::LeftButton);
        auto* code = f.window->findChild<widgets::DBEdit*>(QStringLiteral("dbedtCode"));
        // Starting a new row puts the focus in the code box, where the keys below go.
        QCOMPARE(QApplication::focusWidget(), code);
        // Kept to prove later that the refused typed code never reached the field.
        const QVariant before = f.field("fCode").value();
        // Ctrl+A selects any prefilled code, so the typed code replaces it instead of being
        // appended.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_A, Qt::ControlModifier);  // over a prefilled code
        for (const QChar key : stored)
            QTest::keyClick(QGuiApplication::focusWindow(), key.toLatin1());
        QCOMPARE(f.list()->state(), db::DataSetState::Insert);

        // Only the cancel and close gestures ask a question; for the others nothing is queued.
        if (answer)
            f.messages.answer(answer);
        if (gesture == QLatin1String("Tab"))
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
        else if (gesture == QLatin1String("Enter"))
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        else if (gesture == QLatin1String("title bar close")) {
            auto* sub = qobject_cast<QMdiSubWindow*>(f.window->parentWidget());
            // The title bar presses the button the mouse moved onto.
            QTest::mouseMove(sub, sub->rect().center());
            QTest::mouseMove(sub, closeButtonOf(sub));
            QTest::mouseClick(sub, Qt::LeftButton, {}, closeButtonOf(sub));
        } else if (gesture == QLatin1String("another page")) {
            QTabBar* tabs = f.window->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->tabBar();
            // tabRect(1) is the second page, so the click leaves the page that holds the code box.
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        } else {
            // The remaining gestures are object names (tbtCancel, tbtExit, tbtSave, dbedtName)
            // clicked directly.
            QTest::mouseClick(f.window->findChild<QWidget*>(gesture), Qt::LeftButton);
        }
        processDeletes();

        QCOMPARE(f.messages.texts(), QStringList{message});
        // The table still holds only its original row: nothing was saved in any case.
        QCOMPARE(f.count(table), 1);
        QVERIFY(!f.inTransaction());
        QCOMPARE(f.window.isNull(), closed);
        if (closed)
            return;
        // After cancel the list is back on its one stored row, whose code shows in the box.
        if (answer) {  // dropped: the list back on its stored row
            QCOMPARE(f.list()->state(), db::DataSetState::Browse);
            QCOMPARE(f.list()->recordCount(), 1);
            QCOMPARE(code->text(), stored);
        } else {  // refused: the typed code kept for correction, in sight (its page back)
            QCOMPARE(f.list()->state(), db::DataSetState::Insert);
            // QTRY_COMPARE keeps retrying, since the focus may return to the code box only after
            // events are processed.
            QTRY_COMPARE(QApplication::focusWidget(), code);
            QVERIFY(code->isVisible());
            QCOMPARE(code->text(), stored);
            // The field still holds its value from before the typing, while the box keeps the
            // typed text.
            QCOMPARE(f.field("fCode").value(), before);
        }
    }

    // A hidden tool button keeps its action's shortcut, which wins over a line edit's own use
    // of the keys.
    void hiddenActionShortcut()
    {
        Fixture f;
        TestInfo* w = f.open();
        // Hides the button only; the action stays in the window.
        w->hideToolButton(f.action("acNew"));
        // Retried because the button may become hidden only after events are processed.
        QTRY_VERIFY(!w->findChild<QToolButton*>(QStringLiteral("tbtNew"))->isVisibleTo(w));
        w->activateWindow();
        w->code->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        // Ctrl+Ins is also a copy key for a line edit, yet the hidden acNew's shortcut wins.
        QTest::keyClick(w->code, Qt::Key_Insert, Qt::ControlModifier);
        // Insert state shows that acNew ran rather than the line edit handling the key.
        QCOMPARE(f.list()->state(), db::DataSetState::Insert);
    }
};

// Creates the application the widget tests need and runs every private slot, each data-driven slot
// once per data row.
QTEST_MAIN(TestInfoBase)
#include "test_infobase.moc"
