/*
 * Checks the Tbaseform list window: its tool buttons and grid settings, the export to an .xls file
 * behind ToolButton4, the close rules for the main tool bar, and the Tbaseeditform dialog.
 * ListWindow binds the grid to a query and gives it five columns, as descendants do. Each test
 * opens the window as a child of a StubMain and clicks its buttons. ScriptedFiles supplies the
 * save dialog's answer and records what was asked. ScriptedMessages records the message boxes
 * shown and gives them the answer a test sets. The export tests then read the output folder and
 * the recorded messages.
 */
#include "../widgets/gridfixture.h"
#include "support/scriptedfiles.h"
#include "support/scriptedmessages.h"
#include "support/stubmainframe.h"

#include "forms/baseedit.h"
#include "forms/baseuint.h"
#include "forms/mainframe.h"
#include "platform/os/filedialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

// A list window as the descendants build it: the grid bound to a result with columns.
class ListWindow : public Tbaseform {
public:
    explicit ListWindow(db::Query* q)
    {
        // The data source is parented to the window, so it is freed along with it.
        ds = new db::DataSource(q, this);
        dxDBGrid1->setDataSource(ds);
        widgets::GridColumn code, name, qty, price, date;
        code.fieldName = "fCode";
        code.caption = "编码";
        name.fieldName = "fName";
        name.caption = "名称";
        qty.fieldName = "fQty";
        qty.caption = "数量";
        // This format does not reach the export: 0.10 is written as 0.1 in exportWritesEveryRow.
        qty.displayFormat = "0.00";
        qty.summary = widgets::SummaryKind::Sum;
        price.fieldName = "fPrice";
        price.caption = "单价";
        price.displayFormat = "0.0000";
        date.fieldName = "fDate";
        date.caption = "日期";
        dxDBGrid1->setColumns({code, name, qty, price, date});
    }
    db::DataSource* ds;
};

QByteArray fileBytes(const QString& path)
{
    // A file that cannot be opened gives an empty array, so a comparison against "old" also works
    // for a missing file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestBaseForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout();
    void exportWritesEveryRow();
    void exportFileName_data();
    void exportFileName();
    void exportOverwriteAsks_data();
    void exportOverwriteAsks();
    void exportFailureLeavesNothing();
    void closeRule_data();
    void closeRule();
    void closeBoxShowsToolBar();
    void editDialog();
};

void TestBaseForm::layout()
{
    StubMain main;
    auto* w = new Tbaseform;
    main.addChildWindow(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("baseform"));
    // The parent is the child window frame that addChildWindow made, and it opens maximised.
    QVERIFY(w->parentWidget()->isMaximized());
    const QList<std::tuple<QString, QString, QString>> buttons = {
        {"ToolButton1", "增加", "增加数据"},    {"ToolButton2", "修改信息", "修改数据"},
        {"ToolButton3", "删除信息", "删除数据"}, {"ToolButton6", "查询", "查询数据"},
        {"ToolButton4", "导出EXCEL", "导出数据到EXCEL"}, {"ToolButton5", "打印", "打印数据"},
        {"ToolButton9", "关闭", "退出窗口"}};
    // Starting at -1 lets a first button at x = 0 pass the left-to-right check.
    int lastX = -1;
    for (const auto& [name, caption, hint] : buttons) {
        auto* b = w->findChild<QToolButton*>(name);
        QVERIFY2(b, qPrintable(name));
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->toolTip(), hint);
        QVERIFY(b->x() > lastX);  // in this order, left to right
        lastX = b->x();
    }
    auto* grid = w->findChild<widgets::DBGrid*>("dxDBGrid1");
    QVERIFY(grid);
    QVERIFY(grid->isReadOnly());
    QVERIFY(grid->footerVisible());
    QVERIFY(grid->groupPanelVisible());
    QVERIFY(grid->deleteEnabled());
    auto* dialog = w->findChild<os::SaveDialog*>("SaveDialog1");
    QVERIFY(dialog);
    QCOMPARE(dialog->filter, QStringLiteral("Excel文件|*.xls"));
    // No default extension is set on the dialog; the export adds .xls itself, as exportFileName
    // shows.
    QVERIFY(dialog->defaultExt.isEmpty());
}

void TestBaseForm::exportWritesEveryRow()
{
    GridFixture fx;
    fx.addLine("A1", "螺丝\"M6\"", "五金", 0.10, 1.2345, "2026-01-05");
    fx.addLine("A2", "螺母", "五金", 1234567.89, 2.5, "2026-02-28");
    fx.addLine("B1", "胶水", "化工", QVariant(), QVariant(), QVariant());
    auto q = fx.query("select * from tLine order by id");
    StubMain main;
    auto* w = new ListWindow(q.get());
    main.addChildWindow(w);
    // Row 1 is current, yet all three rows are still expected in the file.
    q->moveTo(1);  // one row selected: every row is still written
    ScriptedFiles files;
    // A name without an extension, so the export appends .xls.
    files.answer = fx.dir.filePath("采购明细");
    ScriptedMessages messages;
    w->findChild<QToolButton*>("ToolButton4")->click();
    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(files.asked[0].filter, QStringLiteral("Excel文件|*.xls"));
    // The export says where the file went.
    QCOMPARE(messages.texts(), QStringList{"已导出到文件 " + QDir::toNativeSeparators(fx.dir.filePath("采购明细.xls"))});
    // Values are written raw: 1234567.89 has no grouping, 2.5 has no padding to four places, the
    // quote in the name is kept, and null cells come out empty.
    QCOMPARE(readXls(fx.dir.filePath("采购明细.xls")),
             (QStringList{"#Sheet1", "编码|名称|数量|单价|日期",
                          "A1|螺丝\"M6\"|0.1|1.2345|date:2026-01-05",
                          "A2|螺母|1234567.89|2.5|date:2026-02-28",
                          "B1|胶水|||"}));
}

// The .xls check ignores case, so b.XLS is kept as it is, while c.txt becomes c.txt.xls; an empty
// or all-blank name counts as cancelled and writes nothing.
void TestBaseForm::exportFileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("without extension") << "a" << QStringList{"a.xls"};
    QTest::newRow("ending in .xls") << "a.xls" << QStringList{"a.xls"};
    QTest::newRow("ending in .XLS") << "b.XLS" << QStringList{"b.XLS"};
    QTest::newRow("other extension") << "c.txt" << QStringList{"c.txt.xls"};
    QTest::newRow("cancelled") << "" << QStringList{};
    QTest::newRow("blank name") << "   " << QStringList{};
}

void TestBaseForm::exportFileName()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, written);
    GridFixture fx;
    fx.addLine("A1", "螺丝", "五金", 1);
    auto q = fx.query("select * from tLine");
    StubMain main;
    auto* w = new ListWindow(q.get());
    main.addChildWindow(w);
    ScriptedFiles files;
    // Empty and blank answers are passed as they are, not joined to the folder, so the export sees
    // the bare text.
    files.answer = chosen.trimmed().isEmpty() ? chosen : fx.dir.filePath(chosen);
    ScriptedMessages messages;
    w->findChild<QToolButton*>("ToolButton4")->click();
    // The patterns match every expected name, and also a file named by blanks, so a stray file
    // would make the comparison fail.
    QStringList found = QDir(fx.dir.path()).entryList({"*.xls", "*.XLS", "*.txt", "a*", "   *"}, QDir::Files);
    QCOMPARE(found, written);
    // Each written file brings exactly one message, saying where it went; a cancel shows none.
    QCOMPARE(messages.shown.size(), written.size());  // where the file went, when written
}

void TestBaseForm::exportOverwriteAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("OK replaces") << int(os::Ok) << true;
    QTest::newRow("cancel keeps") << int(os::Cancel) << false;
}

void TestBaseForm::exportOverwriteAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    GridFixture fx;
    fx.addLine("A1", "螺丝", "五金", 1);
    auto q = fx.query("select * from tLine");
    StubMain main;
    auto* w = new ListWindow(q.get());
    main.addChildWindow(w);
    const QString path = fx.dir.filePath("a.xls");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The content "old" marks the file as unchanged if it survives.
        f.write("old");
    }
    ScriptedFiles files;
    files.answer = path;
    ScriptedMessages messages;
    messages.answer(answer);
    w->findChild<QToolButton*>("ToolButton4")->click();
    // The first message is the overwrite question; after OK a second message reports the export.
    QCOMPARE(messages.shown.size(), replaced ? 2 : 1);
    QVERIFY(messages.shown[0].text.contains("a.xls"));
    QCOMPARE(messages.shown[0].buttons, int(os::Ok | os::Cancel));
    QCOMPARE(fileBytes(path) != "old", replaced);
    // The chosen name already ends in .xls, so no second extension is added.
    QVERIFY(!QFile::exists(path + ".xls"));
}

void TestBaseForm::exportFailureLeavesNothing()
{
    GridFixture fx;
    fx.addLine("A1", "螺丝", "五金", 1);
    auto q = fx.query("select * from tLine");
    StubMain main;
    auto* w = new ListWindow(q.get());
    main.addChildWindow(w);
    ScriptedFiles files;
    // The folder does not exist, so the write fails.
    files.answer = fx.dir.filePath("no such folder/a.xls");  // cannot be written
    ScriptedMessages messages;
    w->findChild<QToolButton*>("ToolButton4")->click();
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.lastText().contains("a.xls"));
    QVERIFY(!QFile::exists(files.answer));
    // Apart from files whose names begin with w.db, the folder must be empty, so no partial file
    // is left behind.
    QStringList left = QDir(fx.dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    left.removeIf([](const QString& f) { return f.startsWith("w.db"); });
    QCOMPARE(left, QStringList{});
    QVERIFY(w->isVisible());  // the window stays as it was
}

void TestBaseForm::closeRule_data()
{
    QTest::addColumn<int>("others");
    QTest::addColumn<bool>("toolBar");
    // Closing the last child window shows the main tool bar again; with another child still open,
    // it stays hidden.
    QTest::newRow("alone") << 0 << true;
    QTest::newRow("another window open") << 1 << false;
}

void TestBaseForm::closeRule()
{
    QFETCH(int, others);
    QFETCH(bool, toolBar);
    StubMain main;
    for (int i = 0; i < others; ++i)
        main.addChildWindow(new Tbaseform);
    QPointer<Tbaseform> w = new Tbaseform;
    main.addChildWindow(w);
    // The tool bar is hidden first, so its visibility afterwards shows what the close did.
    main.hideToolBar();
    w->findChild<QToolButton*>("ToolButton9")->click();
    QCOMPARE(main.toolBarVisible, toolBar);
    // Deferred deletes are flushed so that the QPointer turns null if the window was freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);  // freed after the close
    QCOMPARE(main.childWindowCount(), others);
}

void TestBaseForm::closeBoxShowsToolBar()
{
    StubMain main;
    main.addChildWindow(new Tbaseform);
    QPointer<Tbaseform> w = new Tbaseform;
    main.addChildWindow(w);
    main.hideToolBar();
    // Unlike ToolButton9 in closeRule, the frame's close box shows the tool bar even while another
    // child window stays open.
    w->parentWidget()->close();  // the child window's close box
    QVERIFY(main.toolBarVisible);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
}

void TestBaseForm::editDialog()
{
    Tbaseeditform d;
    QCOMPARE(d.windowTitle(), QStringLiteral("baseeditform"));
    QVERIFY(d.findChild<QGroupBox*>("GroupBox1"));
    auto* save = d.findChild<QToolButton*>("SpeedButton1");
    auto* exit = d.findChild<QToolButton*>("SpeedButton2");
    QCOMPARE(save->text(), QStringLiteral("保存"));
    QCOMPARE(exit->text(), QStringLiteral("退出"));
    QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
    d.show();
    // 保存 has nothing bound to it in the base, so the dialog stays shown; 退出 hides it.
    save->click();  // the base binds nothing to 保存
    QVERIFY(d.isVisible());
    exit->click();
    QVERIFY(!d.isVisible());
}

QTEST_MAIN(TestBaseForm)
#include "test_baseform.moc"
