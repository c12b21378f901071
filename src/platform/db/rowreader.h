#pragma once
#include "platform/db/connection.h"
#include "platform/db/rowstore.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

namespace db {

// Runs a select and reads its rows into a RowStore, the way that is quickest for the backend.
// Every reader gives the same columns, values and errors as a QSqlQuery over the statement:
// the record (names, types) and the first row are the driver's own, the cells stored from each
// row are what appending the driver's value for it to the store would store.
class RowReader {
public:
    // Runs the select with its named parameters (as sql::read: it only reads) and reads the first
    // row; throws DatabaseError (recorded on the connection) as sql::read does.
    static std::unique_ptr<RowReader> run(Connection& connection, const QString& statement, const QVariantMap& params);
    virtual ~RowReader();

    const QSqlRecord& record() const { return record_; }
    // The driver's values of the first row; empty when the result has no rows.
    const QVariantList& firstRow() const { return first_; }

    // Appends every row, the first included, to store, whose first record().count() columns are
    // the result's (any further ones get Null); ends with finishLoading(). A row that cannot be
    // read throws DatabaseError (recorded on the connection); the rows before it stay appended.
    void readInto(RowStore& store);

protected:
    RowReader(Connection& connection, QSqlQuery query);
    // Appends the rows after the first.
    virtual void readRest(RowStore& store, int extraColumns) = 0;
    // Appends one row of driver values.
    void appendRow(RowStore& store, int extraColumns, const QVariant* values);
    // The error of a row the driver could not read.
    DatabaseError fetchError(const QSqlError& error);

    Connection& connection_;
    QSqlQuery query_;
    QSqlRecord record_;
    QVariantList first_;
    std::vector<RowStore::ColumnKind> kinds_;  // of the result's columns in the store
};

// The rows through QSqlQuery, one QVariant per cell: any backend.
class DriverRowReader : public RowReader {
public:
    DriverRowReader(Connection& connection, QSqlQuery query) : RowReader(connection, std::move(query)) {}

protected:
    void readRest(RowStore& store, int extraColumns) override;
};

}  // namespace db
