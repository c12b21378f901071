#pragma once
#include "reports/payables.h"

class QObject;

namespace db {
class Connection;
class Query;
}

namespace reports {

// A one-row dataset that offers templates what the rows of a work table do not carry: the
// supplier or supplier filter (fcode, fname) and the period (fdate1, fdate2, dates) of the
// last rebuild. Before the first rebuild its fields are empty. Offered as "rmdb_title".
db::Query* newTitleQuery(db::Connection* connection, QObject* owner);
void setTitle(db::Query& title, const QString& code, const QString& name, const Period& period);

}  // namespace reports
