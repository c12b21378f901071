#pragma once
#include "documents/billbase.h"
#include "platform/report/report.h"
#include "platform/widgets/dblookupcombo.h"

#include <QPointer>
#include <QVariantMap>

class QCheckBox;
class QLabel;
class QPushButton;

// The purchase order window: an order (tsellout) with its lines (tSellOutSub), supplier and
// salesman pickers, line editors with the price lookup and the amount rule, and the save chain
// behind "保存": the order, its product registration and its price list update in the order's
// own transaction (the teaching steps under a savepoint, so their failure keeps the order
// saved), then printing through report\shd.rmf. The price list is keyed by the supplier's
// whole code.
//
// The read-only viewer derives from it: it keeps the layout, datasets and printing, hides the
// editing actions and replaces FormClose (calling TfrmBillBase::FormClose, not this one, so
// that frmCustomerOut stays as it is).
class TfrmCustomerOut : public TfrmBillBase {
    Q_OBJECT
public:
    explicit TfrmCustomerOut(QWidget* parent = nullptr);
    ~TfrmCustomerOut() override;

    // The orders shown, for the search dialog and the viewer's opener.
    db::Query* masterQuery() const { return QMaster; }
    db::Query* detailQuery() const { return QDetail; }
    // Reloads the orders with a statement on tsellout (parameters bound by name), shows the
    // first one and applies the enabling rule. Errors propagate (the list is then empty).
    void showOrders(const QString& sql, const QVariantMap& params = {});
    // report\shd.rmf below the program's folder.
    static QString templatePath();

protected:
    // --- window --------------------------------------------------------------------------
    void FormCreate() override;
    void FormClose() override;
    // Enter does not move the focus in this window; in the line grid's "订单号" column it
    // recomputes the amount first.
    bool FormKeyPress(QWidget* control, int key) override;

    // --- actions -------------------------------------------------------------------------
    void acNewExecute() override;
    void acExitExecute() override;
    void acFindExecute() override;
    void acSaveExecute() override;   // the save chain
    void acPrintExecute() override;  // print or preview ("预览")

    // --- header --------------------------------------------------------------------------
    void QMasterAfterInsert() override;  // framework's steps, then fOutType "1", fOutDepot 31
    void QMasterBeforePost() override;   // supplier check, framework, manual number
    void QMasterBeforeCommit() override; // products and prices, during the save chain
    virtual void QMasterfCustomerIDValidate(const QVariant& customerId);  // account figures
    virtual void wwDBLookupCombo2DblClick();  // supplier pick dialog
    virtual void DBLK_SELLERCloseUp();        // salesman's name into fseller

    // --- lines ---------------------------------------------------------------------------
    virtual void QDetailBeforeInsert();  // line limit frows
    void QDetailBeforePost() override;   // framework's step, then amount and cost price
    virtual void QDetailfQtyValidate();  // price lookup
    virtual void QDetailfUnitPriceChange();
    virtual void QDetailCalcFields();
    // Key press in the line grid; true when consumed.
    virtual bool wwDGDetailKeyPress(int key);
    virtual void dblk_cpCloseUp(widgets::DBLookupCombo* editor);
    // Product pick dialog; fills the current line. editor is the open name editor or nullptr;
    // the dialog's event loop may delete it.
    virtual void dblk_cpDblClick(widgets::DBLookupCombo* editor);

    // --- chain steps and buttons ---------------------------------------------------------
    virtual void Button1Click();  // "打印模板设计": the template designer
    virtual void Button2Click();  // price list update (with registration, in one transaction)
    virtual void Button3Click();  // price lookup of the current line
    virtual void Button4Click();  // product registration (with the price list update)

    // fMoney := fQty × fUnitPrice on the current line (four decimals).
    // Amount = quantity x price. An amount that does not fit its column is left empty while the
    // line is typed, and refused (os::Error) when posting.
    void computeAmount(bool posting = false);

    // --- datasets ------------------------------------------------------------------------
    db::Query* QCustomer = nullptr;
    db::DataSource* dsCustomer = nullptr;
    db::Query* QProducts = nullptr;     // the product name list: read when the list is first dropped down
    db::Query* QLineProducts = nullptr;  // the products that the order's stored lines name by fResID
    db::Query* QStorage = nullptr;
    db::Query* QSellOrder = nullptr;
    db::Query* QStorageManager = nullptr;
    db::Query* Qseller = nullptr;
    db::Query* QSHCH = nullptr;
    db::Query* Qwlgs = nullptr;
    db::Query* qunits = nullptr;
    db::Query* Qcp = nullptr;
    db::Query* qcpmc = nullptr;
    db::Query* qcpgg = nullptr;
    db::Query* qcpys = nullptr;
    db::Query* QAccountC = nullptr;
    db::Query* Q1 = nullptr;
    db::Query* Q_getMAXDH = nullptr;
    db::Query* qjgb = nullptr;

    // --- header controls -----------------------------------------------------------------
    QLabel* lblCustomerCode = nullptr;
    widgets::DBLookupCombo* wwDBLookupCombo2 = nullptr;  // "供应商编号：" (fCustomerID)
    QLabel* lblCustomerName = nullptr;
    widgets::DBEdit* dbedtCustomerName = nullptr;        // sCustomerName
    QLabel* lblTel = nullptr;
    widgets::DBEdit* dbedtTel = nullptr;                 // stel
    QLabel* lblHandWorkNO = nullptr;
    widgets::DBEdit* dbedtHandWorkNO = nullptr;          // fHandWorkNO
    QLabel* lblAdd = nullptr;
    widgets::DBEdit* dbedtAdd = nullptr;                 // Sadd
    QLabel* lblLxr = nullptr;
    widgets::DBEdit* dbedtLxr = nullptr;                 // slxr
    QLabel* lblTel2 = nullptr;
    widgets::DBEdit* dbedtTel2 = nullptr;                // stel
    QLabel* lblWlgs = nullptr;
    widgets::DBLookupCombo* DBLK_WLGS = nullptr;         // fwlgs
    QLabel* lblWldh = nullptr;
    widgets::DBEdit* dbedtWldh = nullptr;                // fwldh
    QLabel* lblWlfy = nullptr;
    widgets::DBCurrencyEdit* dbedtWlfy = nullptr;        // fwlfy
    QLabel* lblSeller = nullptr;
    widgets::DBLookupCombo* DBLK_SELLER = nullptr;       // fsellercode
    widgets::DBEdit* dbedtSeller = nullptr;              // fseller
    QLabel* lblShch = nullptr;
    widgets::DBLookupCombo* DBLK_SHCH = nullptr;         // fShch
    QLabel* lblRemarks = nullptr;
    widgets::DBMemo* dbmRemarks = nullptr;               // fRemarks
    QLabel* lblStorage = nullptr;                        // hidden
    widgets::DBLookupCombo* wwDBLKStorage = nullptr;     // fOutDepot, hidden
    QLabel* lblPaySum = nullptr;                         // hidden
    QLabel* lblRemain = nullptr;                         // hidden
    widgets::DBLookupCombo* wwDBLKProductCode = nullptr; // hidden, does nothing
    QCheckBox* CheckBox1 = nullptr;                      // "预览"
    QPushButton* Button1 = nullptr;                      // "打印模板设计"
    QPushButton* Button2 = nullptr;                      // "更新价格表", hidden
    QPushButton* Button3 = nullptr;                      // "取价格", hidden
    QPushButton* Button4 = nullptr;                      // "保存", hidden

    // The product name editor open in the line grid (empty when none).
    QPointer<widgets::DBLookupCombo> dblk_cp;

    // The report component: datasets rpt_master, Rpt_Detail, rmdb_COMPANY.
    report::Report grpt;

private:
    void createDatasets();
    void buildHeader();
    void buildLines();
    void openLists();
    void openOrRequery(db::Query* q);
    void prepareReport();
    // Registration and price list update for the current order, in one transaction (a
    // savepoint inside the save's); returns the failure's text, empty on success.
    QString teachFromOrder();
    // Reads the products again after a registration; shows a teaching failure and stops the
    // handler.
    void reportTeaching(const QString& failure);
    QString teachFailure_;
    bool productsRegistered_ = false;
    bool chainRunning_ = false;
    // The quantity being entered while its price is looked up (not yet stored in the line).
    db::Decimal pendingQty_;
    bool hasPendingQty_ = false;
};

inline QPointer<TfrmCustomerOut> frmCustomerOut;
