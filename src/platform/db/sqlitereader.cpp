/*
 * Reads SQLite query results by stepping the driver's own prepared statement through the SQLite
 * library, and reaches that library for the transaction state and a progress callback. take,
 * watchProgress and sqliteInTransaction each pull the raw sqlite3 pointer out of the driver's
 * handle QVariant and check that the driver runs on the linked library. On a mismatch they decline
 * with nullptr, nullopt or nothing, leaving the work to the driver. readRest steps the statement
 * to its end, appending each cell by its column's kind. A failed step becomes a DatabaseError
 * after the statement is reset.
 */
#include "platform/db/sqlitereader.h"

#include "platform/db/log.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <sqlite3.h>

namespace db {

namespace {

// Whether the driver runs on the SQLite library this program is linked to (the system's), so
// that its statements may be stepped here. Asked once.
bool sameLibrary(const QSqlDatabase& database)
{
    // The static is set on the first call only, so the versions are compared on whichever database
    // first reaches here, and every later call reuses that answer.
    static const bool same = [&database] {
        QSqlQuery q(database);
        // A failed probe yields an empty string, which never equals a library version, so it
        // counts as a different library.
        const QString driver = q.exec(QStringLiteral("select sqlite_version()")) && q.next() ? q.value(0).toString() : QString();
        if (driver == QLatin1String(sqlite3_libversion()))
            return true;
        qCInfo(lcDb) << "rows read through the driver: its SQLite library" << driver << "is not the one linked,"
                     << sqlite3_libversion();
        return false;
    }();
    return same;
}

template <typename T>
T handleOf(const QVariant& handle, const char* typeName)
{
    // The pointer type is matched by its type name as text; an invalid handle or another name
    // gives nullptr.
    return handle.isValid() && qstrcmp(handle.typeName(), typeName) == 0 ? *static_cast<const T*>(handle.constData())
                                                                          : nullptr;
}

}  // namespace

std::optional<bool> sqliteInTransaction(const QSqlDatabase& database)
{
    auto* handle = handleOf<sqlite3*>(database.driver()->handle(), "sqlite3*");
    if (!handle || !sameLibrary(database))
        return std::nullopt;
    // sqlite3_get_autocommit returns nonzero outside a transaction, so zero means one is open.
    return sqlite3_get_autocommit(handle) == 0;
}

std::unique_ptr<RowReader> SqliteRowReader::take(Connection& connection, QSqlQuery& q)
{
    const QSqlDatabase database = connection.database();
    auto* statement = handleOf<sqlite3_stmt*>(q.result()->handle(), "sqlite3_stmt*");
    auto* handle = handleOf<sqlite3*>(database.driver()->handle(), "sqlite3*");
    // The statement must be a select and belong to this connection's sqlite3 handle; otherwise q
    // is left for the driver to read.
    if (!statement || !handle || !q.isSelect() || !sameLibrary(database) || sqlite3_db_handle(statement) != handle)
        return nullptr;
    return std::make_unique<SqliteRowReader>(connection, std::move(q), statement);
}

void SqliteRowReader::watchProgress(Connection& connection, bool on)
{
    const QSqlDatabase database = connection.database();
    auto* handle = handleOf<sqlite3*>(database.driver()->handle(), "sqlite3*");
    if (!handle || !sameLibrary(database))
        return;
    if (!on) {
        // A null callback removes the handler installed below.
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        return;
    }
    // SQLite calls this about every 10000 virtual machine instructions; returning 0 lets the
    // statement go on, since nonzero would interrupt it. The connection is the context pointer, so
    // it must outlive the handler or switch it off.
    sqlite3_progress_handler(handle, 10000, [](void* c) -> int {
        if (const auto& tick = static_cast<Connection*>(c)->progressTick())
            tick();
        return 0;
    }, &connection);
}

void SqliteRowReader::readRest(RowStore& store, int extraColumns)
{
    sqlite3_stmt* const s = statement_;
    const int n = int(kinds_.size());
    // Only the first n columns come from the statement; the extra ones are filled after them.
    const RowStore::ColumnKind* kinds = kinds_.data();
    for (;;) {
        const int code = sqlite3_step(s);
        if (code == SQLITE_DONE)
            return;
        // Any other code, such as a busy or error result, ends the read by throwing.
        if (code != SQLITE_ROW)
            throw stepError(code);
        for (int i = 0; i < n; ++i) {
            const int type = sqlite3_column_type(s, i);
            switch (kinds[i]) {
            case RowStore::ColumnKind::Integer:
                if (type == SQLITE_INTEGER) {
                    store.appendInteger(i, sqlite3_column_int64(s, i));
                    // continue moves to the next column. break falls through to the Null or
                    // variant handling below when the storage class differs from the kind, e.g.
                    // text '12' in an Integer column becomes the driver's QString "12".
                    continue;
                }
                break;
            case RowStore::ColumnKind::Real:
                if (type == SQLITE_FLOAT) {
                    store.appendReal(i, sqlite3_column_double(s, i));
                    continue;
                }
                break;
            case RowStore::ColumnKind::Text:
                if (type == SQLITE_TEXT) {
                    const auto* chars = static_cast<const char16_t*>(sqlite3_column_text16(s, i));
                    if (chars) {
                        // Bytes halved give UTF-16 units: 6 bytes make 3 characters.
                        store.appendText(i, QStringView(chars, sqlite3_column_bytes16(s, i) / 2));
                        continue;
                    }
                }
                break;
            case RowStore::ColumnKind::Variant:
                break;
            }
            if (type == SQLITE_NULL)
                store.appendNull(i);
            else
                store.appendVariant(i, driverValue(i, type));
        }
        // Columns the caller adds past the statement's own get Null, so every row has the same
        // width.
        for (int e = 0; e < extraColumns; ++e)
            store.appendNull(n + e);
        store.finishRow();
    }
}

// The value the driver gives for a cell that is not Null.
QVariant SqliteRowReader::driverValue(int column, int storageClass) const
{
    sqlite3_stmt* const s = statement_;
    switch (storageClass) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(s, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(s, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, column)),
                                   sqlite3_column_bytes(s, column)));
    default:
        return QVariant(QString(static_cast<const QChar*>(sqlite3_column_text16(s, column)),
                                sqlite3_column_bytes16(s, column) / 2));
    }
}

// The driver's report of a row it could not read: the library's message and code.
DatabaseError SqliteRowReader::stepError(int code)
{
    // Here sqlite3_reset returns the code of the failed step.
    if (code == SQLITE_ERROR || code == SQLITE_CONSTRAINT)
        code = sqlite3_reset(statement_);  // the specific error
    // The message is read before the reset below.
    const QString message = QString(static_cast<const QChar*>(sqlite3_errmsg16(sqlite3_db_handle(statement_))));
    sqlite3_reset(statement_);
    // The code goes in as decimal text, as a native error code.
    return fetchError(QSqlError(QStringLiteral("Unable to fetch row"), message, QSqlError::ConnectionError,
                                QString::number(code)));
}

}  // namespace db
