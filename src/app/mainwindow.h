#pragma once
#include "forms/mainframe.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QActionGroup;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;

// Run-wide state of the login.
inline int LoginCount = 0;        // login dialogs confirmed in this run, never reset
inline QString LoginUserCode;     // user code of the latest confirmed dialog, as typed
inline QString LoginPassword;     // password of the latest confirmed dialog, as typed

// The main window: a multiple-document frame holding every work window, the menus, the
// main tool bar and the status bar.
class Tfrmmain : public QMainWindow, public MainFrame {
    Q_OBJECT
public:
    explicit Tfrmmain(QWidget* parent = nullptr);
    ~Tfrmmain() override;

    // --- MainFrame ---------------------------------------------------------------------
    QWidget* mainWidget() override { return this; }
    void hideToolBar() override;
    void showToolBar() override;
    QList<QWidget*> childWindows() const override;
    void addChildWindow(QWidget* window) override;
    QWidget* findChildWindow(const QString& name) const override;
    void setOperatorText(const QString& text) override;
    QIcon toolButtonImage(int index) const override;

    // Whether an open child window bears this name (whole name, without regard to case).
    bool ExistForm(const QString& name) const;
    // The account check of a confirmed login dialog.
    void CheckLogin(const QString& userCode, const QString& password);
    // The child-window rule: brings the open window of that name forward, or hides the main
    // tool bar and creates the window through its registered factory.
    void openWorkWindow(const QString& name);

    // The program's directory with a trailing separator (tests point it elsewhere).
    QString programDirectory() const;
    void setProgramDirectory(const QString& dir) { programDir_ = dir; }

    QList<QIcon> ToolButtonImages;

    // Menus and items.
    QMenuBar* MainMenu1 = nullptr;
    QMenu *File1, *N9, *J1, *R1, *N1;
    QAction *N17, *N16, *N10, *N3, *FileExitItem;
    QAction *N23, *N7, *N22, *N12, *N27, *N20, *N11, *N14;
    QAction *N13, *N25;
    QAction *N19, *N26, *N21, *N15, *N28, *N18;
    QAction *N24, *N2, *N4, *N5, *N6;
    // Window actions.
    QActionGroup* ActionList1 = nullptr;
    QAction *WindowCascade1, *WindowTileVertical1, *WindowTileHorizontal1, *WindowMinimizeAll1;
    // Tool bar.
    QToolBar* CoolBar1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton *ToolButton5, *Exit5;
    // Status bar.
    QStatusBar* RzStatusBar1 = nullptr;
    QLabel *RzStatusPane1, *RzClockStatus1, *RzKeyStatus1, *RzKeyStatus2, *RzStatusPane2;

    QMdiArea* mdiArea() const { return mdi_; }

    // Handlers.
    void N17Click();
    void N16Click();
    void N10Click();
    void FileExitItemClick();
    void N23Click();
    void N7Click();
    void N22Click();
    void N12Click();
    void N27Click();
    void N20Click();
    void N11Click();
    void N14Click();
    void N13Click();
    void N25Click();
    void N19Click();
    void N26Click();
    void N21Click();
    void N15Click();
    void N28Click();
    void N18Click();
    void N24Click();
    void ToolButton5Click();
    void Exit5Click();

Q_SIGNALS:
    // The program is to end: the main window closed for good, or the database could not
    // be reached at a login.
    void quitRequested();

protected:
    void FormCreate();
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildLayout();
    QAction* addItem(QMenu* menu, const QString& caption, const QString& name,
                     void (Tfrmmain::*handler)());
    void updateWindowActions();
    void tileSideBySide();
    void tileOneAboveTheOther();
    void tile(Qt::Orientation orientation);
    void unlockMenus();
    QMdiSubWindow* subWindowOf(QWidget* window) const;

    QMdiArea* mdi_ = nullptr;
    QList<QPointer<QMdiSubWindow>> subWindows_;  // in the order they were added
    QString programDir_;
    bool endWithoutQuestion_ = false;  // the shutdown skips its exit question (a login without database)
};

inline QPointer<Tfrmmain> frmmain;
