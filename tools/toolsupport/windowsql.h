#pragma once
// The SQL a window's opening runs, timed without the window: every open dataset of the window
// (its children) run again bare through QSqlQuery, every value of every row read.
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/sql.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tools {

// Milliseconds for the statements of the open datasets under window, run one after another.
inline double windowSqlMs(QObject* window, db::Connection& connection)
{
    double ms = 0;
    for (db::Query* q : window->findChildren<db::Query*>()) {
        if (!q->isActive() || q->sql().trimmed().isEmpty())
            continue;
        QVariantMap params;
        for (const QString& name : q->paramNames())
            params.insert(name, q->param(name));
        QElapsedTimer t;
        t.start();
        QSqlQuery bare = db::sql::read(connection, q->sql(), params, true);
        const int n = bare.record().count();
        while (bare.next())
            for (int i = 0; i < n; ++i)
                bare.value(i);
        ms += double(t.nsecsElapsed()) / 1e6;
    }
    return ms;
}

}  // namespace tools
