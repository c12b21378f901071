/*
 * Writes what a saved purchase order implies beyond the order itself: a manual order number, rows
 * for products not yet stored, and the supplier's price rows. Every lookup drops trailing blanks
 * of stored text, ignores case and binds its values. The leading column is also bounded by a
 * range. teachFromOrder runs registerProducts and then updatePriceList inside one db::Transaction,
 * commits only after both return, and merges their counters into one TeachResult. The price lookup
 * shares its where text and parameters with updatePriceList, so both reach the same row.
 */
#include "documents/ordersavechain.h"

#include "platform/db/sql.h"
#include "platform/db/transaction.h"
#include "platform/os/text.h"

#include <QSqlQuery>

namespace documents {

namespace {

// Stored texts may carry trailing blanks: the leading column is matched as an index range
// [text, text + blanks] and every column by its text without trailing blanks, letters without
// regard to case.
const QString kBlanks(64, QLatin1Char(' '));

// A missing text is the empty text (a null QString would be bound as Null and match nothing).
QVariant textParam(const QString& text) { return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text); }

// For column fName and param n this gives "fName >= :n AND fName <= :n_hi AND upper(rtrim(fName))
// = upper(:n_eq)". The range narrows the rows on the raw column, and the last test keeps only
// exact matches; bindLeading supplies all three values.
QString leadingMatch(const QString& column, const QString& param)
{
    return QStringLiteral("%1 >= :%2 AND %1 <= :%2_hi AND upper(rtrim(%1)) = upper(:%2_eq)").arg(column, param);
}

QString textMatch(const QString& column, const QString& param)
{
    // Only the stored side is right-trimmed; the bound text is expected to arrive trimmed, as
    // OrderLine's texts do.
    return QStringLiteral("upper(rtrim(%1)) = upper(:%2)").arg(column, param);
}

void bindLeading(QVariantMap& params, const QString& param, const QString& text)
{
    params.insert(param, textParam(text));
    // The upper bound is the text followed by 64 blanks, so a stored value with up to 64 trailing
    // blanks still falls inside the range.
    params.insert(QString(param + QStringLiteral("_hi")), QString(text + kBlanks));
    params.insert(QString(param + QStringLiteral("_eq")), textParam(text));
}

// Pads to at least four digits: 7 becomes "0007", while 12345 stays "12345".
QString pad4(qint64 n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); }

qint64 countOf(db::Connection& c, const QString& statement, const QVariantMap& params)
{
    const QVariant v = c.scalar(statement, params);
    // An invalid or Null result, such as max over no rows, counts as 0.
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
}

// The first product with these texts, or an invalid value.
QVariant findProduct(db::Connection& c, const OrderLine& l)
{
    QVariantMap p;
    bindLeading(p, QStringLiteral("n"), l.name);
    p.insert(QStringLiteral("s"), textParam(l.specText));
    p.insert(QStringLiteral("c"), textParam(l.color));
    p.insert(QStringLiteral("u"), textParam(l.units));
    // When several products match, "order by fID limit 1" returns the lowest id; an invalid value
    // means no match.
    return c.scalar(QStringLiteral("select fID from tProduct where ") + leadingMatch(QStringLiteral("fName"), QStringLiteral("n"))
                        + QStringLiteral(" and ") + textMatch(QStringLiteral("fSpec"), QStringLiteral("s"))
                        + QStringLiteral(" and ") + textMatch(QStringLiteral("fColor"), QStringLiteral("c"))
                        + QStringLiteral(" and ") + textMatch(QStringLiteral("fUnitsName"), QStringLiteral("u"))
                        + QStringLiteral(" order by fID limit 1"),
                    p);
}

// Keys k, k_hi and k_eq come from bindLeading on the supplier code. The first matching row by id
// is the one read or updated.
const QString kPriceWhere = QStringLiteral(" from tkhbj where ")
                            + QStringLiteral("fkhcode >= :k AND fkhcode <= :k_hi AND upper(rtrim(fkhcode)) = upper(:k_eq)")
                            + QStringLiteral(" and upper(rtrim(fname)) = upper(:n)")
                            + QStringLiteral(" and upper(rtrim(fspec)) = upper(:s)")
                            + QStringLiteral(" and upper(rtrim(fcolor)) = upper(:c)")
                            + QStringLiteral(" and upper(rtrim(funits)) = upper(:u)")
                            + QStringLiteral(" order by id limit 1");

QVariantMap priceParams(const QString& supplierCode, const OrderLine& l)
{
    QVariantMap p;
    // The code is trimmed for matching here, while the insert in updatePriceList stores it as
    // given.
    bindLeading(p, QStringLiteral("k"), supplierCode.trimmed());
    p.insert(QStringLiteral("n"), textParam(l.name));
    p.insert(QStringLiteral("s"), textParam(l.specText));
    p.insert(QStringLiteral("c"), textParam(l.color));
    p.insert(QStringLiteral("u"), textParam(l.units));
    return p;
}

}  // namespace

QString manualNumberPrefix(const QString& fullName, const QDate& date)
{
    // Trimming happens after the year and month digits are appended. Blanks at the end of the cut
    // name therefore stay inside the prefix; only leading ones go.
    return QString(os::gbkLeft(fullName, 20) + date.toString(QStringLiteral("yyMM"))).trimmed();
}

QString nextManualNumber(db::Connection& c, qint64 customerId, const QString& fullName, const QDate& date)
{
    // The window runs from the first day of the month up to, but not including, the first day of
    // the next month, so it covers exactly that calendar month. Both bounds are passed in storage
    // form.
    const QDate first(date.year(), date.month(), 1);
    const qint64 orders = countOf(c,
                                  QStringLiteral("select count(*) from tsellout where fCustomerID = :c and fDate >= :d1 and fDate < :d2"),
                                  {{QStringLiteral("c"), customerId},
                                   {QStringLiteral("d1"), db::sql::toStorage(first)},
                                   {QStringLiteral("d2"), db::sql::toStorage(first.addMonths(1))}});
    const QString prefix = manualNumberPrefix(fullName, date);
    // An order deleted meanwhile (or saved at the same time elsewhere) leaves the count behind
    // the numbers in use: the next free one is taken instead of repeating one.
    for (qint64 n = orders + 1;; ++n) {
        const QString number = prefix + pad4(n);
        // The number is checked against all orders in tsellout, whatever their customer.
        if (countOf(c, QStringLiteral("select count(*) from tsellout where fHandWorkNO = :no"), {{QStringLiteral("no"), number}}) == 0)
            return number;
    }
}

QString productCode(qint64 sequence) { return QStringLiteral("001") + pad4(sequence); }

TeachResult registerProducts(db::Connection& c, const QList<OrderLine>& lines)
{
    TeachResult r;
    // The value -1 means "not read yet", so a call whose products all exist runs no max query.
    qint64 last = -1;  // read when the first product is registered
    for (const OrderLine& l : lines) {
        // Inserts go through the same connection, so a later line naming the same product finds
        // the row just inserted and is skipped.
        if (findProduct(c, l).isValid())
            continue;
        if (last < 0)
            last = countOf(c, QStringLiteral("select max(fdcf) from tProduct where upper(rtrim(fTypeCode)) = '001'"), {});
        // A product entered by hand may hold the next code without its sequence number: such
        // codes are passed by.
        qint64 n = ++last;
        // Both sides are trimmed and compared in upper case; products with an empty code never
        // count as a clash.
        while (countOf(c, QStringLiteral("select count(*) from tProduct where upper(trim(fCode)) = upper(:code) and trim(fCode) <> ''"),
                       {{QStringLiteral("code"), productCode(n)}})
               > 0)
            n = ++last;
        // fdcf is stored as n, so a later max over the category includes this product.
        c.execute(QStringLiteral("insert into tProduct (fCode, fName, fSpec, fColor, fUnitsName, fTypeID, fTypeCode, fStatus, fdcf) "
                                 "values (:code, :n, :s, :c, :u, 1, '001', :st, :dcf)"),
                  {{QStringLiteral("code"), productCode(n)},
                   {QStringLiteral("n"), textParam(l.name)},
                   {QStringLiteral("s"), textParam(l.specText)},
                   {QStringLiteral("c"), textParam(l.color)},
                   {QStringLiteral("u"), textParam(l.units)},
                   {QStringLiteral("st"), true},
                   {QStringLiteral("dcf"), n}});
        ++r.productsRegistered;
    }
    return r;
}

TeachResult updatePriceList(db::Connection& c, const QString& supplierCode, const QString& supplierName,
                            const QList<OrderLine>& lines)
{
    TeachResult r;
    for (const OrderLine& l : lines) {
        // A line without a price is only counted; it neither updates nor adds a row.
        if (!l.unitPrice) {
            ++r.linesWithoutPrice;
            continue;
        }
        const double price = l.unitPrice->toDouble();
        const QVariant id = c.scalar(QStringLiteral("select id") + kPriceWhere, priceParams(supplierCode, l));
        // If several lines name the same product, the first adds the row and later ones find it
        // and overwrite the price, so the last line's price remains.
        if (id.isValid()) {
            c.execute(QStringLiteral("update tkhbj set funitprice = :p where id = :id"),
                      {{QStringLiteral("p"), price}, {QStringLiteral("id"), id}});
            ++r.pricesUpdated;
        } else {
            c.execute(QStringLiteral("insert into tkhbj (fkhcode, fkhname, fname, fspec, fcolor, funits, funitprice) "
                                     "values (:k, :kn, :n, :s, :c, :u, :p)"),
                      {{QStringLiteral("k"), textParam(supplierCode)},
                       {QStringLiteral("kn"), textParam(supplierName)},
                       {QStringLiteral("n"), textParam(l.name)},
                       {QStringLiteral("s"), textParam(l.specText)},
                       {QStringLiteral("c"), textParam(l.color)},
                       {QStringLiteral("u"), textParam(l.units)},
                       {QStringLiteral("p"), price}});
            ++r.pricesAdded;
        }
    }
    return r;
}

TeachResult teachFromOrder(db::Connection& c, const QString& supplierCode, const QString& supplierName,
                           const QList<OrderLine>& lines)
{
    // The transaction is opened before any write; if either step throws, commit is not reached.
    db::Transaction transaction(c);
    TeachResult r = registerProducts(c, lines);
    const TeachResult p = updatePriceList(c, supplierCode, supplierName, lines);
    // productsRegistered comes from the first result, and the three price counters are copied from
    // the second.
    r.pricesUpdated = p.pricesUpdated;
    r.pricesAdded = p.pricesAdded;
    r.linesWithoutPrice = p.linesWithoutPrice;
    transaction.commit();
    return r;
}

QString supplierCode(db::Connection& c, const QVariant& customerId)
{
    // No id, or a Null id, returns empty text without a query.
    if (!customerId.isValid() || customerId.isNull())
        return QString();
    return c.scalar(QStringLiteral("select fCode from tCustomer where fID = :id"), {{QStringLiteral("id"), customerId}})
        .toString();
}

std::optional<QVariant> lookUpPrice(db::Connection& c, const QString& supplierCode, const OrderLine& product)
{
    // Reads the same first row by id that updatePriceList would update.
    QSqlQuery q = db::sql::read(c, QStringLiteral("select funitprice") + kPriceWhere, priceParams(supplierCode, product));
    if (!q.next())
        return std::nullopt;
    // The value may be Null when the row has no price; nullopt means there is no row at all.
    return q.value(0);
}

}  // namespace documents
