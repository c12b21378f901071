#include "reports/payables.h"

#include "platform/db/connection.h"
#include "platform/db/schema.h"
#include "platform/db/sql.h"
#include "platform/db/transaction.h"
#include "platform/os/errors.h"

#include <QSqlError>
#include <QSqlQuery>

namespace reports {

namespace {

// The counting rules as SQL, on the order header h, its line l and the voucher v.
const QLatin1String kOrderCounts("h.fCancelFlag = 0");
const QLatin1String kLineCounts("rtrim(l.FNAME) <> ''");
const QLatin1String kLinesOf("tsellout h JOIN tSellOutSub l ON l.fID = h.fID");
const QLatin1String kVoucherCounts("v.fPayType IN ('0', '1')");

// The stored form of the amount columns: decimals of each (0 for a floating column).
struct Scales {
    int money = 0;    // tSellOutSub.fMoney
    int qty = 0;      // tSellOutSub.fQty
    int price = 0;    // tSellOutSub.fUnitPrice
    int voucher = 0;  // tPayCustomer.fSum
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

// Sums of stored amounts cannot overflow: the parts of each amount above and below 10^9 are
// summed apart (each sum within 64 bits for up to 9 x 10^9 rows) and joined exactly afterwards.
// The parts: "CAST(sum(high) AS BIGINT)" and the same of low, as two columns.
const qint64 kSplit = 1000000000;
QString high(const QString& expr) { return QStringLiteral("(%1) / %2").arg(expr).arg(kSplit); }
QString low(const QString& expr) { return QStringLiteral("(%1) %2 %3").arg(expr, QStringLiteral("%")).arg(kSplit); }
QString summed(const QString& expr) { return QStringLiteral("CAST(sum(%1) AS BIGINT)").arg(expr); }

// The exact sum from its two parts in columns column and column + 1.
db::Decimal joined(const QSqlQuery& q, int column, int scale)
{
    return db::Decimal(q.value(column).toLongLong(), scale) * db::Decimal(kSplit, 0)
           + db::Decimal(q.value(column + 1).toLongLong(), scale);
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
    // The two parts of a sum over the rows of from.
    auto parts = [](const QString& column, const QString& from) {
        return QStringLiteral("(SELECT %1 %3), (SELECT %2 %3)")
            .arg(summed(high(column)), summed(low(column)), from);
    };
    const QString money = QStringLiteral("l.fMoney"), sum = QStringLiteral("v.fSum");
    const QString sql =
        QStringLiteral("SELECT %1, %2, %3, (SELECT count(*) %4), %5, (SELECT count(*) %6), %7, (SELECT count(*) %8)")
            .arg(parts(money, lines + QStringLiteral(" AND h.fDate < :d1")),
                 parts(sum, QStringLiteral("%1 AND %2 AND v.fDate < :d1").arg(vouchers, kVoucherCounts)),
                 parts(money, lines + inPeriod.arg(QLatin1String("h"))), lines + inPeriod.arg(QLatin1String("h")),
                 parts(sum, vouchers + QStringLiteral(" AND v.fPayType = '0'") + inPeriod.arg(QLatin1String("v"))),
                 vouchers + QStringLiteral(" AND v.fPayType = '0'") + inPeriod.arg(QLatin1String("v")),
                 parts(sum, vouchers + QStringLiteral(" AND v.fPayType = '1'") + inPeriod.arg(QLatin1String("v"))),
                 vouchers + QStringLiteral(" AND v.fPayType = '1'") + inPeriod.arg(QLatin1String("v")));
    QSqlQuery q = db::sql::read(connection, sql,
                                {{QStringLiteral("id"), supplierId},
                                 {QStringLiteral("d1"), period.first},
                                 {QStringLiteral("dend"), endOf(period)}});
    SupplierBalance b;
    if (!q.next())
        return b;
    b.opening = joined(q, 0, s.money) - joined(q, 2, s.voucher);
    b.purchases = joined(q, 4, s.money);
    b.purchaseLines = q.value(6).toInt();
    b.payments = joined(q, 7, s.voucher);
    b.paymentCount = q.value(9).toInt();
    b.discounts = joined(q, 10, s.voucher);
    b.discountCount = q.value(12).toInt();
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
    // The parts of the sums before the period and in it, as columns a, b (before) and c, d (in).
    auto byPeriod = [](const QString& date, const QString& high, const QString& low) {
        const QString before = QStringLiteral("%1 < :d1").arg(date);
        const QString in = QStringLiteral("%1 >= :d1 AND %1 < :dend").arg(date);
        auto part = [](const QString& when, const QString& value) {
            return summed(QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(when, value));
        };
        return QStringLiteral("%1 AS a, %2 AS b, %3 AS c, %4 AS d")
            .arg(part(before, high), part(before, low), part(in, high), part(in, low));
    };
    // Lines are summed per order first (in the order of the lines' index), then per supplier;
    // each sum in its two parts.
    const QString sql = QStringLiteral(
        "SELECT c.fID, c.fCode, c.fName, p.a, p.b, p.c, p.d, v.a, v.b, v.c, v.d"
        " FROM tCustomer c"
        " LEFT JOIN (SELECT h.fCustomerID AS cid, %1"
        "   FROM (SELECT l.fID, %2 AS mh, %3 AS ml FROM tSellOutSub l WHERE %4%5 GROUP BY l.fID) o"
        "   JOIN tsellout h ON h.fID = o.fID"
        "   WHERE h.fDate < :bound AND %6 GROUP BY h.fCustomerID) p ON p.cid = c.fID"
        " LEFT JOIN (SELECT v.fCustomerID AS cid, %7"
        "   FROM tPayCustomer v WHERE v.fDate < :bound AND %8%9 GROUP BY v.fCustomerID) v ON v.cid = c.fID"
        " WHERE c.fName LIKE :pattern"
        " ORDER BY c.fCode, c.fID");
    const QString statement =
        sql.arg(byPeriod(QStringLiteral("h.fDate"), QStringLiteral("o.mh"), QStringLiteral("o.ml")),
                summed(high(QStringLiteral("l.fMoney"))), summed(low(QStringLiteral("l.fMoney"))), kLineCounts,
                onlyLines, kOrderCounts,
                byPeriod(QStringLiteral("v.fDate"), high(QStringLiteral("v.fSum")), low(QStringLiteral("v.fSum"))),
                kVoucherCounts, onlyVouchers);

    step(0);
    db::Transaction transaction(connection);
    connection.execute(QStringLiteral("DELETE FROM bill_ysk_tmp"));
    step(10);
    QSqlQuery q = db::sql::read(connection, statement,
                                {{QStringLiteral("d1"), period.first},
                                 {QStringLiteral("dend"), endOf(period)},
                                 {QStringLiteral("bound"), bound},
                                 {QStringLiteral("pattern"), QString(trimmed + QLatin1Char('%'))}});
    // The rows are written a hundred at a time through one prepared statement, each amount
    // converted once from its exact sum.
    const int perStatement = 100;
    auto insertOf = [&connection](int rows) {
        QStringList values;
        for (int i = 0; i < rows; ++i)
            values << QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
        QSqlQuery insert(connection.database());
        if (!insert.prepare(QStringLiteral("INSERT INTO bill_ysk_tmp (fcustomerid, fcode, fname, fqcje, fbqfs, fbqsk, fqmje)"
                                           " VALUES ") + values.join(QLatin1Char(','))))
            throw connection.recordError(db::sql::errorMessage(connection.provider(), insert.lastError()),
                                         insert.lastError().nativeErrorCode());
        return insert;
    };
    QSqlQuery full = insertOf(perStatement);
    QVariantList pending;
    auto flush = [&](QSqlQuery& insert) {
        for (const QVariant& v : std::as_const(pending))
            insert.addBindValue(v);
        if (!insert.exec())
            throw connection.recordError(db::sql::errorMessage(connection.provider(), insert.lastError()),
                                         insert.lastError().nativeErrorCode());
        pending.clear();
    };
    while (q.next()) {
        const db::Decimal opening = joined(q, 3, s.money) - joined(q, 7, s.voucher);
        const db::Decimal purchases = joined(q, 5, s.money);
        const db::Decimal vouchers = joined(q, 9, s.voucher);
        const db::Decimal closing = opening + purchases - vouchers;
        pending << q.value(0) << q.value(1) << q.value(2) << opening.toDouble() << purchases.toDouble()
                << vouchers.toDouble() << closing.toDouble();
        if (pending.size() == perStatement * 7)
            flush(full);
    }
    if (!pending.isEmpty()) {
        QSqlQuery rest = insertOf(int(pending.size() / 7));
        flush(rest);
    }
    step(90);
    transaction.commit();
    step(100);
}

}  // namespace reports
