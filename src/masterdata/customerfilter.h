#pragma once
#include "forms/dailogbase.h"
#include "masterdata/pickdialog.h"

#include <QPointer>

// Supplier pick dialog "客户检索": criteria by area (tree), code and name; OK puts the fID of
// the current row into SelectedID (0 while the dialog is open and after a cancel).
// The caller creates it into frmCustomerFilter with itself as owner when that is empty and
// shows it with ShowModal(); on close it is hidden (and goes with its owner) and
// frmCustomerFilter is cleared, so every use gets a fresh dialog.
class TfrmCustomerFilter : public TfrmDailogBase {
    Q_OBJECT
public:
    explicit TfrmCustomerFilter(QWidget* owner = nullptr);
    ~TfrmCustomerFilter() override;

protected:
    virtual void btnSearchClick();
    virtual void btnOKClick();
    virtual void btnCancelClick();
    virtual void btnClearClick();

    bool FormKeyPress(QWidget* control, int key) override;
    bool FormCloseQuery() override { return FCanClose; }
    void FormClose() override;
    void showEvent(QShowEvent* event) override;

    db::Query* QArea;
    db::Query* QCustomer;
    db::DataSource* dsCustomer;
    widgets::DBTreePicker* lktvArea;
    masterdata::PickParts parts;

private:
    QString FBaseSQL;
    QString FWhere;
    bool FCanClose = false;
};

inline QPointer<TfrmCustomerFilter> frmCustomerFilter;
