/*
 * Installs triggers that abort writes made outside a transaction, and the destructor drops them
 * again. On SQLite it registers an in_transaction() SQL function on the connection's native handle
 * and adds TEMP before-insert, before-update and before-delete triggers per table that raise when
 * it returns 0. On PostgreSQL a single trigger function compares statement_timestamp() with
 * transaction_timestamp(), and one trigger per table calls it. The destructor drops exactly the
 * names the constructor built from tables_.
 */
#include "transactionsonly.h"

#include <QSqlDriver>
#include <sqlite3.h>

namespace {

const char* const kMessage = "written outside a transaction";
const char* const kEvents[] = {"insert", "update", "delete"};

// The type name is checked first because the cast below is valid only when the variant holds a
// sqlite3*.
sqlite3* sqliteHandle(db::Connection& connection)
{
    const QVariant handle = connection.database().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        qFatal("TransactionsOnly: no SQLite handle");
    return *static_cast<sqlite3* const*>(handle.constData());
}

// in_transaction(): 1 inside a transaction the connection began, 0 in autocommit mode.
void inTransaction(sqlite3_context* context, int, sqlite3_value**)
{
    // sqlite3_get_autocommit is nonzero outside an explicit transaction, so its negation gives 1
    // inside one.
    sqlite3_result_int(context, !sqlite3_get_autocommit(sqlite3_context_db_handle(context)));
}

}  // namespace

TransactionsOnly::TransactionsOnly(db::Connection& connection, const QStringList& tables)
    : connection_(connection), tables_(tables)
{
    if (connection_.provider() == db::Provider::SQLite) {
        if (sqlite3_create_function_v2(sqliteHandle(connection_), "in_transaction", 0, SQLITE_UTF8, nullptr, inTransaction,
                                       nullptr, nullptr, nullptr)
            != SQLITE_OK)
            qFatal("TransactionsOnly: in_transaction() not registered");
        for (const QString& table : tables_)
            for (const char* event : kEvents)
                connection_.execute(QStringLiteral("create temp trigger transactions_only_%1_%2 before %2 on main.%1 "
                                                   "begin select raise(abort, '%3') where not in_transaction(); end")
                                        .arg(table, QLatin1String(event), QLatin1String(kMessage)));
        return;
    }
    // In autocommit each statement is its own transaction, so the two timestamps are equal; after
    // a BEGIN the write is a later statement, and its statement_timestamp is later.
    connection_.execute(QStringLiteral("create function transactions_only() returns trigger language plpgsql as $$ begin "
                                       "if statement_timestamp() = transaction_timestamp() then raise exception '%1'; end if; "
                                       "if tg_op = 'DELETE' then return old; end if; return new; end $$")
                            .arg(QLatin1String(kMessage)));
    // These triggers sit on the tables themselves, not in TEMP, so they apply to every connection
    // until the destructor drops them.
    for (const QString& table : tables_)
        connection_.execute(QStringLiteral("create trigger transactions_only before insert or update or delete on %1 "
                                           "for each row execute function transactions_only()")
                                .arg(table));
}

TransactionsOnly::~TransactionsOnly()
{
    if (connection_.provider() == db::Provider::SQLite) {
        for (const QString& table : tables_)
            for (const char* event : kEvents)
                connection_.execute(QStringLiteral("drop trigger transactions_only_%1_%2").arg(table, QLatin1String(event)));
        return;
    }
    for (const QString& table : tables_)
        connection_.execute(QStringLiteral("drop trigger transactions_only on %1").arg(table));
    // Dropped after the triggers, because PostgreSQL refuses to drop a function that triggers
    // still use.
    connection_.execute(QStringLiteral("drop function transactions_only()"));
}

QString TransactionsOnly::message() { return QString::fromLatin1(kMessage); }
