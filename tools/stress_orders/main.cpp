// Several workstations saving purchase orders at once on one database (a SQLite file, or with
// --pg a PostgreSQL database made anew on that server): N processes each save
// M orders of three lines through the order window (the whole save chain), and with --vouchers V
// also V vouchers through the voucher window, one after each order; then the database is
// checked: every save succeeded, every product is registered, ids, numbers and manual numbers
// are unique, exactly N x V vouchers each saved once (see orderload::check).
//   stress_orders [--procs 4] [--orders 300] [--vouchers 0] [--dir DIR]  (DIR: keep the database there)
//   stress_orders --pg "host=127.0.0.1 port=N user=U dbname=postgres" [--procs 4] [--orders 300] [--vouchers 0]
//   stress_orders --worker N --udl PATH --orders M --vouchers V  (one workstation; used by the above)
#include "orderload.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <memory>

using orderload::option;
using orderload::say;

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int orders = option(args, QStringLiteral("--orders"), QStringLiteral("300")).toInt();
    const int vouchers = option(args, QStringLiteral("--vouchers"), QStringLiteral("0")).toInt();

    if (args.contains(QStringLiteral("--worker"))) {
        const int worker = option(args, QStringLiteral("--worker"), QStringLiteral("0")).toInt();
        const int failed = orderload::runWorker(option(args, QStringLiteral("--udl"), QString()), worker, orders, vouchers);
        return qMin(failed, 255);
    }

    const int procs = option(args, QStringLiteral("--procs"), QStringLiteral("4")).toInt();
    std::unique_ptr<QTemporaryDir> tmp;
    const QString dir = orderload::workFolder(args, tmp);
    const QString pg = option(args, QStringLiteral("--pg"), QString());
    const QString path = pg.isEmpty() ? QDir(dir).filePath(QStringLiteral("stress.db")) : QStringLiteral("PostgreSQL (%1)").arg(pg);
    const QString udl = pg.isEmpty() ? orderload::createDatabase(path) : orderload::createPostgresDatabase(pg, dir);
    say(QStringLiteral("%1 processes x (%2 orders of 3 lines + %3 vouchers) on %4").arg(procs).arg(orders).arg(vouchers).arg(path));

    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < procs; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--worker"), QString::number(i + 1), QStringLiteral("--udl"), udl,
                  QStringLiteral("--orders"), QString::number(orders), QStringLiteral("--vouchers"), QString::number(vouchers)});
        workers.push_back(std::move(p));
    }
    int failedSaves = 0;
    bool allEnded = true;
    for (size_t i = 0; i < workers.size(); ++i) {
        QProcess& p = *workers[i];
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit) {
            allEnded = false;
            say(QStringLiteral("worker %1 did not end normally").arg(i + 1));
        }
        failedSaves += p.exitCode();
        for (const QString& line : QString::fromUtf8(p.readAll()).split(QLatin1Char('\n')))
            if (!line.isEmpty() && !line.startsWith(QLatin1String("saved ")))
                say(QStringLiteral("  worker %1: %2").arg(i + 1).arg(line));
    }
    const double seconds = timer.elapsed() / 1000.0;
    const int saves = procs * (orders + vouchers);
    say(QStringLiteral("time %1 s for %2 saves (%3 saves/s overall, %4 ms per save per process)")
            .arg(seconds, 0, 'f', 1)
            .arg(saves)
            .arg(saves / seconds, 0, 'f', 1)
            .arg(seconds * 1000.0 / (orders + vouchers), 0, 'f', 0));
    say(QStringLiteral("failed saves: %1").arg(failedSaves));
    say(QStringLiteral("database: ") + orderload::summary(udl));

    // Every save finished: the numbers of orders and vouchers are exact.
    const QStringList problems = orderload::check(udl, qint64(procs) * orders, qint64(procs) * vouchers);
    for (const QString& p : problems)
        say(QStringLiteral("PROBLEM: ") + p);
    const bool ok = allEnded && failedSaves == 0 && problems.isEmpty();
    say(ok ? QStringLiteral("OK") : QStringLiteral("FAILED"));
    return ok ? 0 : 1;
}
