#pragma once
#include "platform/db/query.h"

#include <QPointer>
#include <QString>

namespace masterdata {

// While it lives, the failed posts and deletes of a dataset that a window uses but does not
// own (the shared datasets of DM) are logged under the window's name; the failure itself goes
// on to the caller (the platform's message). The dataset's own error handlers come back when
// the guard goes.
class WriteFailureLog {
public:
    WriteFailureLog(db::Query* query, const QString& window);
    ~WriteFailureLog();
    WriteFailureLog(const WriteFailureLog&) = delete;
    WriteFailureLog& operator=(const WriteFailureLog&) = delete;

private:
    QPointer<db::Query> query_;
    db::Query::ErrorHandler previousPost_;
    db::Query::ErrorHandler previousDelete_;
};

}  // namespace masterdata
