/*
 * Reads a select's result into a RowStore. run() executes the statement and prefers the SQLite
 * reader when the provider is SQLite and that reader takes the query; otherwise it falls back to a
 * DriverRowReader over the same QSqlQuery. The constructor fetches the first row eagerly, so the
 * record and first values are known before rows are stored. readInto() notes each column's storage
 * kind, appends the first row, then lets readRest() append the others. appendRow() converts each
 * driver value to its column's kind and gives any extra store columns Null.
 */
#include "platform/db/rowreader.h"

#include "platform/db/sql.h"
#include "platform/db/sqlitereader.h"

#include "platform/os/errors.h"

#include <QScopeGuard>
#include <cmath>

namespace db {

namespace {

// PostgreSQL's value for an integer column (sums of BIGINT come as NUMERIC): a number past 64
// bits is refused, never wrapped or saturated; anything else converts as before. (SQLite's own
// values convert as its library converts them.)
qint64 integerOf(const QVariant& v)
{
    bool ok = false;
    // A Double skips toLongLong, which would convert it without refusing, so it reaches the range
    // check.
    if (v.typeId() != QMetaType::Double) {
        const qint64 n = v.toLongLong(&ok);
        if (ok)
            return n;
    }
    // For example, the text "9223372036854775808" fails toLongLong but reads as 2^63, which is not
    // below the limit, so it throws; an infinity throws too.
    const double d = v.toDouble(&ok);
    // 2^63 is exactly representable; every finite double below it in magnitude fits.
    if (ok && !std::isnan(d) && !(std::fabs(d) < 9223372036854775808.0))
        throw os::Error(QStringLiteral("数值超出范围：%1").arg(v.toString()));
    // In-range doubles, NaN and values that are not numbers convert as toLongLong does.
    return v.toLongLong();
}

}  // namespace

std::unique_ptr<RowReader> RowReader::run(Connection& connection, const QString& statement, const QVariantMap& params)
{
    QSqlQuery q = sql::read(connection, statement, params, true);
    // When take() declines, q is still the whole query and goes to the driver reader.
    if (connection.provider() == Provider::SQLite)
        if (auto reader = SqliteRowReader::take(connection, q))
            return reader;
    return std::make_unique<DriverRowReader>(connection, std::move(q));
}

RowReader::RowReader(Connection& connection, QSqlQuery query)
    : connection_(connection), query_(std::move(query)), record_(query_.record())
{
    // No row and no error means an empty result, which leaves first_ empty.
    if (query_.next()) {
        first_.reserve(record_.count());
        for (int i = 0; i < record_.count(); ++i)
            first_ << query_.value(i);
    } else if (query_.lastError().isValid()) {
        throw fetchError(query_.lastError());
    }
}

RowReader::~RowReader() = default;

void RowReader::readInto(RowStore& store)
{
    const int n = record_.count();
    kinds_.clear();
    for (int i = 0; i < n; ++i)
        kinds_.push_back(store.kind(i));
    // For example, a store of 7 columns over a 5-column result gives each row 2 trailing Nulls.
    const int extra = store.columnCount() - n;
    // The rows read are stored and the statement released, also when a row cannot be read.
    const auto finish = qScopeGuard([&] {
        store.finishLoading();
        query_.finish();
    });
    // readRest() runs only after a first row; an empty result still reaches finishLoading through
    // the guard.
    if (!first_.isEmpty()) {
        appendRow(store, extra, first_.constData());
        readRest(store, extra);
    }
}

void RowReader::appendRow(RowStore& store, int extraColumns, const QVariant* values)
{
    const int n = int(kinds_.size());
    const bool postgres = connection_.provider() == Provider::PostgreSQL;
    for (int i = 0; i < n; ++i) {
        const QVariant& v = values[i];
        if (v.isNull()) {
            store.appendNull(i);
            continue;
        }
        // The driver's values as they are: no converted copies.
        switch (kinds_[size_t(i)]) {
        case RowStore::ColumnKind::Integer:
            // A LongLong is read straight from the variant; other values are range-checked on
            // PostgreSQL and converted plainly elsewhere.
            store.appendInteger(i, v.typeId() == QMetaType::LongLong ? *static_cast<const qlonglong*>(v.constData())
                                                                     : postgres ? integerOf(v) : v.toLongLong());
            break;
        case RowStore::ColumnKind::Real: store.appendReal(i, v.toDouble()); break;
        case RowStore::ColumnKind::Text:
            if (v.typeId() == QMetaType::QString)
                store.appendText(i, *static_cast<const QString*>(v.constData()));
            else
                store.appendText(i, v.toString());
            break;
        case RowStore::ColumnKind::Variant: store.appendVariant(i, v); break;
        }
    }
    for (int e = 0; e < extraColumns; ++e)
        store.appendNull(n + e);
    store.finishRow();
}

DatabaseError RowReader::fetchError(const QSqlError& error)
{
    // Records the message on the connection and returns the error for the caller to throw.
    return connection_.recordError(sql::errorMessage(connection_.provider(), error), error.nativeErrorCode());
}

void DriverRowReader::readRest(RowStore& store, int extraColumns)
{
    const int n = record_.count();
    // A single buffer is reused for every row.
    QVariantList values(n);
    const std::function<void()>& tick = connection_.progressTick();
    // row starts at 1 because the first row was already appended, so tick fires at rows 4096, 8192
    // and so on.
    for (int row = 1; query_.next(); ++row) {
        for (int i = 0; i < n; ++i)
            values[i] = query_.value(i);
        appendRow(store, extraColumns, values.constData());
        if (tick && row % 4096 == 0)
            tick();
    }
    // next() returns false both at the end and on a failed fetch; lastError tells the two apart.
    if (query_.lastError().isValid())
        throw fetchError(query_.lastError());
}

}  // namespace db
