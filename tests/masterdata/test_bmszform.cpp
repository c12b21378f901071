// The salesmen window and its dialog: add, modify (one name check for both modes), delete
// (the question names salesmen; one of two identical salesmen), search.
#include "listfixture.h"
#include "masterdata/bmsz_form.h"
#include "masterdata/bmszedit_unit.h"
#include "platform/widgets/dbgrid.h"
#include "support/failingcommits.h"
#include "support/transactionsonly.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>
#include <optional>

namespace {

struct Salesmen : ListFixture<Tbmszform> {
    explicit Salesmen(const QString& data = QStringLiteral("insert into tseller (fcode, fname, fnotes) values "
                                                           "('01', '王五', '华东'), ('02', '李四', ''), ('10', '赵六', 'O''Brien')"))
        : ListFixture(data)
    {
    }
    db::Query* list() const { return DM->Qdepartment; }
    QString rows()
    {
        return value(QStringLiteral("select group_concat(r, ';') from (select fcode || '|' || fname || '|' || coalesce(fnotes, '') as r "
                                    "from tseller order by fID) t")).toString();
    }
    // The dialog's boxes.
    static QLineEdit* code() { return bmszeditform->findChild<QLineEdit*>(QStringLiteral("FlatEdit1")); }
    static QLineEdit* name() { return bmszeditform->findChild<QLineEdit*>(QStringLiteral("FlatEdit2")); }
    static QPlainTextEdit* notes() { return bmszeditform->findChild<QPlainTextEdit*>(QStringLiteral("FlatMemo1")); }
    static void dialogClick(const char* button) { bmszeditform->findChild<QToolButton*>(QLatin1String(button))->click(); }
    static void fill(const QString& c, const QString& n, const QString& r)
    {
        if (code()->isEnabled())
            code()->setText(c);
        name()->setText(n);
        notes()->setPlainText(r);
    }
    bool locate(const QString& code) const { return list()->locate(QStringLiteral("fcode"), code); }
    // The codes as the grid shows them, and the one of its current row.
    QStringList shownCodes() const
    {
        QStringList out;
        const QAbstractItemModel* m = control<widgets::DBGrid>("dxDBGrid1")->view()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    }
    QString currentCode() const { return control<widgets::DBGrid>("dxDBGrid1")->view()->currentIndex().siblingAtColumn(0).data().toString(); }
};

}  // namespace

class TestBmszForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Opened by its menu name on every salesman; query and print are not on the tool bar.
    void opening()
    {
        Salesmen f;
        f.window = qobject_cast<Tbmszform*>(windowFactory(QStringLiteral("BMSZFORM"))());
        f.main.addChildWindow(f.window);
        QCOMPARE(f.window.data(), bmszform.data());
        QCOMPARE(f.window->windowTitle(), QStringLiteral("业务员资料"));
        QCOMPARE(f.list()->recordCount(), 3);
        QVERIFY(f.control<QToolButton>("ToolButton6")->isHidden());
        QVERIFY(f.control<QToolButton>("ToolButton5")->isHidden());
        QCOMPARE(f.control<QToolButton>("ToolButton1")->toolTip(), QStringLiteral("增加"));
    }

    // Add mode: each 保存 writes a salesman and empties the boxes for the next; a missing name is
    // refused with the boxes kept; Enter in the memo moves on instead of breaking the line.
    void add()
    {
        Salesmen f;
        f.open();
        QStringList afterSave;
        f.withDialog(
            [&] {
                QCOMPARE(bmszeditform->windowTitle(), QStringLiteral("业务员设置"));
                QVERIFY(f.code()->isEnabled());
                QVERIFY(bmszeditform->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->isVisible());
                QVERIFY(!bmszeditform->findChild<QToolButton*>(QStringLiteral("editbutton"))->isVisible());
                f.fill(QStringLiteral(" 03 "), QStringLiteral(" 孙七 "), QStringLiteral("华南"));
                QTest::keyClick(f.notes(), Qt::Key_Return);
                QCOMPARE(f.notes()->toPlainText(), QStringLiteral("华南"));
                f.dialogClick("SpeedButton1");
                afterSave << f.code()->text() << f.name()->text() << f.notes()->toPlainText();
                QCOMPARE(bmszeditform->focusWidget(), f.code());
                QVERIFY(f.list()->locate(QStringLiteral("fcode"), QStringLiteral("03")));
                f.fill(QStringLiteral("04"), QStringLiteral("  "), QStringLiteral("备注"));
                f.dialogClick("SpeedButton1");
                QCOMPARE(bmszeditform->focusWidget(), f.name());
                QCOMPARE(f.code()->text(), QStringLiteral("04"));
                QCOMPARE(f.notes()->toPlainText(), QStringLiteral("备注"));
                f.dialogClick("SpeedButton2");
            },
            [&] { f.click("ToolButton1"); });
        QCOMPARE(afterSave, (QStringList{"", "", ""}));
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("名称不能为空，请名称。")});
        QCOMPARE(f.messages.shown.first().title, QStringLiteral("提示"));
        QCOMPARE(f.rows(), QStringLiteral("01|王五|华东;02|李四|;10|赵六|O'Brien;03|孙七|华南"));
        QVERIFY(!bmszeditform);
    }

    // The grid is sorted by 编码: a salesman added or changed in the dialog takes his place in
    // it, and stays the current row.
    void sortedAfterSave_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("增加") << true;
        QTest::newRow("修改信息") << false;
    }
    void sortedAfterSave()
    {
        QFETCH(bool, add);
        Salesmen f;
        f.open();
        QCOMPARE(f.shownCodes(), (QStringList{"01", "02", "10"}));
        QVERIFY(f.locate(QStringLiteral("02")));
        QStringList during;
        f.withDialog(
            [&] {
                f.fill(QStringLiteral("03"), QStringLiteral("孙七"), QString());
                f.dialogClick(add ? "SpeedButton1" : "editbutton");
                during = f.shownCodes();
                f.dialogClick("SpeedButton2");
            },
            [&] { f.click(add ? "ToolButton1" : "ToolButton2"); });
        const QStringList sorted = add ? QStringList{"01", "02", "03", "10"} : QStringList{"01", "02", "10"};
        QCOMPARE(during, sorted);
        QCOMPARE(f.shownCodes(), sorted);
        QCOMPARE(f.currentCode(), add ? QStringLiteral("03") : QStringLiteral("02"));
    }

    // Grouped by 名称, a click on a group's header row leaves no record current: 修改信息,
    // 删除信息, a double click and Ctrl+Delete act on nothing (not on the record current before);
    // a click on a salesman's row makes him the one they act on.
    void groupRowActsOnNothing_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("修改信息") << "ToolButton2";
        QTest::newRow("删除信息") << "ToolButton3";
        QTest::newRow("double click") << "double click";
        QTest::newRow("Ctrl+Delete") << "Ctrl+Delete";
    }
    void groupRowActsOnNothing()
    {
        QFETCH(QString, gesture);
        Salesmen f;
        f.open();
        auto* grid = f.control<widgets::DBGrid>("dxDBGrid1");
        QTreeView* view = grid->view();
        grid->addGroupField(QStringLiteral("fname"));
        QVERIFY(f.locate(QStringLiteral("10")));
        f.main.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.main.area));
        // The groups in name order: 李四, 王五, 赵六.
        const auto groupRow = [&](int g) { return view->model()->index(g, 0); };
        const auto act = [&](const QModelIndex& row) {
            QString dialogCode = QStringLiteral("(no dialog)");
            f.withDialog([&] {
                             if (bmszeditform)  // run by the keys' events when no dialog opens
                                 dialogCode = f.code()->text();
                         },
                         [&] {
                             const QPoint at = view->visualRect(row).center();
                             QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                             if (gesture == QLatin1String("double click"))
                                 QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
                             else if (gesture == QLatin1String("Ctrl+Delete"))
                                 QTest::keyClick(QApplication::focusWindow(), Qt::Key_Delete, Qt::ControlModifier);
                             else
                                 f.click(gesture.toLatin1().constData());
                         });
            return dialogCode;
        };
        f.messages.answer(os::Cancel);
        QVERIFY(grid->model()->isGroup(groupRow(0)));
        QCOMPARE(act(groupRow(0)), QStringLiteral("(no dialog)"));
        QCOMPARE(f.messages.texts(), QStringList());
        QVERIFY(!grid->hasCurrentRecord());
        QVERIFY(!f.list()->isEditing());

        // The salesman under 王五's header.
        const QString code = act(view->model()->index(0, 0, groupRow(1)));
        QVERIFY(grid->hasCurrentRecord());
        if (gesture.startsWith(QLatin1String("ToolButton2")) || gesture == QLatin1String("double click")) {
            QCOMPARE(code, QStringLiteral("01"));
        } else {
            const QString question = gesture == QLatin1String("Ctrl+Delete") ? widgets::DBGrid::deleteQuestion()
                                                                              : QStringLiteral("您确认要删除[ 王五 ]业务员信息吗？");
            QCOMPARE(f.messages.texts(), QStringList{question});
        }
    }

    // Typing in the remark stops at fnotes' width (200), as the code and name stop at theirs.
    void remarkStopsAtItsWidth()
    {
        Salesmen f;
        f.open();
        f.withDialog(
            [&] {
                f.fill(QStringLiteral("03"), QStringLiteral("孙七"), QString());
                f.notes()->setFocus();
                QVERIFY(QTest::qWaitForWindowActive(bmszeditform));
                for (int i = 0; i < 302; ++i)
                    QTest::keyClick(QApplication::focusWindow(), Qt::Key_X);
                QCOMPARE(f.notes()->toPlainText().size(), 200);
                f.notes()->setPlainText(QString(250, QChar(0x5907)));
                QCOMPARE(f.notes()->toPlainText(), QString(200, QChar(0x5907)));
                f.dialogClick("SpeedButton1");
                f.dialogClick("SpeedButton2");
            },
            [&] { f.click("ToolButton1"); });
        QCOMPARE(f.value(QStringLiteral("select fnotes from tseller where fcode = '03'")).toString(), QString(200, QChar(0x5907)));
    }

    // Edit mode, through 修改信息 or a double click: the code is shown and cannot change, an
    // emptied name is refused as in add mode, a new name is written.
    void modify_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("修改信息") << false;
        QTest::newRow("double click") << true;
    }
    void modify()
    {
        QFETCH(bool, doubleClick);
        Salesmen f;
        f.open();
        QVERIFY(f.locate(QStringLiteral("02")));
        f.withDialog(
            [&] {
                QVERIFY(!f.code()->isEnabled());
                QCOMPARE(f.code()->text(), QStringLiteral("02"));
                QCOMPARE(f.name()->text(), QStringLiteral("李四"));
                QVERIFY(bmszeditform->findChild<QToolButton*>(QStringLiteral("editbutton"))->isVisible());
                QVERIFY(!bmszeditform->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->isVisible());
                f.name()->clear();
                f.dialogClick("editbutton");
                QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("名称不能为空，请名称。")});
                f.fill(QString(), QStringLiteral("李四四"), QStringLiteral("调岗"));
                f.dialogClick("editbutton");
                f.dialogClick("SpeedButton2");
            },
            [&] {
                if (doubleClick) {
                    QTreeView* v = f.control<widgets::DBGrid>("dxDBGrid1")->view();
                    const QModelIndex row = v->currentIndex();
                    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(row).center());
                } else {
                    f.click("ToolButton2");
                }
            });
        QCOMPARE(f.rows(), QStringLiteral("01|王五|华东;02|李四四|调岗;10|赵六|O'Brien"));
        QVERIFY(!f.list()->isEditing());
    }

    // 修改信息 and 删除信息 on an empty list do nothing and ask nothing.
    void emptyList()
    {
        Salesmen f{QString()};
        f.open();
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = bmszeditform;
            if (bmszeditform)
                bmszeditform->close();
        });
        f.click("ToolButton2");
        f.click("ToolButton3");
        QTest::qWait(10);
        QVERIFY(!shown);
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.list()->state(), db::DataSetState::Browse);
        QCOMPARE(f.value(QStringLiteral("select count(*) from tseller")).toInt(), 0);
    }

    // 删除信息 names the salesman; OK deletes that salesman only, even beside an identical one;
    // Cancel keeps it.
    void remove_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("ok") << int(os::Ok) << 2;
        QTest::newRow("cancel") << int(os::Cancel) << 3;
    }
    void remove()
    {
        QFETCH(int, answer);
        QFETCH(int, left);
        Salesmen f(QStringLiteral("insert into tseller (fcode, fname) values ('', '王五'), ('', '王五'), ('02', '李四')"));
        f.open();
        QVERIFY(f.list()->locate(QStringLiteral("fname"), QStringLiteral("王五")));
        f.messages.answer(answer);
        f.click("ToolButton3");
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("您确认要删除[ 王五 ]业务员信息吗？")});
        QCOMPARE(f.messages.shown.first().title, QStringLiteral("提示"));
        QCOMPARE(f.value(QStringLiteral("select count(*) from tseller")).toInt(), left);
        QCOMPARE(f.list()->recordCount(), left);
    }

    // Each write of the window and its dialog runs in a transaction: one whose commit fails
    // stores nothing, says why and keeps what was typed (the dialog's boxes, the list's row);
    // the same 保存 or 删除 once the cause is gone stores it once.
    void failedCommit_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("rows");  // after the second attempt
        QTest::newRow("add") << "add" << "01|王五|华东;02|李四|;10|赵六|O'Brien;03|孙七|华南";
        QTest::newRow("modify") << "modify" << "01|王五|华东;02|李四四|调岗;10|赵六|O'Brien";
        QTest::newRow("delete") << "delete" << "01|王五|华东;10|赵六|O'Brien";
    }
    void failedCommit()
    {
        QFETCH(QString, action);
        QFETCH(QString, rows);
        Salesmen f;
        db::Connection& c = *DM->ADOCon;
        const QStringList tables{QStringLiteral("tseller")};
        const TransactionsOnly transactionsOnly(c, tables);
        f.open();
        QVERIFY(f.locate(QStringLiteral("02")));
        const QString before = f.rows();
        std::optional<FailingCommits> failing(std::in_place, c, tables);
        const QString reason = failing->message();
        const auto failedOnce = [&] {
            QCOMPARE(f.messages.shown.size(), action == QLatin1String("delete") ? 2 : 1);
            QVERIFY2(f.messages.lastText().contains(reason), qPrintable(f.messages.lastText()));
            QCOMPARE(f.rows(), before);
            QCOMPARE(f.list()->recordCount(), 3);
            QCOMPARE(f.list()->state(), db::DataSetState::Browse);
            QVERIFY(!c.inTransaction());
        };
        if (action == QLatin1String("delete")) {
            f.messages.answer(os::Ok);
            f.click("ToolButton3");
            failedOnce();
            QCOMPARE(f.list()->fieldByName(QStringLiteral("fcode")).asString(), QStringLiteral("02"));
            failing.reset();
            f.messages.answer(os::Ok);
            f.click("ToolButton3");
            QCOMPARE(f.messages.shown.size(), 3);
        } else {
            const char* save = action == QLatin1String("add") ? "SpeedButton1" : "editbutton";
            f.withDialog(
                [&] {
                    if (action == QLatin1String("add"))
                        f.fill(QStringLiteral("03"), QStringLiteral("孙七"), QStringLiteral("华南"));
                    else
                        f.fill(QString(), QStringLiteral("李四四"), QStringLiteral("调岗"));
                    const QStringList typed{f.code()->text(), f.name()->text(), f.notes()->toPlainText()};
                    f.dialogClick(save);
                    failedOnce();
                    QCOMPARE((QStringList{f.code()->text(), f.name()->text(), f.notes()->toPlainText()}), typed);
                    failing.reset();
                    f.dialogClick(save);
                    QCOMPARE(f.messages.shown.size(), 1);
                    f.dialogClick("SpeedButton2");
                },
                [&] { f.click(action == QLatin1String("add") ? "ToolButton1" : "ToolButton2"); });
        }
        QCOMPARE(f.rows(), rows);
        QVERIFY(!c.inTransaction());
    }

    // Code and name match anywhere in the text; a quote is a character; a click on the bare
    // search bar searches nothing; the window opens again on the last search.
    void search_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("code anywhere") << "0" << "" << QStringList{"01", "02", "10"};
        QTest::newRow("code 1") << "1" << "" << QStringList{"01", "10"};
        QTest::newRow("name") << "" << "王" << QStringList{"01"};
        QTest::newRow("both") << "1" << "赵" << QStringList{"10"};
        QTest::newRow("quote") << "" << "'" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QStringList, codes);
        Salesmen f;
        f.open();
        f.control<QLineEdit>("Edit1")->setText(code);
        f.control<QLineEdit>("Edit2")->setText(name);
        QTest::keyClick(f.control<QLineEdit>("Edit2"), Qt::Key_Return);
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.column(f.list(), "fcode"), codes);
        QTest::mouseClick(f.control<QWidget>("Panel2"), Qt::LeftButton);
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.column(f.list(), "fcode"), codes);
        f.closeWindow();
        f.open();
        QCOMPARE(f.column(f.list(), "fcode"), codes);
    }
};

QTEST_MAIN(TestBmszForm)
#include "test_bmszform.moc"
