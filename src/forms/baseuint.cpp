/*
 * Builds the list window shared by the data windows: a toolbar with add, modify, delete, query,
 * Excel export, print and close buttons separated by lines, and a read-only grid below it. Only
 * export and close are connected here; the grid enables modify and delete only while it shows a
 * current record. addToolButton lets a descendant insert its own button and separator. Closing
 * goes through the sub-window frame when there is one, and FormClose and the close button decide
 * whether the main window's toolbar is shown.
 */
#include "forms/baseuint.h"

#include "data/global.h"
#include "forms/mainframe.h"
#include "platform/os/guarded.h"
#include "platform/widgets/workprogress.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QStyle>
#include <QVBoxLayout>

Tbaseform::Tbaseform(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("baseform"));
    setWindowTitle(QStringLiteral("baseform"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A child window of the main window, shown maximised.
    setWindowState(Qt::WindowMaximized);
    buildLayout();
    connect(ToolButton4, &QToolButton::clicked, this, [this] { os::guarded([this] { ToolButton4Click(); }); });
    connect(ToolButton9, &QToolButton::clicked, this, [this] { os::guarded([this] { ToolButton9Click(); }); });
}

Tbaseform::~Tbaseform() = default;

QToolButton* Tbaseform::makeButton(const QString& name, const QString& caption, const QString& hint, int icon)
{
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    // icon is a QStyle::StandardPixmap value passed as an int.
    b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    // NoFocus keeps a click on a toolbar button from taking the focus away from the grid.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QFrame* Tbaseform::makeSeparator(const QString& name)
{
    auto* s = new QFrame(ToolBar1);
    s->setObjectName(name);
    s->setFrameShape(QFrame::VLine);
    s->setFrameShadow(QFrame::Sunken);
    return s;
}

void Tbaseform::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QFrame(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    auto* bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    ToolButton1 = makeButton(QStringLiteral("ToolButton1"), QStringLiteral("增加"), QStringLiteral("增加数据"),
                             QStyle::SP_FileIcon);
    ToolButtonSep1 = makeSeparator(QStringLiteral("ToolButtonSep1"));
    ToolButton2 = makeButton(QStringLiteral("ToolButton2"), QStringLiteral("修改信息"), QStringLiteral("修改数据"),
                             QStyle::SP_FileDialogDetailedView);
    ToolButtonSep2 = makeSeparator(QStringLiteral("ToolButtonSep2"));
    ToolButton3 = makeButton(QStringLiteral("ToolButton3"), QStringLiteral("删除信息"), QStringLiteral("删除数据"),
                             QStyle::SP_TrashIcon);
    ToolButtonSep3 = makeSeparator(QStringLiteral("ToolButtonSep3"));
    ToolButton6 = makeButton(QStringLiteral("ToolButton6"), QStringLiteral("查询"), QStringLiteral("查询数据"),
                             QStyle::SP_FileDialogContentsView);
    ToolButtonSep6 = makeSeparator(QStringLiteral("ToolButtonSep6"));
    ToolButton4 = makeButton(QStringLiteral("ToolButton4"), QStringLiteral("导出EXCEL"),
                             QStringLiteral("导出数据到EXCEL"), QStyle::SP_DialogSaveButton);
    ToolButtonSep4 = makeSeparator(QStringLiteral("ToolButtonSep4"));
    ToolButton5 = makeButton(QStringLiteral("ToolButton5"), QStringLiteral("打印"), QStringLiteral("打印数据"),
                             QStyle::SP_FileDialogListView);
    ToolButtonSep5 = makeSeparator(QStringLiteral("ToolButtonSep5"));
    ToolButton9 = makeButton(QStringLiteral("ToolButton9"), QStringLiteral("关闭"), QStringLiteral("退出窗口"),
                             QStyle::SP_DialogCloseButton);
    for (QWidget* w : {static_cast<QWidget*>(ToolButton1), static_cast<QWidget*>(ToolButtonSep1),
                       static_cast<QWidget*>(ToolButton2), static_cast<QWidget*>(ToolButtonSep2),
                       static_cast<QWidget*>(ToolButton3), static_cast<QWidget*>(ToolButtonSep3),
                       static_cast<QWidget*>(ToolButton6), static_cast<QWidget*>(ToolButtonSep6),
                       static_cast<QWidget*>(ToolButton4), static_cast<QWidget*>(ToolButtonSep4),
                       static_cast<QWidget*>(ToolButton5), static_cast<QWidget*>(ToolButtonSep5),
                       static_cast<QWidget*>(ToolButton9)})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addWidget(ToolBar1);

    dxDBGrid1 = new widgets::DBGrid(this);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setReadOnly(true);
    dxDBGrid1->setGroupPanelVisible(true);
    dxDBGrid1->setFooterVisible(true);
    dxDBGrid1->setDeleteEnabled(true);
    // An empty grid reports false, which disables modify and delete.
    connect(dxDBGrid1, &widgets::DBGrid::currentRecordShown, this, [this](bool shown) {
        ToolButton2->setEnabled(shown);
        ToolButton3->setEnabled(shown);
    });
    dxDBGrid1->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(dxDBGrid1, 1);

    SaveDialog1 = new os::SaveDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->filter = QStringLiteral("Excel文件|*.xls");
}

QFrame* Tbaseform::addToolButton(QToolButton* button, QWidget* before)
{
    auto* bar = static_cast<QHBoxLayout*>(ToolBar1->layout());
    button->setParent(ToolBar1);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    QFrame* sep = makeSeparator(button->objectName() + QStringLiteral("Sep"));
    // indexOf returns -1 for a widget that is not in the bar, so an unknown before is treated like
    // none.
    int at = before ? bar->indexOf(before) : -1;
    // For example, the 13 built-in widgets plus the stretch give a count of 14, so the separator
    // goes in at 13 and the button at 14, after the close button and ahead of the stretch.
    if (at < 0)
        at = bar->count() - 1;  // before the stretch
    bar->insertWidget(at, sep);
    bar->insertWidget(at + 1, button);
    return sep;
}

void Tbaseform::ToolButton4Click()
{
    if (!SaveDialog1->execute(this))
        return;
    QString name = SaveDialog1->fileName;
    // A blank name ends the export without a message.
    if (name.trimmed().isEmpty())
        return;
    // For example, "stock" becomes "stock.xls", while "STOCK.XLS" is kept as it is.
    if (!name.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        name += QStringLiteral(".xls");
    // The save dialog may have moved the current directory: the program's own comes back.
    if (!AppPath.isEmpty() && !QDir::setCurrent(AppPath))
        os::showErrorDialog(QStringLiteral("I/O error: %1").arg(AppPath));
    // The current directory has just been reset, so a relative name resolves against AppPath.
    // Cancel is the default answer, and anything but Ok leaves the existing file untouched.
    if (QFileInfo::exists(name) &&
        os::messageBox(QStringLiteral("文件“%1”已存在，要覆盖它吗？").arg(QDir::toNativeSeparators(name)),
                       QStringLiteral("询问"), os::Icon::Question, os::Ok | os::Cancel, os::Cancel) != os::Ok)
        return;
    {
        // The progress window lives only inside this block, so it is gone before the message
        // appears.
        widgets::WorkProgress progress(this, QStringLiteral("正在导出到 Excel…"), true);
        dxDBGrid1->exportToXls(name, &progress);
    }
    os::showMessage(QStringLiteral("已导出到文件 %1").arg(QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath())));
}

void Tbaseform::closeWindow()
{
    // Closing the sub-window frame also closes this window inside it.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void Tbaseform::ToolButton9Click()
{
    // The window being closed still counts (it is freed after the close completes), so the
    // count is the one before the close, whatever the main window's list does meanwhile.
    MainFrame* main = mainFrame();
    const int count = main ? main->childWindowCount() : 0;
    closeWindow();
    if (main) {
        // For example, a count of 1 means this was the last child window, so the toolbar comes
        // back; with 3, other windows remain and it stays hidden. This runs after FormClose has
        // already shown the toolbar.
        if (count <= 1)
            main->showToolBar();
        else
            main->hideToolBar();
    }
}

void Tbaseform::FormClose()
{
    if (MainFrame* main = mainFrame())
        main->showToolBar();
}

void Tbaseform::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // FormShow runs only on the first show.
    if (!shownOnce_) {
        shownOnce_ = true;
        // Maximised inside the main window's area.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            frame->showMaximized();
        os::guarded([this] { FormShow(); });
    }
}

void Tbaseform::closeEvent(QCloseEvent* event)
{
    // The close is always accepted; unlike TfrmBase, there is no close query.
    os::guarded([this] { FormClose(); });
    event->accept();
}
