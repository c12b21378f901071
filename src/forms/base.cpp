/*
 * Gives every window built on TfrmBase a key preview, a close protocol and modal showing. The
 * application-wide event filter sees each key aimed at the focused control inside the window.
 * Action shortcuts and button mnemonics are claimed at ShortcutOverride, and Enter goes to
 * FormKeyPress, which presses the default button or moves the focus as Tab would. closeEvent asks
 * FormCloseQuery unless the close is already agreed, then runs FormClose. ShowModal runs a nested
 * event loop that hideEvent or the destructor quits.
 */
#include "forms/base.h"

#include "platform/os/guarded.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

namespace forms {

bool isMultiLineEdit(const QWidget* w)
{
    return qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

bool isEditControl(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || isMultiLineEdit(w);
}

bool isComboControl(const QWidget* w)
{
    if (qobject_cast<const QComboBox*>(w))
        return true;
    // The line edit of an editable combo box.
    return qobject_cast<const QLineEdit*>(w) && w->parentWidget()
        && qobject_cast<const QComboBox*>(w->parentWidget());
}

bool isGridCellEditor(const QWidget* w)
{
    // A grid cell editor is a control with an ancestor that is an item view's viewport. The walk
    // stops at the first window, so an item view outside the control's own window never counts.
    for (const QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (p->isWindow())
            return false;
        if (auto* view = qobject_cast<const QAbstractItemView*>(p->parentWidget()))
            if (view->viewport() == p)
                return true;
    }
    return false;
}

bool isDateControl(const QWidget* w)
{
    if (qobject_cast<const QDateTimeEdit*>(w))
        return true;
    // Also matches a child of a date edit, such as its inner line edit.
    return w && w->parentWidget() && qobject_cast<const QDateTimeEdit*>(w->parentWidget());
}

}  // namespace forms

TfrmBase::TfrmBase(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    // The window deletes itself once closed, so anything holding it must use QPointer or clear its
    // reference in FormClose.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("所有窗体的基类"));
    // Key preview: key presses of every control in the window pass through here first.
    qApp->installEventFilter(this);
}

TfrmBase::~TfrmBase()
{
    // A window destroyed while shown modally ends the nested loop, so ShowModal can return; its
    // guarded self pointer then yields mrCancel.
    if (modalLoop_)
        modalLoop_->quit();
}

QWidget* TfrmBase::activeControl() const
{
    QWidget* focus = QApplication::focusWidget();
    // Also null when the focus is in another window or on the window itself.
    if (!focus || focus == this || !isAncestorOf(focus))
        return nullptr;
    return focus;
}

bool TfrmBase::CanEnterToNext()
{
    QWidget* c = activeControl();
    if (!c)
        return false;
    return forms::isEditControl(c) || forms::isComboControl(c) || forms::isGridCellEditor(c)
        || forms::isDateControl(c);
}

void TfrmBase::focusNextFrom(QWidget* control)
{
    if (forms::isGridCellEditor(control)) {
        // The grid's own Tab: commit the cell and move to the next one.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // The Tab is sent straight to the editor rather than through this window's focus chain.
        QCoreApplication::sendEvent(control, &tab);
        return;
    }
    focusNextPrevChild(true);
}

bool TfrmBase::FormKeyPress(QWidget* control, int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // Grid cell editors are line edits too, but they keep Enter for moving between cells and never
    // press the default button.
    const bool singleLine = qobject_cast<QLineEdit*>(control) && !forms::isGridCellEditor(control);
    if (singleLine && defaultButton_ && defaultButton_->isVisible() && defaultButton_->isEnabled()) {
        defaultButton_->click();
        return true;
    }
    // Otherwise falls back to the Tab-like move: Enter in a spin box still moves the focus even
    // when a default button is set.
    if (!CanEnterToNext())
        return false;
    focusNextFrom(control);
    return true;
}

QAction* TfrmBase::actionForKey(const QKeyEvent* key) const
{
    const QKeySequence pressed(key->keyCombination());
    for (QAction* a : actions())
        if (a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut().matches(pressed) == QKeySequence::ExactMatch)
            return a;
    return nullptr;
}

QAbstractButton* TfrmBase::mnemonicButton(const QKeyEvent* key) const
{
    // The keypad modifier is ignored, but any other modifier alongside Alt, as in Alt+Shift+A,
    // gives no match.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return nullptr;
    const QKeySequence pressed(key->keyCombination());
    // The window() check excludes buttons in dialogs or top-level windows parented to this one.
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->window() == window() && b->isVisible() && b->isEnabled()
            && QKeySequence::mnemonic(b->text()).matches(pressed) == QKeySequence::ExactMatch)
            return b;
    return nullptr;
}

bool TfrmBase::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The filter is installed on the application, so every object's events arrive here; everything
    // except widgets' key presses and shortcut overrides passes through untouched.
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Only for the focused control itself, not again while the key travels to its parents.
    QWidget* focus = QApplication::focusWidget();
    // Every open TfrmBase sees every key. This check lets only the window containing the focused
    // control act, and only once, on the event aimed at that control itself.
    if (!focus || focus != watched || !(focus == this || isAncestorOf(focus)))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Refused for the control: the window's action runs on its shortcut.
        if (actionForKey(key))
            return true;
        // Taken for the window: no menu opens, the key press below presses the button.
        if (mnemonicButton(key)) {
            // Accepting the ShortcutOverride makes Qt deliver the key to the control as a KeyPress
            // instead of triggering a shortcut.
            key->accept();
            return true;
        }
        return false;
    }
    if (QAbstractButton* button = mnemonicButton(key)) {
        button->click();
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Enter with Ctrl, Alt or Meta is left to the control; Shift+Enter and keypad Enter are still
    // handled.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QWidget* control = activeControl();
    if (!control)
        return false;
    bool consumed = false;
    os::guarded([&] { consumed = FormKeyPress(control, key->key()); });
    return consumed;
}

void TfrmBase::closeEvent(QCloseEvent* event)
{
    // A close that is already agreed, as the query viewer arranges when its owner dies, skips
    // FormCloseQuery.
    if (!closeAgreed()) {
        bool mayClose = false;
        os::guarded([&] { mayClose = FormCloseQuery(); });
        if (!mayClose) {
            event->ignore();
            return;
        }
    }
    // The agreement covers only this close and is reset before FormClose runs.
    setCloseAgreed(false);
    os::guarded([&] { FormClose(); });
    // A modal window closed other than through setModalResult ends with mrCancel.
    if (modalLoop_ && modalResult_ == mrNone)
        modalResult_ = mrCancel;
    event->accept();
}

void TfrmBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placement happens only on the first show and only as a top-level window; an embedded or
    // sub-window keeps its position.
    if (!placed_ && isWindow()) {
        placed_ = true;
        placeWindow();
    }
}

void TfrmBase::placeWindow()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void TfrmBase::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only a hide by the program ends the modal loop; a spontaneous hide by the window system
    // leaves it running.
    if (modalLoop_ && !event->spontaneous())
        modalLoop_->quit();
}

void TfrmBase::setModalResult(int result)
{
    modalResult_ = result;
    // Only a visible window with modality set is closed; a non-modal window merely records the
    // result.
    if (result != mrNone && isVisible() && windowModality() != Qt::NonModal)
        close();
}

int TfrmBase::ShowModal()
{
    // The window may be freed while the nested loop runs, so the QPointer is checked before this
    // is touched again.
    QPointer<TfrmBase> self(this);
    modalResult_ = mrNone;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    if (modalHook) {
        modalHook(*this);
    } else {
        QEventLoop loop;
        modalLoop_ = &loop;
        loop.exec(QEventLoop::DialogExec);
    }
    if (!self)
        return mrCancel;
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
    if (isVisible())
        hide();
    // For example, setModalResult(mrOk) returns 1, while a result left at mrNone returns mrCancel.
    return modalResult_ == mrNone ? int(mrCancel) : modalResult_;
}
