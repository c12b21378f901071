#pragma once
#include "platform/db/rowreader.h"

#include <optional>

struct sqlite3_stmt;

namespace db {

// The rows of a SQLite result read through the SQLite library itself, on the statement the
// driver prepared, bound and ran: each cell goes into the store by its storage class, with no
// QVariant in between (the driver's QVariant is made only for a cell whose storage class is not
// the column's kind, so it is converted as the driver's value would be).
class SqliteRowReader : public RowReader {
public:
    // A reader over q (executed, its first row not yet read), or nullptr, leaving q as it was,
    // when the driver's statement cannot be reached or is not of the library linked here.
    static std::unique_ptr<RowReader> take(Connection& connection, QSqlQuery& q);
    // Calls the connection's progress tick every few thousand steps of its statements, or no
    // longer; nothing when the driver runs on another SQLite library than the one linked here.
    static void watchProgress(Connection& connection, bool on);

    SqliteRowReader(Connection& connection, QSqlQuery query, sqlite3_stmt* statement)
        : RowReader(connection, std::move(query)), statement_(statement) {}

protected:
    void readRest(RowStore& store, int extraColumns) override;

private:
    QVariant driverValue(int column, int storageClass) const;
    DatabaseError stepError(int code);

    sqlite3_stmt* statement_ = nullptr;
};

// Whether the SQLite connection holds an open transaction, asked of the SQLite library itself
// (false once SQLite has ended one on its own, as after a failed commit); nullopt when the
// driver runs on another SQLite library than the one linked here.
std::optional<bool> sqliteInTransaction(const QSqlDatabase& database);

}  // namespace db
