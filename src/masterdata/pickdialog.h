#pragma once
#include "forms/dailogbase.h"
#include "masterdata/codefilter.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The parts the supplier and product pick dialogs share: criteria (a tree picker over coded
// rows, a code edit, a name edit), the result list and the four buttons, and the search.
namespace masterdata {

struct PickParts {
    QGroupBox* GroupBox1 = nullptr;     // "检索条件"
    QLabel* lblTree = nullptr;
    QLabel* lblCode = nullptr;
    QLabel* lblName = nullptr;
    widgets::DBTreePicker* picker = nullptr;
    QLineEdit* edtCode = nullptr;
    QLineEdit* edtName = nullptr;
    widgets::DBGrid* grid = nullptr;
    QPushButton* btnSearch = nullptr;   // "检索[&F]", the default button
    QPushButton* btnOK = nullptr;       // "确定[&O]"
    QPushButton* btnCancel = nullptr;   // "取消[&E]" (also Escape)
    QPushButton* btnClear = nullptr;    // "清除[&C]"
};

// Builds the layout on the dialog; treeList is the coded tree (fID, fParentID, fCode, fName).
PickParts buildPickLayout(TfrmDailogBase* dialog, const QString& treeName, const QStringList& labels,
                          db::Query* treeList, db::DataSource* result, const QList<widgets::GridColumn>& columns);

// The fCode of the node chosen in the picker, or an empty text when none is chosen.
QString chosenCode(const widgets::DBTreePicker* picker);

// Replaces the result's statement by base + the criteria, every value bound: treeColumn
// matched to the code of the chosen tree node as treeMatch says (no condition when no node is
// chosen), the code and the name anywhere in fCode and fName. Inputs are trimmed; % and _
// typed by the user stay wildcards; a quote is just a character. Opens the result; returns
// the criteria text.
QString searchPick(db::Query* result, const QString& base, const QString& treeColumn, const QString& treeCode,
                   const QString& code, const QString& name, CodeMatch treeMatch = CodeMatch::CodePrefix);

}  // namespace masterdata

// Base of the supplier and product pick dialogs: the layout of PickParts, the search over a
// coded tree, code and name, and the buttons. OK (or a double-click) puts the key of the
// current row into SelectedID and closes; on an empty or unopened list it does nothing.
// Cancel (or Escape) closes with SelectedID 0; the dialog refuses any other close. A derived
// dialog creates its tree list and result queries, calls buildPick() once in its constructor
// and holds only what differs (captions, columns, the result statement, how its tree filters).
class TfrmPickDialogBase : public TfrmDailogBase {
    Q_OBJECT
public:
    explicit TfrmPickDialogBase(QWidget* owner = nullptr);

    // The criteria emptied but for the name, and the search run: the rows whose name holds it.
    void searchName(const QString& name);

protected:
    struct PickSetup {
        QString treeName;     // object name of the tree picker
        QStringList labels;   // captions of tree, code and name
        db::Query* treeList = nullptr;
        db::Query* result = nullptr;
        db::DataSource* resultSource = nullptr;
        QList<widgets::GridColumn> columns;
        QString baseSql;      // the result's statement without criteria
        QString keyField;     // the field whose value becomes SelectedID
        QString treeColumn;   // the result's column matched to the chosen node's code
        masterdata::CodeMatch treeMatch = masterdata::CodeMatch::CodePrefix;
        bool listAtOpen = false;  // every row listed when the dialog opens; else the first search opens the list
    };
    // Builds the layout, wires the buttons, opens the tree list and, with listAtOpen, lists
    // every row.
    void buildPick(const PickSetup& setup);

    virtual void btnSearchClick();
    virtual void btnOKClick();
    virtual void btnCancelClick();
    virtual void btnClearClick();

    bool FormCloseQuery() override { return FCanClose; }
    void showEvent(QShowEvent* event) override;
    // The name column takes the width the other columns leave.
    void resizeEvent(QResizeEvent* event) override;

    masterdata::PickParts parts;
    QString FBaseSQL;
    QString FWhere;
    bool FCanClose = false;

private:
    void fitNameColumn();

    PickSetup setup_;
    int nameWidth_ = 0;  // the name column's own width, before it took the spare width
};
