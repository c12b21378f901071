/*
 * Payment detail window, registered as skmxform. It shows the supplier and dates filters, binds
 * the grid to view_skd columns and builds its select in statement(), which the frame's default
 * openResult runs. FormClose clears the global pointer.
 */
#include "reports/skmx.h"

#include "forms/mainframe.h"

namespace {
// The factory stores the new window in skmxform, the pointer that FormClose clears.
const WindowRegistration registration(QStringLiteral("skmxform"), [] { return skmxform = new Tskmxform; });
}

Tskmxform::Tskmxform(QWidget* parent) : TfrmReportBase(parent)
{
    setObjectName(QStringLiteral("skmxform"));
    setWindowTitle(QStringLiteral("付款明细"));
    showFilters({{Filter::Supplier, Filter::Dates}});
    // Printing before the first query shows every voucher.
    qrkmx->setSQL(QStringLiteral("select * from view_skd"));
    dxDBGrid1->setColumns({
        gridColumn(QStringLiteral("fDate"), QStringLiteral("日期"), 12, QStringLiteral("yyyy-MM-dd")),
        gridColumn(QStringLiteral("fNO"), QStringLiteral("单号"), 20),
        gridColumn(QStringLiteral("fName"), QStringLiteral("供应商"), 24),
        gridColumn(QStringLiteral("fPayMode"), QStringLiteral("结算方式"), 10),
        gridColumn(QStringLiteral("fRemarks"), QStringLiteral("备注"), 24),
        gridColumn(QStringLiteral("fSum"), QStringLiteral("金额"), 17, QStringLiteral("0.00"), true),
        gridColumn(QStringLiteral("fPaySource"), QStringLiteral("凭证号"), 14),
        gridColumn(QStringLiteral("fMaker"), QStringLiteral("制单人"), 10),
    });
    FTemplate = QStringLiteral("report\\fkmx.rmf");
    setReportDataSets(QStringLiteral("RMDBDataSet1"), false);
}

reports::Statement Tskmxform::statement() const
{
    reports::Statement s(QStringLiteral("select * from view_skd"));
    // A chosen supplier filters on fCustomerID, typed text filters on a prefix of fName, and an
    // empty picker drops rows whose fName is Null.
    supplierCondition(s, QStringLiteral("fCustomerID"), QStringLiteral("fName"));
    // firstDay() and lastDay() raise os::Error with a message when a box is empty, so no select is
    // returned then.
    s.between(QStringLiteral("fDate"), firstDay(), lastDay());
    // Lowered once per row: the order of the case-insensitive column, without lowering both
    // sides of every comparison (PostgreSQL).
    s.setTail(QStringLiteral("order by lower(fName), fDate, fID"));
    return s;
}

void Tskmxform::FormClose()
{
    TfrmReportBase::FormClose();
    // The pointer is cleared only when it still holds this window, so a different window held by
    // skmxform is left untouched.
    if (skmxform == this)
        skmxform = nullptr;
}
