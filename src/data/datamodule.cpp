#include "data/datamodule.h"

#include "data/database.h"

TdmClient::TdmClient(QObject* parent, const QString& connectionString) : QObject(parent)
{
    setObjectName(QStringLiteral("dmClient"));
    adocnClothing = new db::Connection(QStringLiteral("adocnClothing"), this);
    adocnClothing->setConnectionString(connectionString);
    adocnClothing->setCommandTimeout(15);
    data::prepareConnection(*adocnClothing);

    QCompanyInfo = new db::Query(adocnClothing, this);
    QCompanyInfo->setObjectName(QStringLiteral("QCompanyInfo"));
    QCompanyInfo->setSQL(QStringLiteral("Select * from tCompanyInfo"));

    adocnClothing->open();
}
