#pragma once
#include <QDate>
#include <QString>

namespace demodata {

struct Sizes {
    int suppliers = 10000;
    int products = 50000;
    int orders = 100000;
    int linesPerOrder = 10;
    int vouchers = 100000;
    int priceRows = 100000;
    QDate baseDate = QDate(2026, 12, 1);  // the date of the last order and voucher
};

// Creates a new database file with the schema and fills it with generated business data:
// suppliers, products (one in a hundred registered twice, with the same texts), price list,
// orders of the two years up to baseDate with their lines (one in fifty for goods that are no
// product), payment and discount vouchers. The same sizes give the same database.
// Throws os::Error, before the file is made, for sizes it cannot fill (sizesProblem), and when
// the file exists; a failure while filling it removes the file.
void generate(const QString& path, const Sizes& sizes);

// The largest sizes generated.
constexpr qint64 kMaxSuppliers = 1000000;
constexpr qint64 kMaxProducts = 1000000;
constexpr qint64 kMaxOrders = 10000000;
constexpr qint64 kMaxLinesPerOrder = 1000;
constexpr qint64 kMaxLines = 100000000;  // orders x lines per order

// Why the sizes give no sound database, or an empty text: a count below zero or above its limit,
// or no supplier or no product while there are orders, vouchers or price rows to refer to them.
QString sizesProblem(const Sizes& sizes);

}  // namespace demodata
