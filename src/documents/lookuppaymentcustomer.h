#pragma once
#include "documents/lookupbase.h"
#include "platform/db/query.h"

#include <QLineEdit>
#include <QPointer>

class QComboBox;

namespace widgets {
class DBDateEdit;
class DBLookupCombo;
}  // namespace widgets

// Voucher search "收款单查询": number (a pattern when it holds "%"), supplier, type, date of
// issue, maker, audit date, auditor and amount. OK turns the filled criteria into " and ..."
// conditions with bound values (FWhere, FParams) and ends the dialog with OK; the voucher window
// appends them to its base select. An empty end of a range sets no bound on that side. The
// voucher window creates it on its first search, shows it modally, and keeps it (with its
// criteria) until the window closes.
class TfrmLookupPaymentCustomer : public TfrmLookupBase {
    Q_OBJECT
public:
    explicit TfrmLookupPaymentCustomer(QWidget* owner = nullptr);
    ~TfrmLookupPaymentCustomer() override;

    // The conditions of the last OK (empty before the first and when nothing was filled).
    QString where() const { return FWhere; }
    QVariantMap whereParams() const { return FParams; }
    // The conditions of the criteria now on the panel; os::Error with a message for the user
    // when a criterion cannot be used.
    Clause buildClause() const;

protected:
    virtual void FormCreate();
    virtual void bitbtnOkClick();
    virtual void bitbtnClearClick();
    virtual void edtDateBeginDateChange();
    virtual void edtDateEndDateChange();
    virtual void edtSubmitDateBeginDateChange();
    virtual void edtSubmitDateEndDateChange();
    virtual void PayBeginChange();

    db::Query* QCustomer = nullptr;
    QLineEdit* edtNO = nullptr;
    widgets::DBLookupCombo* lkcbCustomerCode = nullptr;
    QComboBox* wwDBPayCustomer = nullptr;
    widgets::DBDateEdit* edtDateBegin = nullptr;
    widgets::DBDateEdit* edtDateEnd = nullptr;
    QLineEdit* edtMaker = nullptr;
    widgets::DBDateEdit* edtSubmitDateBegin = nullptr;
    widgets::DBDateEdit* edtSubmitDateEnd = nullptr;
    QLineEdit* edtSubmitUser = nullptr;
    QLineEdit* payBegin = nullptr;
    QLineEdit* payEnd = nullptr;

private:
    void buildLayout();
    QString FWhere;
    QVariantMap FParams;
};

inline QPointer<TfrmLookupPaymentCustomer> frmLookupPaymentCustomer;
