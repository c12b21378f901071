/*
 * Reads the schema script from the resources and splits it into statements, then uses them three
 * ways: to create a new SQLite database in one transaction, to check that an opened database has
 * every table and column the script makes, and to list codes stored twice where a unique index is
 * missing. prepareConnection ties these to a db::Connection through its verify and afterConnect
 * hooks, the latter creating the TEMP work tables and updating line product codes. The expected
 * columns are built once, in an in-memory SQLite database made from the script's CREATE TABLE
 * statements.
 */
#include "data/database.h"

#include "data/lineproducts.h"
#include "data/pgschema.h"

#include "platform/db/schema.h"
#include "platform/db/sql.h"
#include "platform/os/errors.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <mutex>

namespace data {

namespace {

// Absolute path with the platform's separators, used in the messages shown to the user.
QString nativePath(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

void removeDatabaseFiles(const QString& path)
{
    // The empty suffix is the database file itself; the others are the side files SQLite may leave
    // beside it, so a failed creation leaves nothing behind.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// TEMP tables belong to one connection and vanish when it closes, hence IF NOT EXISTS and their
// creation after each connect; they are written for SQLite and converted for PostgreSQL in
// createWorkTables.
const char* const kWorkTables[] = {
    // Statement of account: the defaults of 0 are needed, each insert fills only some amounts.
    "CREATE TEMP TABLE IF NOT EXISTS tdzdtemp ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " fno TEXT(50) COLLATE NOCASE,"
    " fdate DATE,"
    " fzy TEXT(255) COLLATE NOCASE,"
    " funits TEXT(50) COLLATE NOCASE,"
    " fqty DOUBLE,"
    " funitprice DOUBLE,"
    " fmoney DOUBLE DEFAULT 0,"
    " fskje DOUBLE DEFAULT 0,"
    " fzkje DOUBLE DEFAULT 0,"
    " fye DOUBLE DEFAULT 0)",
    // Payables summary.
    "CREATE TEMP TABLE IF NOT EXISTS bill_ysk_tmp ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " fcustomerid INTEGER,"
    " fcode TEXT(50) COLLATE NOCASE,"
    " fname TEXT(50) COLLATE NOCASE,"
    " fqcje DOUBLE,"
    " fbqfs DOUBLE,"
    " fbqsk DOUBLE,"
    " fqmje DOUBLE)",
};

}  // namespace

QStringList schemaStatements()
{
    QFile f(QStringLiteral(":/schema/schema.sql"));
    // An unreadable script resource throws os::Error naming the resource.
    if (!f.open(QIODevice::ReadOnly))
        throw os::Error(QStringLiteral("无法读取数据库结构脚本 %1").arg(f.fileName()));
    const QString script = QString::fromUtf8(f.readAll());
    QStringList statements;
    QString current;
    // Lines are gathered until one ends with ';', or inside a trigger until a line that is exactly
    // END;. Example: "CREATE TRIGGER t ... BEGIN", "UPDATE x SET a = 1;", "END;" make one
    // statement, since the UPDATE's ';' does not end a trigger.
    for (const QString& raw : script.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Only whole-line comments are dropped; a line keeps any text after its code.
        if (line.isEmpty() || line.startsWith(QLatin1String("--")))
            continue;
        // The untrimmed line is kept so indentation inside a statement stays as written.
        current += raw;
        current += QLatin1Char('\n');
        // A trigger's body holds statements of its own: the trigger ends with its END.
        const bool trigger = current.startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive);
        if (trigger ? line.compare(QLatin1String("END;"), Qt::CaseInsensitive) == 0 : line.endsWith(QLatin1Char(';'))) {
            statements << current.trimmed();
            current.clear();
        }
    }
    // A last statement without its ';' is still returned.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

void createDatabase(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        throw os::Error(QStringLiteral("数据库文件已存在，不能覆盖：%1").arg(nativePath(path)));
    if (!info.absoluteDir().exists())
        throw os::Error(QStringLiteral("数据库文件所在的文件夹不存在：%1").arg(nativePath(path)));
    const QStringList statements = schemaStatements();

    // Each call gets its own connection name, so repeated or concurrent creations never share a
    // QSqlDatabase entry; the counter is atomic for that reason.
    static QAtomicInt counter;
    const QString name = QStringLiteral("createDatabase#%1").arg(counter.fetchAndAddRelaxed(1));
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(info.absoluteFilePath());
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // The first failure stops the loop; its message carries the error and the first 200
            // characters of the failing statement.
            if (!q.exec(QStringLiteral("BEGIN")))
                failure = q.lastError().text();
            for (const QString& statement : statements) {
                if (!failure.isEmpty())
                    break;
                if (!q.exec(statement))
                    failure = q.lastError().text() + QLatin1Char('\n') + statement.left(200);
            }
            if (failure.isEmpty() && !q.exec(QStringLiteral("COMMIT")))
                failure = q.lastError().text();
            // Also reached when COMMIT itself fails.
            if (!failure.isEmpty())
                q.exec(QStringLiteral("ROLLBACK"));
            q = QSqlQuery();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty()) {
        // The files are removed before throwing, so a second attempt on the same path is not
        // refused as an existing file.
        removeDatabaseFiles(info.absoluteFilePath());
        throw os::Error(QStringLiteral("创建数据库失败：%1\n%2").arg(nativePath(path), failure));
    }
}

void createWorkTables(db::Connection& connection)
{
    for (const char* statement : kWorkTables) {
        const QString sql = QString::fromLatin1(statement);
        connection.execute(connection.provider() == db::Provider::PostgreSQL ? toPostgres(sql) : sql);
    }
}

QStringList schemaTables()
{
    // Only statements starting with CREATE TABLE and an identifier count; views, indexes and
    // triggers do not match.
    static const QRegularExpression create(QStringLiteral(R"(^\s*CREATE\s+TABLE\s+([A-Za-z_][A-Za-z0-9_]*))"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList tables;
    for (const QString& statement : schemaStatements()) {
        const auto m = create.match(statement);
        if (m.hasMatch())
            tables << m.captured(1);
    }
    return tables;
}

namespace {

// Each table of the schema with its columns, in the script's order (read once, from a database
// in memory made by the script's CREATE TABLE statements).
const QList<QPair<QString, QStringList>>& schemaColumns()
{
    static const QList<QPair<QString, QStringList>> columns = [] {
        static QAtomicInt counter;
        const QString name = QStringLiteral("schemaColumns#%1").arg(counter.fetchAndAddRelaxed(1));
        QList<QPair<QString, QStringList>> out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            db.open();
            QSqlQuery q(db);
            // Only CREATE TABLE statements are run: column lists need neither triggers nor initial
            // rows.
            for (const QString& statement : schemaStatements())
                if (statement.startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive))
                    q.exec(statement);
            for (const QString& table : schemaTables()) {
                QStringList names;
                q.exec(QStringLiteral("select name from pragma_table_info('%1') order by cid").arg(table));
                while (q.next())
                    names << q.value(0).toString();
                out.append({table, names});
            }
            q = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }();
    return columns;
}

// Columns the program added itself after the first layout: a database made by an earlier build
// lacks them and still opens (README, "What it does not do").
bool addedLater(const QString& table, const QString& column)
{
    // Only tSellOutSub.fProductCode is exempt; any other missing column refuses the database.
    return table.compare(QLatin1String("tSellOutSub"), Qt::CaseInsensitive) == 0
           && column.compare(QLatin1String("fProductCode"), Qt::CaseInsensitive) == 0;
}

// The columns of every table of the database (by lower-case table name), read in one statement.
QHash<QString, QStringList> storedColumns(db::Connection& connection)
{
    // One query reads every table's columns. Keys are lower-cased so that PostgreSQL's lower-case
    // names and SQLite's declared names are both found by table.toLower() in verifyDatabase.
    const bool pg = connection.provider() == db::Provider::PostgreSQL;
    QSqlQuery q = db::sql::read(connection, pg ? QStringLiteral("select table_name, column_name from information_schema.columns "
                                                                "where table_schema = current_schema()")
                                               : QStringLiteral("select m.name, p.name from sqlite_master m "
                                                                "join pragma_table_info(m.name) p where m.type = 'table'"));
    QHash<QString, QStringList> out;
    while (q.next())
        out[q.value(0).toString().toLower()] << q.value(1).toString();
    return out;
}

}  // namespace

void verifyDatabase(db::Connection& connection)
{
    const QSqlDatabase db = connection.database();
    const QString name = connection.provider() == db::Provider::SQLite ? nativePath(db.databaseName()) : db.databaseName();
    // Tables are checked first; if any is missing the column check is never reached.
    const QStringList present = db.tables(QSql::Tables);
    QStringList missing;
    for (const QString& table : schemaTables())
        if (!present.contains(table, Qt::CaseInsensitive))
            missing << table;
    if (!missing.isEmpty()) {
        // Example: seven missing tables are reported as the first five followed by an ellipsis.
        if (missing.size() > 5)
            missing = missing.mid(0, 5) << QStringLiteral("……");
        throw os::Error(QStringLiteral("%1 不是本系统的数据库（缺少数据表 %2），程序没有改动它。").arg(name, missing.join(QStringLiteral("、"))));
    }
    const QHash<QString, QStringList> tables = storedColumns(connection);
    // Columns are compared without case, and the first one missing throws.
    for (const auto& [table, columns] : schemaColumns()) {
        const QStringList stored = tables.value(table.toLower());
        for (const QString& column : columns)
            if (!stored.contains(column, Qt::CaseInsensitive) && !addedLater(table, column))
                throw os::Error(QStringLiteral("%1 不是本系统的数据库（数据表 %2 缺少列 %3），程序没有改动它。").arg(name, table, column));
    }
}

void prepareConnection(db::Connection& connection)
{
    declareViewColumns();
    // The hooks are set here and run on each opening; TdmClient sets them before opening, so the
    // first opening is checked too. An already open connection only gets its work tables here,
    // without verification.
    connection.verify = [](db::Connection& c) { verifyDatabase(c); };
    connection.afterConnect = [](db::Connection& c) {
        createWorkTables(c);
        updateLineProducts(c);
    };
    if (connection.isOpen())
        createWorkTables(connection);
}

QStringList codesStoredTwice(db::Connection& connection)
{
    // Each entry names a unique index and how it compares: key is the expression it indexes, where
    // the rows it covers.
    struct Unique {
        const char* index;
        const char* table;
        const char* key;    // as the index compares
        const char* where;  // the rows the index holds
    };
    // With key upper(trim(fCode)), codes "ab" and " AB" count as one code, so they are reported as
    // "tCustomer: AB ×2"; empty codes are not counted.
    static const Unique kUnique[] = {
        {"ux_tcustomer_fcode", "tCustomer", "upper(trim(fCode))", "trim(fCode) <> ''"},
        {"ux_tarea_fcode", "tArea", "upper(trim(fCode))", "trim(fCode) <> ''"},
        {"ux_tproducttype_fcode", "tProductType", "upper(trim(fCode))", "trim(fCode) <> ''"},
        {"ux_tproduct_fcode", "tProduct", "upper(trim(fCode))", "trim(fCode) <> ''"},
        {"ux_tbom_fpartid", "tBOM", "fParentID || '/' || fPartID", "fPartID is not null"},
    };
    const bool pg = connection.provider() == db::Provider::PostgreSQL;
    // SQLite's index name is compared in lower case, matching the lower-case names listed in
    // kUnique.
    const QString hasIndex = pg ? QStringLiteral("select count(*) from pg_indexes where indexname = :n")
                                : QStringLiteral("select count(*) from sqlite_master where type = 'index' and lower(name) = :n");
    QStringList lines;
    for (const Unique& u : kUnique) {
        // A table whose index exists is skipped: the index already refuses a second row with the
        // same key.
        if (connection.scalar(hasIndex, {{QStringLiteral("n"), QString::fromLatin1(u.index)}}).toInt() > 0)
            continue;
        // having count(*) > 1 keeps only keys held by more than one row; lines come out ordered by
        // key, table after table in kUnique's order.
        QSqlQuery q = db::sql::read(connection, QStringLiteral("select %1, count(*) from %2 where %3 group by %1 having count(*) > 1 order by 1")
                                                    .arg(QLatin1String(u.key), QLatin1String(u.table), QLatin1String(u.where)));
        while (q.next())
            lines << QStringLiteral("%1: %2 ×%3").arg(QLatin1String(u.table), q.value(0).toString(), q.value(1).toString());
    }
    return lines;
}

void declareViewColumns()
{
    // call_once makes the declaration happen once however many connections are prepared, from
    // whatever thread.
    static std::once_flag once;
    std::call_once(once, [] {
        using db::ColumnType;
        using db::FieldType;
        // The product code of a line (a column of the view; declared for views that compute it).
        db::Schema::declareColumn(QStringLiteral("view_cpfh_mx"), QStringLiteral("product_fcode"),
                                  ColumnType{FieldType::String, 0, 50});
    });
}

}  // namespace data
