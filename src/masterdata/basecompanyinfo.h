#pragma once
#include "forms/base.h"
#include "masterdata/writefailurelog.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/widgets/dbcontrols.h"

#include <QPointer>
#include <memory>

class QGridLayout;
class QPushButton;

// The company record window "企业资料管理": the one row of tCompanyInfo (its first row), with
// 编辑 / 保存 / 取消 / 退出. Opened by the main menu as "frmBaseCompanyInfo".
//
// The window edits a copy of its own (QCompanyInfo, a child of the window), never the shared
// dmClient->QCompanyInfo that the documents read the number prefix and the line limit from:
// documents always see the saved row. A save that succeeds reads the shared row again.
// With no row in the table, 编辑 starts one and 保存 creates it.
class TfrmBaseCompanyInfo : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmBaseCompanyInfo(QWidget* parent = nullptr);
    ~TfrmBaseCompanyInfo() override;

protected:
    // Rights, the row read, the enabling rule run once.
    virtual void FormCreate();
    virtual void InitRights();
    // 保存 / 取消 enabled while editing, 编辑 otherwise; the boxes of Panel1 read-only
    // outside editing.
    virtual void dsCompanyInfoStateChange();
    virtual void btModifyClick();   // edit the row (no row: a new one)
    virtual void btSaveClick();     // post; a failure shows the database's error, the row stays in edit
    virtual void btCancelClick();   // asks, then drops the changes
    virtual void btExitClick();
    // After a successful post: the shared company row is read again.
    virtual void QCompanyInfoAfterPost();

    bool FormCloseQuery() override { return ConfirmSaveChanges(); }
    // The window's close, then the main window's tool bar is shown again.
    void FormClose() override;
    // True when the window may close: not editing, or "是否保存当前的修改？" answered Yes with a
    // successful save, or No; Cancel keeps the window.
    bool ConfirmSaveChanges();

    db::Query* QCompanyInfo = nullptr;
    db::DataSource* dsCompanyInfo = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* btModify = nullptr;
    QPushButton* btSave = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btExit = nullptr;
    bool FCanModify = false;

private:
    void buildLayout();
    void buildFields();
    void buildButtons();
    // A box of the row on Panel1 with its label above it.
    widgets::DBEdit* place(QGridLayout* grid, int row, int column, int span, const QString& label, const char* name,
                           const char* field);
    bool isEditing() const { return QCompanyInfo->isEditing(); }
    void post();
    std::unique_ptr<masterdata::WriteFailureLog> failureLog_;
};

inline QPointer<TfrmBaseCompanyInfo> frmBaseCompanyInfo;
