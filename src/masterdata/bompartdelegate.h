#pragma once
#include "platform/db/query.h"

#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

// The part column of the bill-of-materials grid: the cell holds fPartID and shows the part's
// code; it is edited through a drop-down product box (wwDBLKProductCode) over the product
// list (fID, fCode, fName, fColor, fSpec, fUnitsName) that opens as the user types. Choosing
// a product writes its fID into the cell.
class BomPartDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    BomPartDelegate(db::Query* products, QObject* parent = nullptr);

    // Called before an editor is made, to bring the product list up to date.
    std::function<void()> prepareList;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QString codeOf(const QString& key) const;

    QPointer<db::Query> products_;
    mutable QHash<QString, QString> codes_;  // fID text -> fCode, rebuilt when the list is read again
    mutable bool stale_ = true;
};
