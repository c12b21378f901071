/*
 * Checks that reading a statement's rows through the SQLite library gives the same columns, first
 * row and stored cells as reading them through the Qt driver, and that a failing statement reports
 * the same error both ways. Each test gets a fresh database from init, which fills tKinds with
 * rows of every storage class and a temp table tWork. sameAsDriver reads each statement once per
 * reader for every column kind and compares the stores cell by cell. failureReported takes the
 * driver's error and expects a dataset to raise the same one, stay closed and open again
 * afterwards.
 */
#include "platform/db/query.h"
#include "platform/db/rowreader.h"
#include "platform/db/sql.h"
#include "platform/db/sqlitereader.h"
#include "support/testdb.h"

#include <QSqlField>
#include <QtTest>

using Kind = db::RowStore::ColumnKind;
// Lets QTest::addColumn and QFETCH carry the parameter maps of the data rows.
Q_DECLARE_METATYPE(QVariantMap)

// On SQLite a dataset reads its rows through the SQLite library; what it stores must be what the
// driver's values give, cell by cell, whatever kind the dataset chose for a column.
class TestRowReader : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<db::Connection> c;

    // The statement run again and read by one of the two readers.
    std::unique_ptr<db::RowReader> reader(bool library, const QString& statement, const QVariantMap& params)
    {
        // The statement is executed anew for each reader, so the two readers never share a cursor.
        QSqlQuery q = db::sql::exec(*c, statement, params);
        if (!library)
            return std::make_unique<db::DriverRowReader>(*c, std::move(q));
        // A null result means the executed query could not be read through the library;
        // sameAsDriver fails on it with its own message.
        return db::SqliteRowReader::take(*c, q);
    }

    // A text for a failure message: the cell's type and value.
    static QByteArray describe(const QVariant& v)
    {
        // typeName() is null for an invalid variant, and the text is cut to 40 characters so the
        // 3000-character cell of row 4 keeps failure messages short.
        return QByteArray(v.typeName() ? v.typeName() : "invalid") + (v.isNull() ? " null " : " ")
               + v.toString().left(40).toUtf8();
    }
    static bool same(const QVariant& a, const QVariant& b)
    {
        // Stricter than QVariant equality: both type and nullness must match.
        if (a.typeId() != b.typeId() || a.isNull() != b.isNull() || !(a == b))
            return false;
        // QVariant compares a null and an empty byte array or string as equal, so those two cases
        // also compare whether the inner value is null; row 3's '' and x'' must stay empty, not
        // turn into Null.
        if (a.typeId() == QMetaType::QByteArray)
            return a.toByteArray().isNull() == b.toByteArray().isNull();
        return a.typeId() != QMetaType::QString || a.toString().isNull() == b.toString().isNull();
    }

private Q_SLOTS:
    void init()
    {
        tdb = std::make_unique<TestDatabase>();
        // Skipped before connecting, so cleanup only resets what exists.
        if (tdb->isPostgres())
            QSKIP("the rows are read through the SQLite library on SQLite only");
        c = tdb->connect();
        // 3000 copies of one CJK character plus "end", put into row 4's fText through %1. That is
        // far beyond VARCHAR(20), which SQLite stores in full.
        const QString longText = QString(3000, QChar(0x87BA)) + QStringLiteral("end");
        // Row 2 is all Null. Row 6 puts values of other storage classes into each typed column.
        // Row 7 repeats row 1.
        tdb->exec(*c, QStringLiteral(
            "create table tKinds (id INTEGER PRIMARY KEY, fInt INTEGER, fReal DOUBLE, fText VARCHAR(20), "
            "fBlob BLOB, fNum DECIMAL(12,2), fDate DATE, fMixed INTEGER, fBool BOOLEAN);\n"
            "insert into tKinds values (1, 7, 1.5, '螺丝钉', x'00ff10', 1234, '2026-01-31', 12, 1);\n"
            "insert into tKinds values (2, null, null, null, null, null, null, null, null);\n"
            "insert into tKinds values (3, -9223372036854775807, -0.1, '', x'', 0, '', 'abc', 0);\n"
            "insert into tKinds values (4, 0, 1e300, '%1', x'e89ebae4b89d', -5, '2026-02-01 08:30:00', 2.75, 'yes');\n"
            "insert into tKinds values (5, 42, 3, 'a''b\"c', 'text in a blob column', 1.5, 20260201, x'41', null);\n"
            "insert into tKinds values (6, '17', '2.5', 99, 3.25, '12.34', 5, '', 2);\n"
            "insert into tKinds values (7, 7, 1.5, '螺丝钉', x'00ff10', 1234, '2026-01-31', 12, 1);\n"
            "create temp table tWork (fKey INTEGER, fName TEXT);\n"
            "insert into tWork values (1, '甲'), (2, null), (3, '乙')").arg(longText));
    }
    void cleanup()
    {
        // The connection is released before the database it belongs to.
        c.reset();
        tdb.reset();
    }

    // Both readers over the same statement: the same columns and types, first row, and every
    // cell stored under each kind of column (a cell of another storage class is converted).
    void sameAsDriver_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantMap>("params");
        QTest::newRow("every storage class, Nulls, empty, long and non-ASCII texts, blobs")
            << "select * from tKinds order by id" << QVariantMap();
        // fLate is Null in the first row read (id 1 comes last in this order), so no reader can
        // take that column's type from its first value.
        QTest::newRow("columns of no declared type, the first Null")
            << "select id * 2 as fTwice, case when id = 1 then null else fReal end as fLate, fText || '' as fExpr, "
               "count(*) over () as fAll from tKinds order by id desc"
            << QVariantMap();
        QTest::newRow("parameters") << "select fText, fInt from tKinds where fInt > :low or fText = :name order by id"
                                    << QVariantMap{{"low", 8}, {"name", QStringLiteral("螺丝钉")}};
        QTest::newRow("empty result") << "select * from tKinds where id > :id" << QVariantMap{{"id", 100}};
        QTest::newRow("TEMP table") << "select * from tWork order by fKey" << QVariantMap();
        // 700 rows cycle through six cases by i % 6, crossing any batch boundary. For example, i =
        // 7 gives 7 % 6 = 1, so the value is 10.5, a real, and i = 9 gives '', an empty text.
        QTest::newRow("storage classes mixed over many rows, across text batches")
            << "with recursive n(i) as (select 1 union all select i + 1 from n where i < 700) "
               "select i, case i % 6 when 0 then null when 1 then i * 1.5 when 2 then 'T' || (i / 4) "
               "when 3 then '' when 4 then x'01' || i else i end as fAny from n"
            << QVariantMap();
    }
    void sameAsDriver()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantMap, params);
        // Each kind makes the store convert every column to it, so each reader's values are also
        // checked after conversion.
        for (const Kind kind : {Kind::Integer, Kind::Real, Kind::Text, Kind::Variant}) {
            auto driver = reader(false, statement, params);
            auto library = reader(true, statement, params);
            QVERIFY2(library, "the driver's statement is not reachable through the SQLite library");
            QCOMPARE(library->record(), driver->record());
            const int n = driver->record().count();
            QCOMPARE(library->firstRow().size(), driver->firstRow().size());
            for (int i = 0; i < library->firstRow().size(); ++i)
                QVERIFY(same(library->firstRow()[i], driver->firstRow()[i]));
            // One more column than the result's, as calculated fields add: Null in every row.
            db::RowStore expected, shown;
            // n + 1 columns: the extra one gets no value from either reader and must read as Null
            // in every row.
            expected.reset(std::vector<Kind>(size_t(n + 1), kind));
            shown.reset(std::vector<Kind>(size_t(n + 1), kind));
            driver->readInto(expected);
            library->readInto(shown);
            QCOMPARE(shown.rowCount(), expected.rowCount());
            for (int r = 0; r < expected.rowCount(); ++r)
                for (int col = 0; col <= n; ++col) {
                    const QVariant e = expected.value(r, col), s = shown.value(r, col);
                    const QByteArray where = QByteArray("kind ") + QByteArray::number(int(kind)) + ", row "
                                             + QByteArray::number(r) + ", column " + QByteArray::number(col)
                                             + ": " + describe(s) + " instead of " + describe(e);
                    // Nullness in the store is checked apart from the value, since the two can
                    // disagree.
                    QVERIFY2(same(s, e) && shown.isNull(r, col) == expected.isNull(r, col), where.constData());
                }
        }
    }

    // A statement that fails before its first row, or at a later row, fails the opening with the
    // driver's message: no rows are shown as if they were all.
    void failureReported_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown table") << "select * from tNoSuchTable" << "no such table: tNoSuchTable";
        // At id 3, abs(-9223372036854775807 - 1) takes the absolute value of the smallest 64-bit
        // integer, which overflows. Rows 1 and 2 are already read when the error comes.
        QTest::newRow("at the third row")
            << "select id, case when id = 3 then abs(-9223372036854775807 - 1) else id end as fAbs from tKinds order by id"
            << "数值超出范围（integer overflow）";
    }
    void failureReported()
    {
        QFETCH(QString, statement);
        QFETCH(QString, message);
        QString driverText, driverNative;
        try {
            auto r = reader(false, statement, {});
            db::RowStore store;
            // Two Integer columns, as many as the overflow statement returns.
            store.reset({Kind::Integer, Kind::Integer});
            r->readInto(store);
            QFAIL("the driver read every row");
        } catch (const db::DatabaseError& e) {
            driverText = e.text();
            driverNative = e.nativeError();
        }
        QCOMPARE(driverText, message);

        db::Query q(c.get());
        q.setSQL(statement);
        try {
            q.open();
            QFAIL("the dataset opened");
        } catch (const db::DatabaseError& e) {
            QCOMPARE(e.text(), driverText);
            QCOMPARE(e.nativeError(), driverNative);
        }
        // No partial rows survive: the dataset is inactive with no records, and the connection
        // logged exactly one error carrying the driver's text.
        QVERIFY(!q.isActive());
        QCOMPARE(q.recordCount(), 0);
        QCOMPARE(c->errors().size(), 1);
        QCOMPARE(c->errors().first().description, driverText);
        // The same dataset opens on a good statement afterwards.
        q.setSQL(QStringLiteral("select * from tKinds order by id"));
        q.open();
        // All 7 rows of tKinds, so the failed open left nothing behind in the dataset.
        QCOMPARE(q.recordCount(), 7);
    }
};

QTEST_GUILESS_MAIN(TestRowReader)
#include "test_rowreader.moc"
