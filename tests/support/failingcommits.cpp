#include "failingcommits.h"

#include <QSqlDriver>
#include <QTest>
#include <sqlite3.h>

namespace {

const char* const kMessage = "提交被拒绝";

sqlite3* sqliteHandle(db::Connection& connection)
{
    const QVariant handle = connection.database().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        qFatal("FailingCommits: no SQLite handle");
    return *static_cast<sqlite3* const*>(handle.constData());
}

}  // namespace

FailingCommits::FailingCommits(db::Connection& connection, const QStringList& tables)
    : connection_(connection), tables_(tables)
{
    if (connection_.provider() == db::Provider::SQLite) {
        sqlite3_commit_hook(sqliteHandle(connection_), [](void*) { return 1; }, nullptr);
        return;
    }
    connection_.execute(QStringLiteral("create function failing_commit() returns trigger language plpgsql as "
                                       "$$ begin raise exception '%1'; end $$").arg(QString::fromUtf8(kMessage)));
    for (const QString& table : tables_)
        connection_.execute(QStringLiteral("create constraint trigger failing_commit after insert or update or delete on %1 "
                                           "deferrable initially deferred for each row execute function failing_commit()")
                                .arg(table));
}

FailingCommits::~FailingCommits()
{
    if (connection_.provider() == db::Provider::SQLite) {
        sqlite3_commit_hook(sqliteHandle(connection_), nullptr, nullptr);
        return;
    }
    for (const QString& table : tables_)
        connection_.execute(QStringLiteral("drop trigger failing_commit on %1").arg(table));
    connection_.execute(QStringLiteral("drop function failing_commit()"));
}

QString FailingCommits::message() const
{
    return connection_.provider() == db::Provider::SQLite ? QStringLiteral("constraint failed") : QString::fromUtf8(kMessage);
}
