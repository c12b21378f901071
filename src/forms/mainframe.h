#pragma once
#include <QIcon>
#include <QList>
#include <QString>
#include <functional>

class QWidget;

// What work windows need of the main window. The main window implements it and registers
// itself; libraries below the application never include the main window's header.
class MainFrame {
public:
    virtual ~MainFrame() = default;
    virtual QWidget* mainWidget() = 0;
    virtual void hideToolBar() = 0;
    virtual void showToolBar() = 0;
    // Child windows of the main window (work windows), in the order they were added.
    virtual QList<QWidget*> childWindows() const = 0;
    virtual int childWindowCount() const { return int(childWindows().size()); }
    // Adds a work window as a child window, shows it and gives it the keyboard focus: the control
    // the window chose while it was shown, else its first control in tab order.
    virtual void addChildWindow(QWidget* window) = 0;
    // The open child window whose object name equals name without regard to case, or nullptr.
    virtual QWidget* findChildWindow(const QString& name) const = 0;
    // The operator pane of the status bar.
    virtual void setOperatorText(const QString& text) = 0;
    // Entry of the main window's list of small tool bar pictures (ToolButtonImages);
    // an empty icon for an index the list does not hold.
    virtual QIcon toolButtonImage(int index) const { return QIcon(); }
};

// A window that may refuse to close (unsaved changes). The main window asks every child
// window before it shuts down; the windows it then closes are not asked again.
class CloseQuery {
public:
    virtual ~CloseQuery() = default;
    // True when the window may close now; a window with unsaved changes asks its user.
    virtual bool closeQuery() = 0;
    // Set by a caller that already asked: the next close goes through without asking again.
    void setCloseAgreed(bool agreed) { closeAgreed_ = agreed; }
    bool closeAgreed() const { return closeAgreed_; }

private:
    bool closeAgreed_ = false;
};

// Work windows by window name (compared without regard to case). A layer registers the
// windows it builds; the main window's menu commands create them through here. A factory
// creates the window and stores it in the window's global reference.
using WindowFactory = std::function<QWidget*()>;
void registerWindow(const QString& name, WindowFactory factory);
void unregisterWindow(const QString& name);
WindowFactory windowFactory(const QString& name);  // empty when none is registered

// Registers a window while a layer's objects are initialised:
//   static const WindowRegistration reg("frmBaseUnits", [] { return frmBaseUnits = new TfrmBaseUnits; });
struct WindowRegistration {
    WindowRegistration(const QString& name, WindowFactory factory) { registerWindow(name, std::move(factory)); }
};

// The registered main window (nullptr before one registers).
MainFrame* mainFrame();
void setMainFrame(MainFrame* frame);
