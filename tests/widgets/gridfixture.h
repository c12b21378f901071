#pragma once
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "support/readxls.h"
#include "support/typing.h"

#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A small database of its own: table tLine with texts, decimals, doubles, dates, flags and
// pictures, and a coded tree tArea.
struct GridFixture {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;

    GridFixture()
    {
        conn = std::make_unique<db::Connection>(QStringLiteral("widgets%1").arg(quintptr(this)));
        QFile file(dir.filePath("w.db"));  // an empty file is an empty SQLite database
        file.open(QIODevice::WriteOnly);
        file.close();
        conn->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath("w.db"));
        conn->open();
        conn->execute("create table tLine (id INTEGER PRIMARY KEY AUTOINCREMENT, fCode TEXT(10) NOT NULL DEFAULT '', "
                      "fName TEXT(50), fGroup TEXT(10), fQty DECIMAL(12,2), fPrice DECIMAL(12,4), fRate DOUBLE, "
                      "fDate DATE, fFlag BOOLEAN, fNotes TEXT(200), fUnit TEXT(10), fImage BLOB)");
        conn->execute("create table tArea (fID INTEGER PRIMARY KEY AUTOINCREMENT, fParentID INTEGER, "
                      "fCode TEXT(50) NOT NULL DEFAULT '', fName TEXT(50) NOT NULL DEFAULT '')");
        conn->execute("create table tUnit (fID INTEGER PRIMARY KEY AUTOINCREMENT, fCode TEXT(10), fName TEXT(10))");
    }

    void addLine(const QString& code, const QString& name, const QString& group, const QVariant& qty,
                 const QVariant& price = {}, const QVariant& date = {})
    {
        conn->execute("insert into tLine (fCode, fName, fGroup, fQty, fPrice, fRate, fDate, fFlag) "
                      "values (:c, :n, :g, :q, :p, :r, :d, 0)",
                      {{"c", code}, {"n", name}, {"g", group}, {"q", units(qty, 2)}, {"p", units(price, 4)},
                       {"r", qty.isNull() ? QVariant() : QVariant(qty.toDouble() / 10)}, {"d", date}});
    }

    // Decimal columns hold integers scaled by their decimals.
    static QVariant units(const QVariant& v, int scale)
    {
        return v.isNull() ? QVariant() : QVariant(db::Decimal::fromDouble(v.toDouble(), scale).units());
    }

    std::unique_ptr<db::Query> query(const QString& sql)
    {
        auto q = std::make_unique<db::Query>(conn.get());
        q->setSQL(sql);
        q->open();
        return q;
    }

    QVariant scalar(const QString& sql) { return conn->scalar(sql); }
};

// Rows (key, endRow) of keys pressed past either end of an open three-row list (Home and End
// take it to an end), and the row its highlight must stay on.
inline void listEndKeyRows()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("endRow");
    QTest::newRow("Down past the last row") << Qt::Key_Down << 2;
    QTest::newRow("PageDown past the last row") << Qt::Key_PageDown << 2;
    QTest::newRow("Up past the first row") << Qt::Key_Up << 0;
    QTest::newRow("PageUp past the first row") << Qt::Key_PageUp << 0;
    QTest::newRow("Home to the first row") << Qt::Key_Home << 0;
    QTest::newRow("End to the last row") << Qt::Key_End << 2;
}
