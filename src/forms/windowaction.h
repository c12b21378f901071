#pragma once
#include <QKeySequence>
#include <QString>
#include <functional>

class QAction;
class QIcon;
class QObject;
class QWidget;

namespace forms {

// Entry index of the main window's tool bar pictures (ToolButtonImages), or a standard picture
// of the style that stands for it when there is no main window or the list lacks the entry.
QIcon toolPicture(const QWidget* window, int index);

// An action of a work window: caption, hint (tool tip and status tip), shortcut and the tool bar
// picture of index image. It is owned by parent and added to window, so its shortcut works in
// the window while its tool button is hidden; the handler runs through os::guarded.
QAction* windowAction(QWidget* window, QObject* parent, const char* name, const QString& caption,
                      const QString& hint, const QKeySequence& key, int image, std::function<void()> handler);

}  // namespace forms
