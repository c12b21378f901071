/*
 * Builds the shared data module: one connection set up from a UDL file with a 30-second command
 * timeout, the queries that several windows read through it, and data sources over the salesmen
 * and price-list queries. Each query and source is created as a child of the module, so it is
 * destroyed with it.
 */
#include "data/mainmodule.h"

#include "data/database.h"

TDM::TDM(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DM"));
    ADOCon = new db::Connection(QStringLiteral("ADOCon"), this);
    ADOCon->setConnectionString(QStringLiteral("FILE NAME=.\\condb.udl"));
    ADOCon->setCommandTimeout(30);
    data::prepareConnection(*ADOCon);

    // The factory gives every query the same connection and parent. An empty statement leaves the
    // query without SQL, which is how client and ADOLook are made.
    auto query = [this](const char* name, const QString& sql) {
        auto* q = new db::Query(ADOCon, this);
        q->setObjectName(QString::fromLatin1(name));
        if (!sql.isEmpty())
            q->setSQL(sql);
        return q;
    };
    Q_qxgl = query("Q_qxgl", QStringLiteral("select * from tuser"));
    Qdepartment = query("Qdepartment", QStringLiteral("select fID,fcode,fname,fnotes from Tseller order by fname"));
    QBj = query("QBj", QStringLiteral("select * from  tkhbj order by fkhcode,fname,fspec,fcolor"));
    for (const char* name : {"id", "fkhcode", "fkhname", "fname", "fspec", "fcolor", "funits", "funitprice"})
        QBj->defineField(QString::fromLatin1(name));
    QBj->fieldByName(QStringLiteral("funitprice")).setDisplayFormat(QStringLiteral("0.000"));
    client = query("client", QString());
    ADOLook = query("ADOLook", QString());

    S_department = new db::DataSource(Qdepartment, this);
    S_department->setObjectName(QStringLiteral("S_department"));
    Sbj = new db::DataSource(QBj, this);
    Sbj->setObjectName(QStringLiteral("Sbj"));
}
