// bench_query [FILE] [ROUNDS]: opening a dataset on every line of view_cpfh_mx, against two bare
// QSqlQuery iterations: the same statement, and the floor (the same lines joined to their header
// and supplier on integer keys, no product). Each measurement runs in a process of its own so its
// peak memory is its own; a round measures the three in turn, and the ratios of each round are
// reported with their medians, for the elapsed time and (steadier on a shared machine) for the
// processor time of the process. FILE (default bench.db) is generated when missing: 100,000 orders,
// 1,000,000 lines.
#include "demodata.h"
#include "data/database.h"
#include "platform/db/query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

const QString kView = QStringLiteral("select * from view_cpfh_mx");

// The view's rows and columns without the product code: the cost of reading the lines at all.
const QString kFloor = QStringLiteral(
    "SELECT h.fID AS order_fid, h.fID, h.fHandWorkNO, h.fDate, h.fShch, h.fseller, h.fRemarks, h.fMaker, "
    "h.fCancelFlag, h.fSubmitFlag, h.fSubmitDate, h.fSubmitUser, h.fCustomerID, l.id AS line_id, "
    "l.FNAME AS line_fname, l.FSPEC, l.FCOLOR, l.FUNITS, l.fQty, l.fUnitPrice, l.fMoney, l.fddh, "
    "c.fCode AS customer_fcode, c.fName AS customer_fname "
    "FROM tSellOutSub l JOIN tsellout h ON h.fID = l.fID LEFT JOIN tCustomer c ON c.fID = h.fCustomerID");

qint64 cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

int measure(const QString& file, const QString& mode)
{
    db::Connection c(QStringLiteral("bench"));
    data::prepareConnection(c);
    c.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file);
    c.open();
    const long before = peakKb();
    QElapsedTimer t;
    t.start();
    const qint64 cpu = cpuMs();
    qint64 rows = 0;
    if (mode.startsWith(QLatin1String("query"))) {
        db::Query q(&c);
        q.setSQL(mode == QLatin1String("queryfloor") ? kFloor : kView);
        q.open();
        rows = q.recordCount();
    } else {
        QSqlQuery q(c.database());
        q.setForwardOnly(true);
        q.exec(mode == QLatin1String("floor") ? kFloor : kView);
        const int n = q.record().count();
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                q.value(i);
            ++rows;
        }
    }
    const qint64 elapsed = t.elapsed();
    std::printf("%s %lld %lld %lld %ld %ld\n", qPrintable(mode), rows, elapsed, cpuMs() - cpu, before, peakKb());
    return 0;
}

struct Result {
    qint64 rows = 0, ms = 0, cpuMs = 0;
    long beforeKb = 0, peakKb = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString file = args.value(1, QStringLiteral("bench.db"));
    if (args.size() >= 3 && !args[2].at(0).isDigit())
        return measure(file, args[2]);
    const int rounds = qMax(1, args.value(2, QStringLiteral("5")).toInt());
    if (!QFile::exists(file)) {
        std::printf("generating %s ...\n", qPrintable(file));
        std::fflush(stdout);
        demodata::generate(file, demodata::Sizes());
    }
    auto run = [&](const QString& mode) {
        QProcess p;
        p.start(app.applicationFilePath(), {file, mode});
        p.waitForFinished(-1);
        const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
        return Result{f.value(1).toLongLong(), f.value(2).toLongLong(), f.value(3).toLongLong(), f.value(4).toLong(),
                      f.value(5).toLong()};
    };
    // Per round: elapsed floor, bare, query; then the ratios bare/floor, query/bare, query/floor,
    // elapsed and processor time.
    enum { Floor, Bare, Query, BareFloor, QueryBare, QueryFloor, CpuBareFloor, CpuQueryBare, CpuQueryFloor, Count };
    std::vector<double> series[Count];
    Result query;
    std::printf("            elapsed ms               elapsed ratio                 processor time ratio\n"
                "round   floor   bare  query   bare/fl query/bare query/fl   bare/fl query/bare query/fl\n");
    auto row = [](const char* label, const double* v) {
        std::printf("%-6s %6.0f %6.0f %6.0f   %7.2f %10.2f %8.2f   %7.2f %10.2f %8.2f\n", label, v[0], v[1], v[2], v[3],
                    v[4], v[5], v[6], v[7], v[8]);
        std::fflush(stdout);
    };
    auto ratio = [](qint64 a, qint64 b) { return double(a) / double(qMax<qint64>(1, b)); };
    for (int i = 0; i < rounds; ++i) {
        const Result f = run(QStringLiteral("floor"));
        const Result b = run(QStringLiteral("bare"));
        query = run(QStringLiteral("query"));
        const double v[Count] = {double(f.ms), double(b.ms), double(query.ms), ratio(b.ms, f.ms), ratio(query.ms, b.ms),
                                 ratio(query.ms, f.ms), ratio(b.cpuMs, f.cpuMs), ratio(query.cpuMs, b.cpuMs),
                                 ratio(query.cpuMs, f.cpuMs)};
        for (int k = 0; k < Count; ++k)
            series[k].push_back(v[k]);
        row(qPrintable(QString::number(i + 1)), v);
    }
    double medians[Count];
    for (int k = 0; k < Count; ++k)
        medians[k] = median(series[k]);
    row("median", medians);
    std::printf("rows: %lld; db::Query peak %.0f MB (%.0f MB above the connection)\n", query.rows,
                query.peakKb / 1024.0, (query.peakKb - query.beforeKb) / 1024.0);
    return 0;
}
