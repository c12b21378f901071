/*
 * Reads the tables and views of an SQLite or PostgreSQL database into TableInfo records keyed by
 * lower-case name, each column with its type, key, nullability, auto-increment flag and converted
 * default. load picks the reader by driver name and keeps the result only if the reader reports no
 * error. Both readers turn the catalogue's declared type into a ColumnType through
 * parseDeclaredType. A type registered with declareColumn for the same "object.column" then
 * replaces it. The overrides live in one process-wide static map, so a declaration made before
 * load affects every Schema loaded afterwards.
 */
#include "platform/db/schema.h"

#include "platform/os/text.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace db {

namespace {

// A function-local static is created on first use, so declareColumn works before any Schema
// exists.
QHash<QString, ColumnType>& overrides()
{
    static QHash<QString, ColumnType> map;  // "object.column", lower case
    return map;
}

QVariant convertDefault(const QString& raw, const ColumnType& t)
{
    // An empty default and the literal NULL both mean no default and are returned as an invalid
    // QVariant.
    if (raw.isEmpty() || raw.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    QString v = raw.trimmed();
    // Strips a trailing cast word with an optional single number in parentheses, so '0'::citext
    // and 'abc'::character varying lose their casts.
    static const QRegularExpression cast(QStringLiteral(R"(::[A-Za-z ]+(\(\d+\))?$)"));
    v.remove(cast);  // PostgreSQL: '0'::citext
    // Outer parentheses are peeled repeatedly, so ((0)) becomes 0. The quotes are removed after
    // that, so 'it''s' becomes it's.
    while (v.startsWith(QLatin1Char('(')) && v.endsWith(QLatin1Char(')')))
        v = v.mid(1, v.size() - 2).trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))
        v = v.mid(1, v.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    switch (t.type) {
    case FieldType::Integer:
    case FieldType::Boolean:
    case FieldType::Decimal:  // stored scaled: the default is written as stored
        // Text that does not parse gives 0 through toLongLong. A Decimal default is read as the
        // already scaled integer, so 150 in a DECIMAL(10,2) column stands for 1.50.
        return v.toLongLong();
    case FieldType::Double:
        return v.toDouble();
    default:
        // Strings, dates and the other kinds keep the unquoted text.
        return v;
    }
}

}  // namespace

ColumnType parseDeclaredType(const QString& declared)
{
    // Captures the type word and up to two numbers in parentheses and ignores anything after them,
    // so "DECIMAL(10, 2) NOT NULL" gives the name DECIMAL with a = 10 and b = 2.
    static const QRegularExpression re(QStringLiteral(R"(^\s*([A-Za-z]+)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?)"));
    const auto m = re.match(declared);
    ColumnType t;
    // Without a leading type word the result stays at its defaults: Unknown, with zero scale, size
    // and precision.
    if (!m.hasMatch())
        return t;
    // Names are compared upper-cased, and a word that is not listed below leaves the type Unknown.
    const QString name = m.captured(1).toUpper();
    // Missing numbers convert from empty captures to 0, so plain TEXT gives size 0 (unbounded) and
    // DECIMAL without arguments gives scale 0.
    const int a = m.captured(2).toInt();
    const int b = m.captured(3).toInt();
    if (name == QLatin1String("TEXT") || name == QLatin1String("VARCHAR") || name == QLatin1String("CHAR")) {
        t.type = FieldType::String;
        t.size = a;
    } else if (name == QLatin1String("INTEGER") || name == QLatin1String("INT") || name == QLatin1String("BIGINT")) {
        t.type = FieldType::Integer;
    } else if (name == QLatin1String("DECIMAL") || name == QLatin1String("NUMERIC")) {
        t.type = FieldType::Decimal;
        t.scale = b;
        t.precision = a;
    } else if (name == QLatin1String("CURRENCY")) {
        t.type = FieldType::Decimal;
        // CURRENCY fixes the scale at 4 and leaves precision 0.
        t.scale = 4;
    } else if (name == QLatin1String("DOUBLE") || name == QLatin1String("REAL") || name == QLatin1String("FLOAT")) {
        t.type = FieldType::Double;
    } else if (name == QLatin1String("DATE")) {
        t.type = FieldType::Date;
    } else if (name == QLatin1String("DATETIME") || name == QLatin1String("TIMESTAMP")) {
        t.type = FieldType::DateTime;
    } else if (name == QLatin1String("BOOLEAN") || name == QLatin1String("BOOL")) {
        t.type = FieldType::Boolean;
    } else if (name == QLatin1String("BLOB")) {
        t.type = FieldType::Blob;
    }
    return t;
}

const ColumnInfo* TableInfo::column(const QString& name) const
{
    // A linear scan that returns the first match in declaration order.
    for (const ColumnInfo& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QStringList TableInfo::primaryKey() const
{
    QStringList key;
    // Key columns come out in the order in which they appear in columns.
    for (const ColumnInfo& c : columns)
        if (c.primaryKey)
            key << c.name;
    return key;
}

void Schema::declareColumn(const QString& object, const QString& column, const ColumnType& type)
{
    // The key is built the same way as the lookups in both readers: lower-case object name, a dot,
    // then the lower-case column name.
    overrides().insert(object.toLower() + QLatin1Char('.') + column.toLower(), type);
}

QSqlError Schema::load(const QSqlDatabase& db)
{
    // Starting empty means a failed load leaves no tables from an earlier successful one.
    tables_.clear();
    loaded_ = false;
    // Any driver other than QPSQL is read as SQLite.
    const QSqlError error = db.driverName() == QLatin1String("QPSQL") ? loadPostgres(db) : loadSqlite(db);
    if (error.isValid())
        tables_.clear();
    else
        loaded_ = true;
    return error;
}

QSqlError Schema::loadSqlite(const QSqlDatabase& db)
{
    QSqlQuery objects(db);
    if (!objects.exec(QStringLiteral(
        "select name, type, sql from sqlite_master where type in ('table','view') "
        "union all select name, type, sql from sqlite_temp_master where type in ('table','view')")))
        return objects.lastError();
    struct Obj { QString name; bool view; QString sql; };
    QList<Obj> list;
    while (objects.next())
        list.append({objects.value(0).toString(), objects.value(1).toString() == QLatin1String("view"),
                     objects.value(2).toString()});
    if (objects.lastError().isValid())
        return objects.lastError();
    for (const Obj& o : list) {
        // Internal objects such as sqlite_sequence are skipped.
        if (o.name.startsWith(QLatin1String("sqlite_")))
            continue;
        TableInfo info;
        info.name = o.name;
        info.isView = o.view;
        // AUTOINCREMENT is searched for in the whole CREATE statement, so it marks the table, and
        // only an Integer primary key column takes it.
        const bool autoInc = o.sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
        QSqlQuery cols(db);
        if (!cols.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(o.name)))
            return cols.lastError();
        while (cols.next()) {
            ColumnInfo c;
            c.name = cols.value(1).toString();
            c.type = parseDeclaredType(cols.value(2).toString());
            // The override replaces the parsed type before autoIncrement and the default are
            // derived, so both follow the overriding type.
            const auto over = overrides().constFind(o.name.toLower() + QLatin1Char('.') + c.name.toLower());
            if (over != overrides().constEnd())
                c.type = *over;
            c.primaryKey = cols.value(5).toInt() > 0;
            c.notNull = cols.value(3).toInt() != 0;
            c.autoIncrement = autoInc && c.primaryKey && c.type.type == FieldType::Integer;
            c.defaultValue = convertDefault(cols.value(4).toString(), c.type);
            info.columns.append(c);
        }
        if (cols.lastError().isValid())
            return cols.lastError();
        tables_.insert(o.name.toLower(), info);
    }
    return {};
}

// PostgreSQL: the tables and views the search path sees (the connection's TEMP tables too).
// A column's name and declared type are its comment where the schema left one ("fQty
// DECIMAL(10,2)": the name keeps its case, DECIMAL is stored as BIGINT, BOOLEAN as INTEGER,
// TEXT(n) as CITEXT), otherwise its folded name and its own type.
QSqlError Schema::loadPostgres(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    // Forward-only, because the rows are read once, in order.
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
        "select c.relname, c.relkind = 'v', a.attname, format_type(a.atttypid, a.atttypmod),"
        " a.attnotnull, pg_get_expr(d.adbin, d.adrelid), col_description(c.oid, a.attnum),"
        " exists (select 1 from pg_index i where i.indrelid = c.oid and i.indisprimary and a.attnum = any (i.indkey)),"
        " a.attidentity <> '' or coalesce(pg_get_expr(d.adbin, d.adrelid), '') like 'nextval(%'"
        " from pg_class c"
        " join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped"
        " left join pg_attrdef d on d.adrelid = c.oid and d.adnum = a.attnum"
        " where c.relkind in ('r', 'v', 'p') and pg_table_is_visible(c.oid)"
        " and c.relnamespace <> 'pg_catalog'::regnamespace and c.relnamespace <> 'information_schema'::regnamespace"
        " order by c.relname, a.attnum")))
        return q.lastError();
    // Maps format_type names to the vocabulary of parseDeclaredType and keeps any part from '('
    // on, so character varying(20) becomes VARCHAR(20); names not in the map pass through
    // unchanged, such as numeric(12,4).
    static const QHash<QString, QString> native{
        {QStringLiteral("citext"), QStringLiteral("TEXT")},
        {QStringLiteral("text"), QStringLiteral("TEXT")},
        {QStringLiteral("character varying"), QStringLiteral("VARCHAR")},
        {QStringLiteral("smallint"), QStringLiteral("INTEGER")},
        {QStringLiteral("double precision"), QStringLiteral("DOUBLE")},
        {QStringLiteral("bytea"), QStringLiteral("BLOB")},
        {QStringLiteral("timestamp without time zone"), QStringLiteral("DATETIME")},
    };
    while (q.next()) {
        const QString table = q.value(0).toString();
        // operator[] creates a table's entry on its first column. Rows arrive ordered by table and
        // column number, so columns are appended in declaration order.
        TableInfo& info = tables_[table.toLower()];
        info.name = table;
        info.isView = q.value(1).toBool();
        ColumnInfo c;
        c.name = q.value(2).toString();
        // The schema's comment: "<name as declared> [<declared type>]".
        const QString comment = q.value(6).toString().trimmed();
        // The comment's first word replaces the folded name only when it matches
        // case-insensitively; the words after it are taken as the declared type in either case.
        if (comment.section(QLatin1Char(' '), 0, 0).compare(c.name, Qt::CaseInsensitive) == 0)
            c.name = comment.section(QLatin1Char(' '), 0, 0);
        QString declared = comment.section(QLatin1Char(' '), 1).trimmed();
        // When the comment gives no declared type, format_type's text is used instead.
        if (declared.isEmpty()) {
            declared = q.value(3).toString();
            const int paren = declared.indexOf(QLatin1Char('('));
            const QString base = paren < 0 ? declared : declared.left(paren);
            declared = native.value(base, base) + (paren < 0 ? QString() : declared.mid(paren));
        }
        c.type = parseDeclaredType(declared);
        const auto over = overrides().constFind(table.toLower() + QLatin1Char('.') + c.name.toLower());
        if (over != overrides().constEnd())
            c.type = *over;
        c.notNull = q.value(4).toBool();
        c.primaryKey = q.value(7).toBool();
        // Identity columns and nextval defaults mark auto-increment only on primary key columns,
        // and for those the default expression is not converted.
        c.autoIncrement = q.value(8).toBool() && c.primaryKey;
        if (!c.autoIncrement)
            c.defaultValue = convertDefault(q.value(5).toString(), c.type);
        info.columns.append(c);
    }
    return q.lastError();  // valid when the rows broke off
}

const TableInfo* Schema::table(const QString& name) const
{
    auto it = tables_.constFind(name.toLower());
    // The pointer stays valid until the next load clears tables_.
    return it == tables_.constEnd() ? nullptr : &*it;
}

QStringList Schema::tableNames() const
{
    QStringList names;
    // Names come out in hash order, not in catalogue order.
    for (const TableInfo& t : tables_)
        names << t.name;
    return names;
}

}  // namespace db
