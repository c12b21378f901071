/*
 * Builds a tree in a QStandardItemModel from the flat rows of a query, linking each row to the row
 * whose key equals its parent value. Keys and parent values are compared through keyText, so
 * numbers and their texts match. The parent links are found first, loops are broken, then every
 * row's items are created, and only after that are rows hung under their parents or at the top in
 * dataset order.
 */
#include "platform/widgets/codedtree.h"

#include <QHash>

namespace widgets {

// 5, 5.0 and "5" all give "5"; other values give trimmed lower-case text, so " AB " gives "ab";
// invalid and null values give an empty string, which never matches.
QString keyText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (ok && d == double(qint64(d)))
        return QString::number(qint64(d));
    return value.toString().trimmed().toLower();
}

void buildCodedTree(QStandardItemModel& model, const db::Query& query, const QString& keyField,
                    const QString& parentField, const QList<ListColumn>& columns)
{
    model.clear();
    QStringList headers;
    for (const ListColumn& c : columns)
        headers << c.caption;
    model.setColumnCount(int(columns.size()));
    model.setHorizontalHeaderLabels(headers);
    if (!query.isActive())
        return;
    const int keyIndex = query.fieldIndex(keyField);
    const int parentIndex = query.fieldIndex(parentField);
    if (keyIndex < 0)
        return;
    QList<int> colIndex;
    for (const ListColumn& c : columns)
        colIndex << query.fieldIndex(c.field);

    const int n = query.recordCount();
    QHash<QString, int> rowOfKey;
    rowOfKey.reserve(n);
    // The first row with a given key wins; later rows with the same key cannot be parents.
    for (int r = 0; r < n; ++r) {
        const QString k = keyText(query.valueAt(r, keyIndex));
        if (!k.isEmpty() && !rowOfKey.contains(k))
            rowOfKey.insert(k, r);
    }
    // Parent row of every row (-1: root); a chain that loops back makes its rows roots.
    std::vector<int> parent(static_cast<size_t>(n), -1);
    for (int r = 0; r < n; ++r) {
        if (parentIndex < 0)
            break;
        const QString p = keyText(query.valueAt(r, parentIndex));
        auto it = rowOfKey.constFind(p);
        // A row naming itself as parent, or naming a key no row has, stays a root.
        if (!p.isEmpty() && it != rowOfKey.constEnd() && *it != r)
            parent[size_t(r)] = *it;
    }
    // A chain of parents that comes back to a row makes that row a root.
    for (int r = 0; r < n; ++r) {
        int steps = 0;
        // The step count also stops a walk that falls into a loop not containing r: with C→A, A→B
        // and B→A, C becomes a root after more than three steps. A row cut off here turns the walk
        // of later rows in its loop into a finite chain, so of A→B, B→A, A (earlier in the
        // dataset) becomes a root and B its child.
        for (int p = parent[size_t(r)]; p >= 0; p = parent[size_t(p)]) {
            if (p == r || ++steps > n) {
                parent[size_t(r)] = -1;
                break;
            }
        }
    }
    std::vector<QList<QStandardItem*>> items(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        QList<QStandardItem*> row;
        for (int c = 0; c < columns.size(); ++c) {
            auto* item = new QStandardItem(colIndex[c] >= 0 ? query.displayTextAt(r, colIndex[c]) : QString());
            item->setEditable(false);
            row << item;
        }
        // With no columns, each row still gets one item to carry the key and row roles.
        if (row.isEmpty())
            row << new QStandardItem;
        row[0]->setData(query.valueAt(r, keyIndex), KeyRole);
        row[0]->setData(r, RowRole);
        items[size_t(r)] = row;
    }
    // All items exist before any is attached, so a parent that comes after its child in the
    // dataset still works, and siblings are appended in dataset order.
    for (int r = 0; r < n; ++r) {
        const int p = parent[size_t(r)];
        if (p < 0)
            model.appendRow(items[size_t(r)]);
        else
            items[size_t(p)][0]->appendRow(items[size_t(r)]);
    }
}

}  // namespace widgets
