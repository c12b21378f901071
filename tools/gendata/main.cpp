// gendata [--base-date yyyy-MM-dd] FILE [suppliers products orders lines-per-order]: a database
// full of demo data, dated up to the base date (default 2026-12-01).
#include "demodata.h"
#include "platform/os/errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

// The limits come from demodata, so the usage text shows the same numbers the count check below
// enforces.
void usage()
{
    std::fprintf(stderr,
                 "usage: gendata [--base-date yyyy-MM-dd] FILE [suppliers products orders lines-per-order]\n"
                 "  at most %lld suppliers, %lld products, %lld orders, %lld lines per order, %lld lines in all\n",
                 static_cast<long long>(demodata::kMaxSuppliers), static_cast<long long>(demodata::kMaxProducts),
                 static_cast<long long>(demodata::kMaxOrders), static_cast<long long>(demodata::kMaxLinesPerOrder),
                 static_cast<long long>(demodata::kMaxLines));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    demodata::Sizes sizes;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--base-date")) {
            // value(++i) consumes the next argument; if --base-date comes last, it gives an empty
            // string, which parses to an invalid date and is rejected.
            sizes.baseDate = QDate::fromString(args.value(++i), QStringLiteral("yyyy-MM-dd"));
            if (!sizes.baseDate.isValid()) {
                std::fprintf(stderr, "gendata: --base-date wants a date yyyy-MM-dd\n");
                return 2;
            }
        } else if (a == QLatin1String("--help")) {
            usage();
            return 2;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1 && !a.at(1).isDigit()) {
            std::fprintf(stderr, "gendata: unknown option \"%s\"\n", qPrintable(a));
            usage();
            return 2;
        } else {
            positional << a;
        }
    }
    // Only FILE alone, keeping Sizes' defaults, or FILE with all four counts is accepted; the
    // message tells apart too many, none, and two to four.
    if (positional.size() != 1 && positional.size() != 5) {
        std::fprintf(stderr, positional.size() > 5 ? "gendata: too many arguments\n"
                             : positional.isEmpty() ? "gendata: no FILE given\n"
                                                    : "gendata: give all four counts or none\n");
        usage();
        return 2;
    }
    const QString file = positional[0];
    if (positional.size() == 5) {
        // Parallel arrays: index i gives a field, its limit and its name in messages.
        int* const counts[] = {&sizes.suppliers, &sizes.products, &sizes.orders, &sizes.linesPerOrder};
        const qint64 limits[] = {demodata::kMaxSuppliers, demodata::kMaxProducts, demodata::kMaxOrders, demodata::kMaxLinesPerOrder};
        const char* const names[] = {"suppliers", "products", "orders", "lines per order"};
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            // Parsing into 64 bits lets the limit check catch values too large for int before the
            // int(count) narrowing.
            const qint64 count = positional[1 + i].toLongLong(&ok);
            if (!ok) {
                std::fprintf(stderr, "gendata: \"%s\" is no count\n", qPrintable(positional[1 + i]));
                return 2;
            }
            if (count < 0 || count > limits[i]) {
                std::fprintf(stderr, "gendata: %s %lld outside 0 to %lld\n", names[i], static_cast<long long>(count),
                             static_cast<long long>(limits[i]));
                return 2;
            }
            *counts[i] = int(count);
        }
        // Price rows and vouchers are not given on the command line; they keep their defaults,
        // capped at twice the products and at the orders. Example: 100 products and 50 orders give
        // 200 price rows and 50 vouchers.
        sizes.priceRows = int(qBound(qint64(0), qint64(sizes.products) * 2, qint64(sizes.priceRows)));
        sizes.vouchers = qBound(0, sizes.orders, sizes.vouchers);
    }
    // Checking before generate means sizes it cannot fill end with exit code 2 and no file is
    // made.
    if (const QString problem = demodata::sizesProblem(sizes); !problem.isEmpty()) {
        std::fprintf(stderr, "gendata: %s\n", qPrintable(problem));
        return 2;
    }
    QElapsedTimer t;
    t.start();
    try {
        demodata::generate(file, sizes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gendata: %s\n", e.what());
        // Exit code 1 marks a failure during generation, apart from the argument errors above,
        // which return 2.
        return 1;
    }
    std::printf("%s: %d orders, %lld lines, %d vouchers in %.1f s\n", qPrintable(file), sizes.orders,
                static_cast<long long>(qint64(sizes.orders) * sizes.linesPerOrder), sizes.vouchers, t.elapsed() / 1000.0);
    return 0;
}
