#pragma once
#include "forms/dailogbase.h"
#include "masterdata/pickdialog.h"

#include <QPointer>

// Product pick dialog "产品检索": criteria by category (tree), code and name over every product
// (the list shows all products when it opens); OK puts the fID of the current row into
// SelectedID (0 while the dialog is open and after a cancel). Freed when closed, and
// frmProductFilter is cleared.
class TfrmProductFilter : public TfrmPickDialogBase {
    Q_OBJECT
public:
    explicit TfrmProductFilter(QWidget* owner = nullptr);
    ~TfrmProductFilter() override;

protected:
    void FormClose() override;

    db::Query* QProductType = nullptr;
    db::Query* QProducts = nullptr;
    db::DataSource* dsProducts = nullptr;
    widgets::DBTreePicker* lktvTypeCode = nullptr;
};

inline QPointer<TfrmProductFilter> frmProductFilter;
