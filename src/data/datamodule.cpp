/*
 * Finds the data-link file and builds the data module on it. Before opening, the connection gets
 * its connection string, a 15-second command timeout and the checks of data::prepareConnection;
 * the company query is attached to it.
 */
#include "data/datamodule.h"

#include "data/database.h"
#include "platform/os/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString dataLinkFile(const QString& programDir)
{
    // The current folder is searched before the program's folder.
    const QString here = QDir::current().absoluteFilePath(QStringLiteral("condb.udl"));
    if (QFileInfo::exists(here))
        return QDir::toNativeSeparators(here);
    const QString beside = QDir(programDir).absoluteFilePath(QStringLiteral("condb.udl"));
    if (QFileInfo::exists(beside))
        return QDir::toNativeSeparators(beside);
    throw os::Error(QStringLiteral("找不到数据连接文件 condb.udl：当前文件夹 %1 和程序文件夹 %2 中都没有。")
                        .arg(QDir::toNativeSeparators(QDir::currentPath()), QDir::toNativeSeparators(QDir(programDir).absolutePath())));
}

TdmClient::TdmClient(QObject* parent, const QString& connectionString) : QObject(parent)
{
    setObjectName(QStringLiteral("dmClient"));
    // Only an empty argument triggers the search for condb.udl, which throws when neither folder
    // has one.
    startConnectionString_ = connectionString.isEmpty()
                                 ? QStringLiteral("FILE NAME=") + dataLinkFile(QCoreApplication::applicationDirPath())
                                 : connectionString;
    adocnClothing = new db::Connection(QStringLiteral("adocnClothing"), this);
    adocnClothing->setConnectionString(startConnectionString_);
    adocnClothing->setCommandTimeout(15);
    // Prepared before open() so that the first opening already verifies the database and makes its
    // work tables.
    data::prepareConnection(*adocnClothing);

    QCompanyInfo = new db::Query(adocnClothing, this);
    QCompanyInfo->setObjectName(QStringLiteral("QCompanyInfo"));
    QCompanyInfo->setSQL(QStringLiteral("Select * from tCompanyInfo"));

    adocnClothing->open();
}
