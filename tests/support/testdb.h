#pragma once
#include "platform/db/connection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A fresh database made from the schema, with a condb.udl naming it in a temporary folder of its
// own. The folder, everything in it and the database go when the object goes.
//
// The backend: SQLite (a file in the folder) unless PURCHASING_TEST_PG names a PostgreSQL server
// as "host=... port=... user=... dbname=<an existing database to administer from>"; then each
// object gets a database of its own, copied from a template that holds the current schema.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();

    // The server of PURCHASING_TEST_PG, or an empty text when the tests run on SQLite.
    static QString postgresServer();
    bool isPostgres() const { return !pgName_.isEmpty(); }

    QString dir() const;
    QString path() const;      // the database file (SQLite)
    QString udlPath() const;   // condb.udl beside it
    QString connectionString() const;  // "FILE NAME=" + udlPath()
    QString initString() const;        // the init string condb.udl holds

    // An opened connection on this database, prepared like the program's (TEMP work tables).
    std::unique_ptr<db::Connection> connect(const QString& name = QStringLiteral("test"));

    // Runs fixture statements (no parameters; several separated by ";" outside quotes);
    // a failure fails the running test with the database's message.
    void exec(db::Connection& connection, const QString& sql);

private:
    QTemporaryDir dir_;
    QString pgName_;  // the PostgreSQL database, empty on SQLite
};

// A row trigger in either dialect: on `event` ("before insert", "after update", "before delete")
// of `table`, for the rows that meet `when` (new.x / old.x; empty for all), runs `statement`.
void addTrigger(db::Connection& connection, const QString& name, const QString& event, const QString& table,
                const QString& when, const QString& statement);
// A trigger that refuses the rows that meet `when` with the error `message`.
void addRefusal(db::Connection& connection, const QString& name, const QString& event, const QString& table,
                const QString& when, const QString& message);
void dropTrigger(db::Connection& connection, const QString& name, const QString& table);
