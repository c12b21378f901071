#pragma once
#include "forms/dailogbase.h"
#include "masterdata/pickdialog.h"

#include <QPointer>

// Product pick dialog "产品检索": criteria by category (tree), code and name over every product
// (the list shows all products when it opens); OK puts the fID of the current row into
// SelectedID (0 while the dialog is open and after a cancel). Freed when closed, and
// frmProductFilter is cleared.
class TfrmProductFilter : public TfrmDailogBase {
    Q_OBJECT
public:
    explicit TfrmProductFilter(QWidget* owner = nullptr);
    ~TfrmProductFilter() override;

protected:
    virtual void btnSearchClick();
    virtual void btnOKClick();
    virtual void btnCancelClick();
    virtual void btnClearClick();

    bool FormCloseQuery() override { return FCanClose; }
    void FormClose() override;
    void showEvent(QShowEvent* event) override;

    db::Query* QProductType;
    db::Query* QProducts;
    db::DataSource* dsProducts;
    widgets::DBTreePicker* lktvTypeCode;
    masterdata::PickParts parts;

private:
    QString FBaseSQL;
    QString FWhere;
    bool FCanClose = false;
};

inline QPointer<TfrmProductFilter> frmProductFilter;
