/*
 * Turns a db::Query into a Qt tree model and shows it in a grid with editing, sorting, grouping, a
 * footer of totals and Excel export. GridModel has three layouts: flat (display row i is dataset
 * row i), sorted (the order_ and position_ tables map between display and dataset rows), or
 * grouped (a tree of Nodes whose leaves list dataset rows and cache per-group summaries).
 * GridView, GridDelegate, FooterBar and GroupPanel are the view-side helpers. DBGrid wires them
 * together: dataset moves select the matching cell (syncFromDataSet) and view moves move the
 * dataset (syncToDataSet), with syncing_ stopping each direction from echoing the other. Cell
 * edits go through beginCellEdit or GridModel::beginEdit to DataSource::edit() before setData
 * writes the field.
 */
#include "platform/widgets/dbgrid.h"

#include "platform/excel/xlswriter.h"
#include "platform/os/errors.h"
#include "platform/os/guarded.h"
#include "platform/widgets/workprogress.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/fieldlink.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <utility>

namespace widgets {

namespace {

// MIME format of a header drag; the payload is the column's field name in UTF-8. GroupPanel
// accepts only drags that carry it.
const char* const kFieldMime = "application/x-dbgrid-field";

// Boolean is not counted here, so Yes/No columns are left-aligned, get a text editor, skip number
// validation and get no number format on export.
bool isNumericType(db::FieldType t)
{
    return t == db::FieldType::Integer || t == db::FieldType::Decimal || t == db::FieldType::Double;
}

// Both an invalid QVariant and a typed but null one count as Null.
bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Orders raw values of one field: Null first, numbers as numbers, texts without case.
int compareRaw(const QVariant& a, const QVariant& b, db::FieldType t)
{
    // Null sorts before every value, and two Nulls compare equal; this keeps stable_sort's strict
    // weak order.
    const bool na = isNullValue(a), nb = isNullValue(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    // Decimal raw values are integer units at the field's scale (cellText builds
    // db::Decimal(units, scale) from them), so one field's values compare correctly as plain
    // integers; Boolean compares as 0/1.
    if (t == db::FieldType::Integer || t == db::FieldType::Decimal || t == db::FieldType::Boolean) {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (t == db::FieldType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Everything else, including dates held as text, compares as case-insensitive text; yyyy-MM-dd
    // text orders by date this way.
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

// A summary value in a display format; text around the digit placeholders is kept and a
// format without placeholders is shown as it stands.
QString formatSummary(const QVariant& v, const QString& format)
{
    // With an empty format the prefix and suffix stay empty and the whole (empty) format is the
    // core.
    QString prefix, core = format, suffix;
    if (!format.isEmpty()) {
        // Splits the format at its digit part. For "Total #,##0.00 kg" the first placeholder is at
        // 6, the scan runs over "#,##0.00", and this gives prefix "Total ", core "#,##0.00" and
        // suffix " kg".
        const qsizetype first = format.indexOf(QRegularExpression(QStringLiteral("[0#]")));
        // A format with no 0 or # is a fixed label, returned whatever the value.
        if (first < 0)
            return format;
        qsizetype last = first;
        // The core ends at the first character that is not 0, #, '.' or ','; later placeholders
        // after other text belong to the suffix.
        for (qsizetype i = first; i < format.size(); ++i)
            if (QStringLiteral("0#.,").contains(format[i]))
                last = i;
            else
                break;
        prefix = format.left(first);
        core = format.mid(first, last - first + 1);
        suffix = format.mid(last + 1);
    }
    // A Null summary (Average or Min/Max over no values) still shows its prefix and suffix around
    // a default-constructed Decimal in the core format.
    if (isNullValue(v))
        return prefix + db::formatNumber(db::Decimal(), core) + suffix;
    QString number;
    // Picks the formatter by the variant's runtime type: summarize() returns Decimal, double or
    // qint64 for numbers and text for Min/Max of other fields, and text is shown as it stands.
    if (v.userType() == qMetaTypeId<db::Decimal>())
        number = db::formatNumber(v.value<db::Decimal>(), core);
    else if (v.typeId() == QMetaType::Double)
        number = db::formatNumber(v.toDouble(), core);
    else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        number = core.isEmpty() ? QString::number(v.toLongLong())
                                : db::formatNumber(db::Decimal::fromInt(v.toLongLong()), core);
    else
        number = v.toString();
    return prefix + number + suffix;
}

QDateTime rawDateTime(const QVariant& v)
{
    // Reads QDate, QDateTime or text. Text longer than 10 characters is parsed from its first 19
    // as date plus time, and shorter text as a date alone; ISO parsing is the fallback. Null is
    // returned when nothing fits.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString t = v.toString();
    QDateTime dt = QDateTime::fromString(t.left(19), t.size() > 10 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                                   : QStringLiteral("yyyy-MM-dd"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    return dt;
}

// The date of a Date column's value. Text stored as yyyy-MM-dd is read straight into a QDate:
// going through local time (QDateTime) asks the C library for the time zone at every cell.
QDate rawDate(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    const QString* t = v.typeId() == QMetaType::QString ? static_cast<const QString*>(v.constData()) : nullptr;
    // The fast path takes only exactly 10 characters with dashes at offsets 4 and 7; any other
    // shape goes through rawDateTime.
    if (t && t->size() == 10 && t->at(4) == u'-' && t->at(7) == u'-') {
        int n[3] = {0, 0, 0};
        const int begin[3] = {0, 5, 8}, end[3] = {4, 7, 10};
        bool digits = true;
        // Accumulates year, month and day from their digit groups. The first non-digit clears
        // digits and stops both loops, so that group's number is never used.
        for (int k = 0; k < 3 && digits; ++k)
            for (int i = begin[k]; i < end[k] && digits; ++i) {
                const char16_t c = t->at(i).unicode();
                digits = c >= u'0' && c <= u'9';
                n[k] = n[k] * 10 + (c - u'0');
            }
        if (digits) {
            // QDate's constructor validates, so a month of 13 gives an invalid date and the code
            // falls through to the slower parse, which fails too and returns Null.
            const QDate d(n[0], n[1], n[2]);
            if (d.isValid())
                return d;
        }
    }
    const QDateTime dt = rawDateTime(v);
    return dt.isValid() ? dt.date() : QDate();
}

}  // namespace

// --- GridModel ------------------------------------------------------------------------------

struct GridModel::Node {
    // A tree node. The root has no parent and level -1, and each group node has the index of its
    // grouping level. position is its index among its parent's children and is what parent()
    // returns. keyText is the group value as shown. A node holds either children (subgroups) or
    // rows (dataset rows at the last level).
    Node* parent = nullptr;
    int position = 0;
    int level = -1;
    QString keyText;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<int> rows;
    // Mutable so the const summary() can fill the per-group cache; onRowChanged clears sumsValid
    // and rebuild() throws whole nodes away.
    mutable std::vector<QVariant> sums;
    mutable bool sumsValid = false;

    // Depth-first, in the order the tree is shown, so a group's rows come out as they are listed
    // inside it.
    void collect(std::vector<int>& out) const
    {
        out.insert(out.end(), rows.begin(), rows.end());
        for (const auto& c : children)
            c->collect(out);
    }
};

// root_ always exists; indexes carry the node they are children of (their parent), never their own
// node.
GridModel::GridModel(QObject* parent) : QAbstractItemModel(parent), root_(std::make_unique<Node>()) {}

GridModel::~GridModel() = default;

void GridModel::setQuery(db::Query* query)
{
    // Drops only this model's connections to the old query; other listeners stay connected.
    if (query_)
        disconnect(query_, nullptr, this, nullptr);
    query_ = query;
    if (query_) {
        connect(query_, &db::Query::rowsReset, this, &GridModel::onRowsReset);
        connect(query_, &db::Query::rowAboutToBeInserted, this, &GridModel::onRowAboutToBeInserted);
        connect(query_, &db::Query::rowInserted, this, &GridModel::onRowInserted);
        connect(query_, &db::Query::rowAboutToBeRemoved, this, &GridModel::onRowAboutToBeRemoved);
        connect(query_, &db::Query::rowRemoved, this, &GridModel::onRowRemoved);
        connect(query_, &db::Query::rowChanged, this, &GridModel::onRowChanged);
        connect(query_, &db::Query::fieldChanged, this, &GridModel::onFieldChanged);
        connect(query_, &db::Query::stateChanged, this, [this] {
            // Keeps the previous editing state so the end of an edit (post or cancel) can be told
            // apart from other state changes.
            const bool wasEditing = std::exchange(editing_, query_->isEditing());
            // A row saved (or restored) in a sorted or grouped grid goes to its place.
            if (wasEditing && !editing_ && !flat_) {
                // In a sorted or grouped grid the saved values can move the row, so the whole
                // layout is rebuilt.
                onRowsReset();
                return;
            }
            // Cancel and post change the current row's values without a row signal.
            const int r = query_->recNo();
            // recNo() is negative when there is no current row; there is then nothing to repaint.
            if (r >= 0)
                onRowChanged(r);
        });
    }
    // Seeds editing_ from the new query so the first stateChanged compares against its real state.
    editing_ = query_ && query_->isEditing();
    beginResetModel();
    rebuild();
    endResetModel();
}

void GridModel::setColumns(const QList<GridColumn>& columns)
{
    // A reset is needed because fieldIndex_ is kept per column, and rebuild() refreshes it.
    beginResetModel();
    columns_ = columns;
    rebuild();
    endResetModel();
}

void GridModel::resolveFields()
{
    // Leaves one entry per column, -1 where the query is missing or closed or has no such field.
    // Cells of such columns are empty, read-only and not summed.
    fieldIndex_.assign(size_t(columns_.size()), -1);
    if (!query_ || !query_->isActive())
        return;
    for (int c = 0; c < columns_.size(); ++c)
        fieldIndex_[size_t(c)] = query_->fieldIndex(columns_[c].fieldName);
}

int GridModel::fieldIndexOf(int column) const
{
    // Out-of-range columns map to -1 like unresolved ones, so callers test only for a negative
    // index.
    return column >= 0 && size_t(column) < fieldIndex_.size() ? fieldIndex_[size_t(column)] : -1;
}

void GridModel::setGroupFields(const QStringList& fields)
{
    beginResetModel();
    groupFields_ = fields;
    rebuild();
    endResetModel();
}

void GridModel::setSort(const QString& field, Qt::SortOrder order)
{
    beginResetModel();
    sortField_ = field;
    sortOrder_ = order;
    rebuild();
    endResetModel();
}

void GridModel::rebuild()
{
    // Field indexes are resolved first because the query's fields may have changed since the last
    // build.
    resolveFields();
    root_ = std::make_unique<Node>();
    order_.clear();
    position_.clear();
    rowGroup_.clear();
    rowPosition_.clear();
    // The footer totals are cleared too; group caches go with the old tree.
    invalidateSummaries();
    const bool active = query_ && query_->isActive();
    const int n = active ? query_->recordCount() : 0;
    QStringList groups;
    // Group fields the query does not have are left out of this build but stay in groupFields_.
    if (active)
        for (const QString& g : groupFields_)
            if (query_->fieldIndex(g) >= 0)
                groups << g;
    const int sortIndex = active && !sortField_.isEmpty() ? query_->fieldIndex(sortField_) : -1;
    // With no grouping and no usable sort field, no tables are built: display row i is dataset row
    // i.
    flat_ = groups.isEmpty() && sortIndex < 0;
    if (flat_)
        return;

    // Starts from the identity order, which is also the group order when no sort field applies.
    std::vector<int> rows(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r)
        rows[size_t(r)] = r;
    if (sortIndex >= 0) {
        const db::FieldType t = query_->field(sortIndex)->dataType();
        // Keys are read once per row so the sort does not fetch values again at every comparison.
        std::vector<QVariant> keys(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r)
            keys[size_t(r)] = query_->valueAt(r, sortIndex);
        const bool desc = sortOrder_ == Qt::DescendingOrder;
        // stable_sort keeps dataset order among equal keys in both directions; descending flips
        // the comparison instead of reversing the result, so ties keep their order.
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            const int c = compareRaw(keys[size_t(a)], keys[size_t(b)], t);
            return desc ? c > 0 : c < 0;
        });
    }
    // Sorted only. order_ maps display position to dataset row and position_ is its inverse. Keys
    // [30, 10, 20] ascending give order_ [1, 2, 0] and position_ [2, 0, 1].
    if (groups.isEmpty()) {
        order_ = std::move(rows);
        position_.assign(size_t(n), 0);
        for (int p = 0; p < n; ++p)
            position_[size_t(order_[size_t(p)])] = p;
        return;
    }
    // Grouped. For each dataset row, rowGroup_ holds the leaf node that lists it and rowPosition_
    // its index there; indexOfRow reads both.
    rowGroup_.assign(size_t(n), nullptr);
    rowPosition_.assign(size_t(n), 0);
    std::function<void(Node*, std::vector<int>&, int)> split = [&](Node* node, std::vector<int>& members, int level) {
        // Past the last group field the node is a leaf and takes the members, which are still in
        // the sort order.
        if (level == groups.size()) {
            node->rows = std::move(members);
            for (size_t p = 0; p < node->rows.size(); ++p) {
                rowGroup_[size_t(node->rows[p])] = node;
                rowPosition_[size_t(node->rows[p])] = int(p);
            }
            return;
        }
        // Always found, because groups holds only fields that the query has.
        const int fi = query_->fieldIndex(groups[level]);
        const db::FieldType t = query_->field(fi)->dataType();
        QHash<QString, int> slot;
        std::vector<std::vector<int>> buckets;
        std::vector<QVariant> firstValue;
        std::vector<QString> texts;
        // Rows are bucketed by display text, so values that show the same share one group; buckets
        // are made in order of first appearance.
        for (int r : members) {
            const QString key = query_->displayTextAt(r, fi);
            auto it = slot.find(key);
            if (it == slot.end()) {
                it = slot.insert(key, int(buckets.size()));
                buckets.emplace_back();
                firstValue.push_back(query_->valueAt(r, fi));
                texts.push_back(key);
            }
            buckets[size_t(*it)].push_back(r);
        }
        // Buckets are ordered by the raw value of their first row, so groups always run ascending
        // whatever the sort order; within a bucket the sorted row order is kept.
        std::vector<int> orderOfBuckets(buckets.size());
        for (size_t i = 0; i < buckets.size(); ++i)
            orderOfBuckets[i] = int(i);
        std::stable_sort(orderOfBuckets.begin(), orderOfBuckets.end(), [&](int a, int b) {
            return compareRaw(firstValue[size_t(a)], firstValue[size_t(b)], t) < 0;
        });
        for (int b : orderOfBuckets) {
            auto child = std::make_unique<Node>();
            child->parent = node;
            // position must equal the child's index in children, because parent() builds the
            // parent index from it.
            child->position = int(node->children.size());
            child->level = level;
            child->keyText = texts[size_t(b)];
            Node* raw = child.get();
            node->children.push_back(std::move(child));
            split(raw, buckets[size_t(b)], level + 1);
        }
    };
    split(root_.get(), rows, 0);
}

GridModel::Node* GridModel::parentNodeOf(const QModelIndex& index) const
{
    // Gives the node the index belongs to as a child, or null for the invisible root index.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

bool GridModel::isGroup(const QModelIndex& index) const
{
    const Node* p = parentNodeOf(index);
    // Group nodes hold children and leaves hold rows, so a row whose parent has children is itself
    // a group row.
    return p && !p->children.empty();
}

GridModel::Node* GridModel::nodeOf(const QModelIndex& index) const
{
    // The invalid index stands for the root. A data row has no node of its own and gives null,
    // which makes rowCount() return 0 for it.
    if (!index.isValid())
        return root_.get();
    Node* p = parentNodeOf(index);
    if (!p || p->children.empty() || size_t(index.row()) >= p->children.size())
        return nullptr;
    return p->children[size_t(index.row())].get();
}

int GridModel::datasetRow(const QModelIndex& index) const
{
    if (!index.isValid() || isGroup(index))
        return -1;
    const Node* p = parentNodeOf(index);
    // Rows directly under the root are data rows only in flat and sorted layouts; in a grouped
    // layout the root has children and its rows are group rows.
    if (p == root_.get() && p->rows.empty()) {
        if (flat_)
            return index.row();
        return size_t(index.row()) < order_.size() ? order_[size_t(index.row())] : -1;
    }
    // Rows inside a leaf group map through that leaf's row list.
    return size_t(index.row()) < p->rows.size() ? p->rows[size_t(index.row())] : -1;
}

QModelIndex GridModel::indexOfRow(int row, int column) const
{
    // The reverse of datasetRow(): from a dataset row to its display index, or invalid when the
    // row lies outside the query.
    if (row < 0 || !query_ || row >= query_->recordCount())
        return {};
    if (flat_)
        return createIndex(row, column, root_.get());
    // rowGroup_ is filled only in a grouped build with rows, so it tells which table to use.
    if (!rowGroup_.empty()) {
        if (size_t(row) >= rowGroup_.size() || !rowGroup_[size_t(row)])
            return {};
        return createIndex(rowPosition_[size_t(row)], column, rowGroup_[size_t(row)]);
    }
    if (size_t(row) >= position_.size())
        return {};
    return createIndex(position_[size_t(row)], column, root_.get());
}

std::vector<int> GridModel::displayRows() const
{
    std::vector<int> out;
    // Dataset rows in the order shown, including rows inside collapsed groups and without the
    // group rows; exportToXls writes them in this order.
    const int n = query_ && query_->isActive() ? query_->recordCount() : 0;
    if (flat_) {
        out.resize(size_t(n));
        for (int r = 0; r < n; ++r)
            out[size_t(r)] = r;
    } else if (!rowGroup_.empty()) {
        out.reserve(size_t(n));
        root_->collect(out);
    } else {
        out = order_;
    }
    return out;
}

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    // Bounds come from rowCount(parent), so an index is never made past a node's rows or children.
    if (row < 0 || column < 0 || column >= columnCount() || row >= rowCount(parent))
        return {};
    Node* p = nodeOf(parent);
    if (!p)
        return {};
    // The internal pointer is the parent node, which is what parentNodeOf and nodeOf expect.
    return createIndex(row, column, p);
}

QModelIndex GridModel::parent(const QModelIndex& child) const
{
    Node* p = parentNodeOf(child);
    // Top-level rows (parent pointer is the root) have no parent index.
    if (!p || p == root_.get())
        return {};
    // The parent's index is rebuilt from its position among its own parent's children, at column
    // 0.
    return createIndex(p->position, 0, p->parent);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) {
        // Only column 0 has children, as QTreeView expects.
        if (parent.column() != 0)
            return 0;
        const Node* n = nodeOf(parent);
        if (!n)
            return 0;
        // A group row shows its subgroups, or its rows at the last level; a data row has no node
        // and gets 0.
        return int(n->children.empty() ? n->rows.size() : n->children.size());
    }
    if (!query_ || !query_->isActive())
        return 0;
    if (flat_)
        return query_->recordCount();
    // In a grouped layout the top level is the first level of groups.
    if (!rowGroup_.empty())
        return int(root_->children.size());
    return int(order_.size());
}

bool GridModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

int GridModel::columnCount(const QModelIndex&) const { return int(columns_.size()); }

QVariant GridModel::rawAt(int row, int column) const
{
    const int fi = fieldIndexOf(column);
    // Negative rows come from group rows; they give Null, not a query read.
    if (fi < 0 || !query_ || row < 0)
        return {};
    return query_->valueAt(row, fi);
}

QString GridModel::cellText(int row, int column) const
{
    // Callers pass a dataset row that datasetRow() already checked; a column with no field shows
    // nothing.
    const int fi = fieldIndexOf(column);
    if (fi < 0)
        return {};
    const QVariant v = query_->valueAt(row, fi);
    if (isNullValue(v))
        return {};
    const db::Field* f = query_->field(fi);
    // A Yes/No column reads as its check box does, in the window's language.
    if (f->dataType() == db::FieldType::Boolean)
        return v.toLongLong() != 0 ? QStringLiteral("是") : QStringLiteral("否");
    const QString& format = columns_[column].displayFormat;
    // Without a column format the field formats its own value.
    if (format.isEmpty())
        return f->formatValue(v);
    switch (f->dataType()) {
    // Decimal units at the field's scale: scale 2 and raw 12345 format 123.45.
    case db::FieldType::Decimal: return db::formatNumber(db::Decimal(v.toLongLong(), f->scale()), format);
    case db::FieldType::Double: return db::formatNumber(v.toDouble(), format);
    case db::FieldType::Integer: return db::formatNumber(db::Decimal::fromInt(v.toLongLong()), format);
    case db::FieldType::Date:
    case db::FieldType::DateTime: {
        const QDateTime dt = rawDateTime(v);
        // Date columns use the format as a Qt date pattern; text that does not parse as a date
        // falls back to the field's own formatting.
        return dt.isValid() ? dt.toString(format) : f->formatValue(v);
    }
    default: return f->formatValue(v);
    }
}

QVariant GridModel::cellValue(int row, int column) const
{
    // Typed values for export: numbers as numbers, dates as QDate or QDateTime (or the text when
    // it does not parse), and everything else as the shown text.
    const int fi = fieldIndexOf(column);
    if (fi < 0)
        return {};
    const QVariant v = query_->valueAt(row, fi);
    if (isNullValue(v))
        return {};
    const db::Field* f = query_->field(fi);
    switch (f->dataType()) {
    // Decimal leaves as a double: units divided by 10^scale.
    case db::FieldType::Decimal: return db::Decimal(v.toLongLong(), f->scale()).toDouble();
    case db::FieldType::Double: return v.toDouble();
    case db::FieldType::Integer: return v.toLongLong();
    case db::FieldType::Date: {
        const QDate d = rawDate(v);
        return d.isValid() ? QVariant(d) : QVariant(v.toString());
    }
    case db::FieldType::DateTime: {
        const QDateTime dt = rawDateTime(v);
        return dt.isValid() ? QVariant(dt) : QVariant(v.toString());
    }
    case db::FieldType::String: return f->formatValue(v);  // as cellText() shows it, without reading the cell again
    // Boolean lands here and exports as the same text the cell shows.
    default: return cellText(row, column);
    }
}

void GridModel::invalidateSummaries()
{
    // Group caches are not touched here; onRowChanged drops them and rebuild() replaces them with
    // new nodes.
    summariesDirty_ = true;
    totals_.clear();
}

QVariant GridModel::summarize(int column, const std::vector<int>* rows) const
{
    // Summarizes one column, over the given dataset rows (one group) or over the whole query when
    // rows is null (the footer).
    const GridColumn& col = columns_[column];
    const int fi = fieldIndexOf(column);
    if (col.summary == SummaryKind::None || fi < 0)
        return {};
    const db::Field* f = query_->field(fi);
    const db::FieldType t = f->dataType();
    const int n = rows ? int(rows->size()) : query_->recordCount();
    auto rowAt = [&](int i) { return rows ? (*rows)[size_t(i)] : i; };
    qint64 count = 0;
    qint64 intSum = 0;
    double realSum = 0;
    QVariant best;
    const bool integral = t == db::FieldType::Integer || t == db::FieldType::Decimal || t == db::FieldType::Boolean;
    // The footer's Count, and the footer's Sum or Average of a numeric column, take the query's
    // one-pass totalAt, which fills count and the sums. The loop below then runs zero times; Min
    // and Max always loop.
    const bool whole = !rows && (col.summary == SummaryKind::Count
                                 || ((integral || t == db::FieldType::Double)
                                     && (col.summary == SummaryKind::Sum || col.summary == SummaryKind::Average)));
    if (whole)  // the footer: one pass over the stored column
        query_->totalAt(fi, count, intSum, realSum);
    for (int i = 0; i < (whole ? 0 : n); ++i) {
        const int row = rowAt(i);
        // Null cells are skipped, so Count counts non-null values and Average divides by those.
        if (query_->isNullAt(row, fi))
            continue;
        ++count;
        switch (col.summary) {
        case SummaryKind::Sum:
        case SummaryKind::Average:
            // Integral types add up in integer units: Decimal in scaled units, Boolean as 0/1.
            if (integral)
                intSum += query_->integerAt(row, fi);
            else
                realSum += query_->realAt(row, fi);
            break;
        case SummaryKind::Min:
        case SummaryKind::Max: {
            const QVariant v = query_->valueAt(row, fi);
            // The first non-null value becomes best; later ones replace it only when strictly
            // smaller (Min) or larger (Max), so ties keep the earliest.
            const int order = best.isValid() ? compareRaw(v, best, t) : 0;
            if (!best.isValid() || (col.summary == SummaryKind::Min ? order < 0 : order > 0))
                best = v;
            break;
        }
        default: break;
        }
    }
    // Decimal units go back into a db::Decimal with the field's scale so formatSummary applies the
    // number format; other integers stay qint64.
    auto typed = [&](qint64 units) -> QVariant {
        if (t == db::FieldType::Decimal)
            return QVariant::fromValue(db::Decimal(units, f->scale()));
        return units;
    };
    switch (col.summary) {
    case SummaryKind::Count: return count;
    case SummaryKind::Sum:
        if (t == db::FieldType::Integer || t == db::FieldType::Decimal || t == db::FieldType::Boolean)
            return typed(intSum);
        if (t == db::FieldType::Double)
            return realSum;
        // A Sum over text or date fields gives Null and shows as an empty core.
        return {};
    case SummaryKind::Average: {
        // With no non-null value the average is Null rather than a division by zero.
        if (count == 0)
            return {};
        // Decimal average: scale 2, units 150 and 250 sum to 400, which is 4.00; divided by 2
        // values this gives 2.0.
        if (t == db::FieldType::Decimal)
            return db::Decimal(intSum, f->scale()).toDouble() / double(count);
        if (t == db::FieldType::Integer)
            return double(intSum) / double(count);
        return realSum / double(count);
    }
    case SummaryKind::Min:
    case SummaryKind::Max:
        if (!best.isValid())
            return {};
        if (t == db::FieldType::Decimal || t == db::FieldType::Integer)
            return typed(best.toLongLong());
        if (t == db::FieldType::Double)
            return best.toDouble();
        // Min and Max of text or dates come back as the field's formatted text, which
        // formatSummary shows unchanged.
        return f->formatValue(best);
    case SummaryKind::None: break;
    }
    return {};
}

QVariant GridModel::summary(int column, const QModelIndex& group) const
{
    if (column < 0 || column >= columns_.size() || !query_ || !query_->isActive())
        return {};
    if (group.isValid()) {
        // Any column of a group row identifies the group; the node is looked up from column 0.
        const Node* node = nodeOf(group.sibling(group.row(), 0));
        if (!node)
            return {};
        // One pass fills every column's sum for the group. The cache is rebuilt when it was
        // dropped or the number of columns changed.
        if (!node->sumsValid || node->sums.size() != size_t(columns_.size())) {
            std::vector<int> rows;
            node->collect(rows);
            node->sums.assign(size_t(columns_.size()), QVariant());
            for (int c = 0; c < columns_.size(); ++c)
                node->sums[size_t(c)] = summarize(c, &rows);
            node->sumsValid = true;
        }
        return node->sums[size_t(column)];
    }
    // Footer totals are computed for all columns together and kept until invalidateSummaries() or
    // a change in the column count.
    if (summariesDirty_ || totals_.size() != size_t(columns_.size())) {
        totals_.assign(size_t(columns_.size()), QVariant());
        for (int c = 0; c < columns_.size(); ++c)
            totals_[size_t(c)] = summarize(c, nullptr);
        summariesDirty_ = false;
    }
    return totals_[size_t(column)];
}

QString GridModel::summaryText(int column, const QModelIndex& group) const
{
    if (column < 0 || column >= columns_.size() || columns_[column].summary == SummaryKind::None)
        return {};
    const GridColumn& c = columns_[column];
    const QVariant v = summary(column, group);
    // Count ignores the column's display format, which describes the field's values, not a count.
    // With no summary format a count shows as plain digits.
    if (c.summary == SummaryKind::Count)
        return formatSummary(v, c.summaryFormat);
    // Other summaries fall back to the column's display format, so a Sum reads like the cells.
    return formatSummary(v, c.summaryFormat.isEmpty() ? c.displayFormat : c.summaryFormat);
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !query_)
        return {};
    // Group rows: column 0 gives the "caption : key" line and the other columns give that group's
    // summaries.
    if (isGroup(index)) {
        const Node* node = nodeOf(index);
        switch (role) {
        case Qt::DisplayRole:
            if (index.column() == 0) {
                // Uses the caption of the column that shows the group field; if no column shows
                // it, the field name is used.
                const int gc = [&] {
                    for (int c = 0; c < columns_.size(); ++c)
                        if (columns_[c].fieldName.compare(groupFields_.value(node->level), Qt::CaseInsensitive) == 0)
                            return c;
                    return -1;
                }();
                const QString caption = gc >= 0 ? headerData(gc, Qt::Horizontal).toString() : groupFields_.value(node->level);
                return QString(caption + QStringLiteral(" : ") + node->keyText);
            }
            return summaryText(index.column(), index);
        case Qt::FontRole: {
            QFont f;
            f.setBold(true);
            return f;
        }
        // Same grey that GridView::drawRow fills behind the caption.
        case Qt::BackgroundRole: return QColor(0xEE, 0xEE, 0xEE);
        case GroupRole: return true;
        // -1 marks a group row for callers that read dataset rows through the model.
        case DatasetRowRole: return -1;
        case Qt::TextAlignmentRole:
            if (index.column() > 0)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default: return {};
        }
    }
    const int row = datasetRow(index);
    if (row < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole: return cellText(row, index.column());
    // Text put into a cell editor. Decimal is formatted with no display format, so the editor gets
    // the number without the column's formatting.
    case Qt::EditRole: {
        const QVariant v = rawAt(row, index.column());
        const int fi = fieldIndexOf(index.column());
        if (fi < 0 || isNullValue(v))
            return QString();
        const db::Field* f = query_->field(fi);
        if (f->dataType() == db::FieldType::Decimal)
            return db::formatNumber(db::Decimal(v.toLongLong(), f->scale()), QString());
        return f->formatValue(v);
    }
    // RawRole gives the stored value; the lookup editor reads and compares keys with it.
    case RawRole: return rawAt(row, index.column());
    case DatasetRowRole: return row;
    case GroupRole: return false;
    case Qt::TextAlignmentRole: {
        const int fi = fieldIndexOf(index.column());
        if (fi >= 0 && isNumericType(query_->field(fi)->dataType()))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default: return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only edits that flags() allows reach the dataset: not read-only, not a group row, a writable
    // Data field.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int row = datasetRow(index);
    const int fi = fieldIndexOf(index.column());
    if (row < 0 || fi < 0)
        return false;
    bool ok = false;
    // ok is set only when the lambda runs to its end, so a refused edit or an error while moving
    // or writing returns false.
    os::guarded([&] {
        // The dataset moves to the cell's row first so the edit and the write go to that record.
        if (query_->recNo() != row)
            query_->moveTo(row);
        // beginEdit is set by DBGrid and asks the data source for an edit; when it refuses,
        // nothing is written.
        if (!query_->isEditing() && !(beginEdit && beginEdit()))
            return;  // no edit may start
        db::Field* f = query_->field(fi);
        const QString text = value.toString();
        // Empty text clears a non-text field to Null; a text field stores the empty string.
        if (value.typeId() == QMetaType::QString && text.isEmpty() && f->dataType() != db::FieldType::String)
            f->clear();
        else
            f->setValue(value);
        ok = true;
    });
    return ok;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Read-only grids and group rows are selectable but never editable.
    if (isGroup(index) || readOnly_)
        return fl;
    const int fi = fieldIndexOf(index.column());
    if (fi < 0 || columns_[index.column()].readOnly)
        return fl;
    const db::Field* f = query_->field(fi);
    // Fields that are read-only or not of Kind::Data never get an editor.
    if (f->isReadOnly() || f->kind() != db::Field::Kind::Data)
        return fl;
    return fl | Qt::ItemIsEditable;
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Vertical headers and sections outside the columns get the base class's default.
    if (o != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractItemModel::headerData(section, o, role);
    if (role == Qt::DisplayRole) {
        const GridColumn& c = columns_[section];
        // The column's caption is used first, then the field's display label, then the raw field
        // name when the field is not in the query.
        if (!c.caption.isEmpty())
            return c.caption;
        const int fi = fieldIndexOf(section);
        return fi >= 0 ? query_->field(fi)->displayLabel() : c.fieldName;
    }
    return {};
}

void GridModel::onRowsReset()
{
    // A full reset: the rows are placed again and the views drop all their indexes.
    beginResetModel();
    rebuild();
    endResetModel();
    // The footer repaints and refits after the totals are recomputed.
    Q_EMIT summariesChanged();
}

void GridModel::onRowAboutToBeInserted(int row)
{
    // Only a flat grid whose fields are resolved inserts the row in place. structural_ records
    // that beginInsertRows ran, so the matching rowInserted ends it.
    if (flat_ && fieldIndex_.size() == size_t(columns_.size())) {
        beginInsertRows({}, row, row);
        structural_ = true;
    }
}

void GridModel::onRowInserted(int)
{
    // Without a begin call (sorted or grouped grid) the new row's place is unknown, so the whole
    // model is rebuilt.
    if (structural_) {
        structural_ = false;
        endInsertRows();
        invalidateSummaries();
    } else {
        onRowsReset();
        return;
    }
    Q_EMIT summariesChanged();
}

void GridModel::onRowAboutToBeRemoved(int row)
{
    // Flat grids remove the row in place; sorted and grouped grids rebuild in onRowRemoved.
    if (flat_) {
        beginRemoveRows({}, row, row);
        structural_ = true;
    }
}

void GridModel::onRowRemoved(int)
{
    if (structural_) {
        structural_ = false;
        endRemoveRows();
        invalidateSummaries();
    } else {
        onRowsReset();
        return;
    }
    Q_EMIT summariesChanged();
}

void GridModel::onRowChanged(int row)
{
    // One changed row can alter the footer and any group it sits in, so every cache is dropped,
    // not just its own group's.
    invalidateSummaries();
    std::function<void(Node*)> dropSums = [&](Node* n) {
        n->sumsValid = false;
        for (auto& c : n->children)
            dropSums(c.get());
    };
    dropSums(root_.get());
    const QModelIndex first = indexOfRow(row, 0);
    // Repaints the row across all columns; rows not shown (an invalid index) need no repaint.
    if (first.isValid())
        Q_EMIT dataChanged(first, first.siblingAtColumn(columnCount() - 1));
    Q_EMIT summariesChanged();
}

void GridModel::onFieldChanged(int)
{
    // A field change touches the current record, which is the query's recNo().
    if (query_)
        onRowChanged(query_->recNo());
}

// --- the view, its delegate, the footer and the group panel ---------------------------------

class GridView : public QTreeView {
public:
    // A QTreeView that asks the grid before opening an editor, keeps Tab moving between editable
    // cells and paints group captions across columns.
    explicit GridView(DBGrid* grid) : QTreeView(grid), grid_(grid) {}

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        // Edits the view would start anyway first ask beginCellEdit, which moves the dataset and
        // asks for an edit. A refusal leaves the cell closed.
        const bool wanted = trigger == AllEditTriggers || (editTriggers() & trigger);
        // While an editor is already open the edit is not asked for again.
        if (wanted && index.isValid() && (index.flags() & Qt::ItemIsEditable) && state() != EditingState) {
            if (!grid_->beginCellEdit(index))
                return false;
        }
        return QTreeView::edit(index, trigger, event);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // The grid's own keys (Ctrl+Delete, Enter, Down and Up in editable grids) come first.
        if (grid_->keyPress(e))
            return;
        const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
        // Ignoring the event lets the parent move focus out of the grid.
        if (tab && tabKeyNavigation() && tabLeaves(e->key() == Qt::Key_Tab)) {
            e->ignore();  // the focus moves on to the next or previous control
            return;
        }
        QTreeView::keyPressEvent(e);
        // A Tab the view used to move between cells is accepted so it goes no further up to the
        // parent.
        if (tab && tabKeyNavigation() && currentIndex().isValid())
            e->accept();
    }
    // A cell editor's Tab past either end closes it (its text written) and leaves the grid.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        const bool next = hint == QAbstractItemDelegate::EditNextItem;
        if ((next || hint == QAbstractItemDelegate::EditPreviousItem) && tabLeaves(next)) {
            // The editor closes with no hint so the view does not move to another cell before
            // focus leaves.
            QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            focusNextPrevChild(next);
            return;
        }
        QTreeView::closeEditor(editor, hint);
    }
    // True when Tab (next) or Shift+Tab has no cell to go to: past the last editable cell of
    // the last row, or before the first editable cell of the first row.
    bool tabLeaves(bool next)
    {
        const QModelIndex cur = currentIndex();
        // Uses the overridden moveCursor, so it asks where Tab would really go.
        const QModelIndex to = moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier);
        // An invalid target or the same cell means there is no editable cell left in that
        // direction.
        return !to.isValid() || to == cur;
    }
    // Tab and Backtab, in a cell editor or from a selected cell of an editable grid, go to the
    // next or previous editable cell of the row (the tree view would go to the row below); past
    // the row's last one, as the tree view does.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const QModelIndex cur = currentIndex();
        if ((action == MoveNext || action == MovePrevious) && cur.isValid()) {
            QHeaderView* h = header();
            const int step = action == MoveNext ? 1 : -1;
            // Walks visual order (sections can be moved), skipping hidden columns and cells that
            // are not editable.
            for (int v = h->visualIndex(cur.column()) + step; v >= 0 && v < h->count(); v += step) {
                const int logical = h->logicalIndex(v);
                const QModelIndex cell = cur.siblingAtColumn(logical);
                if (!h->isSectionHidden(logical) && (cell.flags() & Qt::ItemIsEditable))
                    return cell;
            }
        }
        // Past the row's last editable cell, and for other actions, the tree view decides.
        return QTreeView::moveCursor(action, modifiers);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QTreeView::mouseDoubleClickEvent(e);
        // Group rows are no record, so double-clicking one (which opens or closes it) sends no
        // doubleClicked.
        if (grid_->hasCurrentRecord())
            Q_EMIT grid_->doubleClicked();
    }
    // A group row's caption runs across the columns up to the first one with a sum.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QTreeView::drawRow(painter, option, index);
        auto* m = grid_->model();
        if (!m->isGroup(index))
            return;
        QHeaderView* h = header();
        // The caption starts past the branch indentation for this row's depth, plus one step for
        // its own expand arrow.
        const int left = h->sectionViewportPosition(0) + indentation() * (depth(index) + 1);
        int right = left;
        for (int v = 0; v < h->count(); ++v) {
            const int logical = h->logicalIndex(v);
            if (h->isSectionHidden(logical))
                continue;
            // Stops at the first visible column other than column 0 that shows a summary; the
            // caption spans every column before it.
            if (!m->summaryText(logical, index.siblingAtColumn(0)).isEmpty() && logical != 0)
                break;
            right = h->sectionViewportPosition(logical) + h->sectionSize(logical);
        }
        if (right <= left)
            return;
        // Painted over the cells QTreeView drew, so the caption is not cut at the first column's
        // edge.
        const QRect r(left, option.rect.top(), right - left, option.rect.height());
        painter->save();
        // A selected group row keeps the highlight colours over the whole caption.
        const bool selected = selectionModel()->isSelected(index);
        painter->fillRect(r, selected ? option.palette.highlight() : QBrush(QColor(0xEE, 0xEE, 0xEE)));
        QFont f = option.font;
        f.setBold(true);
        painter->setFont(f);
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        painter->drawText(r.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.siblingAtColumn(0).data().toString());
        painter->restore();
    }

private:
    int depth(const QModelIndex& index) const
    {
        // Counts ancestors: top-level rows have depth 0.
        int d = 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            ++d;
        return d;
    }

public:

private:
    DBGrid* grid_;
};

// Builds cell editors by column kind, writes their text through GridModel::setData, and turns Tab
// and Enter into commit-then-move, leaving a refused value in its editor.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // QPointer, so it goes null when the editor is deleted; used by commitOpenEditor and
    // DBGrid::setReadOnly.
    mutable QPointer<QWidget> openEditor;

    // Writes the open editor's text without closing it. DBGrid registers this, through
    // commitEditor, as pending input of its data source.
    void commitOpenEditor()
    {
        if (QWidget* editor = openEditor) {
            Q_EMIT commitData(editor);
        }
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // Clears the pointer before the editor is deleted so no later commit reaches it.
        if (openEditor == editor)
            openEditor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = makeEditor(parent, index);
        openEditor = editor;
        Q_UNUSED(option);
        return editor;
    }

    QWidget* makeEditor(QWidget* parent, const QModelIndex& index) const
    {
        const GridColumn& c = grid_->model()->columns()[index.column()];
        db::Query* q = grid_->dataSet();
        const int fi = grid_->model()->fieldIndexOf(index.column());
        const db::Field* f = q && fi >= 0 ? q->field(fi) : nullptr;
        // Default columns get a right-aligned number editor for numeric fields and a text editor
        // otherwise.
        EditorKind kind = c.editor;
        if (kind == EditorKind::Default)
            kind = f && isNumericType(f->dataType()) ? EditorKind::Number : EditorKind::Text;
        // Typed text stops at the column's width.
        const int width = textWidth(f);
        switch (kind) {
        // An editable combo: the pick list is offered, but any text may be typed.
        case EditorKind::PickList: {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->addItems(c.pickList);
            box->setFrame(false);
            box->lineEdit()->setMaxLength(maxLengthFor(width));
            return box;
        }
        // Lookup editors are configured from the column's lookup settings; setupLookup runs last
        // and can change any of them.
        case EditorKind::Lookup: {
            auto* box = new DBLookupCombo(parent);
            box->setFrame(false);
            box->setListSource(c.lookupList);
            box->setDisplayField(c.lookupDisplayField);
            box->setKeyField(c.lookupKeyField);
            box->setColumns(c.lookupColumns);
            box->setDropOnType(c.lookupDropOnType);
            box->setFreeText(c.lookupFreeText);
            // The width limit applies only when free text is allowed; otherwise the value comes
            // from the list.
            if (c.lookupFreeText)
                box->setMaxLength(maxLengthFor(width));
            if (c.setupLookup)
                c.setupLookup(box);
            return box;
        }
        // The number editor gets no length limit; its text is checked in setModelData.
        case EditorKind::Number: {
            auto* edit = new QLineEdit(parent);
            edit->setFrame(false);
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return edit;
        }
        default: {
            auto* edit = new QLineEdit(parent);
            edit->setFrame(false);
            edit->setMaxLength(maxLengthFor(width));
            return edit;
        }
        }
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        // The lookup editor gets the raw stored key; other editors get the edit text.
        if (auto* box = qobject_cast<DBLookupCombo*>(editor))
            box->setValue(index.data(GridModel::RawRole));
        else if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setEditText(text);
        else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            // Opened by a typed key the editor already holds that key; keep it.
            if (!edit->isModified())
                edit->setText(text);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<DBLookupCombo*>(editor)) {
            // updateRecord() turns the lookup's typed text into its value first; errors are passed
            // to os::guarded.
            os::guarded([box] { box->updateRecord(); });
            const QVariant v = box->value();
            // Writes only when the key text or the nullness differs. A Null choice is written as
            // empty text, which setData turns into a cleared field for non-text columns.
            if (keyText(v) != keyText(index.data(GridModel::RawRole)) || (v.isNull() != index.data(GridModel::RawRole).isNull()))
                model->setData(index, v.isNull() ? QVariant(QString()) : v);
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // Combos write only when the text changed.
            if (combo->currentText() != index.data(Qt::EditRole).toString())
                model->setData(index, combo->currentText());
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            QString text = edit->text();
            const int fi = grid_->model()->fieldIndexOf(index.column());
            db::Query* q = grid_->dataSet();
            if (q && fi >= 0 && isNumericType(q->field(fi)->dataType())) {
                // Thousands separators are dropped before the check, so "1,234.5" is written as
                // 1234.5; empty text passes and clears the field.
                text = text.trimmed().remove(QLatin1Char(','));
                bool ok = text.isEmpty();
                if (!ok)
                    text.toDouble(&ok);
                if (!ok) {
                    // refused_ tells eventFilter to keep the editor open with its text selected.
                    refused_ = true;
                    os::messageBox(QStringLiteral("“%1”不是有效的数值").arg(edit->text().trimmed()), QStringLiteral("错误"),
                                   os::Icon::Critical, os::Ok);
                    return;
                }
            }
            // Typed text is written even when it equals the cell: entering a value runs what
            // the field does on a change (a quantity looks up its price again).
            if (edit->isModified() || text != index.data(Qt::EditRole).toString()) {
                if (model->setData(index, text))
                    edit->setModified(false);
                else
                    refused_ = true;
            }
        }
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            auto* line = qobject_cast<QLineEdit*>(o);
            // Tab in a line editor commits first and moves only when the value was taken.
            if (line && (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)) {
                // As the default Tab, except that refused text stays in its editor.
                refused_ = false;
                Q_EMIT commitData(line);
                if (refused_) {
                    line->selectAll();
                    return true;
                }
                // The hint lets GridView::closeEditor move to the next or previous editable cell,
                // or out of the grid.
                Q_EMIT closeEditor(line, k->key() == Qt::Key_Tab ? EditNextItem : EditPreviousItem);
                return true;
            }
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                auto* editor = qobject_cast<QWidget*>(o);
                // Enter while the lookup list is open picks from the list and closes no editor.
                if (auto* box = qobject_cast<DBLookupCombo*>(editor); box && box->isDroppedDown())
                    return false;
                refused_ = false;
                Q_EMIT commitData(editor);
                // Only line editors stay open on refusal; other editors close anyway.
                if (refused_ && qobject_cast<QLineEdit*>(editor)) {
                    // Refused: the typed text stays in its editor for correcting.
                    qobject_cast<QLineEdit*>(editor)->selectAll();
                    return true;
                }
                Q_EMIT closeEditor(editor, NoHint);
                // nextCell runs after the editor's close is through; the QPointer skips it if the
                // grid is deleted in the meantime.
                QTimer::singleShot(0, grid_, [g = QPointer<DBGrid>(grid_)] {
                    if (g)
                        g->nextCell();
                });
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The editor covers the whole cell rect, with no style margins.
        editor->setGeometry(option.rect);
    }

private:
    DBGrid* grid_;
    mutable bool refused_ = false;  // the last commit of a line editor was refused
};

// A strip under the grid that paints each column's footer total in line with its header section
// and shows cut-off totals whole as a tooltip.
class FooterBar : public QWidget {
public:
    explicit FooterBar(DBGrid* grid) : QWidget(grid), grid_(grid)
    {
        setObjectName(QStringLiteral("footer"));
        // One line of text plus 8 px of padding.
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        QHeaderView* h = grid_->header();
        QWidget* vp = grid_->view()->viewport();
        // The offset from header viewport positions to footer coordinates. sectionViewportPosition
        // already includes horizontal scrolling, so the footer follows the scrollbar.
        const int origin = vp->mapTo(grid_, QPoint(0, 0)).x() - x();
        p.setPen(palette().mid().color());
        // Goes through logical columns, with each cell's x taken from the header, so moved
        // sections paint where they are shown.
        for (int c = 0; c < grid_->model()->columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QRect cell(origin + h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
            const QString text = grid_->footerShownText(c);
            // Columns with no footer text get no box.
            if (text.isEmpty())
                continue;
            p.setPen(palette().mid().color());
            p.drawRect(cell.adjusted(1, 1, -2, -2));
            p.setPen(palette().text().color());
            // The elided text from footerShownText, right-aligned in the same rect that the
            // elision was measured against.
            p.drawText(textRect(cell), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

    // A footer cut to its cell shows itself whole as the tooltip.
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::ToolTip)
            return QWidget::event(e);
        auto* help = static_cast<QHelpEvent*>(e);
        const int c = columnAt(help->pos().x());
        const QString whole = c >= 0 ? grid_->footerText(c) : QString();
        // A tooltip appears only when the elided text differs from the whole text.
        if (!whole.isEmpty() && grid_->footerShownText(c) != whole)
            QToolTip::showText(help->globalPos(), whole, this);
        else
            QToolTip::hideText();
        // The tooltip event is always consumed, so the base class shows no tooltip of its own.
        return true;
    }

public:
    // The rectangle a footer's text is drawn in, within its cell.
    static QRect textRect(const QRect& cell) { return cell.adjusted(4, 0, -5, 0); }

private:
    int columnAt(int x) const
    {
        const int origin = grid_->view()->viewport()->mapTo(grid_, QPoint(0, 0)).x() - this->x();
        // Maps a footer x back to a header section; hidden sections give -1.
        const int c = grid_->header()->logicalIndexAt(x - origin);
        return c >= 0 && !grid_->header()->isSectionHidden(c) ? c : -1;
    }

    DBGrid* grid_;
};

// A strip above the grid that takes header drags to add group fields and shows one chip per field;
// double-clicking a chip removes that grouping.
class GroupPanel : public QFrame {
public:
    explicit GroupPanel(DBGrid* grid) : QFrame(grid), grid_(grid)
    {
        setObjectName(QStringLiteral("groupPanel"));
        setAcceptDrops(true);
        setFrameShape(QFrame::StyledPanel);
        // One line of text plus 14 px, so the panel keeps its height with no chips in it.
        setMinimumHeight(fontMetrics().height() + 14);
        layout_ = new QHBoxLayout(this);
        layout_->setContentsMargins(6, 3, 6, 3);
        hint_ = new QLabel(QStringLiteral("拖动列标题到此处，按该列分组"), this);
        hint_->setEnabled(false);
        layout_->addWidget(hint_);
        layout_->addStretch(1);
    }

    void refresh()
    {
        // Chips are rebuilt from the grid's group fields each time rather than updated in place.
        for (QLabel* l : chips_)
            delete l;
        chips_.clear();
        const QStringList fields = grid_->groupFields();
        // The hint shows only while nothing is grouped.
        hint_->setVisible(fields.isEmpty());
        for (const QString& f : fields) {
            const int c = grid_->columnOf(f);
            // The caption of the column showing the field, or the raw field name when no column
            // shows it.
            const QString caption = c >= 0 ? grid_->model()->headerData(c, Qt::Horizontal).toString() : f;
            auto* chip = new QLabel(caption, this);
            chip->setObjectName(QStringLiteral("group_") + f);
            chip->setFrameShape(QFrame::Box);
            chip->setMargin(2);
            chip->setToolTip(QStringLiteral("双击取消按此列分组"));
            // eventFilter reads this property to know which grouping to remove.
            chip->setProperty("field", f);
            chip->installEventFilter(this);
            // Inserted before the trailing stretch, so chips keep the order of the group fields.
            layout_->insertWidget(layout_->count() - 1, chip);
            chips_ << chip;
        }
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        // Only header drags from this grid's kind carry this format; other drops are refused.
        if (e->mimeData()->hasFormat(QLatin1String(kFieldMime)))
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override
    {
        const QString field = QString::fromUtf8(e->mimeData()->data(QLatin1String(kFieldMime)));
        // An empty payload is ignored and the drop is not accepted.
        if (field.isEmpty())
            return;
        e->acceptProposedAction();
        // addGroupField ignores a field that is already grouped.
        grid_->addGroupField(field);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonDblClick) {
            const QString field = o->property("field").toString();
            // Deferred because removing the grouping calls refresh(), which deletes this chip
            // while its own event is being filtered.
            QTimer::singleShot(0, grid_, [g = QPointer<DBGrid>(grid_), field] {
                if (g)
                    g->removeGroupField(field);
            });
            return true;
        }
        return QFrame::eventFilter(o, e);
    }

private:
    DBGrid* grid_;
    QHBoxLayout* layout_;
    QLabel* hint_;
    QList<QLabel*> chips_;
};

// --- DBGrid ---------------------------------------------------------------------------------

DBGrid::DBGrid(QWidget* parent) : QWidget(parent)
{
    model_ = new GridModel(this);
    view_ = new GridView(this);
    view_->setObjectName(QStringLiteral("gridView"));
    // The view holds the model; the grid keeps direct pointers to the model, view, delegate, panel
    // and footer.
    view_->setModel(model_);
    delegate_ = new GridDelegate(this);
    view_->setItemDelegate(delegate_);
    // Uniform heights let the view skip measuring each row, which matters on large results.
    view_->setUniformRowHeights(true);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(true);
    view_->setExpandsOnDoubleClick(true);
    view_->setAlternatingRowColors(false);
    // Sections can be moved, so Tab, nextCell and export go by visual order, not by logical index.
    view_->header()->setSectionsMovable(true);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionsClickable(true);
    // The header's viewport is filtered so a header dragged upward starts a group drag (see
    // eventFilter).
    view_->header()->viewport()->installEventFilter(this);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* panel = new GroupPanel(this);
    groupPanel_ = panel;
    footer_ = new FooterBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(groupPanel_);
    layout->addWidget(view_, 1);
    layout->addWidget(footer_);
    // Panel and footer stay hidden until they are turned on.
    groupPanel_->hide();
    footer_->hide();

    connect(model_, &GridModel::summariesChanged, footer_, qOverload<>(&QWidget::update));
    // A column grows to show its footer whole, once the events of a change are through.
    fitTimer_ = new QTimer(this);
    fitTimer_->setSingleShot(true);
    fitTimer_->setInterval(0);
    connect(fitTimer_, &QTimer::timeout, this, &DBGrid::fitFooters);
    // Each summary change restarts the zero-interval single shot, so a burst of changes gives one
    // fitFooters call.
    connect(model_, &GridModel::summariesChanged, fitTimer_, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // Branch decorations show only when the grid is grouped.
        view_->setRootIsDecorated(!model_->groupFields().isEmpty());
        // Group rows open; expandAll() would mark every data row too (slow on big results).
        std::function<void(const QModelIndex&)> expandGroups = [&](const QModelIndex& parent) {
            const int n = model_->rowCount(parent);
            for (int r = 0; r < n; ++r) {
                const QModelIndex i = model_->index(r, 0, parent);
                // At every level the children are either all groups or all data rows, so the first
                // data row ends the loop.
                if (!model_->isGroup(i))
                    return;
                view_->expand(i);
                expandGroups(i);
            }
        };
        expandGroups({});
        footer_->update();
        // A reset loses the view's current index, so the dataset's current row is selected again.
        syncFromDataSet();
        noteCurrentRecord();
    });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { footer_->update(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { footer_->update(); });
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        noteCurrentRecord();
        // A cell picked in the view moves the dataset to its row.
        syncToDataSet(current);
    });
    connect(view_->header(), &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
    connect(view_->header(), &QHeaderView::sectionMoved, footer_, qOverload<>(&QWidget::update));
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
    connect(view_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Result grids sort by a clicked column; editable grids keep the dataset's order.
        if (!readOnly_ || section < 0 || section >= model_->columnCount())
            return;
        const QString field = model_->columns()[section].fieldName;
        const bool same = model_->sortField().compare(field, Qt::CaseInsensitive) == 0;
        // A second click on the column sorting ascending turns to descending; any other click
        // sorts ascending.
        setSort(field, same && model_->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    // Edits made through GridModel::setData ask the data source the same way beginCellEdit does.
    model_->beginEdit = [this] { return source_ && source_->edit(); };
    // Grids start read-only; this also sets up selection, edit triggers and Tab for that mode.
    setReadOnly(true);
}

DBGrid::~DBGrid()
{
    // Drops this grid's pending-input registration from the data source it is still attached to.
    if (source_)
        unregisterPendingInput(source_, this);
}

// Writes the open cell editor's text, if any, into the field without closing the editor.
void DBGrid::commitEditor() { delegate_->commitOpenEditor(); }

void DBGrid::setDataSource(db::DataSource* source)
{
    if (source_) {
        disconnect(source_, nullptr, this, nullptr);
        // Drops the pending-input registration on the old source before it is forgotten.
        unregisterPendingInput(source_, this);
    }
    // source_ is still the old source here, so dataSet() gives the old query whose connections
    // must go.
    if (db::Query* old = dataSet())
        disconnect(old, nullptr, this, nullptr);
    source_ = source;
    if (source_)
        registerPendingInput(source_, this, [this] { commitEditor(); });
    model_->setQuery(dataSet());
    if (db::Query* q = dataSet()) {
        // Dataset moves, inserts and removals reselect the dataset's current row in the view.
        connect(q, &db::Query::currentChanged, this, [this] { syncFromDataSet(); });
        connect(q, &db::Query::rowInserted, this, [this] { syncFromDataSet(); });
        connect(q, &db::Query::rowRemoved, this, [this] { syncFromDataSet(); });
    }
    // Default widths depend on the field types, which are known only with a dataset.
    applyWidths();
    syncFromDataSet();
}

db::Query* DBGrid::dataSet() const { return source_ ? source_->dataSet() : nullptr; }

void DBGrid::setColumns(const QList<GridColumn>& columns)
{
    model_->setColumns(columns);
    // refreshColumns resets the model again and applies visibility, widths and the group panel.
    refreshColumns();
}

int DBGrid::addColumn(const GridColumn& column)
{
    QList<GridColumn> cols = model_->columns();
    cols << column;
    setColumns(cols);
    // The new column's index, the last one.
    return int(cols.size()) - 1;
}

const QList<GridColumn>& DBGrid::columns() const { return model_->columns(); }

// Mutable access to a column; changes show after refreshColumns() (setColumnVisible applies its
// own change).
GridColumn& DBGrid::column(int index) { return const_cast<GridColumn&>(model_->columns()[index]); }

int DBGrid::columnOf(const QString& fieldName) const
{
    const auto& cols = model_->columns();
    // Case-insensitive; the first matching column wins.
    for (int c = 0; c < cols.size(); ++c)
        if (cols[c].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void DBGrid::setColumnVisible(int index, bool visible)
{
    column(index).visible = visible;
    // Header sections and model columns share indexes, so hiding section index hides that column.
    view_->header()->setSectionHidden(index, !visible);
    footer_->update();
}

void DBGrid::refreshColumns()
{
    // Sets a copy of the columns, so settings changed through column() rebuild the model.
    model_->setColumns(QList<GridColumn>(model_->columns()));
    for (int c = 0; c < model_->columnCount(); ++c)
        view_->header()->setSectionHidden(c, !model_->columns()[c].visible);
    applyWidths();
    footer_->update();
    static_cast<GroupPanel*>(groupPanel_)->refresh();
}

namespace {

// Width that shows amounts whole up to 99,999,999.99 in a column's cells and footer; 0 for a
// column that holds no amounts. Before its dataset is open, a column with a number format
// counts as one of amounts.
int amountWidth(const GridColumn& col, const db::Field* f, const QFontMetrics& fm)
{
    // Built once and shared by every call.
    static const QRegularExpression digits(QStringLiteral("[0#]"));
    // Without a field only a display format with 0 or # marks a column of amounts.
    const bool amounts = f ? f->dataType() == db::FieldType::Decimal || f->dataType() == db::FieldType::Double
                           : col.displayFormat.contains(digits);
    // Count is left out: a count never reaches the width of an amount.
    const bool summed = col.summary != SummaryKind::None && col.summary != SummaryKind::Count;
    if (!amounts && !summed)
        return 0;
    constexpr double kWidest = 99999999.99;
    int px = 0;
    if (amounts) {
        const QString format = col.displayFormat.isEmpty() && f ? f->displayFormat() : col.displayFormat;
        // Measures -99,999,999.99 in the column's format, else the field's, else "0.00"; the minus
        // sign makes it the widest form.
        px = fm.horizontalAdvance(db::formatNumber(-kWidest, format.isEmpty() ? QStringLiteral("0.00") : format));
    }
    if (summed)
        px = qMax(px, fm.horizontalAdvance(formatSummary(-kWidest, col.summaryFormat.isEmpty() ? col.displayFormat : col.summaryFormat)));
    // 16 px of padding beyond the text.
    return px + 16;
}

}  // namespace

void DBGrid::applyWidths()
{
    const QFontMetrics fm(view_->font());
    // A width in characters holds as many digits or capitals (codes, numbers), or half as many
    // Chinese characters: the font's average character is narrower than those.
    const int avg = qMax(fm.averageCharWidth(), fm.horizontalAdvance(QLatin1Char('0')));
    db::Query* q = dataSet();
    for (int c = 0; c < model_->columnCount(); ++c) {
        const GridColumn& col = model_->columns()[c];
        int px;
        // An explicit width in characters sets the width, plus 10 px of padding.
        if (col.widthChars > 0) {
            px = avg * col.widthChars + 10;
        } else {
            int chars = 10;
            const int fi = model_->fieldIndexOf(c);
            // Default widths use the field type; Unknown when the dataset or field is missing.
            const db::FieldType t = q && fi >= 0 ? q->field(fi)->dataType() : db::FieldType::Unknown;
            // Text fields are as wide as their declared size, kept between 6 and 24 characters:
            // size 40 gives 24 and size 3 gives 6.
            if (t == db::FieldType::String && q->field(fi)->size() > 0)
                chars = qBound(6, q->field(fi)->size(), 24);
            // Never narrower than the header caption plus 16 px.
            px = qMax(avg * chars + 10, fm.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString()) + 16);
            if (t == db::FieldType::Date)
                px = qMax(px, fm.horizontalAdvance(QStringLiteral("2000-00-00")) + 14);
            else if (t == db::FieldType::DateTime)
                px = qMax(px, fm.horizontalAdvance(QStringLiteral("2000-00-00 00:00:00")) + 14);
        }
        const int fi = model_->fieldIndexOf(c);
        // Columns of amounts are never narrower than amountWidth, even with an explicit
        // widthChars.
        px = qMax(px, amountWidth(col, q && fi >= 0 ? q->field(fi) : nullptr, fm));
        view_->header()->resizeSection(c, px);
    }
    // Footers refit after the widths change.
    fitTimer_->start();
}

void DBGrid::setReadOnly(bool on)
{
    readOnly_ = on;
    model_->setReadOnly(on);
    if (on) {
        // An editor left open (its text already written, or dropped with the edit) goes: the
        // cell shows its value as the column formats it.
        if (QWidget* editor = delegate_->openEditor)
            Q_EMIT delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
        // Read-only: whole rows are selected, several at once, and no key opens an editor.
        view_->setSelectionBehavior(QAbstractItemView::SelectRows);
        view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view_->setAllColumnsShowFocus(true);
        view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view_->setTabKeyNavigation(false);  // Tab leaves a result grid
    } else {
        view_->setSelectionBehavior(QAbstractItemView::SelectItems);
        view_->setSelectionMode(QAbstractItemView::SingleSelection);
        view_->setAllColumnsShowFocus(false);
        // Editable: single cells are selected, and a double click, F2 or any typed key opens an
        // editor.
        view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
        view_->setTabKeyNavigation(true);
    }
    // Repaints so group captions and the selection follow the new mode.
    view_->viewport()->update();
}

// The confirmation text deleteSelectedRows asks before deleting.
QString DBGrid::deleteQuestion() { return QStringLiteral("您确定要删除选中的记录吗?"); }

void DBGrid::setFooterVisible(bool on)
{
    footer_->setVisible(on);
    // fitFooters skips a hidden footer, so widths are fitted again once it shows.
    fitTimer_->start();
}
bool DBGrid::footerVisible() const { return !footer_->isHidden(); }
void DBGrid::setGroupPanelVisible(bool on) { groupPanel_->setVisible(on); }
bool DBGrid::groupPanelVisible() const { return !groupPanel_->isHidden(); }
void DBGrid::setHeaderVisible(bool on) { view_->setHeaderHidden(!on); }

// Footer-only mode keeps just the totals: the view is squeezed to no height and takes no focus,
// and the grid is as high as the footer.
void DBGrid::setFooterOnly(bool on)
{
    footerOnly_ = on;
    if (on) {
        groupPanel_->hide();
        footer_->show();
        view_->setHeaderHidden(true);
        view_->setFixedHeight(0);
        view_->setFocusPolicy(Qt::NoFocus);  // no Tab stop on rows that are not shown
        view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view_->setFrameShape(QFrame::NoFrame);
        setFixedHeight(footer_->height());
    } else {
        // Turning it off lifts the height limits and restores the header and focus.
        view_->setMinimumHeight(0);
        view_->setMaximumHeight(QWIDGETSIZE_MAX);
        view_->setFocusPolicy(Qt::StrongFocus);
        view_->setHeaderHidden(false);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

QHeaderView* DBGrid::header() const { return view_->header(); }

void DBGrid::setGroupFields(const QStringList& fields)
{
    model_->setGroupFields(fields);
    // The chips follow the new group fields.
    static_cast<GroupPanel*>(groupPanel_)->refresh();
}

QStringList DBGrid::groupFields() const { return model_->groupFields(); }

void DBGrid::addGroupField(const QString& field)
{
    QStringList fields = model_->groupFields();
    // A field already grouped (in any letter case) is not added twice; new fields become the
    // innermost level.
    for (const QString& f : fields)
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return;
    fields << field;
    setGroupFields(fields);
}

void DBGrid::removeGroupField(const QString& field)
{
    QStringList fields = model_->groupFields();
    // Every case-insensitive match is removed; a field not grouped leaves the grouping as it was.
    fields.removeIf([&](const QString& f) { return f.compare(field, Qt::CaseInsensitive) == 0; });
    setGroupFields(fields);
}

void DBGrid::setSort(const QString& field, Qt::SortOrder order)
{
    // The model sorts whenever the query has the field; the header shows an indicator only when a
    // column shows it.
    model_->setSort(field, order);
    const int c = columnOf(field);
    view_->header()->setSortIndicatorShown(c >= 0);
    if (c >= 0)
        view_->header()->setSortIndicator(c, order);
}

// The footer's full text for one column.
QString DBGrid::footerText(int column) const { return model_->summaryText(column); }

QString DBGrid::footerShownText(int column) const
{
    const QString text = footerText(column);
    // Elided to the width FooterBar paints the text in, so measurement and painting agree.
    const int width = FooterBar::textRect(QRect(0, 0, view_->header()->sectionSize(column), 1)).width();
    return footer_->fontMetrics().elidedText(text, Qt::ElideRight, width);
}

void DBGrid::fitFooters()
{
    // A hidden footer does not widen any column.
    if (footer_->isHidden())
        return;
    QHeaderView* h = view_->header();
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (h->isSectionHidden(c) || model_->columns()[c].summary == SummaryKind::None)
            continue;
        // (+2: eliding measures the text a little wider than its advance)
        const int needed = footer_->fontMetrics().horizontalAdvance(footerText(c)) + 2
                           + h->sectionSize(c) - FooterBar::textRect(QRect(0, 0, h->sectionSize(c), 1)).width();
        // Sections only grow here; a wider column is never narrowed.
        if (h->sectionSize(c) < needed)
            h->resizeSection(c, needed);
    }
}

// The raw total (number, Decimal or text) behind the footer of one column.
QVariant DBGrid::footerValue(int column) const { return model_->summary(column); }

QList<int> DBGrid::selectedRows() const
{
    QList<int> rows;
    // Several selected rows count only in a read-only grid; group rows in the selection are left
    // out.
    if (readOnly_) {
        for (const QModelIndex& i : view_->selectionModel()->selectedRows()) {
            const int r = model_->datasetRow(i);
            if (r >= 0)
                rows << r;
        }
    }
    // Otherwise the current record counts, unless the current index is a group row (recordShown_
    // false).
    if (rows.isEmpty() && recordShown_) {
        const int r = model_->datasetRow(view_->currentIndex());
        if (r >= 0)
            rows << r;
        else if (db::Query* q = dataSet(); q && q->isActive() && q->recNo() >= 0)
            rows << q->recNo();
    }
    // Sorted and without duplicates, so deleteSelectedRows can walk from the last row back.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int DBGrid::currentColumn() const
{
    const QModelIndex i = view_->currentIndex();
    return i.isValid() ? i.column() : -1;
}

void DBGrid::setCurrentColumn(int column)
{
    QModelIndex i = view_->currentIndex();
    // With no current index the dataset's current row is used, so the column applies there.
    if (!i.isValid())
        i = model_->indexOfRow(dataSet() ? dataSet()->recNo() : -1, 0);
    if (i.isValid())
        view_->setCurrentIndex(i.siblingAtColumn(column));
}

void DBGrid::syncFromDataSet()
{
    db::Query* q = dataSet();
    // syncing_ is set while the view's own change moves the dataset; returning here stops the
    // echo.
    if (!q || !q->isActive() || syncing_)
        return;
    const int row = q->recNo();
    // Keeps the column the user is in, or column 0 when nothing is current.
    const int col = qMax(0, currentColumn());
    const QModelIndex idx = model_->indexOfRow(row, col);
    if (!idx.isValid())
        return;
    // Already there: setting it again would clear a multi-row selection.
    if (view_->currentIndex() == idx)
        return;
    syncing_ = true;
    // Read-only grids select the whole row, editable grids only the cell.
    const auto flags = readOnly_ ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                 : QItemSelectionModel::ClearAndSelect;
    // This sends currentChanged, whose handler returns in syncToDataSet because syncing_ is set.
    view_->selectionModel()->setCurrentIndex(idx, flags);
    view_->scrollTo(idx);
    syncing_ = false;
}

void DBGrid::noteCurrentRecord()
{
    // Group rows show no record; an invalid current index counts as shown, because isGroup is
    // false for it.
    const bool shown = !model_->isGroup(view_->currentIndex());
    // currentRecordShown is sent only when the state flips.
    if (shown == recordShown_)
        return;
    recordShown_ = shown;
    Q_EMIT currentRecordShown(shown);
}

void DBGrid::syncToDataSet(const QModelIndex& current)
{
    if (syncing_)
        return;
    db::Query* q = dataSet();
    // Group rows and invalid indexes give -1 and leave the dataset where it is.
    const int row = model_->datasetRow(current);
    if (!q || !q->isActive() || row < 0)
        return;
    if (q->recNo() != row) {
        bool moved = false;
        // syncing_ keeps the dataset's currentChanged from selecting back in the middle of this
        // move.
        syncing_ = true;
        os::guarded([&] {
            q->moveTo(row);
            moved = true;
        });
        syncing_ = false;
        if (!moved) {
            // The dataset stays (a refused post): so does the grid.
            QTimer::singleShot(0, this, [this] { syncFromDataSet(); });
            return;
        }
    }
    // Sent for every data-row current change, even when the dataset was already on that row.
    Q_EMIT currentRowChanged(row);
}

bool DBGrid::beginCellEdit(const QModelIndex& index)
{
    // No editor opens in a read-only grid or one with no data source.
    if (readOnly_ || !source_)
        return false;
    db::Query* q = dataSet();
    const int row = model_->datasetRow(index);
    if (!q || row < 0)
        return false;
    bool ok = false;
    os::guarded([&] {
        // The dataset moves to the cell's row before the edit is asked for, so the edit applies to
        // that record.
        if (q->recNo() != row)
            q->moveTo(row);
        ok = source_->edit();
    });
    return ok;
}

void DBGrid::appendRow()
{
    db::Query* q = dataSet();
    // Nothing is appended without an open dataset, in a read-only grid, or when appending is off.
    if (!q || !q->isActive() || readOnly_ || !allowAppend_)
        return;
    if (q->state() == db::DataSetState::Insert && !q->modified())
        return;  // an empty new row is already there
    // Errors from append go to os::guarded; the code below then selects whatever row is current.
    os::guarded([&] { q->append(); });
    int first = 0;
    // The first visible column in visual order receives the cursor on the new row.
    for (int v = 0; v < view_->header()->count(); ++v) {
        const int logical = view_->header()->logicalIndex(v);
        if (!view_->header()->isSectionHidden(logical)) {
            first = logical;
            break;
        }
    }
    const QModelIndex idx = model_->indexOfRow(q->recNo(), first);
    if (idx.isValid()) {
        // The dataset is already on the new row, so syncing_ keeps the view change from moving it
        // again.
        syncing_ = true;
        view_->setCurrentIndex(idx);
        syncing_ = false;
    }
}

void DBGrid::nextCell()
{
    const QModelIndex cur = view_->currentIndex();
    if (!cur.isValid())
        return;
    QHeaderView* h = view_->header();
    // The next visible column to the right in visual order, whether or not it is editable (unlike
    // Tab).
    for (int v = h->visualIndex(cur.column()) + 1; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical)) {
            view_->setCurrentIndex(cur.siblingAtColumn(logical));
            return;
        }
    }
    // Past the row's end: the first visible column of the next row shown.
    int first = cur.column();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical)) {
            first = logical;
            break;
        }
    }
    // indexBelow follows the expanded tree, so the row below can be a group row.
    const QModelIndex below = view_->indexBelow(cur.siblingAtColumn(0));
    if (below.isValid()) {
        view_->setCurrentIndex(below.siblingAtColumn(first));
        return;
    }
    // On the last row Enter appends a new one; appendRow checks whether that is allowed.
    appendRow();
}

void DBGrid::deleteSelectedRows()
{
    db::Query* q = dataSet();
    // Nothing to delete in a closed or empty dataset.
    if (!q || !q->isActive() || q->isEmpty())
        return;
    QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // Deletes only after the user confirms with Ok.
    if (os::messageBox(deleteQuestion(), QStringLiteral("确认删除"), os::Icon::Question, os::Ok | os::Cancel,
                       os::Ok) != os::Ok)
        return;
    os::guarded([&] {
        // From the highest row down, so each removal leaves the lower rows still to delete where
        // they were: rows [2, 5] remove 5, then 2.
        for (int i = int(rows.size()) - 1; i >= 0; --i) {
            // Rows past the end are skipped in case earlier removals left fewer rows than
            // expected.
            if (rows[i] >= q->recordCount())
                continue;
            q->moveTo(rows[i]);
            q->remove();
        }
    });
}

bool DBGrid::keyPress(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (e->key() == Qt::Key_Delete && ctrl) {
        // Ctrl+Delete is consumed even when deleting is off, so the view does not act on it.
        if (!deleteEnabled_)
            return true;
        deleteSelectedRows();
        return true;
    }
    // In an editable grid Enter moves to the next cell; Enter inside an editor is handled by the
    // delegate.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !readOnly_) {
        nextCell();
        return true;
    }
    if (e->key() == Qt::Key_Down && !readOnly_ && allowAppend_ && e->modifiers() == Qt::NoModifier) {
        const QModelIndex cur = view_->currentIndex();
        // Down on the last row shown appends a row and keeps the cursor in the same column.
        if (cur.isValid() && !view_->indexBelow(cur.siblingAtColumn(0)).isValid()) {
            const int col = cur.column();
            appendRow();
            setCurrentColumn(col);
            return true;
        }
    }
    if (e->key() == Qt::Key_Up && !readOnly_ && e->modifiers() == Qt::NoModifier) {
        // Leaving an untouched new row drops it.
        db::Query* q = dataSet();
        // More than one row must exist, so a grid's only row is never cancelled away.
        if (q && q->state() == db::DataSetState::Insert && !q->modified() && q->recordCount() > 1) {
            const int col = qMax(0, currentColumn());
            // Cancelling the insert drops the row, and the dataset returns to another row, which
            // the view follows.
            os::guarded([&] { q->cancel(); });
            setCurrentColumn(col);
            return true;
        }
    }
    return false;
}

bool DBGrid::eventFilter(QObject* o, QEvent* e)
{
    // Drag-to-group works only while the group panel is shown; otherwise header mouse handling is
    // untouched.
    if (o == view_->header()->viewport() && !groupPanel_->isHidden()) {
        QHeaderView* h = view_->header();
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            // Remembers the section under a left-button press; other buttons start no drag.
            dragSection_ = m->button() == Qt::LeftButton ? h->logicalIndexAt(m->position().toPoint()) : -1;
            dragStart_ = m->position().toPoint();
        } else if (e->type() == QEvent::MouseButtonRelease) {
            dragSection_ = -1;
        } else if (e->type() == QEvent::MouseMove && dragSection_ >= 0) {
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint p = m->position().toPoint();
            // Dragging a header up out of the header row drags it to the grouping panel.
            if (p.y() < -QApplication::startDragDistance()) {
                const QString field = model_->columns().value(dragSection_).fieldName;
                dragSection_ = -1;
                auto* mime = new QMimeData;
                mime->setData(QLatin1String(kFieldMime), field.toUtf8());
                auto* drag = new QDrag(h);
                drag->setMimeData(mime);
                // exec() blocks until the drop ends; GroupPanel::dropEvent adds the field.
                drag->exec(Qt::MoveAction);
                // A made-up release at the press point ends the header's own press and
                // section-move state, which never saw the release.
                QMouseEvent release(QEvent::MouseButtonRelease, dragStart_, m->globalPosition(), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(h->viewport(), &release);
                // The move is consumed so the header does not also drag the section.
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

void DBGrid::exportToXls(const QString& path, WorkProgress* progress) const
{
    QHeaderView* h = view_->header();
    QList<int> cols;
    // Visible columns in visual order, as they are shown.
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical))
            cols << logical;
    }
    db::Query* q = dataSet();
    QList<excel::Column> xc;
    // At least 1, so the division below never divides by zero.
    const int avg = qMax(1, QFontMetrics(view_->font()).averageCharWidth());
    for (int c : cols) {
        const GridColumn& col = model_->columns()[c];
        excel::Column x;
        x.caption = model_->headerData(c, Qt::Horizontal).toString();
        // Pixel width turned into characters, at least 4: 120 px at 6 px per character gives 20.
        x.widthChars = col.widthChars > 0 ? col.widthChars : qMax(4, h->sectionSize(c) / avg);
        const int fi = model_->fieldIndexOf(c);
        const db::FieldType t = q && fi >= 0 ? q->field(fi)->dataType() : db::FieldType::Unknown;
        // Numeric columns keep their display format (possibly empty); dates get fixed Excel date
        // formats.
        if (isNumericType(t))
            x.numberFormat = col.displayFormat;
        else if (t == db::FieldType::Date)
            x.numberFormat = QStringLiteral("yyyy-mm-dd");
        else if (t == db::FieldType::DateTime)
            x.numberFormat = QStringLiteral("yyyy-mm-dd hh:mm:ss");
        xc << x;
    }
    // Rows in display order; group rows are not exported.
    const std::vector<int> rows = model_->displayRows();
    // Sheet row r maps to the r-th displayed dataset row, and sheet column c to the c-th visible
    // column.
    excel::CellSource cell = [&](int r, int c) { return model_->cellValue(rows[size_t(r)], cols[c]); };
    if (progress) {
        // Stopped by 取消: the partial file goes, the target stays as it was.
        cell = [&, value = std::move(cell)](int r, int c) {
            // Progress is stepped when column 0 of a row is read; a false step throws os::Abort
            // and the writer stops.
            if (c == 0 && !progress->step(r, qint64(rows.size())))
                throw os::Abort();
            return value(r, c);
        };
    }
    excel::writeXls(path, xc, int(rows.size()), cell);
}

}  // namespace widgets
