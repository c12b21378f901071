#pragma once
#include "platform/db/datasource.h"
#include "platform/widgets/codedtree.h"

#include <QPointer>
#include <QTreeView>

class QStandardItemModel;

namespace widgets {

// A tree over the coded rows of a data source (key fID, parent fParentID): a row's children
// are the rows whose parent is its key; a row whose parent matches no row is a root. All rows
// are loaded; the focused node is the dataset's current row, both ways.
//
// With drag and drop on, dropping nodes onto a node makes them its children, between nodes
// its siblings: only their parent field changes, through an edit and a post of the dataset
// (with the dataset's checks). Dropping with Ctrl held copies the row instead: a new row
// takes the dragged row's values under the new parent and stays in insert if a check refuses.
class DBTreeList : public QTreeView {
    Q_OBJECT
public:
    explicit DBTreeList(QWidget* parent = nullptr);

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const { return source_; }
    void setKeyField(const QString& field) { keyField_ = field; rebuild(); }
    QString keyField() const { return keyField_; }
    void setParentField(const QString& field) { parentField_ = field; rebuild(); }
    QString parentField() const { return parentField_; }
    void setColumns(const QList<ListColumn>& columns);
    QList<ListColumn> columns() const { return columns_; }
    void setDragDropEnabled(bool on);

    QStandardItemModel* treeModel() const { return model_; }
    // The node of a dataset row and the dataset row of a node (-1 when none).
    QModelIndex nodeOfRow(int row) const;
    int rowOfNode(const QModelIndex& node) const;
    QModelIndex focusedNode() const;
    bool focusedHasChildren() const;
    QVariant focusedKey() const;

    // Gives the row a new parent key (an edit and a post); errors propagate.
    void moveRow(int row, const QVariant& parentKey);
    // Appends a copy of the row under the parent key; a refused value leaves the new row in
    // insert and the error propagates.
    void copyRow(int row, const QVariant& parentKey);
    void rebuild();

Q_SIGNALS:
    // The focused node changed (by the user or by the dataset).
    void changeNode();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dropEvent(QDropEvent* e) override;
    void startDrag(Qt::DropActions actions) override;

private:
    void syncFromDataSet();

    QPointer<db::DataSource> source_;
    QStandardItemModel* model_ = nullptr;
    QString keyField_ = QStringLiteral("fID");
    QString parentField_ = QStringLiteral("fParentID");
    QList<ListColumn> columns_;
    QHash<QString, QPersistentModelIndex> nodeOfKey_;
    bool syncing_ = false;
    int draggedRow_ = -1;
};

}  // namespace widgets
