/*
 * Builds and refills the one-row title dataset. newTitleQuery makes a select that reads only its
 * four parameters, with each column's type declared beforehand. setTitle closes that query, binds
 * code, name and period, and reopens it, so each rebuild replaces the single row.
 */
#include "reports/reporttitle.h"

#include "platform/db/query.h"

namespace reports {

db::Query* newTitleQuery(db::Connection* connection, QObject* owner)
{
    auto* q = new db::Query(connection, owner);
    q->setObjectName(QStringLiteral("qtitle"));
    q->setSQL(QStringLiteral("select :fcode as fcode, :fname as fname, :fdate1 as fdate1, :fdate2 as fdate2"));
    // Each column's type is set here instead of being left to the values bound later.
    q->declareField(QStringLiteral("fcode"), db::ColumnType{db::FieldType::String, 0, 50});
    q->declareField(QStringLiteral("fname"), db::ColumnType{db::FieldType::String, 0, 50});
    q->declareField(QStringLiteral("fdate1"), db::ColumnType{db::FieldType::Date, 0, 0});
    q->declareField(QStringLiteral("fdate2"), db::ColumnType{db::FieldType::Date, 0, 0});
    return q;
}

void setTitle(db::Query& title, const QString& code, const QString& name, const Period& period)
{
    // The query is closed before the parameters change, so that the reopen reads the new values.
    title.close();
    title.setParam(QStringLiteral("fcode"), code);
    title.setParam(QStringLiteral("fname"), name);
    title.setParam(QStringLiteral("fdate1"), period.first);
    title.setParam(QStringLiteral("fdate2"), period.last);
    title.open();
}

}  // namespace reports
