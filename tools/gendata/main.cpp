// gendata FILE [suppliers products orders lines-per-order]: a database full of demo data.
#include "demodata.h"
#include "platform/os/errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args[1] == QLatin1String("--help")) {
        std::fprintf(stderr, "usage: gendata FILE [suppliers products orders lines-per-order]\n");
        return 2;
    }
    demodata::Sizes sizes;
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
    std::printf("%s: %d orders, %d lines in %.1f s\n", qPrintable(args[1]), sizes.orders,
                sizes.orders * sizes.linesPerOrder, t.elapsed() / 1000.0);
    return 0;
}
