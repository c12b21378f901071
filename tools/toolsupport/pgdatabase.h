#pragma once
// A PostgreSQL database made anew for a tool's run. Include only where the data layer is linked.
#include "data/pgschema.h"
#include "platform/db/connection.h"

#include <QString>

namespace tools {

// Drops the database `name` on the server of connInfo ("host=... port=... user=... dbname=<a
// database to administer from>") when it exists, creates it again with the schema and its
// initial rows, and returns where it is.
inline db::ConnectionTarget recreatePostgresDatabase(const QString& connInfo, const QString& name)
{
    db::ConnectionTarget target = db::targetFromConnInfo(connInfo);
    {
        db::Connection admin(QStringLiteral("admin"));
        admin.setConnectionString(db::initStringOf(target));
        admin.open();
        admin.execute(QStringLiteral("drop database if exists %1 with (force)").arg(name));
        admin.execute(QStringLiteral("create database %1").arg(name));
    }
    target.database = name;
    db::Connection c(QStringLiteral("create"));
    c.setConnectionString(db::initStringOf(target));
    c.open();
    data::createPostgresDatabase(c);
    return target;
}

}  // namespace tools
