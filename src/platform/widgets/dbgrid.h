#pragma once
#include "platform/db/datasource.h"
#include "platform/db/decimal.h"
#include "platform/widgets/codedtree.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QHeaderView;
class QLabel;
class QTimer;

namespace widgets {

class DBLookupCombo;
class GridDelegate;
class WorkProgress;
class DBGrid;

enum class SummaryKind { None, Sum, Count, Min, Max, Average };
enum class EditorKind { Default, Text, Number, PickList, Lookup };

// One column of a grid.
struct GridColumn {
    QString fieldName;
    QString caption;             // empty: the field's display label
    int widthChars = 0;          // 0: from the caption and the field's size
    QString displayFormat;       // "0.00", "0.0000", "#,##0.00"; "yyyy-MM-dd" for dates
    SummaryKind summary = SummaryKind::None;
    // Format of the footer value: "0.00"; a format without digit placeholders ("合计：") is
    // shown as it stands; text before or after the placeholders is kept ("共0条").
    QString summaryFormat;
    bool readOnly = false;
    bool visible = true;

    // In-cell editor of an editable grid.
    EditorKind editor = EditorKind::Default;
    QStringList pickList;        // PickList: the offered texts (any text may be typed)
    QPointer<db::Query> lookupList;  // Lookup: the list dataset
    QString lookupKeyField;      // the list field stored into this column (default: display)
    QString lookupDisplayField;  // the list field shown and matched while typing
    QList<ListColumn> lookupColumns;
    bool lookupDropOnType = false;
    bool lookupFreeText = true;
    // Called with every lookup editor created for the column (connect closedUp, doubleClicked).
    std::function<void(DBLookupCombo*)> setupLookup;
};

// A grid model over a dataset's rows, read in place: the grid's columns, optional sort order
// and grouping (group rows with their own sums above their rows). A row keeps its place while
// it is edited and goes to its place in the order and groups when the edit ends.
class GridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { DatasetRowRole = Qt::UserRole + 100, GroupRole, RawRole };

    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    void setQuery(db::Query* query);
    db::Query* query() const { return query_; }
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return columns_; }
    int fieldIndexOf(int column) const;
    void setReadOnly(bool on) { readOnly_ = on; }

    void setGroupFields(const QStringList& fields);
    QStringList groupFields() const { return groupFields_; }
    void setSort(const QString& field, Qt::SortOrder order);
    QString sortField() const { return sortField_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // Dataset row of an index (-1 for a group row); index of a dataset row.
    int datasetRow(const QModelIndex& index) const;
    QModelIndex indexOfRow(int datasetRow, int column = 0) const;
    bool isGroup(const QModelIndex& index) const;
    // Every dataset row in the order the grid shows them (groups flattened).
    std::vector<int> displayRows() const;

    // Summary of a column over every row, or over the rows of a group row.
    QVariant summary(int column, const QModelIndex& group = {}) const;
    QString summaryText(int column, const QModelIndex& group = {}) const;
    // Text and value of a cell as the grid shows and exports it.
    QString cellText(int row, int column) const;
    QVariant cellValue(int row, int column) const;  // numbers, dates, texts (export)

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

    // Set by the grid: starts an edit of the current row through the data source.
    std::function<bool()> beginEdit;

Q_SIGNALS:
    void summariesChanged();

private:
    struct Node;
    void rebuild();
    void resolveFields();
    Node* nodeOf(const QModelIndex& index) const;  // a group row's node
    Node* parentNodeOf(const QModelIndex& index) const;
    int rowInParent(const Node* parent, int position) const;
    void invalidateSummaries();
    void computeSummaries() const;
    QVariant summarize(int column, const std::vector<int>* rows) const;
    QVariant rawAt(int row, int column) const;
    void onRowsReset();
    void onRowAboutToBeInserted(int row);
    void onRowInserted(int row);
    void onRowAboutToBeRemoved(int row);
    void onRowRemoved(int row);
    void onRowChanged(int row);
    void onFieldChanged(int fieldIndex);

    QPointer<db::Query> query_;
    QList<GridColumn> columns_;
    std::vector<int> fieldIndex_;
    bool readOnly_ = true;
    QStringList groupFields_;
    QString sortField_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::unique_ptr<Node> root_;
    std::vector<int> order_;          // display order when sorted and not grouped
    std::vector<int> position_;       // inverse of order_
    std::vector<Node*> rowGroup_;     // grouped: the leaf group of each dataset row
    std::vector<int> rowPosition_;    // grouped: position in that group
    bool flat_ = true;                // neither sorted nor grouped
    bool structural_ = false;         // inside a row insert/remove of the flat model
    bool editing_ = false;            // the dataset was in edit or insert at its last change of state
    mutable bool summariesDirty_ = true;
    mutable std::vector<QVariant> totals_;
};

// A grid bound to a data source: column definitions, whole-row or cell selection, a footer
// with a summary per column, a grouping panel, in-cell editors, Ctrl+Delete, export to .xls.
// The grid and the dataset share one current row.
class DBGrid : public QWidget {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const { return source_; }
    db::Query* dataSet() const;

    void setColumns(const QList<GridColumn>& columns);
    int addColumn(const GridColumn& column);
    const QList<GridColumn>& columns() const;
    GridColumn& column(int index);
    int columnOf(const QString& fieldName) const;  // -1 when none
    void setColumnVisible(int index, bool visible);
    // Applies changes made through column() (captions, formats, editors, summaries).
    void refreshColumns();

    // Read-only grids select whole rows and never edit a cell or insert a row; Tab leaves them.
    // Making a grid read-only closes a cell editor left open.
    // In an editable grid Tab and Shift+Tab go to the row's next or previous editable cell, from
    // a cell editor or from a selected cell; past the last row's last editable cell (before the
    // first row's first one) they leave the grid for the next (previous) control, a cell
    // editor's text written first.
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool on);
    // Moving below the last row (Enter on the last cell, Down on the last row) appends one.
    bool allowAppend() const { return allowAppend_; }
    void setAllowAppend(bool on) { allowAppend_ = on; }
    // Ctrl+Delete deletes the selected rows after the confirmation question.
    bool deleteEnabled() const { return deleteEnabled_; }
    void setDeleteEnabled(bool on) { deleteEnabled_ = on; }
    // The question asked before Ctrl+Delete deletes.
    static QString deleteQuestion();

    void setFooterVisible(bool on);
    bool footerVisible() const;
    void setGroupPanelVisible(bool on);
    bool groupPanelVisible() const;
    void setHeaderVisible(bool on);
    // Only the footer is shown (a summary strip under another grid).
    void setFooterOnly(bool on);

    void setGroupFields(const QStringList& fields);
    QStringList groupFields() const;
    void addGroupField(const QString& field);
    void removeGroupField(const QString& field);
    void setSort(const QString& field, Qt::SortOrder order = Qt::AscendingOrder);

    // Footer of a column (empty when the column has no summary).
    QString footerText(int column) const;
    QVariant footerValue(int column) const;  // Decimal sums as db::Decimal
    // The footer as its cell shows it: whole, or cut with "…" when the column is narrower
    // (the cell's tooltip then shows it whole). A summed column grows to show its footer whole
    // whenever the rows change.
    QString footerShownText(int column) const;

    QTreeView* view() const { return view_; }
    GridModel* model() const { return model_; }
    QHeaderView* header() const;
    QWidget* groupPanel() const { return groupPanel_; }
    QWidget* footer() const { return footer_; }

    // Dataset rows of the selection (the current row when nothing is selected), ascending;
    // none while a group row is current.
    QList<int> selectedRows() const;
    // Whether the grid shows a record as its current row: false while a group row is current
    // (the dataset stays on the record before, which nothing may then act on).
    bool hasCurrentRecord() const { return recordShown_; }
    int currentColumn() const;
    void setCurrentColumn(int column);
    // Moves to the next cell as Enter does (appending a row below the last where allowed).
    void nextCell();
    // Deletes the selected rows after the question (as Ctrl+Delete does).
    void deleteSelectedRows();

    // Writes an open cell editor's text into the field now (updateRecord() does it too).
    void commitEditor();

    // Writes every row the grid holds (all rows, in the grid's order, one column per shown
    // column, captions first) to an .xls file. Throws os::Error; no partial file is left.
    // With progress, reports each row; its 取消 stops with os::Abort, the target untouched.
    void exportToXls(const QString& path, WorkProgress* progress = nullptr) const;

Q_SIGNALS:
    // A double click on a record (not on a group row).
    void doubleClicked();
    void currentRowChanged(int datasetRow);
    void currentRecordShown(bool shown);  // hasCurrentRecord() changed

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    friend class GridView;
    friend class GridDelegate;
    void syncFromDataSet();
    void syncToDataSet(const QModelIndex& current);
    void noteCurrentRecord();
    void applyWidths();
    void fitFooters();
    void updateGroupPanel();
    bool keyPress(QKeyEvent* e);
    bool beginCellEdit(const QModelIndex& index);
    void appendRow();

    QPointer<db::DataSource> source_;
    GridModel* model_ = nullptr;
    GridDelegate* delegate_ = nullptr;
    QTreeView* view_ = nullptr;
    QWidget* groupPanel_ = nullptr;
    QWidget* footer_ = nullptr;
    QTimer* fitTimer_ = nullptr;
    bool readOnly_ = true;
    bool allowAppend_ = false;
    bool deleteEnabled_ = false;
    bool syncing_ = false;
    bool recordShown_ = true;
    bool footerOnly_ = false;
    int dragSection_ = -1;
    QPoint dragStart_;
};

}  // namespace widgets
