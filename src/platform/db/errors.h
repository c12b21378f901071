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
    explicit DatabaseError(const QString& text, const QString& nativeError = QString(), const QString& reason = QString())
        : os::Error(text), nativeError_(nativeError), reason_(reason) {}
    QString nativeError() const { return nativeError_; }
    // The database's or driver's own words when the text frames them ("重新连接失败：…"), else the text.
    QString reason() const { return reason_.isEmpty() ? text() : reason_; }

private:
    QString nativeError_;
    QString reason_;
};

// A write whose outcome is not known: a COMMIT that went out but whose answer was lost with the
// connection while the server could not be asked whether it committed (the transaction may be
// stored or not), or a write refused because such an outcome is still not known. transactionId()
// names the transaction (Connection::describeUnknownWrite).
class CommitUnknown : public DatabaseError {
public:
    CommitUnknown(const QString& text, const QString& nativeError, qint64 transactionId, const QString& why = QString())
        : DatabaseError(text, nativeError), transactionId_(transactionId), why_(why) {}
    qint64 transactionId() const { return transactionId_; }
    // Why the server could not tell (empty when not known), for a writer that words it itself.
    QString why() const { return why_; }

private:
    qint64 transactionId_ = 0;
    QString why_;
};

}  // namespace db
