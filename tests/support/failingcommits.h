#pragma once
#include "platform/db/connection.h"

#include <QString>
#include <QStringList>

// While it lives, the commits of writes on the connection fail in the database itself, which
// then ends the transaction:
//   SQLite: a commit hook turns each commit of the connection into a rollback (as SQLite undoes a
//           commit that finds the disk full);
//   PostgreSQL: a deferred constraint trigger on each of the tables raises at commit.
class FailingCommits {
public:
    FailingCommits(db::Connection& connection, const QStringList& tables);
    ~FailingCommits();
    FailingCommits(const FailingCommits&) = delete;
    FailingCommits& operator=(const FailingCommits&) = delete;

    // The database's message for such a commit.
    QString message() const;

private:
    db::Connection& connection_;
    QStringList tables_;
};
