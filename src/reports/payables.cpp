#include "reports/payables.h"

#include "platform/db/connection.h"
#include "platform/db/schema.h"
#include "platform/db/sql.h"
#include "platform/db/transaction.h"
#include "platform/os/errors.h"

#include <QSqlQuery>

namespace reports {

namespace {

// The counting rules as SQL, on the order header h, its line l and the voucher v.
const QLatin1String kOrderCounts("h.fCancelFlag = 0");
const QLatin1String kLineCounts("rtrim(l.FNAME) <> ''");
const QLatin1String kLinesOf("tsellout h JOIN tSellOutSub l ON l.fID = h.fID");
const QLatin1String kVoucherCounts("v.fPayType IN ('0', '1')");

qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The stored form of the amount columns: decimals of each (0 for a floating column).
struct Scales {
    int money = 0;    // tSellOutSub.fMoney
    int qty = 0;      // tSellOutSub.fQty
    int price = 0;    // tSellOutSub.fUnitPrice
    int voucher = 0;  // tPayCustomer.fSum
    int common() const { return qMax(money, voucher); }
};

int scaleOf(db::Connection& connection, const QString& table, const QString& column)
{
    const db::TableInfo* t = connection.schema().table(table);
    const db::ColumnInfo* c = t ? t->column(column) : nullptr;
    if (!c)
        throw os::Error(QStringLiteral("数据库缺少列 %1.%2").arg(table, column));
    return c->type.type == db::FieldType::Decimal ? c->type.scale : 0;
}

Scales scalesOf(db::Connection& connection)
{
    Scales s;
    s.money = scaleOf(connection, QStringLiteral("tSellOutSub"), QStringLiteral("fMoney"));
    s.qty = scaleOf(connection, QStringLiteral("tSellOutSub"), QStringLiteral("fQty"));
    s.price = scaleOf(connection, QStringLiteral("tSellOutSub"), QStringLiteral("fUnitPrice"));
    s.voucher = scaleOf(connection, QStringLiteral("tPayCustomer"), QStringLiteral("fSum"));
    return s;
}

// A stored amount (or an exact sum of such) of the given scale as a floating number.
QString asReal(const QString& expr, int scale)
{
    return scale == 0 ? expr : db::sql::decimalAsReal(expr, scale);
}

// A stored amount of the given scale raised to the common scale (still exact).
QString toScale(const QString& expr, int scale, int common)
{
    return scale == common ? expr : QStringLiteral("(%1 * %2)").arg(expr).arg(pow10(common - scale));
}

db::Decimal decimalOf(const QVariant& v, int scale)
{
    return {v.isNull() ? 0 : v.toLongLong(), scale};
}

// The day after the last day: dates compare as "before the next day", which also keeps a
// date stored with a time of day inside its day.
QDate endOf(const Period& p) { return p.last.addDays(1); }

}  // namespace

SupplierBalance supplierBalance(db::Connection& connection, int supplierId, const Period& period)
{
    const Scales s = scalesOf(connection);
    const QString lines =
        QStringLiteral("FROM %1 WHERE h.fCustomerID = :id AND %2 AND %3").arg(kLinesOf, kOrderCounts, kLineCounts);
    const QString vouchers = QStringLiteral("FROM tPayCustomer v WHERE v.fCustomerID = :id");
    const QString inPeriod = QStringLiteral(" AND %1.fDate >= :d1 AND %1.fDate < :dend");
    const QString sql =
        QStringLiteral("SELECT"
                       " (SELECT sum(l.fMoney) %1 AND h.fDate < :d1),"
                       " (SELECT sum(v.fSum) %2 AND %3 AND v.fDate < :d1),"
                       " (SELECT sum(l.fMoney) %1%4),"
                       " (SELECT count(*) %1%4),"
                       " (SELECT sum(v.fSum) %2 AND v.fPayType = '0'%5),"
                       " (SELECT count(*) %2 AND v.fPayType = '0'%5),"
                       " (SELECT sum(v.fSum) %2 AND v.fPayType = '1'%5),"
                       " (SELECT count(*) %2 AND v.fPayType = '1'%5)")
            .arg(lines, vouchers, kVoucherCounts, inPeriod.arg(QLatin1String("h")), inPeriod.arg(QLatin1String("v")));
    QSqlQuery q = db::sql::exec(connection, sql,
                                {{QStringLiteral("id"), supplierId},
                                 {QStringLiteral("d1"), period.first},
                                 {QStringLiteral("dend"), endOf(period)}});
    SupplierBalance b;
    if (!q.next())
        return b;
    b.opening = decimalOf(q.value(0), s.money) - decimalOf(q.value(1), s.voucher);
    b.purchases = decimalOf(q.value(2), s.money);
    b.purchaseLines = q.value(3).toInt();
    b.payments = decimalOf(q.value(4), s.voucher);
    b.paymentCount = q.value(5).toInt();
    b.discounts = decimalOf(q.value(6), s.voucher);
    b.discountCount = q.value(7).toInt();
    return b;
}

void rebuildStatement(db::Connection& connection, int supplierId, const Period& period, bool withoutPayments)
{
    const Scales s = scalesOf(connection);
    const QVariantMap params{{QStringLiteral("id"), supplierId},
                             {QStringLiteral("d1"), period.first},
                             {QStringLiteral("dend"), endOf(period)}};
    // A subtotal: its amount is empty when nothing was counted.
    auto subtotal = [&](const char* column, int count, const db::Decimal& sum) {
        connection.execute(
            QStringLiteral("INSERT INTO tdzdtemp (fzy, %1) VALUES ('小计', :je)").arg(QLatin1String(column)),
            {{QStringLiteral("je"), count > 0 ? QVariant(sum.toDouble()) : QVariant()}});
    };
    auto withCaption = [&params](const QString& caption) {
        QVariantMap p = params;
        p.insert(QStringLiteral("caption"), caption);
        return p;
    };
    // Payment or discount vouchers of the period, in order of date and id.
    auto vouchers = [&](const char* column, const char* type, const QString& caption) {
        connection.execute(
            QStringLiteral("INSERT INTO tdzdtemp (fno, fdate, fzy, %1)"
                           " SELECT v.fNO, v.fDate, :caption || rtrim(v.fPayMode) || ' ' || rtrim(v.fPaySource), %2"
                           " FROM tPayCustomer v"
                           " WHERE v.fCustomerID = :id AND v.fDate >= :d1 AND v.fDate < :dend AND v.fPayType = '%3'"
                           " ORDER BY v.fDate, v.fID")
                .arg(QLatin1String(column), asReal(QStringLiteral("v.fSum"), s.voucher), QLatin1String(type)),
            withCaption(caption));
    };

    db::Transaction transaction(connection);
    const SupplierBalance b = supplierBalance(connection, supplierId, period);
    connection.execute(QStringLiteral("DELETE FROM tdzdtemp"));
    connection.execute(QStringLiteral("INSERT INTO tdzdtemp (fdate, fzy, fye) VALUES (:d0, '期初余额', :ye)"),
                       {{QStringLiteral("d0"), period.first.addDays(-1)},
                        {QStringLiteral("ye"), b.opening.toDouble()}});
    connection.execute(
        QStringLiteral("INSERT INTO tdzdtemp (fno, fdate, fzy, funits, fqty, funitprice, fmoney)"
                       " SELECT h.fHandWorkNO, h.fDate,"
                       " rtrim(l.FNAME) || ' ' || rtrim(l.FSPEC) || ' ' || rtrim(l.FCOLOR),"
                       " l.FUNITS, %1, %2, %3"
                       " FROM %4"
                       " WHERE h.fCustomerID = :id AND h.fDate >= :d1 AND h.fDate < :dend AND %5 AND %6"
                       " ORDER BY h.fDate, h.fID, l.id")
            .arg(asReal(QStringLiteral("l.fQty"), s.qty), asReal(QStringLiteral("l.fUnitPrice"), s.price),
                 asReal(QStringLiteral("l.fMoney"), s.money), kLinesOf, kOrderCounts, kLineCounts),
        params);
    subtotal("fmoney", b.purchaseLines, b.purchases);
    if (!withoutPayments) {
        vouchers("fskje", "0", QStringLiteral("付款 "));
        subtotal("fskje", b.paymentCount, b.payments);
    }
    if (b.discountCount > 0) {
        vouchers("fzkje", "1", QStringLiteral("折扣 "));
        subtotal("fzkje", b.discountCount, b.discounts);
    }
    const db::Decimal closing = withoutPayments ? b.closing() + b.payments : b.closing();
    connection.execute(QStringLiteral("INSERT INTO tdzdtemp (fdate, fzy, fye) VALUES (:d2, '期末余额', :ye)"),
                       {{QStringLiteral("d2"), period.last}, {QStringLiteral("ye"), closing.toDouble()}});
    transaction.commit();
}

void rebuildPayablesSummary(db::Connection& connection, const QString& namePrefix, const Period& period,
                            const std::function<void(int)>& progress)
{
    auto step = [&progress](int percent) {
        if (progress)
            progress(percent);
    };
    const Scales s = scalesOf(connection);
    const int c = s.common();
    const QString trimmed = namePrefix.trimmed();
    // Everything up to the later of the first day and the end of the period is read: a period
    // whose first day is after its last still has its opening.
    const QDate bound = qMax(period.first, endOf(period));
    // With a name filter the sums only read the documents of the suppliers listed.
    const QString listed = QStringLiteral("SELECT fID FROM tCustomer WHERE fName LIKE :pattern");
    const QString onlyLines = trimmed.isEmpty()
        ? QString()
        : QStringLiteral(" AND l.fID IN (SELECT h.fID FROM tsellout h WHERE h.fCustomerID IN (%1))").arg(listed);
    const QString onlyVouchers =
        trimmed.isEmpty() ? QString() : QStringLiteral(" AND v.fCustomerID IN (%1)").arg(listed);
    // Lines are summed per order first (in the order of the lines' index), then per supplier.
    const QString sql = QStringLiteral(
        "INSERT INTO bill_ysk_tmp (fcustomerid, fcode, fname, fqcje, fbqfs, fbqsk, fqmje)"
        " SELECT c.fID, c.fCode, c.fName, %1, %2, %3, %4"
        " FROM tCustomer c"
        " LEFT JOIN (SELECT h.fCustomerID AS cid,"
        "   sum(CASE WHEN h.fDate < :d1 THEN o.m ELSE 0 END) AS pre,"
        "   sum(CASE WHEN h.fDate >= :d1 AND h.fDate < :dend THEN o.m ELSE 0 END) AS cur"
        "   FROM (SELECT l.fID, sum(l.fMoney) AS m FROM tSellOutSub l WHERE %5%6 GROUP BY l.fID) o"
        "   JOIN tsellout h ON h.fID = o.fID"
        "   WHERE h.fDate < :bound AND %7 GROUP BY h.fCustomerID) p ON p.cid = c.fID"
        " LEFT JOIN (SELECT v.fCustomerID AS cid,"
        "   sum(CASE WHEN v.fDate < :d1 THEN v.fSum ELSE 0 END) AS pre,"
        "   sum(CASE WHEN v.fDate >= :d1 AND v.fDate < :dend THEN v.fSum ELSE 0 END) AS cur"
        "   FROM tPayCustomer v WHERE v.fDate < :bound AND %8%9 GROUP BY v.fCustomerID) v ON v.cid = c.fID"
        " WHERE c.fName LIKE :pattern"
        " ORDER BY c.fCode, c.fID");
    const QString pb = QStringLiteral("coalesce(p.pre, 0)"), pi = QStringLiteral("coalesce(p.cur, 0)");
    const QString vb = QStringLiteral("coalesce(v.pre, 0)"), vi = QStringLiteral("coalesce(v.cur, 0)");
    const QString opening = QStringLiteral("%1 - %2").arg(toScale(pb, s.money, c), toScale(vb, s.voucher, c));
    const QString closing =
        QStringLiteral("%1 + %2 - %3").arg(opening, toScale(pi, s.money, c), toScale(vi, s.voucher, c));
    const QString statement =
        sql.arg(asReal(QStringLiteral("(%1)").arg(opening), c), asReal(pi, s.money), asReal(vi, s.voucher),
                asReal(QStringLiteral("(%1)").arg(closing), c), kLineCounts, onlyLines, kOrderCounts,
                kVoucherCounts, onlyVouchers);

    step(0);
    db::Transaction transaction(connection);
    connection.execute(QStringLiteral("DELETE FROM bill_ysk_tmp"));
    step(10);
    connection.execute(statement, {{QStringLiteral("d1"), period.first},
                                   {QStringLiteral("dend"), endOf(period)},
                                   {QStringLiteral("bound"), bound},
                                   {QStringLiteral("pattern"), QString(trimmed + QLatin1Char('%'))}});
    step(90);
    transaction.commit();
    step(100);
}

}  // namespace reports
