#pragma once
#include <QString>

namespace demodata {

struct Sizes {
    int suppliers = 10000;
    int products = 50000;
    int orders = 100000;
    int linesPerOrder = 10;
    int vouchers = 20000;
    int priceRows = 100000;
};

// Creates a new database file with the schema and fills it with generated business data:
// suppliers, products, price list, orders of the last two years with their lines, vouchers.
// Deterministic for given sizes. Throws os::Error when the file exists.
void generate(const QString& path, const Sizes& sizes);

}  // namespace demodata
