#pragma once
#include "platform/db/connection.h"
#include "platform/db/query.h"

#include <QObject>
#include <QPointer>

// Data module with the connection adocnClothing, opened while the module is created on the
// data-link file of the current directory, and the company record query.
class TdmClient : public QObject {
    Q_OBJECT
public:
    // Throws when the connection cannot be opened.
    explicit TdmClient(QObject* parent = nullptr,
                       const QString& connectionString = QStringLiteral("FILE NAME=.\\condb.udl"));

    db::Connection* adocnClothing;
    db::Query* QCompanyInfo;   // "Select * from tCompanyInfo"
};

inline QPointer<TdmClient> dmClient;
