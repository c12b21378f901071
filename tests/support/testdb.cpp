#include "testdb.h"

#include "data/database.h"
#include "platform/os/errors.h"

#include <QDir>
#include <QTest>

TestDatabase::TestDatabase()
{
    if (!dir_.isValid())
        qFatal("TestDatabase: cannot create a temporary folder");
    try {
        data::createDatabase(path());
        db::writeUdlFile(udlPath(), QStringLiteral("Provider=SQLite;Data Source=purchasing.db"));
    } catch (const std::exception& e) {
        qFatal("TestDatabase: %s", qPrintable(os::errorText(e)));
    }
}

QString TestDatabase::dir() const { return dir_.path(); }
QString TestDatabase::path() const { return QDir(dir_.path()).filePath(QStringLiteral("purchasing.db")); }
QString TestDatabase::udlPath() const { return QDir(dir_.path()).filePath(QStringLiteral("condb.udl")); }
QString TestDatabase::connectionString() const { return QStringLiteral("FILE NAME=") + udlPath(); }

std::unique_ptr<db::Connection> TestDatabase::connect(const QString& name)
{
    auto c = std::make_unique<db::Connection>(name);
    data::prepareConnection(*c);
    c->setConnectionString(connectionString());
    try {
        c->open();
    } catch (const std::exception& e) {
        QTest::qFail(qPrintable(QStringLiteral("TestDatabase::connect: ") + os::errorText(e)), __FILE__, __LINE__);
    }
    return c;
}

void TestDatabase::exec(db::Connection& connection, const QString& sql)
{
    // Statements end at a ";" outside quotes.
    QStringList statements;
    QString current;
    bool quoted = false;
    for (const QChar ch : sql) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (ch == QLatin1Char(';') && !quoted) {
            statements << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    statements << current;
    for (const QString& statement : statements) {
        if (statement.trimmed().isEmpty())
            continue;
        try {
            connection.execute(statement);
        } catch (const std::exception& e) {
            QTest::qFail(qPrintable(QStringLiteral("TestDatabase::exec: %1\n%2").arg(os::errorText(e), statement)),
                         __FILE__, __LINE__);
            return;
        }
    }
}
