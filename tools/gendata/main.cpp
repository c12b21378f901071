// gendata [--base-date yyyy-MM-dd] FILE [suppliers products orders lines-per-order]: a database
// full of demo data, dated up to the base date (default 2026-12-01).
#include "demodata.h"
#include "platform/os/errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    demodata::Sizes sizes;
    const qsizetype dateAt = args.indexOf(QLatin1String("--base-date"));
    if (dateAt > 0) {
        sizes.baseDate = QDate::fromString(args.value(dateAt + 1), QStringLiteral("yyyy-MM-dd"));
        if (!sizes.baseDate.isValid()) {
            std::fprintf(stderr, "gendata: --base-date wants a date yyyy-MM-dd\n");
            return 2;
        }
        args.remove(dateAt, 2);
    }
    if (args.size() < 2 || args[1] == QLatin1String("--help")) {
        std::fprintf(stderr, "usage: gendata [--base-date yyyy-MM-dd] FILE [suppliers products orders lines-per-order]\n");
        return 2;
    }
    if (args.size() >= 6) {
        sizes.suppliers = args[2].toInt();
        sizes.products = args[3].toInt();
        sizes.orders = args[4].toInt();
        sizes.linesPerOrder = args[5].toInt();
        sizes.priceRows = qMin(sizes.priceRows, sizes.products * 2);
        sizes.vouchers = qMin(sizes.vouchers, sizes.orders);
    }
    QElapsedTimer t;
    t.start();
    try {
        demodata::generate(args[1], sizes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gendata: %s\n", e.what());
        return 1;
    }
    std::printf("%s: %d orders, %d lines, %d vouchers in %.1f s\n", qPrintable(args[1]), sizes.orders,
                sizes.orders * sizes.linesPerOrder, sizes.vouchers, t.elapsed() / 1000.0);
    return 0;
}
