#include "masterdata/infobase.h"

#include "data/datamodule.h"
#include "platform/os/errors.h"

QString GetADOErrorText(const std::exception* e, const db::Connection* connection)
{
    if (!connection && dmClient)
        connection = dmClient->adocnClothing;
    if (connection && !connection->errors().isEmpty()) {
        const db::ErrorEntry& first = connection->errors().first();
        bool numeric = false;
        const qint64 code = first.nativeError.trimmed().toLongLong(&numeric);
        const QString native = numeric ? QString::number(code)
                                       : (first.nativeError.trimmed().isEmpty() ? QStringLiteral("0") : first.nativeError.trimmed());
        return QStringLiteral("\n\r") + first.description + QStringLiteral(" (错误码:") + native + QStringLiteral(")");
    }
    return e ? os::errorText(*e) : QString();
}
