#include "reports/xsfhmx.h"

#include "forms/mainframe.h"

namespace {

const WindowRegistration registration(QStringLiteral("xsmxform"), [] { return xsmxform = new Txsmxform; });

// One row per supplier id: the lines are summed per id first and the supplier's code and name
// joined to the sums, so the lines are never sorted by text (the id determines both texts; an
// id without a supplier row keeps a row of its own, without texts). The sums group by
// +fCustomerID, not the column itself: grouped by the column, SQLite walks the supplier-and-date
// index over the orders of every date; the expression lets the date range choose the orders.
const char* const kHead =
    "select c.fCode as FCODE, c.fName as FNAME, s.JE from (select +fCustomerID as fCustomerID, sum(fMoney) as JE"
    " from view_cpfh_mx";
const char* const kTail =
    "group by +fCustomerID) s left join tCustomer c on c.fID = s.fCustomerID order by c.fCode, s.fCustomerID";

}  // namespace

Txsmxform::Txsmxform(QWidget* parent) : TfrmReportBase(parent)
{
    setObjectName(QStringLiteral("xsmxform"));
    setWindowTitle(QStringLiteral("采购明细"));
    showFilters({{Filter::Dates}});
    // Printing before the first query: every order of all time, voided ones included.
    qrkmx->setSQL(QLatin1String(kHead) + QLatin1Char(' ') + QLatin1String(kTail));
    // The sum keeps the scale of the lines' amounts.
    qrkmx->declareField(QStringLiteral("JE"), db::ColumnType{db::FieldType::Decimal, 5, 0});
    qrkmx->declareField(QStringLiteral("FCODE"), db::ColumnType{db::FieldType::String, 0, 50});
    qrkmx->declareField(QStringLiteral("FNAME"), db::ColumnType{db::FieldType::String, 0, 50});
    dxDBGrid1->setColumns({
        gridColumn(QStringLiteral("FCODE"), QStringLiteral("供应商编码"), 14),
        gridColumn(QStringLiteral("FNAME"), QStringLiteral("供应商名称"), 30),
        gridColumn(QStringLiteral("JE"), QStringLiteral("金额"), 18, QStringLiteral("0.00"), true),
    });
    FTemplate = QStringLiteral("report\\gyshz.rmf");
    setReportDataSets(QStringLiteral("RMDBDataSet1"), false);
}

reports::Statement Txsmxform::statement() const
{
    reports::Statement s(QString::fromLatin1(kHead));
    s.between(QStringLiteral("fDate"), firstDay(), lastDay());
    s.add(QStringLiteral("fCancelFlag = 0"));
    s.setTail(QString::fromLatin1(kTail));
    return s;
}

void Txsmxform::FormClose()
{
    TfrmReportBase::FormClose();
    if (xsmxform == this)
        xsmxform = nullptr;
}
