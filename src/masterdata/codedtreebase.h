#pragma once
#include "masterdata/baseinfobase.h"
#include "masterdata/codedtreelist.h"
#include "platform/widgets/dbcontrols.h"

class QToolButton;

// What the two coded-tree windows (areas, product categories) differ in.
struct CodedTreeSetup {
    QString listSQL;            // QBaseInfo: the whole table, ordered by code
    QString table;              // the table, whose fCode is unique
    QString codeTitle;          // tree and find-dialog column titles
    QString nameTitle;
    QString codeLabel;          // detail panel labels
    QString nameLabel;
    bool showParentCode = false;  // "父类代码：" shown in bold above the code
    QString childSuffix;        // a child's parent code: the parent's code followed by this
    QString codeRequired;       // messages of the required fields and the unique code
    QString nameRequired;
    QString duplicate;
    QString userTable;          // the rows that hold a node's code: tCustomer, tProduct
    QString userCodeColumn;     // their copy of the code: fAreaCode, fTypeCode
    QString userIDColumn;       // their key of the node: fAreaID, fTypeID
    QString inUse;              // a delete refused while rows of userTable hold the node
};

// A table whose rows form a tree by code (fID, fParentID, fCode, fName, fNotes, fParentCode):
// the whole table shown as a tree beside a detail panel, rows added as a root, a sibling or a
// child of the current row, every code beginning with its row's parent code, rows deleted
// from the leaves upwards. The windows of the areas and the product categories are this class
// with their own CodedTreeSetup.
//
// Changing a saved node's code carries the new code into its descendants' codes and parent
// codes (the old code replaced at their start) and into the copies held by userTable, in the
// transaction of the save; a descendant whose new code exists already stops the save with a
// message. A node is deleted only when it has no children and no row of userTable holds it
// (checked again inside the delete's transaction).
//
// A drop in the tree moves the dragged row under its new parent only when its code begins
// with the new parent's prefix (its parent code is then the new prefix); otherwise
// "子类的代码必须继承父类的代码" is shown and nothing changes. A Ctrl-drop copies nothing.
class TfrmCodedTreeBase : public TfrmBaseInfoBase {
    Q_OBJECT
public:
    TfrmCodedTreeBase(const CodedTreeSetup& setup, QWidget* parent = nullptr);

protected:
    virtual void acParentExecute();
    virtual void acSelfExecute();
    virtual void acChildExecute();
    void acDeleteExecute() override;
    void QBaseInfoAfterInsert() override;
    void QBaseInfofCodeValidate(db::Field& field, const QVariant& value) override;
    virtual void QBaseInfofParentIDValidate(const QVariant& value);
    void dsBaseInfoStateChange() override;
    void QBaseInfoBeforePost() override;
    void QBaseInfoAfterPost() override;

    QAction* acParent = nullptr;
    QAction* acSelf = nullptr;
    QAction* acChild = nullptr;
    QToolButton* bbtParent = nullptr;
    QToolButton* bbtSelf = nullptr;
    QToolButton* bbtChild = nullptr;
    masterdata::CodedTreeList* dxDBTreeList1 = nullptr;
    QWidget* Panel2 = nullptr;
    widgets::DBText* dbtxtParentCode = nullptr;
    widgets::DBEdit* dbedtCode = nullptr;
    widgets::DBEdit* dbedtName = nullptr;
    widgets::DBMemo* dbmemNotes = nullptr;

private:
    void buildLayout();
    QToolButton* addButton(QAction* action, const char* name);
    // Appends a row with the given parent and prefilled code; the caret goes behind the code.
    void appendUnder(const QVariant& parentID, const QString& parentCode, const QString& code);
    // The prefix a child of the row with this key must begin with (empty: no such row).
    QString prefixUnder(const QVariant& parentID) const;

    // Inside the save's transaction: a changed code carried to the descendants and users.
    void carryCode();

    CodedTreeSetup setup_;
    qint64 carried_ = 0;        // the node whose new code was carried by the last post
    QString dropPrefix_;
};
