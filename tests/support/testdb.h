#pragma once
#include "platform/db/connection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A fresh database made from the schema, in a temporary folder of its own, with a condb.udl
// beside it. The folder and everything in it go when the object goes.
class TestDatabase {
public:
    TestDatabase();

    QString dir() const;
    QString path() const;      // the database file
    QString udlPath() const;   // condb.udl beside it
    QString connectionString() const;  // "FILE NAME=" + udlPath()

    // An opened connection on this database, prepared like the program's (TEMP work tables).
    std::unique_ptr<db::Connection> connect(const QString& name = QStringLiteral("test"));

    // Runs fixture statements (no parameters; several separated by ";" outside quotes);
    // a failure fails the running test with the database's message.
    void exec(db::Connection& connection, const QString& sql);

private:
    QTemporaryDir dir_;
};
