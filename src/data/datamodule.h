#pragma once
#include "platform/db/connection.h"
#include "platform/db/query.h"

#include <QObject>
#include <QPointer>

// The data-link file the program works on, as an absolute path: condb.udl of the current
// directory, or the one in programDir when the current directory has none. Throws os::Error
// naming both folders when neither has one.
QString dataLinkFile(const QString& programDir);

// Data module with the connection adocnClothing, opened while the module is created, and the
// company record query.
class TdmClient : public QObject {
    Q_OBJECT
public:
    // Opens on connectionString, by default "FILE NAME=" + dataLinkFile() of the program's
    // directory. Throws when the connection cannot be opened.
    explicit TdmClient(QObject* parent = nullptr, const QString& connectionString = QString());

    // The connection string opened at start-up; a login opens both connections on it again.
    QString startConnectionString() const { return startConnectionString_; }

    db::Connection* adocnClothing = nullptr;
    db::Query* QCompanyInfo = nullptr;   // "Select * from tCompanyInfo"

private:
    QString startConnectionString_;
};

inline QPointer<TdmClient> dmClient;
