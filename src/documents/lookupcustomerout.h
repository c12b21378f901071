#pragma once
#include "documents/lookupbase.h"
#include "platform/db/query.h"

#include <QLineEdit>
#include <QPointer>
#include <QVariantMap>

namespace widgets {
class DBDateEdit;
class DBLookupCombo;
}  // namespace widgets

// Purchase order search "查询": number, supplier, warehouse, date of issue, maker, audit date,
// auditor and manual number. OK turns the filled criteria into a clause with bound values and
// reloads the header query of the open purchase order window (frmCustomerOut) with it, after
// that window's question on unsaved changes. The find action of the order window and of the
// order viewer creates it into frmLookupCustomerOut with itself as owner when that is empty and
// shows it without making it modal; closing hides it, so it keeps its criteria.
class TfrmLookupCustomerOut : public TfrmLookupBase {
    Q_OBJECT
public:
    explicit TfrmLookupCustomerOut(QWidget* owner = nullptr);
    ~TfrmLookupCustomerOut() override;

    // The select every search appends its clause to.
    static QString baseSQL();
    // The clause of the criteria now on the panel, then the order; os::Error with a message for the user when a
    // criterion cannot be used.
    Clause buildClause() const;
    // The clause of the last OK (empty before the first).
    QString where() const { return FWhere; }
    QVariantMap whereParams() const { return FParams; }

protected:
    virtual void FormCreate();
    virtual void bitbtnOkClick();
    virtual void bitbtnCloseClick();
    virtual void bitbtnClearClick();
    virtual void edtDateBeginDateChange();
    virtual void edtDateEndDateChange();
    virtual void edtSubmitDateBeginDateChange();
    virtual void edtSubmitDateEndDateChange();

    db::Query* QCustomer = nullptr;
    db::Query* QStorage = nullptr;
    QLineEdit* edtNO = nullptr;
    QLineEdit* edtHandNO = nullptr;
    widgets::DBLookupCombo* lkcbCustomerCode = nullptr;
    widgets::DBLookupCombo* lkcbStorage = nullptr;
    widgets::DBDateEdit* edtDateBegin = nullptr;
    widgets::DBDateEdit* edtDateEnd = nullptr;
    QLineEdit* edtMaker = nullptr;
    widgets::DBDateEdit* edtSubmitDateBegin = nullptr;
    widgets::DBDateEdit* edtSubmitDateEnd = nullptr;
    QLineEdit* edtSubmitUser = nullptr;

private:
    void buildLayout();

    QString FWhere;
    QVariantMap FParams;
};

inline QPointer<TfrmLookupCustomerOut> frmLookupCustomerOut;
