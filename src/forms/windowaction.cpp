/*
 * Builds the actions of work windows. Each action gets its caption, tips and shortcut, plus an
 * icon taken from the main window's tool pictures or from a style fallback. It is added to its
 * window and runs its handler through os::guarded.
 */
#include "forms/windowaction.h"

#include "forms/mainframe.h"
#include "platform/os/guarded.h"

#include <QAction>
#include <QHash>
#include <QStyle>
#include <QWidget>

namespace forms {

QIcon toolPicture(const QWidget* window, int index)
{
    if (MainFrame* m = mainFrame()) {
        const QIcon icon = m->toolButtonImage(index);
        if (!icon.isNull())
            return icon;
    }
    // Indexes missing from this table fall back to SP_FileIcon, as do missing main-window images;
    // e.g. index 4 with no main frame gives the style's save icon, and index 7 the file icon.
    static const QHash<int, QStyle::StandardPixmap> fallback{
        {1, QStyle::SP_FileDialogListView},    {4, QStyle::SP_DialogSaveButton},
        {5, QStyle::SP_DialogCancelButton},    {8, QStyle::SP_MediaSkipBackward},
        {9, QStyle::SP_MediaSeekBackward},     {10, QStyle::SP_MediaSeekForward},
        {11, QStyle::SP_MediaSkipForward},     {12, QStyle::SP_DialogApplyButton},
        {13, QStyle::SP_DialogDiscardButton},  {14, QStyle::SP_FileDialogContentsView},
        {15, QStyle::SP_FileDialogDetailedView}, {16, QStyle::SP_TrashIcon},
        {17, QStyle::SP_FileIcon},             {18, QStyle::SP_ArrowDown},
        {19, QStyle::SP_ArrowUp},              {20, QStyle::SP_DialogCloseButton},
        {24, QStyle::SP_FileDialogListView},   {25, QStyle::SP_FileDialogNewFolder},
    };
    return window->style()->standardIcon(fallback.value(index, QStyle::SP_FileIcon));
}

QAction* windowAction(QWidget* window, QObject* parent, const char* name, const QString& caption,
                      const QString& hint, const QKeySequence& key, int image, std::function<void()> handler)
{
    auto* a = new QAction(caption, parent);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    if (!key.isEmpty())
        a->setShortcut(key);
    // WidgetWithChildrenShortcut fires the shortcut only while focus is inside this window, so two
    // open work windows can use the same key.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    a->setIcon(toolPicture(window, image));
    window->addAction(a);
    // The handler is moved into the lambda; with window as the context object, the connection ends
    // when the window is destroyed.
    QObject::connect(a, &QAction::triggered, window, [handler = std::move(handler)] { os::guarded(handler); });
    return a;
}

}  // namespace forms
