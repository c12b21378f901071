#pragma once
#include "platform/db/query.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace db {

// A table model over a dataset's rows, read in place (no copy). One column per field;
// DisplayRole gives the field's display text, EditRole its value, UserRole the raw value.
class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(Query* query, QObject* parent = nullptr);
    Query* query() const { return query_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    QPointer<Query> query_;
};

}  // namespace db
