// Saves cut off by a crash: a workstation saves orders in a loop (stress_orders --worker) and is
// killed with SIGKILL at a random moment, 20 times over on one database. After every kill the
// database is checked: integrity_check ok, and no saved order lacks its lines, its products or
// its prices (see orderload::check).
//   crash_orders [--trials 20] [--seed 1] [--dir DIR]     (DIR: keep the database there)
#include "orderload.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <memory>

using orderload::option;
using orderload::say;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int trials = option(args, QStringLiteral("--trials"), QStringLiteral("20")).toInt();
    QRandomGenerator random(option(args, QStringLiteral("--seed"), QStringLiteral("1")).toUInt());
    std::unique_ptr<QTemporaryDir> tmp;
    const QString dir = orderload::workFolder(args, tmp);
    const QString path = QDir(dir).filePath(QStringLiteral("crash.db"));
    const QString udl = orderload::createDatabase(path);
    const QString worker = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("stress_orders"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    int failedTrials = 0;
    for (int trial = 1; trial <= trials; ++trial) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(worker, {QStringLiteral("--worker"), QString::number(trial), QStringLiteral("--udl"), udl,
                         QStringLiteral("--orders"), QStringLiteral("1000000")});
        if (!p.waitForStarted()) {
            say(QStringLiteral("cannot start %1").arg(worker));
            return 2;
        }
        // Killed once it is saving, at a moment that falls anywhere inside a save.
        QString output;
        while (!output.contains(QLatin1String("saved 1\n")) && p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            output += QString::fromUtf8(p.readAll());
        }
        QThread::msleep(50 + random.bounded(900));
        p.kill();
        p.waitForFinished();
        output += QString::fromUtf8(p.readAll());
        const int reported = int(output.count(QLatin1String("saved ")));
        const QStringList problems = orderload::check(udl);
        say(QStringLiteral("trial %1: killed after %2 saves; %3; %4")
                .arg(trial, 2)
                .arg(reported)
                .arg(orderload::summary(udl))
                .arg(problems.isEmpty() ? QStringLiteral("integrity ok, complete") : problems.join(QStringLiteral("; "))));
        if (!problems.isEmpty())
            ++failedTrials;
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("message:")))
                say(QStringLiteral("  ") + line);
    }
    say(failedTrials == 0 ? QStringLiteral("OK: %1 trials, every one sound").arg(trials)
                          : QStringLiteral("FAILED: %1 of %2 trials left an unsound database").arg(failedTrials).arg(trials));
    return failedTrials == 0 ? 0 : 1;
}
