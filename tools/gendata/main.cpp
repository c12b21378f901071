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
        int* const counts[] = {&sizes.suppliers, &sizes.products, &sizes.orders, &sizes.linesPerOrder};
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            *counts[i] = args[2 + i].toInt(&ok);
            if (!ok) {
                std::fprintf(stderr, "gendata: \"%s\" is no count\n", qPrintable(args[2 + i]));
                return 2;
            }
        }
        sizes.priceRows = int(qBound(qint64(0), qint64(sizes.products) * 2, qint64(sizes.priceRows)));
        sizes.vouchers = qBound(0, sizes.orders, sizes.vouchers);
    }
    if (const QString problem = demodata::sizesProblem(sizes); !problem.isEmpty()) {
        std::fprintf(stderr, "gendata: %s\n", qPrintable(problem));
        return 2;
    }
    QElapsedTimer t;
    t.start();
    try {
        demodata::generate(args[1], sizes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gendata: %s\n", e.what());
        return 1;
    }
    std::printf("%s: %d orders, %lld lines, %d vouchers in %.1f s\n", qPrintable(args[1]), sizes.orders,
                static_cast<long long>(qint64(sizes.orders) * sizes.linesPerOrder), sizes.vouchers, t.elapsed() / 1000.0);
    return 0;
}
