#pragma once
#include "documents/documentbase.h"

class QToolButton;

// Base of the single-record documents (vouchers): one header row, no lines. On the shared
// document framework it lays out the tool bar (新建, 编辑, 删除 | 首张, 上张, 下张, 末张 | 审核 |
// 保存, 取消, 打印, 查找 | 关闭) over the header panel, which fills the window and holds, below the
// concrete window's controls, "制 单 人：" (wwDBEdtMaker), "制单日期：" (wwPKDate, read-only
// unless the window allows it) and, on an audited voucher only, "审核日期：" (wwPKSubmitDate) and
// "审 核 人：" (wwDBEdtSubmitUser).
//
// The maker and the auditor are set by the system: their boxes stay read-only while a voucher
// is edited. A new voucher is a payment voucher (fPayType 0) with fUseRemain false. The number
// prefix is the counter row's fcode. Delete asks, finishes an edit in progress and deletes the
// current voucher in one transaction, unless it is gone or audited meanwhile (then the window
// shows what is stored); no refresh before or after a delete (a window adds one).
//
// A concrete window sets QMaster's statement, FBillTypeID and FBaseSQL, places its controls in
// pnlTopLayout, and ends its constructor with FormCreate(). It binds 查找 and 打印.
class TfrmPaymentBase : public TfrmDocumentBase {
    Q_OBJECT
public:
    explicit TfrmPaymentBase(QWidget* parent = nullptr);

protected:
    void dsMasterStateChange() override;
    void acDeleteExecute() override;
    void QMasterAfterInsert() override;  // internal id, maker, date; pay type 0, fUseRemain false

    // Asks, then deletes the current voucher; true when it was deleted.
    bool deleteCurrent();

    QToolButton* tbtDelete = nullptr;  // mirrors acDelete; a window may enable it by itself
    QLabel* lblMaker = nullptr;
    widgets::DBEdit* wwDBEdtMaker = nullptr;
    QLabel* lblDate = nullptr;
    widgets::DBDateEdit* wwPKDate = nullptr;
    QLabel* lblSubmitDate = nullptr;
    widgets::DBDateEdit* wwPKSubmitDate = nullptr;
    QLabel* lblSubmitUser = nullptr;
    widgets::DBEdit* wwDBEdtSubmitUser = nullptr;

private:
    void buildLayout();
};
