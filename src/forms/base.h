#pragma once
#include "forms/mainframe.h"

#include <QPointer>
#include <QWidget>
#include <functional>

#include <QPushButton>
class QAbstractButton;
class QAction;
class QEventLoop;
class QKeyEvent;

// Base of the master-data, company, document, search and pick windows.
// - Key preview: Enter in an edit, a combo box, a grid's cell editor or a date edit moves the
//   focus on as Tab would (the control never sees the Enter).
// - The window frees itself when it is closed.
// - A window with a default button presses it on Enter in a single-line edit instead.
// - Keys of the window come before other uses of them while its control has the focus: an
//   action's shortcut before the control's own use of the key (a line edit's Ctrl+Ins copy),
//   Alt+letter presses the window's button of that mnemonic before a menu of the main window
//   opens on it.
// - Modal showing for the dialogs built on it (ShowModal, ModalResult).
class TfrmBase : public QWidget, public CloseQuery {
    Q_OBJECT
public:
    enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

    explicit TfrmBase(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TfrmBase() override;

    // True when the active control is one that passes Enter on as Tab.
    virtual bool CanEnterToNext();

    // The button Enter presses in a single-line edit (nullptr: none).
    QPushButton* defaultButton() const { return defaultButton_; }
    void setDefaultButton(QPushButton* button) { defaultButton_ = button; }

    // Shows the window modally and returns its modal result once it is hidden.
    virtual int ShowModal();
    int modalResult() const { return modalResult_; }
    // A non-zero result closes a window that is shown modally.
    void setModalResult(int result);

    // Test seam: when set, ShowModal shows the window, runs the hook instead of a nested
    // event loop and returns the modal result.
    static inline std::function<void(TfrmBase&)> modalHook;

    // CloseQuery: asks FormCloseQuery.
    bool closeQuery() override { return FormCloseQuery(); }

protected:
    // The window's key preview; returns true when the key was consumed.
    virtual bool FormKeyPress(QWidget* control, int key);
    // Whether the window may close (a descendant with unsaved changes asks its user).
    virtual bool FormCloseQuery() { return true; }
    // The window is closing; it is freed afterwards.
    virtual void FormClose() {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Places the window when it is first shown as a window of its own: the screen centre.
    virtual void placeWindow();

    // The focused control inside this window, or nullptr.
    QWidget* activeControl() const;
    // Moves the focus from control to the next one as the Tab key would.
    void focusNextFrom(QWidget* control);
    // The enabled action of this window whose shortcut is the pressed key (nullptr: none).
    QAction* actionForKey(const QKeyEvent* key) const;
    // The visible, enabled button of this window whose mnemonic is the pressed key.
    QAbstractButton* mnemonicButton(const QKeyEvent* key) const;

private:
    QPointer<QPushButton> defaultButton_;
    int modalResult_ = mrNone;
    QPointer<QEventLoop> modalLoop_;
    bool placed_ = false;
};

// The kinds of control that pass Enter on (shared with windows not built on TfrmBase).
namespace forms {
bool isEditControl(const QWidget* w);          // single- and multi-line edits, spin boxes
bool isMultiLineEdit(const QWidget* w);
bool isComboControl(const QWidget* w);
bool isGridCellEditor(const QWidget* w);        // inside an item view's viewport
bool isDateControl(const QWidget* w);
}  // namespace forms
