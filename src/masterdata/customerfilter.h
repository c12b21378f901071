#pragma once
#include "forms/dailogbase.h"
#include "masterdata/pickdialog.h"

#include <QPointer>

// Supplier pick dialog "客户检索": criteria by area (tree), code and name; the list is empty
// until the first search, and OK before it does nothing. OK puts the fID of the current row
// into SelectedID (0 while the dialog is open and after a cancel).
// The caller creates it into frmCustomerFilter with itself as owner when that is empty and
// shows it with ShowModal(); on close it is hidden (and goes with its owner) and
// frmCustomerFilter is cleared, so every use gets a fresh dialog.
class TfrmCustomerFilter : public TfrmPickDialogBase {
    Q_OBJECT
public:
    explicit TfrmCustomerFilter(QWidget* owner = nullptr);
    ~TfrmCustomerFilter() override;

protected:
    bool FormKeyPress(QWidget* control, int key) override;
    void FormClose() override;

    db::Query* QArea = nullptr;
    db::Query* QCustomer = nullptr;
    db::DataSource* dsCustomer = nullptr;
    widgets::DBTreePicker* lktvArea = nullptr;
};

inline QPointer<TfrmCustomerFilter> frmCustomerFilter;
