/*
 * Checks the behaviour shared by every window and dialog built on TfrmBase and TfrmDailogBase:
 * Enter moving focus on, the grid's cell editor, the default button, freeing on close, the close
 * query, modal results and the dialog's look. EnterWindow builds a shown, active window that holds
 * one control of a named kind and a second edit after it. Each Enter test then sends keys to the
 * focused widget and reads QApplication::focusWidget() to see where focus went. The close and
 * modal tests hold windows in QPointer, which turns null once the window is deleted, so a free is
 * seen without touching freed memory.
 */
#include "forms/base.h"
#include "forms/dailogbase.h"
#include "support/stubmainframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A window with the control under test, then an edit that Enter should reach.
struct EnterWindow {
    // QPointer nulls itself if the window is freed during the test, so the destructor's delete
    // then acts on null and does nothing.
    QPointer<TfrmBase> window = new TfrmBase;
    QWidget* control = nullptr;
    QLineEdit* next = nullptr;

    explicit EnterWindow(const QString& kind)
    {
        // The control is added before next, so next comes after it in the window; Enter's move is
        // expected to land on next.
        auto* layout = new QVBoxLayout(window);
        // kind must be one of the names used in enterMovesOn_data.
        if (kind == "edit") control = new QLineEdit;
        else if (kind == "spin box") control = new QSpinBox;
        else if (kind == "multi-line plain") control = new QPlainTextEdit;
        else if (kind == "multi-line rich") control = new QTextEdit;
        else if (kind == "combo box") control = new QComboBox;
        else if (kind == "editable combo box") { auto* c = new QComboBox; c->setEditable(true); control = c; }
        else if (kind == "date edit") control = new QDateEdit(QDate(2026, 1, 2));
        else if (kind == "date-time edit") control = new QDateTimeEdit(QDateTime(QDate(2026, 1, 2), QTime(8, 0)));
        else if (kind == "button") control = new QPushButton("ok");
        else if (kind == "check box") control = new QCheckBox("c");
        else if (kind == "grid") { auto* t = new QTableWidget(2, 2); control = t; }
        else if (kind == "tree") { auto* t = new QTreeWidget; new QTreeWidgetItem(t, {"a"}); control = t; }
        control->setObjectName("control");
        layout->addWidget(control);
        next = new QLineEdit;
        next->setObjectName("next");
        layout->addWidget(next);
        window->show();
        window->activateWindow();
        // Waiting for activation matters because QApplication::focusWidget() only reports focus
        // inside the active window.
        QVERIFY(QTest::qWaitForWindowActive(window));
        control->setFocus();
    }
    // Deleting the window also frees control and next, since the layout made them its children.
    ~EnterWindow() { delete window; }
};

}  // namespace

class TestBase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enterMovesOn_data();
    void enterMovesOn();
    void enterInGridCellEditorMovesToNextCell();
    void enterPressesDefaultButton();
    void freedWhenClosed();
    void refusedCloseKeepsWindow();
    void showModalReturnsResult();
    void dialogLook();
};

// Text-entry controls pass Enter on to the next control; buttons, check boxes, the grid and the
// tree keep Enter for themselves.
void TestBase::enterMovesOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("moves");
    QTest::newRow("edit") << "edit" << true;
    QTest::newRow("spin box") << "spin box" << true;
    QTest::newRow("multi-line plain") << "multi-line plain" << true;
    QTest::newRow("multi-line rich") << "multi-line rich" << true;
    QTest::newRow("combo box") << "combo box" << true;
    QTest::newRow("editable combo box") << "editable combo box" << true;
    QTest::newRow("date edit") << "date edit" << true;
    QTest::newRow("date-time edit") << "date-time edit" << true;
    QTest::newRow("button") << "button" << false;
    QTest::newRow("check box") << "check box" << false;
    QTest::newRow("grid") << "grid" << false;
    QTest::newRow("tree") << "tree" << false;
}

void TestBase::enterMovesOn()
{
    QFETCH(QString, kind);
    QFETCH(bool, moves);
    EnterWindow w(kind);
    QWidget* focus = QApplication::focusWidget();
    // Focus may sit on an inner editor of the control rather than on the control itself, so a
    // descendant is accepted too.
    QVERIFY(focus == w.control || w.control->isAncestorOf(focus));
    // CanEnterToNext is asked while the control holds focus, so the window's answer is compared
    // for that kind of control.
    QCOMPARE(w.window->CanEnterToNext(), moves);

    // The key goes to the focused widget, where a real key press would arrive, rather than to the
    // control.
    QTest::keyClick(focus, Qt::Key_Return);
    if (moves)
        QCOMPARE(QApplication::focusWidget(), w.next);
    else
        QVERIFY(QApplication::focusWidget() != w.next);

    // A multi-line editor gets no line break from the Enter.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w.control))
        QCOMPARE(plain->toPlainText(), QString());
    // QTextEdit and QPlainTextEdit are unrelated classes, so both casts are tried; at most one of
    // them matches.
    if (auto* rich = qobject_cast<QTextEdit*>(w.control))
        QCOMPARE(rich->toPlainText(), QString());
}

void TestBase::enterInGridCellEditorMovesToNextCell()
{
    EnterWindow w("grid");
    auto* grid = static_cast<QTableWidget*>(w.control);
    // The cells are given items first so that editItem has an item to open an editor on.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            grid->setItem(r, c, new QTableWidgetItem);
    grid->setCurrentCell(0, 0);
    grid->editItem(grid->item(0, 0));
    QWidget* editor = QApplication::focusWidget();
    // A table's cell editor is a child of its viewport, which tells it apart from the grid itself.
    QVERIFY(editor && editor != grid && grid->viewport()->isAncestorOf(editor));
    QVERIFY(forms::isGridCellEditor(editor));
    QTest::keyClicks(editor, "abc");
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(grid->item(0, 0)->text(), QString("abc"));  // committed
    // Enter commits the text and moves from column 0 to column 1, the same move as the grid's own
    // Tab, and focus stays inside the grid.
    QCOMPARE(grid->currentColumn(), 1);                 // the grid's own Tab: next cell
    QVERIFY(QApplication::focusWidget() != w.next);
}

void TestBase::enterPressesDefaultButton()
{
    EnterWindow w("edit");
    auto* ok = new QPushButton("search", w.window);
    w.window->layout()->addWidget(ok);
    ok->show();
    int clicks = 0;
    connect(ok, &QPushButton::clicked, [&] { ++clicks; });
    w.window->setDefaultButton(ok);
    w.control->setFocus();
    QTest::keyClick(w.control, Qt::Key_Return);
    QCOMPARE(clicks, 1);
    // Pressing the default button with Enter leaves focus in the edit; it does not also move on to
    // next.
    QCOMPARE(QApplication::focusWidget(), w.control);
}

void TestBase::freedWhenClosed()
{
    QPointer<TfrmBase> w = new TfrmBase;
    QCOMPARE(w->windowTitle(), QString("所有窗体的基类"));
    w->show();
    QVERIFY(w->close());
    processDeletes();
    QVERIFY(w.isNull());
}

void TestBase::refusedCloseKeepsWindow()
{
    struct Refusing : TfrmBase {
        int asked = 0;
        bool allow = false;
        bool FormCloseQuery() override { ++asked; return allow; }
    };
    QPointer<Refusing> w = new Refusing;
    w->show();
    // A refused close makes close() return false, and the window stays shown.
    QVERIFY(!w->close());
    processDeletes();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->asked, 1);

    // A close already agreed to is not asked again.
    w->setCloseAgreed(true);
    QVERIFY(w->close());
    QCOMPARE(w->asked, 1);
    processDeletes();
    QVERIFY(w.isNull());
}

void TestBase::showModalReturnsResult()
{
    auto* dialog = new TfrmDailogBase;
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName("edit");
    // The dialog is freed when it closes, so later checks use this guard and never the raw
    // pointer.
    QPointer<TfrmDailogBase> guard(dialog);
    // A nested event loop, ended from inside it as a button would.
    QTimer::singleShot(0, dialog, [dialog] {
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        // Setting the result ends the nested loop, and ShowModal returns that value.
        dialog->setModalResult(TfrmBase::mrOk);
    });
    QCOMPARE(dialog->ShowModal(), int(TfrmBase::mrOk));
    processDeletes();
    QVERIFY(guard.isNull());  // closed and freed

    auto* second = new TfrmDailogBase;
    // A plain close sets no result, so ShowModal returns mrCancel.
    QTimer::singleShot(0, second, [second] { second->close(); });  // the close box
    QCOMPARE(second->ShowModal(), int(TfrmBase::mrCancel));
    processDeletes();
}

void TestBase::dialogLook()
{
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    auto* dialog = new TfrmDailogBase(&owner);
    dialog->resize(200, 100);
    QCOMPARE(dialog->windowTitle(), QString("所有对话框的基类"));
    QVERIFY(dialog->isWindow());
    QVERIFY(!(dialog->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
    dialog->show();
    // Equal minimum and maximum sizes after show mean the user cannot resize the dialog.
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());  // fixed size
    // The dialog's frame is centred on its owner's frame, to within 2 pixels in x and y.
    QVERIFY(qAbs(dialog->frameGeometry().center().x() - owner.frameGeometry().center().x()) <= 2);
    QVERIFY(qAbs(dialog->frameGeometry().center().y() - owner.frameGeometry().center().y()) <= 2);
    dialog->close();
    processDeletes();
}

QTEST_MAIN(TestBase)
#include "test_base.moc"
