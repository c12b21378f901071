// bench_query [FILE]: opening a dataset on every line of view_cpfh_mx, against iterating the same
// statement with a bare QSqlQuery. Each measurement runs in a process of its own so its peak
// memory is its own. FILE (default bench.db) is generated when missing: 100,000 orders,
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
#include <cstdio>

namespace {

const QString kStatement = QStringLiteral("select * from view_cpfh_mx");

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
    qint64 rows = 0;
    if (mode == QLatin1String("bare")) {
        QSqlQuery q(c.database());
        q.setForwardOnly(true);
        q.exec(kStatement);
        const int n = q.record().count();
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                q.value(i);
            ++rows;
        }
    } else {
        db::Query q(&c);
        q.setSQL(kStatement);
        q.open();
        rows = q.recordCount();
    }
    std::printf("%s %lld %lld %ld %ld\n", qPrintable(mode), rows, t.elapsed(), before, peakKb());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString file = args.value(1, QStringLiteral("bench.db"));
    if (args.size() >= 3)
        return measure(file, args[2]);
    if (!QFile::exists(file)) {
        std::printf("generating %s ...\n", qPrintable(file));
        std::fflush(stdout);
        demodata::generate(file, demodata::Sizes());
    }
    struct Result { qint64 rows = 0, ms = 0; long beforeKb = 0, peakKb = 0; };
    auto run = [&](const QString& mode) {
        Result best;
        for (int i = 0; i < 3; ++i) {
            QProcess p;
            p.start(app.applicationFilePath(), {file, mode});
            p.waitForFinished(-1);
            const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
            Result r{f.value(1).toLongLong(), f.value(2).toLongLong(), f.value(3).toLong(), f.value(4).toLong()};
            if (i == 0 || r.ms < best.ms)
                best = r;
        }
        return best;
    };
    const Result bare = run(QStringLiteral("bare"));
    const Result query = run(QStringLiteral("query"));
    std::printf("rows: %lld\n", query.rows);
    std::printf("bare QSqlQuery iteration: %lld ms, peak %.0f MB\n", bare.ms, bare.peakKb / 1024.0);
    std::printf("db::Query open:           %lld ms, peak %.0f MB (%.0f MB above the connection)\n", query.ms,
                query.peakKb / 1024.0, (query.peakKb - query.beforeKb) / 1024.0);
    std::printf("ratio: %.2f\n", double(query.ms) / double(qMax<qint64>(1, bare.ms)));
    return 0;
}
