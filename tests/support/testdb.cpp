/*
 * Gives each test a fresh database. On SQLite it is a file in a temporary folder; on PostgreSQL it
 * is a database per object, copied from a template that is built once per process and schema hash,
 * behind a server-wide advisory lock that concurrently running test processes share. Either way
 * the constructor writes condb.udl with the init string, and connect() opens connections through
 * that file. exec() splits fixture SQL at semicolons outside single quotes, and the free trigger
 * helpers write the same row trigger in SQLite or PL/pgSQL syntax.
 */
#include "testdb.h"

#include "data/database.h"
#include "data/pgschema.h"
#include "platform/os/errors.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QTest>

namespace {

// A connection to the administering database of PURCHASING_TEST_PG.
std::unique_ptr<db::Connection> adminConnection()
{
    // Uses the PURCHASING_TEST_PG settings unchanged, so it connects to the database named there.
    auto c = std::make_unique<db::Connection>(QStringLiteral("testadmin"));
    c->setConnectionString(db::initStringOf(db::targetFromConnInfo(TestDatabase::postgresServer())));
    c->open();
    return c;
}

// The same server settings with only the database name replaced.
QString pgInitString(const QString& database)
{
    db::ConnectionTarget t = db::targetFromConnInfo(TestDatabase::postgresServer());
    t.database = database;
    return db::initStringOf(t);
}

// The template database holding the current schema, made once per server and schema (its name
// carries the schema's hash); test processes running at once take turns through a lock.
QString pgTemplate(db::Connection& admin)
{
    // Cached for the life of the process, so the lock and the existence check run once; a build
    // that throws leaves it empty and the next call tries again.
    static QString name;
    if (!name.isEmpty())
        return name;
    // The first 12 hex digits of the SHA-1 of all schema statements. Any change to the schema
    // gives a new name and so a new template, while an unchanged schema reuses the one already on
    // the server.
    const QByteArray hash = QCryptographicHash::hash(data::postgresStatements().join(QLatin1Char('\n')).toUtf8(),
                                                     QCryptographicHash::Sha1).toHex().left(12);
    const QString wanted = QStringLiteral("purchasing_tmpl_") + QString::fromLatin1(hash);
    // The advisory lock is held across the whole check-and-build so that two processes cannot both
    // build; the catch releases it before rethrowing.
    admin.execute(QStringLiteral("select pg_advisory_lock(190419)"));
    try {
        if (!admin.scalar(QStringLiteral("select 1 from pg_database where datname = :n"), {{QStringLiteral("n"), wanted}}).isValid()) {
            // Built under a _new name and renamed only when complete, so a build that stopped
            // midway never passes the existence check; a leftover _new is dropped first.
            const QString building = wanted + QStringLiteral("_new");
            admin.execute(QStringLiteral("drop database if exists %1").arg(building));
            admin.execute(QStringLiteral("create database %1").arg(building));
            {
                // Scoped so that this connection is closed before the rename, since PostgreSQL
                // will not rename a database that has sessions connected.
                db::Connection c(QStringLiteral("testtemplate"));
                c.setConnectionString(pgInitString(building));
                c.open();
                data::createPostgresDatabase(c);
                // Tests read lists of rows as SQLite's group_concat(x[, separator]) joins them.
                c.execute(QStringLiteral(
                    "create function group_concat_step(acc text, v anyelement, sep text) returns text"
                    " language sql immutable as $$ select case when v is null then acc when acc is null"
                    " then v::text else acc || sep || v::text end $$"));
                // With no initial state the accumulator starts null, so the first non-null value
                // starts it and null values are skipped. Example: group_concat(x) over 'a', null,
                // 'b' gives 'a,b'.
                c.execute(QStringLiteral(
                    "create function group_concat_step(acc text, v anyelement) returns text language sql"
                    " immutable as $$ select group_concat_step(acc, v, ',') $$"));
                c.execute(QStringLiteral("create aggregate group_concat(anyelement, text) (sfunc = group_concat_step, stype = text)"));
                c.execute(QStringLiteral("create aggregate group_concat(anyelement) (sfunc = group_concat_step, stype = text)"));
            }
            admin.execute(QStringLiteral("alter database %1 rename to %2").arg(building, wanted));
        }
    } catch (...) {
        admin.execute(QStringLiteral("select pg_advisory_unlock(190419)"));
        throw;
    }
    admin.execute(QStringLiteral("select pg_advisory_unlock(190419)"));
    name = wanted;
    return name;
}

}  // namespace

QString TestDatabase::postgresServer() { return qEnvironmentVariable("PURCHASING_TEST_PG"); }

TestDatabase::TestDatabase()
{
    // Every backend needs the folder, at least for condb.udl.
    if (!dir_.isValid())
        qFatal("TestDatabase: cannot create a temporary folder");
    try {
        if (postgresServer().isEmpty()) {
            data::createDatabase(path());
        } else {
            // The process id keeps names apart between test processes; the counter keeps them
            // apart between TestDatabase objects of one process.
            static QAtomicInt counter;
            const QString name = QStringLiteral("purchasing_test_%1_%2")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(counter.fetchAndAddRelaxed(1));
            auto admin = adminConnection();
            // The copy brings the schema and the group_concat aggregates without running them
            // again.
            admin->execute(QStringLiteral("create database %1 template %2").arg(name, pgTemplate(*admin)));
            pgName_ = name;
        }
        // On both backends, connect() reaches the database only through this file.
        db::writeUdlFile(udlPath(), initString());
    } catch (const std::exception& e) {
        // Any failure to set up ends the whole test process, not just the running test.
        qFatal("TestDatabase: %s", qPrintable(os::errorText(e)));
    }
}

TestDatabase::~TestDatabase()
{
    // On SQLite the database file goes with the temporary folder.
    if (!isPostgres())
        return;
    try {
        // with (force) ends sessions still connected, such as connections a test left open; a
        // failure only warns, because this runs in a destructor.
        adminConnection()->execute(QStringLiteral("drop database if exists %1 with (force)").arg(pgName_));
    } catch (const std::exception& e) {
        qWarning("TestDatabase: %s", qPrintable(os::errorText(e)));
    }
}

QString TestDatabase::initString() const
{
    return isPostgres() ? pgInitString(pgName_) : QStringLiteral("Provider=SQLite;Data Source=purchasing.db");
}

QString TestDatabase::dir() const { return dir_.path(); }
QString TestDatabase::path() const { return QDir(dir_.path()).filePath(QStringLiteral("purchasing.db")); }
QString TestDatabase::udlPath() const { return QDir(dir_.path()).filePath(QStringLiteral("condb.udl")); }
QString TestDatabase::connectionString() const { return QStringLiteral("FILE NAME=") + udlPath(); }

// Prepared before opening. An open failure fails the running test, yet the unopened connection is
// still returned, so the test goes on until its next check.
std::unique_ptr<db::Connection> TestDatabase::connect(const QString& name)
{
    auto c = std::make_unique<db::Connection>(name);
    data::prepareConnection(*c);
    c->setConnectionString(connectionString());
    try {
        c->open();
    } catch (const std::exception& e) {
        QTest::qFail(qPrintable(QStringLiteral("TestDatabase::connect: ") + os::errorText(e)), __FILE__, __LINE__);
    }
    return c;
}

// Only single quotes toggle the state, so an escaped '' toggles twice and leaves it as it was.
// Example: "insert into t values ('a;b'); select 1" gives two statements, the first keeping 'a;b'
// whole.
void TestDatabase::exec(db::Connection& connection, const QString& sql)
{
    // Statements end at a ";" outside quotes.
    QStringList statements;
    QString current;
    bool quoted = false;
    for (const QChar ch : sql) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (ch == QLatin1Char(';') && !quoted) {
            statements << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    // Text after the last ";" is a statement too; blank pieces are skipped below.
    statements << current;
    for (const QString& statement : statements) {
        if (statement.trimmed().isEmpty())
            continue;
        try {
            connection.execute(statement);
        } catch (const std::exception& e) {
            QTest::qFail(qPrintable(QStringLiteral("TestDatabase::exec: %1\n%2").arg(os::errorText(e), statement)),
                         __FILE__, __LINE__);
            // Stops at the first failure; the statements before it stay executed.
            return;
        }
    }
}

// SQLite runs the statement straight in the trigger body. PostgreSQL needs it wrapped in a
// PL/pgSQL function named <name>_fn, which returns old for deletes and new otherwise so that a
// before trigger lets the row through. The condition goes bare after when in SQLite and in
// parentheses in PostgreSQL.
void addTrigger(db::Connection& connection, const QString& name, const QString& event, const QString& table,
                const QString& when, const QString& statement)
{
    if (connection.provider() == db::Provider::SQLite) {
        connection.execute(QStringLiteral("create trigger %1 %2 on %3 %4 begin %5; end")
                               .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("when ") + when, statement));
        return;
    }
    connection.execute(QStringLiteral("create function %1_fn() returns trigger language plpgsql as $$ begin %2; "
                                      "if tg_op = 'DELETE' then return old; end if; return new; end $$")
                           .arg(name, statement));
    connection.execute(QStringLiteral("create trigger %1 %2 on %3 for each row %4 execute function %1_fn()")
                           .arg(name, event, table, when.isEmpty() ? QString() : QStringLiteral("when (%1)").arg(when)));
}

// The message goes between single quotes unescaped, so it must not hold one; in either dialect
// raising it aborts the statement that wrote the row.
void addRefusal(db::Connection& connection, const QString& name, const QString& event, const QString& table,
                const QString& when, const QString& message)
{
    const QString statement = connection.provider() == db::Provider::SQLite
                                  ? QStringLiteral("select raise(abort, '%1')").arg(message)
                                  : QStringLiteral("raise exception '%1'").arg(message);
    addTrigger(connection, name, event, table, when, statement);
}

// PostgreSQL trigger names belong to a table, so the table is needed there; SQLite trigger names
// are per schema.
void dropTrigger(db::Connection& connection, const QString& name, const QString& table)
{
    connection.execute(connection.provider() == db::Provider::SQLite
                           ? QStringLiteral("drop trigger %1").arg(name)
                           : QStringLiteral("drop trigger %1 on %2").arg(name, table));
}
