#pragma once
#include "documents/customerout.h"

#include <QLineEdit>
#include <QPointer>

// Read-only purchase order viewer "送货单查询": the purchase order window with every editing
// action (新建, 编辑, 删除, 保存, 取消, 增加, line 删除) hidden and dead, tool button and shortcut
// alike. Navigation, 查找 (which reloads the purchase order window, not the viewer), printing,
// audit, void and 关闭 work as in the order window.
//
// The purchase detail report opens it: it creates the viewer into frmQueryCustomerOut with
// itself as owner (the viewer is destroyed with its owner), loads the clicked order with
// openOrder() and shows it as a child window of the main window.
class TfrmQueryCustomerOut : public TfrmCustomerOut {
    Q_OBJECT
public:
    // owner: the window whose destruction takes the viewer with it (nullptr: none).
    explicit TfrmQueryCustomerOut(QObject* owner = nullptr);
    ~TfrmQueryCustomerOut() override;

    // The opener's steps: the header query reads the order with this internal id (given as
    // text; one that is no number finds nothing), the lines are read again, and the id is
    // written into Edit1.
    void openOrder(const QString& id);

    QLineEdit* Edit1 = nullptr;  // hidden; the opener writes the order's id into it, the viewer does not read it

protected:
    void FormClose() override;
    void dsMasterStateChange() override;

    // The editing actions do nothing here.
    void acNewExecute() override {}
    void acModifyExecute() override {}
    void acDeleteExecute() override {}
    void acSaveExecute() override {}
    void acCancelExecute() override {}
    void acAddLineExecute() override {}
    void acDelLineExecute() override {}

private:
    QList<QAction*> deadActions() const;
};

inline QPointer<TfrmQueryCustomerOut> frmQueryCustomerOut;
