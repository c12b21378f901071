/*
 * Shows a dataset's coded rows as a tree and keeps the view's current node and the dataset's
 * current row in step in both directions. rebuild fills the model with buildCodedTree and indexes
 * each node by its key. syncFromDataSet moves the focus when the dataset moves, and currentChanged
 * moves the dataset when the user moves the focus. syncing_ keeps each side from echoing the
 * other. A drag and drop is turned into dataset edits: a move rewrites the row's parent field, and
 * Ctrl copies the row under the new parent. Each row signal then rebuilds the tree.
 */
#include "platform/widgets/dbtreelist.h"

#include "platform/os/guarded.h"

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTimer>

namespace widgets {

DBTreeList::DBTreeList(QWidget* parent) : QTreeView(parent)
{
    model_ = new QStandardItemModel(this);
    setModel(model_);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
}

void DBTreeList::setDataSource(db::DataSource* source)
{
    // Only the old dataset's connections to this view are removed.
    if (db::Query* old = source_ ? source_->dataSet() : nullptr)
        disconnect(old, nullptr, this, nullptr);
    source_ = source;
    if (db::Query* q = source_ ? source_->dataSet() : nullptr) {
        // Rebuilt whenever rows change; the focus follows the current row.
        for (auto signal : {&db::Query::rowsReset})
            connect(q, signal, this, &DBTreeList::rebuild);
        connect(q, &db::Query::rowInserted, this, &DBTreeList::rebuild);
        connect(q, &db::Query::rowRemoved, this, &DBTreeList::rebuild);
        connect(q, &db::Query::rowChanged, this, &DBTreeList::rebuild);
        // Any row change rebuilds the whole tree; a change of current row only moves the focus.
        connect(q, &db::Query::currentChanged, this, &DBTreeList::syncFromDataSet);
    }
    rebuild();
}

void DBTreeList::setColumns(const QList<ListColumn>& columns)
{
    columns_ = columns;
    rebuild();
}

void DBTreeList::setDragDropEnabled(bool on)
{
    setDragEnabled(on);
    setAcceptDrops(on);
    setDropIndicatorShown(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    // Drops default to a move.
    setDefaultDropAction(Qt::MoveAction);
}

void DBTreeList::rebuild()
{
    db::Query* q = source_ ? source_->dataSet() : nullptr;
    // syncing_ is set across the rebuild, so the current-index changes caused by refilling the
    // model are not taken as user moves of the dataset.
    syncing_ = true;
    QList<ListColumn> cols = columns_;
    if (cols.isEmpty())
        cols << ListColumn{QStringLiteral("fCode"), QString(), 0} << ListColumn{QStringLiteral("fName"), QString(), 0};
    if (q)
        buildCodedTree(*model_, *q, keyField_, parentField_, cols);
    else
        model_->clear();
    nodeOfKey_.clear();
    // Maps each key's text to its column-0 node at any depth; a later node with the same key
    // replaces an earlier one, and nodes without a key are left out.
    std::function<void(const QModelIndex&)> index = [&](const QModelIndex& parent) {
        for (int r = 0; r < model_->rowCount(parent); ++r) {
            const QModelIndex i = model_->index(r, 0, parent);
            const QString k = keyText(i.data(KeyRole));
            if (!k.isEmpty())
                nodeOfKey_.insert(k, i);
            index(i);
        }
    };
    index({});
    for (int c = 0; c < cols.size(); ++c)
        if (cols[c].widthChars > 0)
            header()->resizeSection(c, fontMetrics().averageCharWidth() * cols[c].widthChars + 10);
    // The header hides when no column has a caption.
    setHeaderHidden(std::all_of(cols.begin(), cols.end(), [](const ListColumn& c) { return c.caption.isEmpty(); }));
    expandAll();
    syncing_ = false;
    // After the rebuild, the focus is put on the dataset's current row.
    syncFromDataSet();
}

QModelIndex DBTreeList::nodeOfRow(int row) const
{
    db::Query* q = source_ ? source_->dataSet() : nullptr;
    if (!q || !q->isActive() || row < 0 || row >= q->recordCount())
        return {};
    // The lookup goes by key first; with no key field, or an empty key, a recursive search on
    // RowRole finds the node.
    const int ki = q->fieldIndex(keyField_);
    if (ki >= 0) {
        const QString k = keyText(q->valueAt(row, ki));
        if (!k.isEmpty())
            return nodeOfKey_.value(k);
    }
    const QModelIndexList hits = model_->match(model_->index(0, 0), RowRole, row, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

int DBTreeList::rowOfNode(const QModelIndex& node) const
{
    if (!node.isValid())
        return -1;
    // Any column of a node resolves through its column-0 sibling.
    const QVariant r = node.siblingAtColumn(0).data(RowRole);
    return r.isValid() ? r.toInt() : -1;
}

QModelIndex DBTreeList::focusedNode() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.siblingAtColumn(0) : QModelIndex();
}

bool DBTreeList::focusedHasChildren() const
{
    const QModelIndex i = focusedNode();
    return i.isValid() && model_->rowCount(i) > 0;
}

QVariant DBTreeList::focusedKey() const { return focusedNode().data(KeyRole); }

void DBTreeList::syncFromDataSet()
{
    db::Query* q = source_ ? source_->dataSet() : nullptr;
    // Nothing happens while the view is moving the dataset or rebuilding, or when the row has no
    // node or already has the focus.
    if (syncing_ || !q || !q->isActive())
        return;
    const QModelIndex node = nodeOfRow(q->recNo());
    if (!node.isValid() || node == focusedNode())
        return;
    // syncing_ keeps currentChanged from moving the dataset back.
    syncing_ = true;
    setCurrentIndex(node);
    scrollTo(node);
    syncing_ = false;
    Q_EMIT changeNode();
}

void DBTreeList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    if (syncing_)
        return;
    db::Query* q = source_ ? source_->dataSet() : nullptr;
    const int row = rowOfNode(current);
    if (q && q->isActive() && row >= 0 && row < q->recordCount() && q->recNo() != row) {
        // If the dataset refuses the move, moved stays false, and the focus is set back to the
        // dataset's row on the next turn of the event loop.
        bool moved = false;
        syncing_ = true;
        os::guarded([&] {
            q->moveTo(row);
            moved = true;
        });
        syncing_ = false;
        if (!moved) {
            QTimer::singleShot(0, this, [this] { syncFromDataSet(); });
            return;
        }
    }
    // changeNode is emitted for each user move the dataset accepted or did not need.
    Q_EMIT changeNode();
}

void DBTreeList::moveRow(int row, const QVariant& parentKey)
{
    db::Query* q = source_->dataSet();
    q->moveTo(row);
    q->edit();
    // A Null parentKey makes the row a root; the tree is rebuilt when the dataset signals the
    // change.
    db::Field& f = q->fieldByName(parentField_);
    if (parentKey.isNull())
        f.clear();
    else
        f.setValue(parentKey);
    q->post();
}

void DBTreeList::copyRow(int row, const QVariant& parentKey)
{
    db::Query* q = source_->dataSet();
    // The source row's values are read before append moves the dataset to the new row.
    QVariantList values;
    for (int i = 0; i < q->fieldCount(); ++i)
        values << q->valueAt(row, i);
    q->append();
    for (int i = 0; i < q->fieldCount(); ++i) {
        db::Field* f = q->field(i);
        // Non-Data, read-only and key fields are left to the dataset. The parent field gets the
        // target key, or stays as append leaves it when the parent is Null.
        if (f->kind() != db::Field::Kind::Data || f->isReadOnly() ||
            f->fieldName().compare(keyField_, Qt::CaseInsensitive) == 0)
            continue;
        if (f->fieldName().compare(parentField_, Qt::CaseInsensitive) == 0) {
            if (!parentKey.isNull())
                f->setValue(parentKey);
        } else if (!values[i].isNull())
            f->setValue(f->dataType() == db::FieldType::Decimal
                            ? QVariant::fromValue(db::Decimal(values[i].toLongLong(), f->scale()))
                            : values[i]);
    }
    q->post();
}

void DBTreeList::startDrag(Qt::DropActions actions)
{
    // The dragged row is recorded first, because the drag, including a drop on this view,
    // completes before startDrag returns.
    draggedRow_ = rowOfNode(focusedNode());
    QTreeView::startDrag(actions);
    draggedRow_ = -1;
}

void DBTreeList::dropEvent(QDropEvent* e)
{
    const int from = draggedRow_ >= 0 ? draggedRow_ : rowOfNode(focusedNode());
    const QModelIndex target = indexAt(e->position().toPoint()).siblingAtColumn(0);
    // The model is rebuilt from the dataset: the view itself moves nothing.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (from < 0 || !source_ || !source_->dataSet())
        return;
    QVariant parentKey;
    if (target.isValid()) {
        // Dropping onto a node makes that node the parent. Dropping beside a child node uses that
        // child's parent, and beside a top-level node the target row's own parent value. Dropping
        // outside any node leaves the parent Null.
        if (dropIndicatorPosition() == QAbstractItemView::OnItem)
            parentKey = target.data(KeyRole);
        else if (target.parent().isValid())
            parentKey = target.parent().data(KeyRole);
        else {
            db::Query* q = source_->dataSet();
            const int pi = q->fieldIndex(parentField_);
            const int tr = rowOfNode(target);
            parentKey = pi >= 0 && tr >= 0 ? q->valueAt(tr, pi) : QVariant();
        }
    }
    // Dropping a node onto itself does nothing.
    if (target.isValid() && rowOfNode(target) == from)
        return;
    // Ctrl copies the row; otherwise the row moves.
    const bool copy = e->modifiers() & Qt::ControlModifier;
    os::guarded([&] {
        if (copy)
            copyRow(from, parentKey);
        else
            moveRow(from, parentKey);
    });
}

}  // namespace widgets
