// initdb DATABASE_FILE: creates a new purchasing database with its initial rows and writes
// condb.udl beside it, naming the new file.
// initdb --pg "host=... port=... dbname=... user=... [password=...]": creates the schema and
// initial rows in an existing, empty PostgreSQL database and writes condb.udl in the current
// folder, naming that server and database.

#include "data/database.h"
#include "data/pgschema.h"
#include "platform/db/connection.h"
#include "platform/os/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// The help goes to stdout with exit code 0 for --help or -h, and to stderr with exit code 2 for
// bad arguments.
const char* const kHelp =
    "用法: initdb [--no-udl] DATABASE_FILE\n"
    "      initdb [--no-udl] --pg \"host=服务器 port=端口 dbname=数据库 user=用户 [password=密码]\"\n"
    "\n"
    "创建新的 SQLite 数据库 DATABASE_FILE（全部表、视图、索引和初始数据），\n"
    "并在同一文件夹中写入 condb.udl（Provider=SQLite;Data Source=<文件名>）。\n"
    "\n"
    "  DATABASE_FILE 已存在时不做任何改动，退出码为 1。\n"
    "  同一文件夹中已有的 condb.udl 会被改写为指向新建的数据库\n"
    "  （它原先指向的数据库文件不受影响）；--no-udl 则不写 condb.udl。\n"
    "\n"
    "--pg 在已有的空 PostgreSQL 数据库中创建全部表、视图、索引和初始数据\n"
    "（需要 citext 扩展），并在当前文件夹中写入 condb.udl\n"
    "（Provider=PostgreSQL;Data Source=服务器:端口/数据库;User ID=用户;Password=密码）。\n"
    "数据库中已有本系统的数据表时不做任何改动，退出码为 1。\n"
    "\n"
    "初始帐号: 编号 001，密码 123。\n";

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out << QString::fromUtf8(kHelp);
        return 0;
    }
    // removeAll returns how many it removed and takes the flags out wherever they stand, so only
    // the database argument (or the conninfo with --pg) remains.
    const bool writeUdl = !args.removeAll(QStringLiteral("--no-udl"));
    const bool postgres = args.removeAll(QStringLiteral("--pg")) > 0;
    // Exactly one argument must remain. One starting with '-' is treated as an unknown option, not
    // as a name.
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        err << QString::fromUtf8(kHelp);
        return 2;
    }

    if (postgres) {
        // With no database file to sit beside, condb.udl goes to the current folder.
        const QString udl = QDir::current().filePath(QStringLiteral("condb.udl"));
        try {
            // The same init string is used to connect and to write the udl, so the udl names
            // exactly the database just set up.
            const QString init = db::initStringOf(db::targetFromConnInfo(args.first()));
            db::Connection c(QStringLiteral("initdb"));
            c.setConnectionString(init);
            c.open();
            data::createPostgresDatabase(c);
            // The udl is written only after the schema is created, so a failed creation leaves an
            // existing condb.udl untouched. Any os::Error here ends with exit code 1.
            if (writeUdl)
                db::writeUdlFile(udl, init);
            out << QStringLiteral("已在 PostgreSQL 数据库 %1 中创建数据表").arg(c.target().database) << Qt::endl;
        } catch (const os::Error& e) {
            err << e.text() << Qt::endl;
            return 1;
        }
        if (writeUdl)
            out << QStringLiteral("已写入数据连接文件 %1").arg(QDir::toNativeSeparators(udl)) << Qt::endl;
        return 0;
    }

    const QFileInfo db(args.first());
    // condb.udl goes beside the database file. Data Source below holds only the file name, not its
    // full path.
    const QString udl = QDir(db.absolutePath()).filePath(QStringLiteral("condb.udl"));
    try {
        // absoluteFilePath resolves a relative argument against the current folder.
        data::createDatabase(db.absoluteFilePath());
        if (writeUdl)
            db::writeUdlFile(udl, QStringLiteral("Provider=SQLite;Data Source=") + db.fileName());
    } catch (const os::Error& e) {
        err << e.text() << Qt::endl;
        return 1;
    }
    // These messages appear only after both steps succeeded.
    out << QStringLiteral("已创建数据库 %1").arg(QDir::toNativeSeparators(db.absoluteFilePath())) << Qt::endl;
    if (writeUdl)
        out << QStringLiteral("已写入数据连接文件 %1").arg(QDir::toNativeSeparators(udl)) << Qt::endl;
    return 0;
}
