// Keys typed into the program's windows as the window system delivers them: to the focused
// window (QTest on QApplication::focusWindow()), text of an input method to the focus object.
// Each row opens a window through the main window's menus and checks where its keys go.
#include "appfixture.h"
#include "documents/customerout.h"
#include "documents/lookupbase.h"
#include "masterdata/basecompanyinfo.h"
#include "masterdata/bmsz_form.h"
#include "masterdata/baseunits.h"
#include "masterdata/finddialog.h"
#include "masterdata/lookupprocus.h"
#include "masterdata/lookupproduct.h"
#include "platform/widgets/dbgrid.h"

#include <QDate>
#include <QInputMethodEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace {

QWindow* focused()
{
    QWindow* w = QApplication::focusWindow();
    if (!w)
        qFatal("no window has the focus");
    return w;
}

// Types a mix of keys: Latin letters and digits by key, "⏎" as Enter, other text as an input
// method commits it.
void type(const QString& text)
{
    QString committed;
    const auto commit = [&committed] {
        if (committed.isEmpty())
            return;
        QInputMethodEvent e;
        e.setCommitString(committed);
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e);
        committed.clear();
    };
    for (const QChar ch : text) {
        if (ch.unicode() < 128 || ch == QChar(0x23CE)) {
            commit();
            if (ch == QChar(0x23CE))
                QTest::keyClick(focused(), Qt::Key_Return);
            else
                QTest::keyClick(focused(), ch.toLatin1());
        } else {
            committed += ch;
        }
    }
    commit();
}

// Waits until the window system has given w's window the focus (a shown dialog gets it from
// the event loop).
bool hasFocusWindow(QWidget* w)
{
    return QTest::qWaitFor([w] { return QGuiApplication::focusWindow() == w->window()->windowHandle(); });
}

bool activate(QWidget* w)
{
    w->activateWindow();
    return hasFocusWindow(w);
}

// Runs script on the modal window once one is up, from that window's own event loop; polling
// stops when scope goes.
void whenModal(QObject* scope, const std::function<void(QWidget*)>& script)
{
    auto* poll = new QTimer(scope);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, scope, [poll, script] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            script(modal);
        }
    });
    poll->start();
}

// Runs script on the shown top-level window of that name once one is up (modal or not), from
// the event loop that shows it; polling stops when scope goes.
void whenShown(QObject* scope, const QString& name, const std::function<void(QWidget*)>& script)
{
    auto* poll = new QTimer(scope);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, scope, [poll, name, script] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) {
                poll->stop();
                script(w);
                return;
            }
    });
    poll->start();
}

using KeyCase = std::function<void(AppFixture&)>;

// 计量单位 with four units (个 current), 查找 opened by Ctrl+F and the keys pressed in it; the
// unit the window stands on afterwards. A dialog the keys leave open is closed: the row fails.
QString findUnitByKeys(AppFixture& f, const QList<Qt::Key>& keys)
{
    auto check = f.database->connect(QStringLiteral("check"));
    f.database->exec(*check, QStringLiteral("insert into tUnits (fName) values ('个'), ('箱'), ('件'), ('米')"));
    f.trigger("N11");
    if (!frmBaseUnits || !activate(frmBaseUnits))
        return QStringLiteral("(no window)");
    frmBaseUnits->findChild<QLineEdit*>()->setFocus();
    QString failure = QStringLiteral("(no dialog)");
    QObject scope;
    whenModal(&scope, [&](QWidget* modal) {
        const QPointer<QWidget> dialog = modal;
        failure = QStringLiteral("(dialog without focus)");
        if (hasFocusWindow(dialog)) {
            for (const Qt::Key key : keys) {
                QTest::keyClick(focused(), key);
            }
            failure.clear();
        }
        if (dialog && dialog->isVisible()) {
            if (failure.isEmpty())
                failure = QStringLiteral("(left open)");
            dialog->close();
        }
    });
    QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
    if (!failure.isEmpty())
        return failure;
    return frmBaseUnits->findChild<widgets::DBGrid*>(QStringLiteral("DBGrid1"))->dataSet()->fieldByName(QStringLiteral("fName")).asString();
}

}  // namespace

Q_DECLARE_METATYPE(KeyCase)

class TestKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keysReachTheirTarget_data();
    void keysReachTheirTarget();
    void openedWindowTakesKeys_data();
    void openedWindowTakesKeys();
    void searchDialogShowsOverItsWindow_data();
    void searchDialogShowsOverItsWindow();
    void searchDialogTakesTypingAtOnce_data();
    void searchDialogTakesTypingAtOnce();
    void tabPassesToolButtonsBy_data();
    void tabPassesToolButtonsBy();
    void closingAWindowKeepsTheOtherMaximised_data();
    void closingAWindowKeepsTheOtherMaximised();
};

void TestKeys::keysReachTheirTarget_data()
{
    QTest::addColumn<KeyCase>("run");

    QTest::newRow("企业信息: Alt+S presses 保存[S], no menu opens") << KeyCase([](AppFixture& f) {
        f.trigger("N14");
        QVERIFY(frmBaseCompanyInfo);
        auto* tel = frmBaseCompanyInfo->findChild<QLineEdit*>(QStringLiteral("dbedtTel"));
        QVERIFY(activate(tel));
        tel->setFocus();
        QTest::keyClick(focused(), Qt::Key_M, Qt::AltModifier);  // 编辑[M]
        QVERIFY(!QApplication::activePopupWidget());
        tel->setFocus();
        tel->selectAll();
        type(QStringLiteral("0571-88"));
        QTest::keyClick(focused(), Qt::Key_S, Qt::AltModifier);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(f.database->connect(QStringLiteral("check"))->scalar(QStringLiteral("select fTel from tCompanyInfo")).toString(),
                 QStringLiteral("0571-88"));
    });

    QTest::newRow("采购单: Ctrl+Ins in the supplier box is 新建") << KeyCase([](AppFixture&) {
        frmmain->findChild<QAction*>(QStringLiteral("N13"))->trigger();
        QVERIFY(frmCustomerOut);
        auto* supplier = frmCustomerOut->findChild<QWidget*>(QStringLiteral("wwDBLookupCombo2"));
        QVERIFY(activate(supplier));
        supplier->setFocus();
        QTest::keyClick(focused(), Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(frmCustomerOut->masterQuery()->state(), db::DataSetState::Insert);
    });

    QTest::newRow("业务员: the add dialog takes typing in 编号") << KeyCase([](AppFixture& f) {
        f.trigger("N20");
        QVERIFY(bmszform);
        QString code, focus = QStringLiteral("(no dialog)");
        QObject scope;  // the script dies with this row when no dialog runs it
        QTimer::singleShot(0, &scope, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (!hasFocusWindow(dialog)) {
                dialog->reject();  // its loop ends: the row fails instead of waiting
                return;
            }
            focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            type(QStringLiteral("S01"));
            code = dialog->findChild<QLineEdit*>(QStringLiteral("FlatEdit1"))->text();
            dialog->reject();
        });
        bmszform->findChild<QToolButton*>(QStringLiteral("ToolButton1"))->click();
        QCOMPARE(focus, QStringLiteral("FlatEdit1"));
        QCOMPARE(code, QStringLiteral("S01"));
    });

    QTest::newRow("用户管理: Enter moves between the boxes") << KeyCase([](AppFixture& f) {
        f.trigger("N16");
        QVERIFY(QXGL_F);
        QVERIFY(activate(QXGL_F));
        QXGL_F->QXBH_FE->setFocus();
        type(QStringLiteral("002⏎李会计⏎456"));
        QCOMPARE(QXGL_F->QXBH_FE->text(), QStringLiteral("002"));
        QCOMPARE(QXGL_F->QXXM_FE->text(), QStringLiteral("李会计"));
        QCOMPARE(QXGL_F->XMM_FE->text(), QStringLiteral("456"));
    });

    QTest::newRow("查找 (Ctrl+F): Esc closes it") << KeyCase([](AppFixture& f) {
        f.trigger("N11");
        QVERIFY(frmBaseUnits);
        QVERIFY(activate(frmBaseUnits));
        frmBaseUnits->findChild<QLineEdit*>()->setFocus();
        bool shown = false, closedByEsc = false;
        QObject scope;
        whenModal(&scope, [&](QWidget* modal) {
            // Esc frees the dialog: it is watched through a guarded pointer.
            const QPointer<QWidget> dialog = modal;
            shown = dialog->windowTitle() == QStringLiteral("查找") && hasFocusWindow(dialog);
            QTest::keyClick(focused(), Qt::Key_Escape);
            closedByEsc = !dialog || !dialog->isVisible();
            if (dialog && dialog->isVisible())
                dialog->close();  // its loop ends: the row fails instead of waiting
        });
        QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(shown);
        QVERIFY(closedByEsc);
    });

    // Rows of the units: 个 (current), 箱, 件, 米.
    QTest::newRow("查找: Down/Up in 查找内容 move the list, Enter takes the row") << KeyCase([](AppFixture& f) {
        QCOMPARE(findUnitByKeys(f, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return}), QStringLiteral("件"));
    });
    QTest::newRow("查找: Tab into the list, Down, Enter takes the row") << KeyCase([](AppFixture& f) {
        QCOMPARE(findUnitByKeys(f, {Qt::Key_Tab, Qt::Key_Down, Qt::Key_Return}), QStringLiteral("箱"));
    });

    QTest::newRow("登录: after 修改成功 the password box has the focus") << KeyCase([](AppFixture& f) {
        QString typed;
        f.enter->script = [&](TEnter_F& d) {
            if (!hasFocusWindow(&d))
                return;
            d.RzEdit2->setText(QStringLiteral("001"));
            d.Button2->click();
            d.Edit1->setText(QStringLiteral("123"));
            d.Edit2->setText(QStringLiteral("456"));
            d.Edit2->setFocus();
            d.Button1->click();
            type(QStringLiteral("456"));
            typed = d.RzEdit1->text();
        };
        f.trigger("N17");
        QCOMPARE(f.messages.lastText(), QStringLiteral("修改成功!"));
        QCOMPARE(typed, QStringLiteral("456"));
    });
}

void TestKeys::keysReachTheirTarget()
{
    QFETCH(KeyCase, run);
    AppFixture f;
    f.login(QStringLiteral("001"), QStringLiteral("123"));
    QVERIFY(f.unlocked());
    QVERIFY(activate(frmmain));
    run(f);
}

void TestKeys::openedWindowTakesKeys_data()
{
    QTest::addColumn<QString>("item");     // menu item
    QTest::addColumn<QString>("window");   // window name
    QTest::addColumn<QString>("list");     // the query 首条 and 末条 move
    QTest::addColumn<QString>("rows");     // fixture rows for it

    // Documents open on those of the last days, at the last one.
    const auto day = [](int back) { return QDate::currentDate().addDays(-back).toString(Qt::ISODate); };
    QTest::newRow("采购单") << "N13" << "frmCustomerOut" << "QMaster"
                         << QStringLiteral("insert into tsellout (fID, fNO, fDate) values (1, 'A1', '%1'), (2, 'A2', '%2'), (3, 'A3', '%2')")
                                .arg(day(2), day(1));
    QTest::newRow("付款单") << "N25" << "frmPaymentCustomer" << "QMaster"
                         << QStringLiteral("insert into tPayCustomer (fID, fNO, fPayType, fDate) values (1, 'P1', '0', '%1'), (2, 'P2', '0', '%2')")
                                .arg(day(2), day(1));
    QTest::newRow("区域设置") << "N22" << "frmBaseArea" << "QBaseInfo"
                          << "insert into tArea (fParentID, fCode, fName) values (0, '01', '华东'), (0, '02', '华南'), (0, '03', '华北')";
    QTest::newRow("计量单位") << "N11" << "frmBaseUnits" << "QBaseInfo"
                          << "insert into tUnits (fName) values ('箱'), ('个'), ('米')";
}

// Right after a window opens through the menu, its keys act with no click inside it first: the
// window has the keyboard, in a control of its own. F2 (首条/首张) first where the window opens
// on a later row, else F5 (末条/末张) first.
void TestKeys::openedWindowTakesKeys()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(QString, list);
    QFETCH(QString, rows);
    AppFixture f;
    {
        auto c = f.database->connect(QStringLiteral("fixture"));
        f.database->exec(*c, rows);
    }
    f.login(QStringLiteral("001"), QStringLiteral("123"));
    QVERIFY(activate(frmmain));
    f.trigger(item.toLatin1().constData());
    QWidget* w = frmmain->findChildWindow(window);
    QVERIFY(w);
    QVERIFY(hasFocusWindow(w));
    auto* query = w->findChild<db::Query*>(list);
    QVERIFY(query && query->recordCount() > 1);
    struct Move { Qt::Key key; const char* action; int row; };
    const Move first{Qt::Key_F2, "acFirst", 0}, last{Qt::Key_F5, "acLast", query->recordCount() - 1};
    const QList<Move> moves = query->recNo() == 0 ? QList<Move>{last, first} : QList<Move>{first, last};
    for (const Move& m : moves) {
        QSignalSpy triggered(w->findChild<QAction*>(QLatin1String(m.action)), &QAction::triggered);
        QTest::keyClick(focused(), m.key);
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(query->recNo(), m.row);
    }
    // Typing goes there too: a control of the window, not one of its tool buttons.
    QWidget* control = QApplication::focusWidget();
    QVERIFY2(control && w->isAncestorOf(control) && !qobject_cast<QToolButton*>(control),
             qPrintable(control ? control->objectName() : QStringLiteral("(none)")));
}

void TestKeys::searchDialogShowsOverItsWindow_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::newRow("供应商资料") << "N12" << "frmBaseCustomer";
    QTest::newRow("产品资料") << "N7" << "frmBaseProduct";
}

// A window that shows its search dialog 检索 as it opens: the dialog is up and active, above the
// main window (a dialog of the main window's own top-level window, centred on it), and the
// work window keeps a control with the keyboard for when it is active again.
void TestKeys::searchDialogShowsOverItsWindow()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    AppFixture f;
    f.login(QStringLiteral("001"), QStringLiteral("123"));
    QVERIFY(activate(frmmain));
    f.trigger(item.toLatin1().constData());
    QWidget* w = frmmain->findChildWindow(window);
    QVERIFY(w);
    QWidget* dialog = item == QStringLiteral("N12") ? static_cast<QWidget*>(frmLookupProCus)
                                                    : static_cast<QWidget*>(frmLookupProduct);
    QVERIFY(dialog && dialog->parentWidget() == w);
    QVERIFY(dialog->isVisible());
    QVERIFY(hasFocusWindow(dialog));
    QVERIFY(dialog->windowHandle());
    QCOMPARE(dialog->windowHandle()->transientParent(), frmmain->windowHandle());
    QVERIFY(frmmain->frameGeometry().contains(dialog->frameGeometry().center()));
    QVERIFY(w->focusWidget() && w->isAncestorOf(w->focusWidget()));
}

void TestKeys::searchDialogTakesTypingAtOnce_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("采购单: 查询") << "N13" << "frmCustomerOut" << "frmLookupCustomerOut";
    QTest::newRow("付款单: 收款单查询 (modal)") << "N25" << "frmPaymentCustomer" << "frmLookupPaymentCustomer";
}

// Ctrl+F in a document window opens its search dialog with the first criterion (单号) taking
// the keys at once, on every opening: also after the keyboard was left elsewhere in it.
void TestKeys::searchDialogTakesTypingAtOnce()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(QString, dialog);
    AppFixture f;
    f.login(QStringLiteral("001"), QStringLiteral("123"));
    QVERIFY(activate(frmmain));
    f.trigger(item.toLatin1().constData());
    QWidget* w = frmmain->findChildWindow(window);
    QVERIFY(w);
    QVERIFY(hasFocusWindow(w));
    QStringList seen;  // per opening: the focused control, and the text of 单号 after typing
    for (const QString& typed : {QStringLiteral("12"), QStringLiteral("7")}) {
        QObject scope;
        bool done = false;
        whenShown(&scope, dialog, [&](QWidget* shown) {
            const QPointer<QWidget> d = shown;
            if (hasFocusWindow(d)) {
                type(typed);
                QWidget* focus = QApplication::focusWidget();
                seen << (focus ? focus->objectName() : QStringLiteral("(none)"))
                     << d->findChild<QLineEdit*>(QStringLiteral("edtNO"))->text();
                QTest::keyClick(focused(), Qt::Key_Tab);  // the keyboard left elsewhere
                QTest::keyClick(focused(), Qt::Key_Escape);
            }
            if (d && d->isVisible())
                d->hide();  // its loop ends: the row fails instead of waiting
            done = true;
        });
        QVERIFY(activate(w));
        QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(QTest::qWaitFor([&] { return done; }));
    }
    QCOMPARE(seen, (QStringList{"edtNO", "12", "edtNO", "127"}));
}

void TestKeys::tabPassesToolButtonsBy_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::newRow("采购单") << "N13" << "frmCustomerOut";
    QTest::newRow("付款单") << "N25" << "frmPaymentCustomer";
    QTest::newRow("计量单位") << "N11" << "frmBaseUnits";
    QTest::newRow("区域设置") << "N22" << "frmBaseArea";
}

// Tab goes round a work window's controls and never onto a button of a tool bar (where Space
// would press it): the window's own nor the main window's.
void TestKeys::tabPassesToolButtonsBy()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    AppFixture f;
    f.login(QStringLiteral("001"), QStringLiteral("123"));
    QVERIFY(activate(frmmain));
    f.trigger(item.toLatin1().constData());
    QWidget* w = frmmain->findChildWindow(window);
    QVERIFY(w);
    QVERIFY(hasFocusWindow(w));
    QStringList reached;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        if (qobject_cast<QToolButton*>(focus) && qobject_cast<QToolBar*>(focus->parentWidget()))
            reached << focus->objectName();
    }
    QCOMPARE(reached, QStringList());
}

void TestKeys::closingAWindowKeepsTheOtherMaximised_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("the one opened last closes") << false;
    QTest::newRow("the one opened first closes") << true;
}

// 采购单 and 计量单位 open maximised; Ctrl+Q closes one of them: the other stays maximised,
// filling the main window's area.
void TestKeys::closingAWindowKeepsTheOtherMaximised()
{
    QFETCH(bool, closeFirst);
    AppFixture f;
    f.login(QStringLiteral("001"), QStringLiteral("123"));
    QVERIFY(activate(frmmain));
    f.trigger("N13");
    f.trigger("N11");
    QWidget* orders = frmmain->findChildWindow(QStringLiteral("frmCustomerOut"));
    QWidget* units = frmmain->findChildWindow(QStringLiteral("frmBaseUnits"));
    QVERIFY(orders && units);
    QMdiArea* area = frmmain->mdiArea();
    auto frame = [](QWidget* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); };
    QVERIFY(frame(units)->isMaximized());
    QWidget* closing = closeFirst ? orders : units;
    QPointer<QWidget> staying = closeFirst ? units : orders;
    area->setActiveSubWindow(frame(closing));
    QVERIFY(frame(closing)->isMaximized());
    QVERIFY(hasFocusWindow(closing));
    QVERIFY(closing->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(focused(), Qt::Key_Q, Qt::ControlModifier);
    processDeletes();
    QCOMPARE(frmmain->childWindows(), QList<QWidget*>{staying.data()});
    QCOMPARE(area->activeSubWindow(), frame(staying));
    QVERIFY(frame(staying)->isMaximized());
    QCOMPARE(frame(staying)->geometry(), area->viewport()->rect());
}

QTEST_MAIN(TestKeys)
#include "test_keys.moc"
