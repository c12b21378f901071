#pragma once
#include "platform/os/errors.h"

#include <QList>
#include <QString>

namespace db {

using Abort = os::Abort;

// One entry of a connection's error collection.
struct ErrorEntry {
    QString description;
    QString nativeError;  // the driver's native error code, as text
};

// A failure reported by the database (or by the data-access layer about it).
class DatabaseError : public os::Error {
public:
    explicit DatabaseError(const QString& text, const QString& nativeError = QString())
        : os::Error(text), nativeError_(nativeError) {}
    QString nativeError() const { return nativeError_; }

private:
    QString nativeError_;
};

// A COMMIT that went out but whose answer was lost with the connection, while the server could
// not be asked whether it committed: the transaction may be stored or not. transactionId() names
// it for Connection::commitOutcome().
class CommitUnknown : public DatabaseError {
public:
    CommitUnknown(const QString& text, const QString& nativeError, qint64 transactionId)
        : DatabaseError(text, nativeError), transactionId_(transactionId) {}
    qint64 transactionId() const { return transactionId_; }

private:
    qint64 transactionId_ = 0;
};

}  // namespace db
