/*
 * Implements the main MDI window: menus, a tool bar and a status bar whose panes keep themselves
 * current. Menu commands open work windows by name through windowFactory, reusing one already
 * open, and addChildWindow wraps each in a frame kept in subWindows_ until the window is
 * destroyed. Each change in the open windows runs updateWindowActions, which enables or disables
 * the window actions. Login reconnects both database connections, runs Enter_F, and CheckLogin
 * compares the stored password and unlocks the menus. Closing asks every child that implements
 * CloseQuery, closes them all, then asks whether to exit unless the ending was forced.
 */
#include "app/mainwindow.h"

#include "app/enter_form.h"
#include "app/log.h"
#include "app/pictures.h"
#include "app/qxgl_form.h"
#include "app/shell.h"
#include "data/datamodule.h"
#include "data/global.h"
#include "data/mainmodule.h"
#include "platform/os/errors.h"
#include "platform/os/guarded.h"
#include "platform/widgets/toolbar.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QScopedValueRollback>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <optional>

#ifdef HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace {

const char* const mainCaption = "Velmora采购单管理系统(Ver 2011.11.26 QXPLV07)";
const char* const operatorPrefix = "[操作员] ";

// The clock pane: date, weekday and time, kept current by the pane itself.
class ClockPane : public QLabel {
public:
    explicit ClockPane(QWidget* parent) : QLabel(parent)
    {
        setAlignment(Qt::AlignCenter);
        tick();
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { tick(); });
        // The text is refreshed once a second.
        timer->start(1000);
    }
    static QString format(const QDateTime& t)
    {
        // The Chinese locale makes dddd produce the Chinese weekday name.
        return QLocale(QLocale::Chinese, QLocale::China)
            .toString(t, QStringLiteral("yyyy年MM月dd日 dddd HH:mm:ss"));
    }

private:
    void tick() { setText(format(QDateTime::currentDateTime())); }
};

// X11 modifier masks of the lock keys.
constexpr quint32 x11LockMask = 0x02;
constexpr quint32 x11NumLockMask = 0x10;

// The modifier state of the X server's keyboard (no value where there is no X display).
std::optional<quint32> x11ModifierState()
{
#ifdef HAVE_XCB
    // Without an X11 connection, for example on another platform plugin, there is no state and the
    // panes show as off.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return std::nullopt;
    xcb_connection_t* c = x11->connection();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return std::nullopt;
    // Queries the pointer on the first screen's root window; the reply's mask carries the current
    // modifier and lock bits.
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!reply)
        return std::nullopt;
    const quint32 mask = reply->mask;
    // The reply is allocated by xcb and must be freed by the caller.
    free(reply);
    return mask;
#else
    return std::nullopt;
#endif
}

// A lock-key pane: shown enabled while its lock is on, kept current by the pane itself.
class KeyStatePane : public QLabel {
public:
    KeyStatePane(const QString& text, quint32 mask, QWidget* parent) : QLabel(text, parent), mask_(mask)
    {
        setAlignment(Qt::AlignCenter);
        setMinimumWidth(44);
        setFrameShape(QFrame::StyledPanel);
        setFrameShadow(QFrame::Sunken);
        poll();
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { poll(); });
        // Polled every half second, since no key event reports the lock state here.
        timer->start(500);
    }

private:
    void poll()
    {
        const std::optional<quint32> state = x11ModifierState();
        // No state or a cleared bit both give off, and the label is then drawn disabled.
        const bool on = state && (*state & mask_);
        setEnabled(on);
        setToolTip(on ? QStringLiteral("开") : QStringLiteral("关"));
    }
    quint32 mask_;
};

// Whether control is where the keyboard of window may go: a visible, enabled control inside it
// that takes Tab. Tool buttons act through the window's actions and their keys, not by typing.
bool takesKeyboard(const QWidget* window, const QWidget* control)
{
    return control && control != window && window->isAncestorOf(control) && control->isVisible()
        && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus) && !qobject_cast<const QToolButton*>(control);
}

// Gives window the keyboard focus, unless a control of it has it already: the control it chose
// (or last had), else the first in its tab order. The focus goes to that control even while
// another top-level window (a dialog the window showed) is active: it has it when the main
// window is active again.
void focusFirstControl(QWidget* window)
{
    // focusWidget remembers the window's last focused control even while the window is inactive.
    QWidget* control = window->focusWidget();
    if (!takesKeyboard(window, control)) {
        control = nullptr;
        // Walks the focus chain from the window until it comes back round to it, taking the first
        // control that qualifies.
        for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
            if (takesKeyboard(window, w)) {
                control = w;
                break;
            }
    }
    // Focus is only set when it would change, so an existing focus is not re-sent.
    if (control && !control->hasFocus())
        control->setFocus(Qt::OtherFocusReason);
}

}  // namespace

Tfrmmain::Tfrmmain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmmain"));
    setWindowTitle(QString::fromUtf8(mainCaption));
    setWindowIcon(app::pictures::windowIcon());
    buildLayout();
    setMainFrame(this);
    FormCreate();
}

Tfrmmain::~Tfrmmain()
{
    // The area deactivates its last window while the base class hides it: no handler of this
    // (by then destroyed) window may run.
    disconnect(mdi_, nullptr, this, nullptr);
    // Clears the global frame only if it still refers to this window.
    if (mainFrame() == this)
        setMainFrame(nullptr);
}

QAction* Tfrmmain::addItem(QMenu* menu, const QString& caption, const QString& name,
                           void (Tfrmmain::*handler)())
{
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    menu->addAction(action);
    // A null handler gives an item with no slot of its own; the linked window items connect theirs
    // afterwards.
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { os::guarded([&] { (this->*handler)(); }); });
    return action;
}

void Tfrmmain::buildLayout()
{
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("MDIClient"));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setBackground(QColor(128, 128, 128));
    setCentralWidget(mdi_);

    ToolButtonImages = app::pictures::toolButtonImages();

    // Window actions: enabled only while a child window is open.
    ActionList1 = new QActionGroup(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    // The group is not exclusive; it serves as the list of window actions that updateWindowActions
    // enables together.
    ActionList1->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    auto windowAction = [this](const QString& name, const QString& caption, const QString& hint,
                               std::function<void()> run) {
        auto* a = new QAction(caption, ActionList1);
        a->setObjectName(name);
        a->setStatusTip(hint);
        // Every window action starts disabled until a child window is added.
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [run] { os::guarded(run); });
        return a;
    };
    WindowCascade1 = windowAction(QStringLiteral("WindowCascade1"), QStringLiteral("层叠窗口（&C）"),
                                  QStringLiteral("层叠窗口"), [this] { mdi_->cascadeSubWindows(); });
    WindowTileVertical1 = windowAction(QStringLiteral("WindowTileVertical1"), QStringLiteral("纵向平铺窗口（&Z）"),
                                       QStringLiteral("纵向平铺窗口"), [this] { tileSideBySide(); });
    WindowTileHorizontal1 = windowAction(QStringLiteral("WindowTileHorizontal1"), QStringLiteral("横向平铺窗口（&H）"),
                                         QStringLiteral("横向平铺窗口"), [this] { tileOneAboveTheOther(); });
    WindowMinimizeAll1 = windowAction(QStringLiteral("WindowMinimizeAll1"), QStringLiteral("全部最小化（&M）"),
                                      QStringLiteral("全部最小化"), [this] {
                                          for (QMdiSubWindow* w : mdi_->subWindowList())
                                              w->showMinimized();
                                      });

    // Menus.
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    auto menu = [this](const QString& caption, const QString& name) {
        QMenu* m = MainMenu1->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name + QStringLiteral("Item"));
        return m;
    };

    File1 = menu(QStringLiteral("系统管理(&S)"), QStringLiteral("File1"));
    N17 = addItem(File1, QStringLiteral("登录"), QStringLiteral("N17"), &Tfrmmain::N17Click);
    N16 = addItem(File1, QStringLiteral("用户设置"), QStringLiteral("N16"), &Tfrmmain::N16Click);
    // Hidden until unlockMenus shows it after an accepted login.
    N16->setVisible(false);
    N10 = addItem(File1, QStringLiteral("数据备份"), QStringLiteral("N10"), &Tfrmmain::N10Click);
    N10->setVisible(false);
    N3 = File1->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    FileExitItem = addItem(File1, QStringLiteral("退出"), QStringLiteral("FileExitItem"), &Tfrmmain::FileExitItemClick);

    N9 = menu(QStringLiteral("基础信息(&B)"), QStringLiteral("N9"));
    N23 = addItem(N9, QStringLiteral("产品类别"), QStringLiteral("N23"), &Tfrmmain::N23Click);
    N7 = addItem(N9, QStringLiteral("产品资料"), QStringLiteral("N7"), &Tfrmmain::N7Click);
    N22 = addItem(N9, QStringLiteral("区域设置"), QStringLiteral("N22"), &Tfrmmain::N22Click);
    N12 = addItem(N9, QStringLiteral("供应商资料"), QStringLiteral("N12"), &Tfrmmain::N12Click);
    N27 = addItem(N9, QStringLiteral("供应商报价"), QStringLiteral("N27"), &Tfrmmain::N27Click);
    N20 = addItem(N9, QStringLiteral("业务员资料"), QStringLiteral("N20"), &Tfrmmain::N20Click);
    N11 = addItem(N9, QStringLiteral("计量单位"), QStringLiteral("N11"), &Tfrmmain::N11Click);
    N14 = addItem(N9, QStringLiteral("企业信息"), QStringLiteral("N14"), &Tfrmmain::N14Click);
    // The data menus stay disabled until unlockMenus runs after a login.
    N9->menuAction()->setEnabled(false);

    J1 = menu(QStringLiteral("业务管理(&J)"), QStringLiteral("J1"));
    N13 = addItem(J1, QStringLiteral("采购单"), QStringLiteral("N13"), &Tfrmmain::N13Click);
    N25 = addItem(J1, QStringLiteral("付款单"), QStringLiteral("N25"), &Tfrmmain::N25Click);
    J1->menuAction()->setEnabled(false);

    R1 = menu(QStringLiteral("报表管理[R]"), QStringLiteral("R1"));
    N19 = addItem(R1, QStringLiteral("付款明细"), QStringLiteral("N19"), &Tfrmmain::N19Click);
    N26 = addItem(R1, QStringLiteral("采购明细表"), QStringLiteral("N26"), &Tfrmmain::N26Click);
    N21 = addItem(R1, QStringLiteral("采购汇总表"), QStringLiteral("N21"), &Tfrmmain::N21Click);
    N15 = addItem(R1, QStringLiteral("对帐单"), QStringLiteral("N15"), &Tfrmmain::N15Click);
    N28 = addItem(R1, QStringLiteral("应付款汇总"), QStringLiteral("N28"), &Tfrmmain::N28Click);
    N18 = addItem(R1, QStringLiteral("送货统计表"), QStringLiteral("N18"), &Tfrmmain::N18Click);
    N18->setVisible(false);
    R1->menuAction()->setEnabled(false);

    N1 = menu(QStringLiteral("窗口(&W)"), QStringLiteral("N1"));
    N24 = addItem(N1, QStringLiteral("系统帮助"), QStringLiteral("N24"), &Tfrmmain::N24Click);
    // The window items run their actions and follow their state.
    auto linked = [this](const QString& name, QAction* action) {
        QAction* item = addItem(N1, action->text(), name, nullptr);
        item->setStatusTip(action->statusTip());
        item->setEnabled(action->isEnabled());
        // Triggering the menu item triggers the action, and each change of the action copies its
        // enabled state onto the item.
        connect(item, &QAction::triggered, action, &QAction::trigger);
        connect(action, &QAction::changed, item, [item, action] { item->setEnabled(action->isEnabled()); });
        return item;
    };
    N2 = linked(QStringLiteral("N2"), WindowCascade1);
    N4 = linked(QStringLiteral("N4"), WindowTileVertical1);
    N5 = linked(QStringLiteral("N5"), WindowTileHorizontal1);
    N6 = linked(QStringLiteral("N6"), WindowMinimizeAll1);

    // Main tool bar: one band holding ToolBar1.
    CoolBar1 = new QToolBar(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    CoolBar1->setMovable(false);
    CoolBar1->setFloatable(false);
    // The view action is disabled, so the bar's context menu cannot hide it.
    CoolBar1->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, CoolBar1);
    ToolBar1 = new widgets::ToolBar(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    CoolBar1->addWidget(ToolBar1);
    auto toolButton = [this](const QString& name, const QString& caption, const QIcon& icon,
                             void (Tfrmmain::*handler)()) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(caption);
        b->setStatusTip(caption);
        b->setIcon(icon);
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setMinimumWidth(72);
        connect(b, &QToolButton::clicked, this, [this, handler] { os::guarded([&] { (this->*handler)(); }); });
        return b;
    };
    ToolButton5 = toolButton(QStringLiteral("ToolButton5"), QStringLiteral("操作员登录"),
                             app::pictures::login(), &Tfrmmain::ToolButton5Click);
    Exit5 = toolButton(QStringLiteral("Exit5"), QStringLiteral("退出系统"), app::pictures::exit(),
                       &Tfrmmain::Exit5Click);
    ToolBar1->addWidget(ToolButton5);
    ToolBar1->addSeparator();
    // 退出系统 at the far end: the tool bar comes back when a window closes, and a second click
    // where that window's 关闭 sat must not land on it.
    ToolBar1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* spacer = new QWidget(ToolBar1);
    spacer->setObjectName(QStringLiteral("ToolBar1Spacer"));
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBar1->addWidget(spacer);
    ToolBar1->addWidget(Exit5);

    // Status bar.
    RzStatusBar1 = new QStatusBar(this);
    RzStatusBar1->setObjectName(QStringLiteral("RzStatusBar1"));
    RzStatusBar1->setSizeGripEnabled(false);
    setStatusBar(RzStatusBar1);
    auto pane = [this](const QString& name, int minWidth) {
        auto* l = new QLabel(RzStatusBar1);
        l->setObjectName(name);
        l->setMinimumWidth(minWidth);
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        return l;
    };
    RzStatusPane1 = pane(QStringLiteral("RzStatusPane1"), 200);
    RzClockStatus1 = new ClockPane(RzStatusBar1);
    RzClockStatus1->setObjectName(QStringLiteral("RzClockStatus1"));
    RzClockStatus1->setMinimumWidth(230);
    RzClockStatus1->setFrameShape(QFrame::StyledPanel);
    RzClockStatus1->setFrameShadow(QFrame::Sunken);
    // The NUM pane tests the NumLock mask, and the CAPS pane the Lock mask.
    RzKeyStatus1 = new KeyStatePane(QStringLiteral("NUM"), x11NumLockMask, RzStatusBar1);
    RzKeyStatus1->setObjectName(QStringLiteral("RzKeyStatus1"));
    RzKeyStatus2 = new KeyStatePane(QStringLiteral("CAPS"), x11LockMask, RzStatusBar1);
    RzKeyStatus2->setObjectName(QStringLiteral("RzKeyStatus2"));
    RzStatusPane2 = pane(QStringLiteral("RzStatusPane2"), 160);
    RzStatusPane2->setText(QString::fromUtf8(operatorPrefix) + QStringLiteral("未登录"));
    RzStatusBar1->addWidget(RzStatusPane1, 1);
    RzStatusBar1->addWidget(RzClockStatus1);
    RzStatusBar1->addWidget(RzKeyStatus1);
    RzStatusBar1->addWidget(RzKeyStatus2);
    RzStatusBar1->addWidget(RzStatusPane2);

    // Every activation change, including the last window losing activation, re-evaluates the
    // window actions.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { updateWindowActions(); });
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Writes the regional settings into the user's settings; dates themselves are always
// formatted 'yyyy-MM-dd' by os::formatDate. A store that cannot be written is left alone.
void Tfrmmain::FormCreate()
{
    QSettings settings;
    // An unreadable or read-only settings store is left untouched.
    if (settings.status() != QSettings::NoError || !settings.isWritable())
        return;
    settings.beginGroup(QStringLiteral("Control Panel/International"));
    settings.setValue(QStringLiteral("sShortDate"), QStringLiteral("yyyy-MM-dd"));
    settings.setValue(QStringLiteral("sNegativeSign"), QStringLiteral("-"));
    settings.endGroup();
}

QString Tfrmmain::programDirectory() const
{
    // programDir_ wins when set, else the executable's directory; 'C:/prog' becomes 'C:\prog\' on
    // Windows, with a single trailing separator.
    QString dir = programDir_.isEmpty() ? QCoreApplication::applicationDirPath() : programDir_;
    dir = QDir::toNativeSeparators(dir);
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}

QIcon Tfrmmain::toolButtonImage(int index) const
{
    // An index out of range, such as -1 or the list size, gives a null icon.
    return index >= 0 && index < ToolButtonImages.size() ? ToolButtonImages.at(index) : QIcon();
}

// --- child windows ---------------------------------------------------------------------

void Tfrmmain::hideToolBar() { CoolBar1->hide(); }
void Tfrmmain::showToolBar() { CoolBar1->show(); }

QMdiSubWindow* Tfrmmain::subWindowOf(QWidget* window) const
{
    // Entries whose frame has been deleted are null and are skipped.
    for (const QPointer<QMdiSubWindow>& s : subWindows_)
        if (s && s->widget() == window)
            return s;
    return nullptr;
}

QList<QWidget*> Tfrmmain::childWindows() const
{
    QList<QWidget*> list;
    for (const QPointer<QMdiSubWindow>& s : subWindows_)
        if (s && s->widget())
            list << s->widget();
    return list;
}

void Tfrmmain::addChildWindow(QWidget* window)
{
    if (!window)
        return;
    // A window already framed keeps its frame; it is only shown and activated again.
    QMdiSubWindow* sub = subWindowOf(window);
    if (!sub) {
        // The maximised state is read before the window is wrapped, so the new frame can be
        // maximised after it.
        const bool maximized = window->windowState() & Qt::WindowMaximized;
        sub = mdi_->addSubWindow(window);
        sub->setObjectName(window->objectName() + QStringLiteral("_frame"));
        sub->setWindowIcon(window->windowIcon().isNull() ? windowIcon() : window->windowIcon());
        subWindows_ << sub;
        // The window frees itself when closed; its frame goes with it.
        connect(window, &QObject::destroyed, this, [this, sub = QPointer<QMdiSubWindow>(sub)] {
            subWindows_.removeAll(sub);
            // Also clears any other entries whose frames were deleted.
            subWindows_.removeAll(QPointer<QMdiSubWindow>());
            if (sub) {
                // A maximised window hands its state on to the one shown in its place.
                const bool maximised = sub->isMaximized();
                mdi_->removeSubWindow(sub);
                sub->deleteLater();
                const QList<QMdiSubWindow*> left = mdi_->subWindowList(QMdiArea::StackingOrder);
                if (maximised && !left.isEmpty()) {
                    // The active frame takes over the maximised state, else the topmost one, which
                    // is last in stacking order.
                    QMdiSubWindow* next = mdi_->activeSubWindow() ? mdi_->activeSubWindow() : left.last();
                    next->showMaximized();
                    mdi_->setActiveSubWindow(next);
                }
            }
            updateWindowActions();
        });
        if (maximized)
            sub->showMaximized();
    }
    // Shows, activates, then focuses a control inside, so typing goes to the new window straight
    // away.
    window->show();
    sub->show();
    mdi_->setActiveSubWindow(sub);
    focusFirstControl(window);
    updateWindowActions();
}

QWidget* Tfrmmain::findChildWindow(const QString& name) const
{
    // Names compare case-insensitively, so 'FRMBASEPRODUCT' finds 'frmBaseProduct'.
    for (QWidget* w : childWindows())
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

bool Tfrmmain::ExistForm(const QString& name) const { return findChildWindow(name) != nullptr; }

void Tfrmmain::openWorkWindow(const QString& name)
{
    // An open window is restored if minimised and activated instead of being built again.
    if (QWidget* open = findChildWindow(name)) {
        QMdiSubWindow* sub = subWindowOf(open);
        if (sub->isMinimized())
            sub->showNormal();
        mdi_->setActiveSubWindow(sub);
        focusFirstControl(open);
        return;
    }
    const WindowFactory factory = windowFactory(name);
    if (!factory)
        return;  // that window is not part of this build
    // The tool bar is hidden before the factory runs, even when the factory returns no window.
    hideToolBar();
    QWidget* window = factory();
    if (window)
        addChildWindow(window);
}

void Tfrmmain::updateWindowActions()
{
    // One open child window enables every window action; none disables them all.
    const bool any = !childWindows().isEmpty();
    for (QAction* a : ActionList1->actions())
        a->setEnabled(any);
}

void Tfrmmain::tileSideBySide() { tile(Qt::Horizontal); }

void Tfrmmain::tileOneAboveTheOther() { tile(Qt::Vertical); }

// Shares the area among the shown child windows: side by side or one above the other.
void Tfrmmain::tile(Qt::Orientation orientation)
{
    // Only frames that are visible and not minimised share the area, in creation order.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : mdi_->subWindowList(QMdiArea::CreationOrder))
        if (!w->isMinimized() && w->isVisible())
            windows << w;
    if (windows.isEmpty())
        return;
    const QRect area = mdi_->viewport()->rect();
    // Each share is the integer quotient: a 1000-pixel-wide area and 3 windows gives widths of 333
    // at x 0, 333 and 666.
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        // Restoring first lets a maximised frame take the given geometry.
        windows[i]->showNormal();
        if (orientation == Qt::Horizontal)
            windows[i]->setGeometry(i * (area.width() / n), 0, area.width() / n, area.height());
        else
            windows[i]->setGeometry(0, i * (area.height() / n), area.width(), area.height() / n);
    }
}

// --- status bar ------------------------------------------------------------------------

void Tfrmmain::setOperatorText(const QString& text) { RzStatusPane2->setText(text); }

bool Tfrmmain::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        // Hints go to the hint pane; the other panes stay in place.
        RzStatusPane1->setText(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

// --- login -----------------------------------------------------------------------------

void Tfrmmain::N17Click()
{
    // AppPath is refreshed on each login.
    AppPath = programDirectory();
    // Both connections go to the data-link file that start-up opened, never to another one.
    const QString connectionString = dmClient->startConnectionString();
    bool connected = false;
    QString reason;
    try {
        // Both connections are closed before the string is set and reopened; any exception on the
        // way leaves connected false with its text in reason.
        DM->ADOCon->close();
        dmClient->adocnClothing->close();
        DM->ADOCon->setConnectionString(connectionString);
        dmClient->adocnClothing->setConnectionString(connectionString);
        DM->ADOCon->open();
        dmClient->adocnClothing->open();
        connected = true;
    } catch (const std::exception& e) {
        reason = os::errorText(e);
        qCWarning(lcApp).noquote() << "login cannot reach the database:" << reason;
    }
    if (!connected) {
        os::messageBox(QStringLiteral("请您先连接数据库，再登录系统！\n") + reason, QStringLiteral("错误"), os::Icon::Warning, os::Ok);
        // The program ends: every open window is still asked first, so unsaved work is not lost,
        // but the exit question is not.
        QScopedValueRollback<bool> ending(endWithoutQuestion_, true);
        // The rollback resets endWithoutQuestion_ once close returns, so if a child window
        // refuses, later closes ask again.
        close();
        return;
    }
    // A missing dialog or a cancel ends the login without counting an attempt.
    if (!Enter_F || Enter_F->exec() != QDialog::Accepted)
        return;
    // Every accepted dialog counts, whether the code turns out unknown, the password wrong or the
    // login good.
    ++LoginCount;
    LoginUserCode = Enter_F->RzEdit2->text();
    LoginPassword = Enter_F->RzEdit1->text();
    CheckLogin(LoginUserCode, LoginPassword);
}

void Tfrmmain::CheckLogin(const QString& userCode, const QString& password)
{
    // The outcome starts as Failed, so an exception before any branch reports a database error.
    enum class Outcome { UnknownCode, Accepted, Refused, Failed } outcome = Outcome::Failed;
    QString code, name;
    try {
        db::Query q(DM->ADOCon);
        q.setSQL(QStringLiteral("select * from tuser where fcode=:帐号"));
        q.setParam(QStringLiteral("帐号"), userCode);
        q.open();
        if (q.isEmpty()) {
            outcome = Outcome::UnknownCode;
        } else if (q.fieldByName(QStringLiteral("fpwd")).asString() == password) {
            outcome = Outcome::Accepted;
            code = q.fieldByName(QStringLiteral("fcode")).asString();
            name = q.fieldByName(QStringLiteral("fname")).asString();
        } else {
            outcome = Outcome::Refused;
        }
    } catch (const std::exception&) {
        outcome = Outcome::Failed;
    }

    switch (outcome) {
    case Outcome::Failed:
        os::showErrorDialog(QStringLiteral("连接数据库出错"));
        break;
    case Outcome::UnknownCode:
        os::showErrorDialog(QStringLiteral("用户帐号错误"));
        break;
    case Outcome::Accepted:
        // Only an accepted login names the operator: the account's own name and code.
        OperatorName = name;
        setOperatorText(QString::fromUtf8(operatorPrefix) + code);
        unlockMenus();
        break;
    case Outcome::Refused:
        // Example: after the second counted attempt the message says 3 - 2 = 1 chance is left; at
        // the third the program closes.
        if (LoginCount >= 3) {
            os::messageBox(QStringLiteral("您输入错误密码已超过3次，您无权进入系统，谢谢！"), QStringLiteral("错误"),
                           os::Icon::Warning, os::Ok);
            close();
        } else {
            os::messageBox(QStringLiteral("您输入的密码有误，您还有") + QString::number(3 - LoginCount)
                               + QStringLiteral("次机会重新输入！"),
                           QStringLiteral("错误"), os::Icon::Warning, os::Ok);
        }
        break;
    }
}

void Tfrmmain::unlockMenus()
{
    N9->menuAction()->setEnabled(true);
    J1->menuAction()->setEnabled(true);
    R1->menuAction()->setEnabled(true);
    N16->setVisible(true);
}

void Tfrmmain::ToolButton5Click() { N17Click(); }

// --- menu commands ---------------------------------------------------------------------

void Tfrmmain::N16Click()
{
    // An existing user window is brought forward instead of a second one being created.
    if (QXGL_F) {
        QXGL_F->show();
        QXGL_F->raise();
        QXGL_F->activateWindow();
        QXGL_F->setFocus();
        return;
    }
    hideToolBar();
    QXGL_F = new TQXGL_F;
    QXGL_F->show();
}

void Tfrmmain::N10Click()
{
    // Starts the backup program with the -s argument through the shell.
    app::shell().startProgram(QStringLiteral("databackup.exe"), {QStringLiteral("-s")});
}

void Tfrmmain::N23Click() { openWorkWindow(QStringLiteral("frmBaseProductType")); }
void Tfrmmain::N7Click() { openWorkWindow(QStringLiteral("frmBaseProduct")); }
void Tfrmmain::N22Click() { openWorkWindow(QStringLiteral("frmbasearea")); }
void Tfrmmain::N12Click() { openWorkWindow(QStringLiteral("frmBaseCustomer")); }
void Tfrmmain::N27Click() { openWorkWindow(QStringLiteral("khbjform")); }
void Tfrmmain::N20Click() { openWorkWindow(QStringLiteral("bmszform")); }
void Tfrmmain::N11Click() { openWorkWindow(QStringLiteral("frmbaseunits")); }
void Tfrmmain::N14Click() { openWorkWindow(QStringLiteral("frmBaseCompanyInfo")); }
void Tfrmmain::N13Click() { openWorkWindow(QStringLiteral("frmCustomerOut")); }
void Tfrmmain::N25Click() { openWorkWindow(QStringLiteral("frmPaymentCustomer")); }
void Tfrmmain::N19Click() { openWorkWindow(QStringLiteral("skmxform")); }
void Tfrmmain::N26Click() { openWorkWindow(QStringLiteral("fhmxform")); }
void Tfrmmain::N21Click() { openWorkWindow(QStringLiteral("xsmxform")); }
void Tfrmmain::N15Click() { openWorkWindow(QStringLiteral("frmdzd2")); }
void Tfrmmain::N28Click() { openWorkWindow(QStringLiteral("cpkcmxform")); }
void Tfrmmain::N18Click() { openWorkWindow(QStringLiteral("frmshtj")); }

void Tfrmmain::N24Click()
{
    // The help file is looked for beside the executable; if it cannot be opened, a message is
    // shown.
    const QString help = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("帮助.chm"));
    if (!app::shell().openDocument(help))
        os::messageBox(QStringLiteral("找不到帮助文件,请到网站下载!"), QStringLiteral("注意"), os::Icon::Warning, os::Ok);
}

// --- shutdown --------------------------------------------------------------------------

void Tfrmmain::FileExitItemClick() { Exit5Click(); }
void Tfrmmain::Exit5Click() { close(); }

void Tfrmmain::closeEvent(QCloseEvent* event)
{
    // Every child window is asked first; one refusal stops the shutdown.
    const QList<QWidget*> children = childWindows();
    for (QWidget* w : children) {
        // Children that do not implement CloseQuery are not asked and do not stop the shutdown.
        if (auto* query = dynamic_cast<CloseQuery*>(w)) {
            bool mayClose = false;
            // If closeQuery throws, mayClose stays false and the shutdown stops.
            os::guarded([&] { mayClose = query->closeQuery(); });
            if (!mayClose) {
                event->ignore();
                return;
            }
        }
    }
    // Then all of them close, without being asked again.
    for (QWidget* w : children) {
        // Closing may destroy the window, so a QPointer checks whether it survived before its flag
        // is reset.
        QPointer<QWidget> window(w);
        // The agreed flag keeps a window from asking its question again during this close.
        if (auto* query = dynamic_cast<CloseQuery*>(w))
            query->setCloseAgreed(true);
        if (QMdiSubWindow* sub = subWindowOf(w))
            sub->close();
        else
            w->close();
        if (window)
            if (auto* query = dynamic_cast<CloseQuery*>(window.data()))
                query->setCloseAgreed(false);
    }
    // A forced ending skips the question; otherwise anything other than Ok cancels the shutdown
    // after the children have already closed.
    if (!endWithoutQuestion_
        && os::messageBox(QStringLiteral("您确定要退出当前系统吗？"), QStringLiteral("询问"), os::Icon::Question,
                          os::Ok | os::Cancel)
               != os::Ok) {
        event->ignore();
        return;
    }
    event->accept();
    // The user window is not an MDI child, so it is closed separately.
    if (QXGL_F)
        QXGL_F->close();
    Q_EMIT quitRequested();
}
