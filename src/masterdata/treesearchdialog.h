#pragma once
#include "forms/dailogbase.h"
#include "platform/db/query.h"
#include "platform/widgets/dblookupcombo.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace masterdata {

// The search dialog "检索" of a master-data window with a code tree: a group "检索条件" with a
// tree picker over the coded rows of treeSql (fID, fParentID, fCode, and fName shown as code "_"
// name), a code box and a name box; 清除[&C] empties them, 确定[&O] (the default button) runs the
// descendant's search, 取消 hides the dialog. Not modal; closing it (取消, Escape, the close box)
// only hides it, so it keeps its criteria; the window that owns it frees it. 确定 is disabled
// while the window edits a row (setSearchEnabled), so a search never drops unsaved input.
class TreeSearchDialog : public TfrmDailogBase {
    Q_OBJECT
public:
    // pickerName: the tree picker's object name; treeLabel: its caption ("地　　区：").
    TreeSearchDialog(QWidget* owner, const QString& pickerName, const QString& treeLabel, const QString& treeSql);

    void setSearchEnabled(bool on);

    // Shows the dialog centred above its owner's window, active. While the owner is not shown
    // yet (a work window the main window has not placed yet, whose own top-level window the
    // placing replaces) the dialog waits for the owner's first showing: shown before, it would
    // belong to that replaced window and a window manager would not show it. Closing the dialog
    // meanwhile stops the wait.
    void showOverOwner();

    QGroupBox* GroupBox1 = nullptr;
    widgets::DBTreePicker* picker = nullptr;
    QLineEdit* edtCode = nullptr;
    QLineEdit* edtName = nullptr;
    QPushButton* btClear = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    // Opens the tree's list.
    virtual void FormCreate();
    // The search; runs only while 确定 is enabled. The descendant hides the dialog after it.
    virtual void btOkClick() = 0;
    virtual void btClearClick();
    virtual void btCancelClick();
    void FormClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The fCode of the node chosen in the picker (empty when none).
    QString chosenCode() const;

    db::Query* treeList = nullptr;

private:
    void buildLayout(const QString& pickerName, const QString& treeLabel);
    void showNow();
    void stopWaitingForOwner();

    bool waitingForOwner_ = false;
};

}  // namespace masterdata
