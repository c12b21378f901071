#pragma once
#include "documents/paymentbase.h"
#include "platform/report/report.h"

#include <QPointer>
#include <QVariantMap>

class QToolButton;
class TfrmLookupPaymentCustomer;

namespace widgets {
class DBComboBox;
class DBCurrencyEdit;
class DBLookupCombo;
}  // namespace widgets

// The payment and discount voucher window "付款单": one voucher (tPayCustomer) at a time, with
// supplier, salesman, pay type, pay mode, instrument number, amount and remarks; the vouchers of
// the last 30 days when it opens; the voucher search; printing through report\fkd.rmf with the
// voucher query offered as rpt_master, and the template designer ("设计").
class TfrmPaymentCustomer : public TfrmPaymentBase {
    Q_OBJECT
public:
    explicit TfrmPaymentCustomer(QWidget* parent = nullptr);
    ~TfrmPaymentCustomer() override;

    db::Query* masterQuery() const { return QMaster; }
    // Reloads the vouchers with a statement on tPayCustomer (parameters bound by name) and
    // shows the first one.
    void showVouchers(const QString& sql, const QVariantMap& params = {});
    // report\fkd.rmf below the program's folder.
    static QString templatePath();

protected:
    void FormCreate() override;
    void FormClose() override;
    void QMasterBeforePost() override;  // supplier check, then numbering and transaction
    virtual void QMasterfPayTypeValidate(const QVariant& value);
    virtual void wwDBLookupCombo1DblClick();  // supplier pick dialog
    virtual void dblk_ywyCloseUp();           // salesman code into Fsellercode
    void acFindExecute() override;
    void acDeleteExecute() override;          // delete, then the rows read again
    void dsMasterDataChange() override;       // the delete button enabled
    void acPrintExecute() override;           // preview
    virtual void ToolButton2Click();          // "设计": the template designer
    virtual void QMasterCalcFields();

    db::Query* QCustomer = nullptr;
    db::Query* QSeller = nullptr;
    db::Query* QCashier = nullptr;

    QLabel* lblPayType = nullptr;
    widgets::DBComboBox* wwDBCBPayType = nullptr;        // fPayType: 付款单 '0', 折扣单 '1'
    QLabel* lblCustomer = nullptr;
    widgets::DBLookupCombo* wwDBLookupCombo1 = nullptr;  // fCustomerID
    widgets::DBEdit* dbedtCustomerName = nullptr;        // sCustomerName
    QLabel* lblSeller = nullptr;
    widgets::DBLookupCombo* dblk_ywy = nullptr;          // Fseller
    QLabel* lblPayMode = nullptr;
    widgets::DBComboBox* wwDBCBPayMode = nullptr;        // fPayMode
    QLabel* lblPaySource = nullptr;
    widgets::DBEdit* dbedtPaySource = nullptr;           // fPaySource
    QLabel* lblSum = nullptr;
    widgets::DBCurrencyEdit* dbedtSum = nullptr;         // fSum
    QLabel* lblRemarks = nullptr;
    widgets::DBMemo* dbmRemarks = nullptr;               // fRemarks
    QToolButton* ToolButton2 = nullptr;                  // "设计"

    // The report component: dataset rpt_master.
    report::Report grpt;

private:
    void createDatasets();
    void buildHeader();
    void prepareReport();
    void readCompanyName();  // each time the vouchers are read
    QString companyName_;    // printed through the calculated field sCompanyName
};

inline QPointer<TfrmPaymentCustomer> frmPaymentCustomer;
