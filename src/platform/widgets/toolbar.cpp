/*
 * Sets every tool button the base class creates or adds for an action to take no focus.
 */
#include "platform/widgets/toolbar.h"

#include <QActionEvent>
#include <QToolButton>

namespace widgets {

ToolBar::ToolBar(QWidget* parent) : QToolBar(parent) {}

void ToolBar::actionEvent(QActionEvent* event)
{
    QToolBar::actionEvent(event);
    if (event->type() != QEvent::ActionAdded)
        return;
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(event->action())))
        button->setFocusPolicy(Qt::NoFocus);
}

}  // namespace widgets
