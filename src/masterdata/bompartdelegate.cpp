/*
 * Shows and edits the fPartID cells of the bill-of-materials grid through the product list.
 * displayText turns a cell's id into the product code through a hash that codeOf rebuilds on first
 * use after the list emits rowsReset. createEditor runs prepareList and then builds a lookup box
 * over the same list; setModelData writes the box's choice to the model only when it is a
 * different, non-null id.
 */
#include "masterdata/bompartdelegate.h"

#include "platform/os/guarded.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"

BomPartDelegate::BomPartDelegate(db::Query* products, QObject* parent) : QStyledItemDelegate(parent), products_(products)
{
    // The signal only marks the hash stale; it is rebuilt on the next display, not here.
    connect(products, &db::Query::rowsReset, this, [this] { stale_ = true; });
}

QString BomPartDelegate::codeOf(const QString& key) const
{
    // While the list is gone or closed the old hash answers and stale_ stays set, so the hash is
    // rebuilt once the list is active again.
    if (stale_ && products_ && products_->isActive()) {
        codes_.clear();
        const int id = products_->fieldIndex(QStringLiteral("fID"));
        const int code = products_->fieldIndex(QStringLiteral("fCode"));
        codes_.reserve(products_->recordCount());
        for (int r = 0; r < products_->recordCount(); ++r)
            codes_.insert(widgets::keyText(products_->valueAt(r, id)), products_->valueAt(r, code).toString());
        stale_ = false;
    }
    return codes_.value(key);
}

QString BomPartDelegate::displayText(const QVariant& value, const QLocale&) const
{
    const QString key = widgets::keyText(value);
    // An empty key shows blank without touching the hash, and an id not in the list shows blank as
    // well.
    return key.isEmpty() ? QString() : codeOf(key);
}

void BomPartDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;  // a code, not a number
}

QWidget* BomPartDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // prepareList can read the list again, which marks the codes stale through rowsReset.
    if (prepareList)
        os::guarded([this] { prepareList(); });
    auto* box = new widgets::DBLookupCombo(parent);
    box->setObjectName(QStringLiteral("wwDBLKProductCode"));
    box->setFrame(false);
    box->setListSource(products_);
    box->setKeyField(QStringLiteral("fID"));
    box->setDisplayField(QStringLiteral("fCode"));
    box->setColumns({{QStringLiteral("fCode"), QStringLiteral("编码"), 12},
                     {QStringLiteral("fName"), QStringLiteral("名称"), 16},
                     {QStringLiteral("fColor"), QStringLiteral("颜色"), 8},
                     {QStringLiteral("fSpec"), QStringLiteral("规格"), 12},
                     {QStringLiteral("fUnitsName"), QStringLiteral("单位"), 6}});
    box->setDropOnType(true);
    box->setFreeText(false);
    box->setAllowClear(false);
    return box;
}

void BomPartDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<widgets::DBLookupCombo*>(editor))
        box->setValue(index.data(widgets::GridModel::RawRole));
}

void BomPartDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<widgets::DBLookupCombo*>(editor);
    if (!box)
        return;
    // updateRecord lets the box settle its typed text before the value is read.
    os::guarded([box] { box->updateRecord(); });
    const QVariant chosen = box->value();
    const QVariant held = index.data(widgets::GridModel::RawRole);
    // An empty choice or the id already held writes nothing, so an unchanged cell is not checked
    // again.
    if (chosen.isNull() || widgets::keyText(chosen) == widgets::keyText(held))
        return;
    // The part check runs on the field; a refused part leaves the cell as it was.
    model->setData(index, chosen);
}

void BomPartDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The editor covers the cell exactly.
    editor->setGeometry(option.rect);
}
