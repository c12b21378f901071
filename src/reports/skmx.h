#pragma once
#include "reports/reportbase.h"

#include <QPointer>

// Payment detail "付款明细": the payment and discount vouchers of a period, of one supplier or
// of all, ordered by supplier name and date, with the total amount in the footer; printed
// through "report\fkmx.rmf" (the result offered as RMDBDataSet1).
class Tskmxform : public TfrmReportBase {
    Q_OBJECT
public:
    explicit Tskmxform(QWidget* parent = nullptr);

protected:
    reports::Statement statement() const override;
    void FormClose() override;
};

inline QPointer<Tskmxform> skmxform;
