#pragma once
#include "reports/reportbase.h"

#include <QPointer>

// Delivery statistics "送货统计表": the delivered products of a period per supplier, product and
// unit price, filtered by supplier, product (code, name, size) and salesman, quantity and
// amount summed in the footer; printed through "report\shtj.rmf" (rmdb_detail, RMDBDataSet2,
// rmdb_COMPANY). Its result comes from data::openRptCpshtj.
class Tfrmshtj : public TfrmReportBase {
    Q_OBJECT
public:
    explicit Tfrmshtj(QWidget* parent = nullptr);

protected:
    void openResult() override;
    void FormClose() override;
    // The product list closed: name and size of the product it stands on (empty when cleared).
    virtual void dblk2CloseUp();
    // The product pick dialog fills code, name and size.
    virtual void dblk2DblClick();

    QLineEdit* Edit1 = nullptr;  // product name
};

inline QPointer<Tfrmshtj> frmshtj;
