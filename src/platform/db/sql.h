#pragma once
#include "platform/db/connection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Portable SQL: named parameters and the few dialect differences, in one place.
namespace db::sql {

// How a parameter stands in a statement: as the pattern of "LIKE :name" everywhere it stands
// (with or without an ESCAPE clause after it), or otherwise.
enum class ParamRole { Other, LikePattern, EscapedLikePattern };

// A statement with its named parameters rewritten to ASCII placeholders (:p0, :p1, ...).
// Names are compared without regard to case; a name may be Chinese (":帐号").
struct ParsedStatement {
    QString text;            // the statement as the driver receives it
    QStringList paramNames;  // distinct names in order of first appearance, as written
    QStringList placeholders;  // the placeholder of each name (":p0", ...)
    QList<ParamRole> roles;    // the role of each name
};
ParsedStatement parse(const QString& sql);

// Converts a value to what the database stores: dates as 'yyyy-MM-dd' (with a time as
// 'yyyy-MM-dd HH:mm:ss'), booleans as 0/1, Decimal as its units at its own scale (rescale it to
// the column's decimals before binding it against a Decimal column).
QVariant toStorage(const QVariant& value);

// The text of a failed statement's error as the user reads it: the database's message
// (PostgreSQL: its message line). A failure the user can do something about (disk full, read-only,
// busy or locked, a text or search too long for the database, the server's connection ended),
// told by its native code (SQLite's result code, PostgreSQL's SQLSTATE) where one tells, is said
// in Chinese with what to do, the database's message after it in brackets; it is logged (lcDb).
// A lost connection is said as not done (outcomeKnown) or as not known whether done.
QString errorMessage(Provider p, const QSqlError& error, bool outcomeKnown = true);
// Whether a failure is the server's connection ended or broken, told by its SQLSTATE (libpq's
// own report of a broken line carries none: by its wording).
bool isConnectionLost(Provider p, const QSqlError& error);
// What a lost connection to the server means for the operation: not done (outcomeKnown), or
// not known whether done, with what to do.
QString connectionLostText(bool outcomeKnown);

// Whether a failure is the unique index of table.column refusing a value already stored. Such an
// index is named ux_<table>_<column> (PostgreSQL's message names the index; SQLite's names it for
// an index on an expression of the column, else the indexed columns, column among them).
bool isUniqueViolation(Provider p, const DatabaseError& error, const QString& table, const QString& column);

// The longest LIKE pattern a statement searches with, in UTF-8 bytes (what SQLite takes).
constexpr int kLikePatternBytes = 50000;

// Prepares and runs a statement; throws DatabaseError (recorded on the connection) on failure.
// Outside a transaction, a statement that fails because the server had dropped the connection
// runs once more on a new one when it never went out (the line was dead before it was sent: its
// prepare tells, or, for one without parameters on PostgreSQL, a trial of the line before it);
// one that went out, whose answer was lost, may have been applied and is reported, never run
// twice; the next statement connects again. Inside a transaction a lost connection is reported.
// params: name -> value, names compared without regard to case. A text searches on PostgreSQL
// as on SQLite: a LIKE pattern without ESCAPE takes a backslash as itself, a LIKE pattern ends
// at a NUL, and in a query any other text holding a NUL (which no PostgreSQL text can hold)
// equals nothing. A longer LIKE pattern than kLikePatternBytes searches on both by its longest
// beginning that fits followed by '%' (an escape '\\' is not left without its character): it finds
// what the whole pattern finds among texts shorter than that beginning's characters other than '%'.
QSqlQuery exec(Connection& connection, const QString& statement, const QVariantMap& params = {},
               bool forwardOnly = true);
// Runs a statement as exec() does, for a caller that only reads with it (a dataset's opening, a
// look-up, Connection::scalar): outside a transaction it runs once more on a new connection also
// when its answer was lost. The caller vouches that running it twice changes nothing; whatever
// may write (a data change, also inside WITH; a function that writes, such as nextval) goes
// through exec(). The text is not examined.
QSqlQuery read(Connection& connection, const QString& statement, const QVariantMap& params = {},
               bool forwardOnly = true);

// The tables and views a select names after FROM and JOIN (and in comma lists), in order.
QStringList referencedTables(const QString& sql);
// The single table of "select ... from T [where ...]" with no join; empty otherwise.
QString updatableTable(const QString& sql);

// Dialect helpers.
QString monthOf(Provider p, const QString& dateExpr);   // month number of a date column
QString yearOf(Provider p, const QString& dateExpr);
// A Decimal column of the given scale as a floating number, for arithmetic into Double columns.
QString decimalAsReal(const QString& expr, int scale);
// Null-safe equality ("a IS b" / "a IS NOT DISTINCT FROM b").
QString nullSafeEquals(Provider p, const QString& left, const QString& right);

}  // namespace db::sql
