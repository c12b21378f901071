#include "reports/xsfhmx.h"

#include "forms/mainframe.h"

namespace {

const WindowRegistration registration(QStringLiteral("xsmxform"), [] { return xsmxform = new Txsmxform; });

const char* const kHead =
    "select customer_fcode as FCODE, customer_fname as FNAME, sum(fMoney) as JE from view_cpfh_mx";
const char* const kTail = "group by fCustomerID, customer_fcode, customer_fname order by customer_fcode, fCustomerID";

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
