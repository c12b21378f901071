#pragma once
#include "platform/db/query.h"

#include <QStandardItemModel>

namespace widgets {

// One column of a list or tree: a field, its caption and its width in characters.
struct ListColumn {
    QString field;
    QString caption;
    int widthChars = 0;
};

enum CodedTreeRole {
    KeyRole = Qt::UserRole + 1,  // the row's key (fID)
    RowRole,                     // the row's index in the dataset when the tree was built
};

// Fills model with a tree of the dataset's rows: a row's children are the rows whose
// parentField equals its keyField; a row whose parent matches no row is a root. Rows keep
// the dataset's order among their siblings. A cycle of parents is shown as roots.
void buildCodedTree(QStandardItemModel& model, const db::Query& query, const QString& keyField,
                    const QString& parentField, const QList<ListColumn>& columns);

// Texts of a key for lookups: integers and their texts compare alike.
QString keyText(const QVariant& value);

}  // namespace widgets
