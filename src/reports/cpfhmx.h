#pragma once
#include "platform/widgets/dbcontrols.h"
#include "reports/reportbase.h"

#include <QPointer>

// Purchase detail "采购明细": one row per line of the purchase orders of a period, filtered by
// supplier, vehicle number, order number, product name, size and salesman, without voided
// orders and lines without a product name; quantity and amount summed in the footer. It does
// not print. A double-click on a row opens that row's order in the read-only order viewer
// (frmQueryCustomerOut, owned by this window); further double-clicks load other orders into
// the same viewer.
class Tfhmxform : public TfrmReportBase {
    Q_OBJECT
public:
    explicit Tfhmxform(QWidget* parent = nullptr);

protected:
    reports::Statement statement() const override;
    void dxDBGrid1DblClick() override;
    void FormClose() override;

    widgets::DBEdit* DBEdit1 = nullptr;  // hidden: the current row's order id
};

inline QPointer<Tfhmxform> fhmxform;
