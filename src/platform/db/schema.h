#pragma once
#include <QHash>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QSqlDatabase;

namespace db {

enum class FieldType { Unknown, String, Integer, Boolean, Decimal, Double, Date, DateTime, Blob };

// What the program knows of a column: its kind, decimals and width.
struct ColumnType {
    FieldType type = FieldType::Unknown;
    int scale = 0;  // decimals of a Decimal column (Currency: 4)
    int size = 0;   // characters of a Text(n) column, 0 when unbounded
    int precision = 0;  // digits of a Decimal(p,s) column; 0 when only the 64-bit units bound it
};

// Parses a declared column type of the schema's vocabulary:
// TEXT(n), INTEGER, DECIMAL(p,s), CURRENCY, DOUBLE, DATE, DATETIME, BOOLEAN, BLOB.
ColumnType parseDeclaredType(const QString& declared);

struct ColumnInfo {
    QString name;
    ColumnType type;
    bool primaryKey = false;
    bool autoIncrement = false;
    bool notNull = false;
    QVariant defaultValue;  // the column's default, already converted to its kind; invalid if none
};

struct TableInfo {
    QString name;
    bool isView = false;
    QList<ColumnInfo> columns;
    const ColumnInfo* column(const QString& name) const;  // case-insensitive
    QStringList primaryKey() const;
};

// The tables and views of one database with their column types, read from the database's
// own catalogue; view columns computed by an expression get their type from overrides.
class Schema {
public:
    // Reads the layout. On a failed read (a statement of the catalogue, also one whose rows
    // broke off) returns its error and keeps nothing: the schema stays empty and not loaded.
    QSqlError load(const QSqlDatabase& db);
    bool isLoaded() const { return loaded_; }
    const TableInfo* table(const QString& name) const;  // case-insensitive
    QStringList tableNames() const;

    // Declares the type of a computed column (of a view) that the catalogue cannot tell.
    static void declareColumn(const QString& object, const QString& column, const ColumnType& type);

private:
    QSqlError loadSqlite(const QSqlDatabase& db);
    QSqlError loadPostgres(const QSqlDatabase& db);

    bool loaded_ = false;
    QHash<QString, TableInfo> tables_;  // key: lower-case name
};

}  // namespace db
