#pragma once
#include "reports/reportbase.h"

#include <QPointer>

// Purchase summary (caption "采购明细"): for a period, one row per supplier with the total
// amount of its lines in orders that are not voided, ordered by supplier code, the grand total
// in the footer; printed through "report\gyshz.rmf" (RMDBDataSet1). Columns FCODE, FNAME, JE.
// Suppliers that share a name keep a row each.
class Txsmxform : public TfrmReportBase {
    Q_OBJECT
public:
    explicit Txsmxform(QWidget* parent = nullptr);

protected:
    reports::Statement statement() const override;
    void FormClose() override;
};

inline QPointer<Txsmxform> xsmxform;
