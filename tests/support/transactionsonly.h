#pragma once
#include "platform/db/connection.h"

#include <QString>
#include <QStringList>

// While it lives, a row written (inserted, updated or deleted) in one of the tables through the
// connection outside a transaction it began is refused by the database with message(), so that
// a test sees every write run in a transaction. How it tells: SQLite: the connection is in
// autocommit mode (TEMP triggers of this connection alone); PostgreSQL: the statement is the
// first of its transaction (triggers on the tables, for every connection).
class TransactionsOnly {
public:
    TransactionsOnly(db::Connection& connection, const QStringList& tables);
    ~TransactionsOnly();
    TransactionsOnly(const TransactionsOnly&) = delete;
    TransactionsOnly& operator=(const TransactionsOnly&) = delete;

    static QString message();

private:
    db::Connection& connection_;
    QStringList tables_;
};
