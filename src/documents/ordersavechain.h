#pragma once
#include "platform/db/connection.h"
#include "platform/db/decimal.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

// What saving a purchase order teaches the database besides the order itself: the manual
// number of a new order, the products its lines name, the supplier's prices.
//
// Texts are compared as the windows compare them: trailing blanks of stored texts do not count,
// letters compare without regard to case. Every text is a bound parameter.
namespace documents {

// The texts and price of one order line (blanks at both ends already removed).
struct OrderLine {
    QString name;
    QString specText;
    QString color;
    QString units;
    std::optional<db::Decimal> unitPrice;  // none: the line has no unit price
};

// The manual number of a new order of a supplier, issued on `date`:
//   gbkLeft(fullName, 20) + yy + MM (blanks at both ends removed) + a sequence of at least four
//   digits, n = the supplier's orders dated in that calendar month + 1;
// when an order already carries that number, the next free sequence is taken.
// Run it inside the transaction that writes the order.
QString nextManualNumber(db::Connection& connection, qint64 customerId, const QString& fullName, const QDate& date);

// The prefix alone (full name, two year digits, two month digits).
QString manualNumberPrefix(const QString& fullName, const QDate& date);

// A product code of the category "001": "001" + the sequence with at least four digits.
QString productCode(qint64 sequence);

struct TeachResult {
    int productsRegistered = 0;
    int pricesUpdated = 0;
    int pricesAdded = 0;
    int linesWithoutPrice = 0;
};

// Registers in tProduct every product of the lines that it does not hold yet (category 1 /
// "001", code after the largest fdcf of that category, fStatus true), once per product. A code
// that a product already has (compared as product codes are) is passed by for the next one.
TeachResult registerProducts(db::Connection& connection, const QList<OrderLine>& lines);

// Writes the lines' unit prices into the supplier's price list tkhbj (an existing row gets the
// price, a missing one is added with the supplier's code as given and its name); a later line
// of the same product wins. Lines without a unit price are passed by.
TeachResult updatePriceList(db::Connection& connection, const QString& supplierCode, const QString& supplierName,
                            const QList<OrderLine>& lines);

// Both of the above in one transaction on `connection`: a savepoint inside a transaction
// already open there (the order's own save), else a transaction of its own. On failure it is
// rolled back and the error propagates.
TeachResult teachFromOrder(db::Connection& connection, const QString& supplierCode, const QString& supplierName,
                           const QList<OrderLine>& lines);

// The supplier's whole code (fCode of tCustomer), which keys its price list; an empty text for
// no supplier.
QString supplierCode(db::Connection& connection, const QVariant& customerId);

// The unit price of the first row of the supplier's price list for a product (a Null value when
// that row has none), or nothing when the list has no such row.
std::optional<QVariant> lookUpPrice(db::Connection& connection, const QString& supplierCode, const OrderLine& product);

}  // namespace documents
