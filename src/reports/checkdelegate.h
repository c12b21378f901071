#pragma once
#include <QStyledItemDelegate>

namespace reports {

// Draws a Yes/No column of a read-only result grid as a check box, ticked when true.
class CheckDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace reports
