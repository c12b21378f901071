#pragma once
#include "platform/db/connection.h"

#include <QString>
#include <QStringList>

namespace data {

// The schema script's dialect turned into PostgreSQL's, statement by statement:
//   TEXT(n) COLLATE NOCASE -> CITEXT (compares and LIKEs without regard to case), BINARY -> TEXT;
//   DECIMAL(p,s), CURRENCY -> BIGINT (scaled integers); BOOLEAN -> INTEGER 0/1; DOUBLE ->
//   DOUBLE PRECISION; BLOB -> BYTEA; DATE stays DATE;
//   INTEGER PRIMARY KEY AUTOINCREMENT -> an identity column;
//   NOT NULL ON CONFLICT REPLACE DEFAULT x -> NOT NULL DEFAULT x (the Null itself is replaced by
//   a trigger, see postgresStatements).
// Statements other than CREATE [TEMP] TABLE pass unchanged (see postgresStatements for triggers).
QString toPostgres(const QString& statement);

// The whole schema for PostgreSQL from the same script as SQLite: the citext extension, the
// tables, indexes, triggers (each AFTER row trigger's statements in a plpgsql function of its
// name), views and initial rows; per table a trigger that stores a Null written to a
// NOT NULL ON CONFLICT REPLACE column as its default; per identity column a trigger that moves
// its counter past a key stored explicitly; and each column's name and declared type as its comment, which db::Schema reads back.
QStringList postgresStatements();

// Creates the schema and its initial rows in the PostgreSQL database `connection` is open on,
// in one transaction. Refuses (os::Error) a database that already holds any table of the schema.
void createPostgresDatabase(db::Connection& connection);

}  // namespace data
