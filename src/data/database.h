#pragma once
#include "platform/db/connection.h"

#include <QString>

namespace data {

// Creates a new SQLite database file with the whole schema and its initial rows, in one
// transaction. Refuses (os::Error) when the file exists; a failed creation leaves no file.
void createDatabase(const QString& path);

// The statements of the schema script, in order (comment lines removed).
QStringList schemaStatements();

// Creates this connection's TEMP work tables tdzdtemp and bill_ysk_tmp when they are missing.
void createWorkTables(db::Connection& connection);

// The tables the schema creates.
QStringList schemaTables();

// Refuses (os::Error naming the database) a database that lacks any table of the schema, or a
// column of one (naming the first table and column missing), but for the columns the program
// added after its first layout (tSellOutSub.fProductCode). A failed read throws DatabaseError.
void verifyDatabase(db::Connection& connection);

// Makes every opening of the connection first check that the database is this system's (before
// anything is written to it), then create its work tables and bring its lines' product codes to
// the current rule (updateLineProducts); creates the work tables now when the connection is
// already open; declares the view columns the catalogue cannot type.
void prepareConnection(db::Connection& connection);

// The codes a database holds twice where it lacks the unique index that refuses them (a database
// made by an earlier build): one line per code, naming the table, the code and how many rows
// hold it, compared as the index compares. Empty for a database that has every such index.
QStringList codesStoredTwice(db::Connection& connection);

// Declares the types of computed view columns (idempotent).
void declareViewColumns();

}  // namespace data
