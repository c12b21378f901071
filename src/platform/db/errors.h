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

}  // namespace db
