// pgload FILE --pg "host=... port=... user=... dbname=<database to administer from>" [--name DB]
//        [--udl PATH]: copies a purchasing database (a SQLite file, e.g. one made by gendata) into
// the PostgreSQL database DB (default purchasing_bench) made anew on that server, proves the copy
// (every table's rows and values, every identity counter) and with --udl writes a data-link
// file naming the new database. Needs psql. Exits 1 when the load fails or the copy differs.
// With --compare-only it loads nothing and compares FILE with DB as it stands.
#include "pgload.h"
#include "platform/os/errors.h"
#include "windowtools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

using tools::say;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto take = [&args](const QString& name, const QString& fallback) {
        const qsizetype i = args.indexOf(name);
        if (i < 0 || i + 1 >= args.size())
            return fallback;
        const QString value = args[i + 1];
        args.remove(i, 2);
        return value;
    };
    const QString connInfo = take(QStringLiteral("--pg"), QString());
    const QString name = take(QStringLiteral("--name"), QStringLiteral("purchasing_bench"));
    const QString udl = take(QStringLiteral("--udl"), QString());
    const bool compareOnly = args.removeAll(QStringLiteral("--compare-only")) > 0;
    if (args.size() != 1 || connInfo.isEmpty()) {
        std::fprintf(stderr, "usage: pgload FILE --pg CONNINFO [--name DB] [--udl PATH] [--compare-only]\n");
        return 2;
    }
    if (!QFile::exists(args[0])) {
        std::fprintf(stderr, "pgload: no file %s\n", qPrintable(args[0]));
        return 2;
    }
    try {
        QElapsedTimer t;
        t.start();
        db::ConnectionTarget target = db::targetFromConnInfo(connInfo);
        target.database = name;
        if (!compareOnly) {
            say(QStringLiteral("loading %1 into database %2 ...").arg(args[0], name));
            target = pgload::load(args[0], connInfo, name, say);
        }
        say(QStringLiteral("comparing ..."));
        const QStringList problems = pgload::compare(args[0], target, say);
        if (!udl.isEmpty()) {
            db::writeUdlFile(udl, db::initStringOf(target));
            say(QStringLiteral("data link: ") + udl);
        }
        for (const QString& p : problems)
            say(QStringLiteral("PROBLEM: ") + p);
        say(QStringLiteral("%1 in %2 s").arg(problems.isEmpty() ? QStringLiteral("OK") : QStringLiteral("FAILED"))
                .arg(t.elapsed() / 1000.0, 0, 'f', 1));
        return problems.isEmpty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pgload: %s\n", qPrintable(os::errorText(e)));
        return 1;
    }
}
