#pragma once
// A generated SQLite database copied into a PostgreSQL database made anew, and the proof that
// both hold the same rows. Shared by the pgload tool and the benchmarks.
#include "platform/db/connection.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace pgload {

using Log = std::function<void(const QString&)>;

// Makes the database `name` anew on the server of connInfo (schema and initial rows), then, in
// one transaction through psql with the tables' own triggers off, empties every table and COPYs
// every row of the SQLite file into it, every column as stored (the trigger-maintained ones
// included), moves each identity counter to where SQLite's stands and runs ANALYZE. The SQLite
// file is only read. Throws os::Error when any step fails; returns the new database.
db::ConnectionTarget load(const QString& sqlitePath, const QString& connInfo, const QString& name, const Log& log);

// Compares every table of the SQLite file with the PostgreSQL database: row count and a
// checksum of every value of every row (independent of row order), and each identity counter.
// Logs one line per table; returns the differences (empty when both hold the same).
QStringList compare(const QString& sqlitePath, const db::ConnectionTarget& target, const Log& log);

}  // namespace pgload
