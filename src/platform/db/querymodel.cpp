/*
 * Adapts a Query to Qt's table-model interface. The constructor turns the dataset's row signals
 * into the model's reset, insert, remove and change notifications. The read methods fetch each
 * cell from the Query by row and field index, without copying. Rows follow recordCount(); columns
 * follow the field count, but only while the dataset is active.
 */
#include "platform/db/querymodel.h"

namespace db {

QueryModel::QueryModel(Query* query, QObject* parent) : QAbstractTableModel(parent), query_(query)
{
    // A reset is announced only after the dataset has changed, so begin and end run back to back,
    // and views then ask for the counts again.
    connect(query, &Query::rowsReset, this, [this] { beginResetModel(); endResetModel(); });
    // Begin here and end on rowInserted must pair, bracketing the dataset's change; the same holds
    // for removal.
    connect(query, &Query::rowAboutToBeInserted, this, [this](int r) { beginInsertRows({}, r, r); });
    connect(query, &Query::rowInserted, this, [this](int) { endInsertRows(); });
    connect(query, &Query::rowAboutToBeRemoved, this, [this](int r) { beginRemoveRows({}, r, r); });
    connect(query, &Query::rowRemoved, this, [this](int) { endRemoveRows(); });
    connect(query, &Query::rowChanged, this, [this](int r) {
        if (r >= 0 && r < rowCount())
            Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
    });
    // Only the current row can be edited, so the whole of that row is refreshed whatever field
    // index arrives.
    connect(query, &Query::fieldChanged, this, [this](int) {
        const int r = query_->recNo();
        if (r >= 0 && r < rowCount())
            Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
    });
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !query_ ? 0 : query_->recordCount();
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    // An inactive dataset shows no columns even when fields are defined.
    return parent.isValid() || !query_ || !query_->isActive() ? 0 : query_->fieldCount();
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    // The column is not checked here, only the row against the dataset's count.
    if (!index.isValid() || !query_ || index.row() >= query_->recordCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return query_->displayTextAt(index.row(), index.column());
    case Qt::EditRole:
    case Qt::UserRole:
        return query_->valueAt(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const FieldType t = query_->field(index.column())->dataType();
        if (t == FieldType::Integer || t == FieldType::Decimal || t == FieldType::Double)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    default:
        return {};
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Vertical headers and other roles fall back to the base class.
    if (o == Qt::Horizontal && role == Qt::DisplayRole && query_ && section < query_->fieldCount())
        return query_->field(section)->displayLabel();
    return QAbstractTableModel::headerData(section, o, role);
}

}  // namespace db
