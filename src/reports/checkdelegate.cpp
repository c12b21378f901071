/*
 * Draws a cell as a check indicator with no text. It is ticked when the raw value is a non-zero
 * number, and unticked when that value is missing, null or zero.
 */
#include "reports/checkdelegate.h"

#include "platform/widgets/dbgrid.h"

namespace reports {

void CheckDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(widgets::GridModel::GroupRole).toBool())
        return;  // a group row shows its own text
    const QVariant raw = index.data(widgets::GridModel::RawRole);
    option->features |= QStyleOptionViewItem::HasCheckIndicator;
    option->checkState = raw.isValid() && !raw.isNull() && raw.toLongLong() != 0 ? Qt::Checked : Qt::Unchecked;
    option->text.clear();
}

}  // namespace reports
