#include "masterdata/codedtreelist.h"

#include "platform/os/guarded.h"

#include <QDropEvent>
#include <QScopedValueRollback>

namespace masterdata {

CodedTreeList::CodedTreeList(QWidget* parent) : widgets::DBTreeList(parent) {}

void CodedTreeList::dropEvent(QDropEvent* e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        // A copy would repeat the dragged row's code, which is unique: nothing is copied.
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        return;
    }
    db::Query* q = dataSource() ? dataSource()->dataSet() : nullptr;
    const bool wasEditing = q && q->isEditing();
    {
        QScopedValueRollback flag(dropping_, true);
        widgets::DBTreeList::dropEvent(e);
    }
    // A move the checks refused leaves its edit behind: it is dropped, nothing changes.
    if (q && q->isEditing() && !wasEditing)
        os::guarded([q] { q->cancel(); });
}

}  // namespace masterdata
