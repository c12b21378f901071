#include "reports/xsfhmx.h"

#include "forms/mainframe.h"
#include "platform/db/connection.h"

namespace {

const WindowRegistration registration(QStringLiteral("xsmxform"), [] { return xsmxform = new Txsmxform; });

// One row per supplier id: the lines are summed per id first and the supplier's code and name
// joined to the sums, so the lines are never sorted by text (the id determines both texts; an
// id without a supplier row keeps a row of its own, without texts).
struct Form {
    const char* head;
    const char* tail;
    const char* date;    // the column the dates filter
    const char* active;  // the condition that leaves voided orders out
};

// SQLite: the lines summed per order first, the orders read in their own order with the lines
// of each beside them, so no line is sorted and only the orders' sums are grouped by supplier.
// Grouped by supplier directly, it walked the supplier-and-date index over the orders of every
// date (or sorted every line of the range).
const Form kByOrder{
    "select c.fCode as FCODE, c.fName as FNAME, s.JE from (select fCustomerID, sum(m) as JE from"
    " (select h.fCustomerID as fCustomerID, sum(l.fMoney) as m from tsellout h join tSellOutSub l on l.fID = h.fID",
    "group by h.fID, h.fCustomerID) o group by fCustomerID) s left join tCustomer c on c.fID = s.fCustomerID"
    " order by c.fCode, s.fCustomerID",
    "h.fDate", "h.fCancelFlag = 0"};

// PostgreSQL hashes the lines of the range by supplier at once; summing per order first only adds work.
const Form kBySupplier{
    "select c.fCode as FCODE, c.fName as FNAME, s.JE from (select fCustomerID, sum(fMoney) as JE from view_cpfh_mx",
    "group by fCustomerID) s left join tCustomer c on c.fID = s.fCustomerID order by c.fCode, s.fCustomerID",
    "fDate", "fCancelFlag = 0"};

const Form& formFor(const db::Query* q)
{
    const db::Connection* c = q->connection();
    return c && c->provider() == db::Provider::PostgreSQL ? kBySupplier : kByOrder;
}

}  // namespace

Txsmxform::Txsmxform(QWidget* parent) : TfrmReportBase(parent)
{
    setObjectName(QStringLiteral("xsmxform"));
    setWindowTitle(QStringLiteral("采购明细"));
    showFilters({{Filter::Dates}});
    // Printing before the first query: every order of all time, voided ones included.
    const Form& form = formFor(qrkmx);
    qrkmx->setSQL(QLatin1String(form.head) + QLatin1Char(' ') + QLatin1String(form.tail));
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
    const Form& form = formFor(qrkmx);
    reports::Statement s(QString::fromLatin1(form.head));
    s.between(QString::fromLatin1(form.date), firstDay(), lastDay());
    s.add(QString::fromLatin1(form.active));
    s.setTail(QString::fromLatin1(form.tail));
    return s;
}

void Txsmxform::FormClose()
{
    TfrmReportBase::FormClose();
    if (xsmxform == this)
        xsmxform = nullptr;
}
