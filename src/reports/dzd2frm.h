#pragma once
#include "reports/reportbase.h"

#include <QCheckBox>
#include <QPointer>

// Statement of account "对帐单": for one supplier and one period the opening balance, the
// purchase lines, payments and discounts of the period with their subtotals, and the closing
// balance. Each query rebuilds the work table tdzdtemp (reports::rebuildStatement) and shows it
// in the order of its rows; a failed rebuild keeps the rows shown and reports the error.
// Printed through "report\dzd.rmf" with rmdb_detail (the rows), rmdb_COMPANY, RMDBDataSet2 and
// rmdb_title (the supplier and the period).
class Tfrmdzd2 : public TfrmReportBase {
    Q_OBJECT
public:
    explicit Tfrmdzd2(QWidget* parent = nullptr);

protected:
    // The rebuild. Refuses an empty supplier ("对帐单供应商不能为空") and a typed name that is no
    // supplier's; the rows shown stay as they were.
    void ToolButton6Click() override;
    void FormClose() override;

    QCheckBox* CheckBox1 = nullptr;  // 不含付款
    db::Query* qtitle = nullptr;

private:
    void buildLayout();
};

inline QPointer<Tfrmdzd2> frmdzd2;
