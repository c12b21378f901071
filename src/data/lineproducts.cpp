/*
 * Keeps the triggers that fill tSellOutSub.fProductCode as the schema defines them. The wanted
 * statements are read once, from the SQLite script or the PostgreSQL statements, and compared with
 * the database's catalogue. When they differ and the column exists, updateLineProducts drops and
 * recreates them in a transaction, then recomputes every line's code.
 */
#include "data/lineproducts.h"

#include "data/database.h"
#include "platform/db/log.h"
#include "data/pgschema.h"
#include "platform/db/sql.h"
#include "platform/db/transaction.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace data {

namespace {

// The five triggers kept; names are compared without case.
const char* const kTriggers[] = {"tr_tselloutsub_product_insert", "tr_tselloutsub_product_update", "tr_tproduct_lines_insert",
                                 "tr_tproduct_lines_delete", "tr_tproduct_lines_update"};

bool isLineProductTrigger(const QString& name)
{
    for (const char* t : kTriggers)
        if (name.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The name an object's CREATE statement gives ("CREATE FUNCTION|TRIGGER name").
QString createdName(const QString& statement, const char* kind)
{
    // Example: "CREATE TRIGGER tr_x AFTER ..." gives kind TRIGGER and name tr_x; no match or a
    // different kind gives an empty name, which matches no entry of kTriggers.
    static const QRegularExpression create(QStringLiteral(R"(^\s*CREATE\s+(FUNCTION|TRIGGER)\s+([A-Za-z_][A-Za-z0-9_]*))"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = create.match(statement);
    return m.hasMatch() && m.captured(1).compare(QLatin1String(kind), Qt::CaseInsensitive) == 0 ? m.captured(2) : QString();
}

QString withoutEnd(QString text)
{
    // The script's statement ends with ';' while the catalogue's text may not; stripping one
    // trailing ';' and spaces from both lets them compare.
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    return text.trimmed();
}

// SQLite: the schema's trigger statements, by lower-case name (read once).
const QHash<QString, QString>& sqliteTriggers()
{
    static const QHash<QString, QString> triggers = [] {
        QHash<QString, QString> out;
        for (const QString& s : schemaStatements()) {
            const QString name = createdName(s, "TRIGGER");
            if (isLineProductTrigger(name))
                out.insert(name.toLower(), s);
        }
        return out;
    }();
    return triggers;
}

// PostgreSQL: each trigger's function and trigger statements, and the function's body as the
// catalogue keeps it, by lower-case name.
struct PgTrigger {
    QString function;
    QString trigger;
    QString body;
};
const QHash<QString, PgTrigger>& postgresTriggers()
{
    static const QHash<QString, PgTrigger> triggers = [] {
        QHash<QString, PgTrigger> out;
        for (const QString& s : postgresStatements()) {
            if (const QString f = createdName(s, "FUNCTION"); isLineProductTrigger(f)) {
                // A function and a trigger of the same name fill the same entry.
                PgTrigger& t = out[f.toLower()];
                t.function = s;
                // The body is the text between the first two "$$". Example: "... AS $$ BEGIN ...
                // END; $$ LANGUAGE plpgsql" gives " BEGIN ... END; ", compared with
                // pg_proc.prosrc.
                t.body = s.section(QStringLiteral("$$"), 1, 1);
            } else if (const QString t = createdName(s, "TRIGGER"); isLineProductTrigger(t)) {
                out[t.toLower()].trigger = s;
            }
        }
        return out;
    }();
    return triggers;
}

bool hasProductCodeColumn(db::Connection& c)
{
    const bool pg = c.provider() == db::Provider::PostgreSQL;
    const QString sql = pg ? QStringLiteral("select count(*) from information_schema.columns where table_schema = current_schema() "
                                            "and table_name = 'tselloutsub' and column_name = 'fproductcode'")
                           : QStringLiteral("select count(*) from pragma_table_info('tSellOutSub') where lower(name) = 'fproductcode'");
    return c.scalar(sql).toInt() > 0;
}

// Whether every trigger stands in the database as the schema makes it.
bool triggersCurrent(db::Connection& c)
{
    if (c.provider() == db::Provider::PostgreSQL) {
        const auto wanted = postgresTriggers();
        QSqlQuery q = db::sql::read(c, QStringLiteral("select p.proname, p.prosrc from pg_proc p join pg_trigger t on t.tgfoid = p.oid "
                                                      "where p.pronamespace = (select oid from pg_namespace where nspname = current_schema())"));
        // A trigger counts only when both its name and its text match; the triggers are current
        // when the count reaches the number wanted. Example: 4 of 5 matching gives false and all
        // five are replaced.
        int current = 0;
        while (q.next()) {
            const auto it = wanted.constFind(q.value(0).toString().toLower());
            if (it != wanted.cend() && q.value(1).toString() == it->body)
                ++current;
        }
        return current == wanted.size();
    }
    const auto wanted = sqliteTriggers();
    QSqlQuery q = db::sql::read(c, QStringLiteral("select name, sql from sqlite_master where type = 'trigger'"));
    int current = 0;
    while (q.next()) {
        const auto it = wanted.constFind(q.value(0).toString().toLower());
        if (it != wanted.cend() && withoutEnd(q.value(1).toString()) == withoutEnd(*it))
            ++current;
    }
    return current == wanted.size();
}

void replaceTriggers(db::Connection& c)
{
    if (c.provider() == db::Provider::PostgreSQL) {
        for (const PgTrigger& t : postgresTriggers()) {
            const QString name = createdName(t.trigger, "TRIGGER");
            // Example: "... AFTER INSERT ON tselloutsub FOR EACH ROW ..." gives table tselloutsub,
            // needed because PostgreSQL drops a trigger by name and table.
            const QString table = t.trigger.section(QStringLiteral(" ON "), 1, 1).section(QLatin1Char(' '), 0, 0);
            c.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table));
            // OR REPLACE overwrites a function already present under that name.
            c.execute(QString(t.function).replace(QStringLiteral("CREATE FUNCTION"), QStringLiteral("CREATE OR REPLACE FUNCTION")));
            c.execute(t.trigger);
        }
    } else {
        for (const auto& [name, statement] : sqliteTriggers().asKeyValueRange()) {
            // An existing trigger is dropped first, since this CREATE TRIGGER does not replace
            // one.
            c.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + name);
            c.execute(statement);
        }
    }
    // Every line by the rule the triggers keep.
    c.execute(QStringLiteral("UPDATE tSellOutSub SET fProductCode = (SELECT p.fCode FROM tProduct p "
                             "WHERE p.fName = tSellOutSub.FNAME AND p.fSpec = tSellOutSub.FSPEC AND p.fColor = tSellOutSub.FCOLOR "
                             "AND p.fUnitsName = tSellOutSub.FUNITS ORDER BY p.fID LIMIT 1)"));
}

}  // namespace

void updateLineProducts(db::Connection& connection)
{
    // Current triggers imply the column: in the usual case one read of the catalogue.
    if (triggersCurrent(connection) || !hasProductCodeColumn(connection))
        return;
    db::Transaction transaction(connection);
    // The second check runs inside the transaction.
    if (triggersCurrent(connection))  // another workstation did it meanwhile
        return;
    replaceTriggers(connection);
    // The triggers and the recomputed codes are committed together.
    transaction.commit();
    qCInfo(lcDb) << "order lines' product codes brought to the current rule";
}

}  // namespace data
