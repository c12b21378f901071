/*
 * Tests documents::issueBillNumber and issueInternalId against tbilltype counter rows: finnumber
 * holds the internal id counter, foutnumber the bill sequence, fdate the last issue date, and
 * fcode a per-type prefix. Clock fixes "today" through setTodayProvider, so month handling can be
 * checked. The cases cover number formatting and monthly restarts, refusals that leave the row
 * unchanged, counters taken through counterConnection that a save's rollback does not undo, and
 * two threads issuing at once without duplicates.
 */
#include "documents/billnumbering.h"
#include "platform/os/errors.h"
#include "support/testdb.h"

#include <QSet>
#include <QtTest>
#include <thread>

using documents::PrefixSource;

namespace {

struct Clock {
    // Installs a provider that always returns d. The destructor resets it with an empty function,
    // so later tests do not see the fixed date.
    explicit Clock(const QDate& d) { documents::setTodayProvider([d] { return d; }); }
    ~Clock() { documents::setTodayProvider({}); }
};

// Formats a value for splicing into SQL: an invalid or null QVariant becomes null, strings are
// wrapped in single quotes as they are, and anything else uses toString. For example, 57 gives 57
// and "CG" gives 'CG'.
QString sqlValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("null");
    if (v.typeId() == QMetaType::QString)
        return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
    return v.toString();
}

void setCounter(TestDatabase& tdb, db::Connection& c, int type, const QVariant& in, const QVariant& out,
                const QVariant& date, const QVariant& code)
{
    // The multi-argument arg fills %1 to %4 with strings, and the int type goes into %5 through a
    // second arg call.
    tdb.exec(c, QStringLiteral("update tbilltype set finnumber=%1, foutnumber=%2, fdate=%3, fcode=%4 where fID=%5")
                    .arg(sqlValue(in), sqlValue(out), sqlValue(date), sqlValue(code))
                    .arg(type));
}

QString counterRow(db::Connection& c, int type)
{
    // Renders finnumber/foutnumber/fdate as one string, with '-' for null. Comparing it before and
    // after a call shows whether the row changed.
    return c.scalar(QStringLiteral("select coalesce(cast(finnumber as text),'-')||'/'||coalesce(cast(foutnumber as text),'-')||'/'||coalesce(cast(fdate as text),'-') "
                                   "from tbilltype where fID=:t"),
                    {{QStringLiteral("t"), type}})
        .toString();
}

}  // namespace

class TestBillNumbering : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numbers_data();
    void numbers();
    void refusedWithoutChange_data();
    void refusedWithoutChange();
    void internalIds();
    void idNotRolledBackWithSave();
    void concurrentWorkstations();
};

void TestBillNumbering::numbers_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fdate");
    QTest::addColumn<QVariant>("foutnumber");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qint64>("sequence");

    const QDate july5(2024, 7, 5);
    // Same month: foutnumber 2 becomes sequence 3, written as four digits (0003).
    QTest::newRow("same month continues") << 2 << "2024-07-01" << QVariant(2) << july5 << "PO2024070003" << qint64(3);
    // A counter date from an earlier month restarts the sequence at 1, whatever foutnumber held.
    QTest::newRow("first of a new month restarts") << 2 << "2024-06-30" << QVariant(57) << july5 << "PO2024070001" << qint64(1);
    // Only the month is compared, so a counter date from an earlier year's March continues from 57
    // to 58 in March.
    QTest::newRow("year not compared") << 2 << "2023-03-10" << QVariant(57) << QDate(2024, 3, 2) << "PO2024030058" << qint64(58);
    QTest::newRow("sequence 7 padded") << 2 << "2024-07-01" << QVariant(6) << july5 << "PO2024070007" << qint64(7);
    // Past 9999 the sequence is written in full, so 10000 gives five digits.
    QTest::newRow("five digits written whole") << 2 << "2024-07-01" << QVariant(9999) << july5 << "PO20240710000" << qint64(10000);
    // A null sequence from another month is simply restarted. The same null within the month is
    // refused in refusedWithoutChange_data.
    QTest::newRow("empty sequence of another month") << 2 << "2024-05-01" << QVariant() << july5 << "PO2024070001" << qint64(1);
    QTest::newRow("voucher takes the counter prefix") << 16 << "2024-07-01" << QVariant(0) << july5 << "FK2024070001" << qint64(1);
}

// Orders take the company prefix (PO) even though their counter row has an fcode (CG);
// vouchers take their counter's fcode (FK) and ignore the company prefix.
void TestBillNumbering::numbers()
{
    QFETCH(int, type);
    QFETCH(QString, fdate);
    QFETCH(QVariant, foutnumber);
    QFETCH(QDate, today);
    QFETCH(QString, expected);
    QFETCH(qint64, sequence);
    TestDatabase tdb;
    auto c = tdb.connect();
    // finnumber is set to 5 so that the final check shows issuing a number leaves the id counter
    // alone.
    setCounter(tdb, *c, type, 5, foutnumber, fdate, type == 2 ? QStringLiteral("CG") : QStringLiteral("FK"));
    Clock clock(today);
    const auto issued = documents::issueBillNumber(*c, type, type == 2 ? PrefixSource::Company : PrefixSource::Counter,
                                                   QStringLiteral("PO"));
    QCOMPARE(issued.number, expected);
    QCOMPARE(issued.sequence, sequence);
    // Afterwards foutnumber holds the issued sequence and fdate is today, while finnumber is still
    // 5.
    QCOMPARE(counterRow(*c, type), QStringLiteral("5/%1/%2").arg(sequence).arg(today.toString("yyyy-MM-dd")));
}

void TestBillNumbering::refusedWithoutChange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("fdate");
    QTest::addColumn<QVariant>("foutnumber");
    QTest::addColumn<QVariant>("fcode");
    QTest::addColumn<QVariant>("companyPrefix");
    QTest::addColumn<bool>("deleteRow");
    QTest::addColumn<QString>("message");
    const QVariant none;
    // Each row removes one input the number needs. message is a substring the error text must
    // contain, naming the missing field or the table.
    QTest::newRow("empty date") << 2 << none << QVariant(3) << QVariant("CG") << QVariant("PO") << false << "fdate";
    QTest::newRow("empty sequence this month") << 2 << QVariant("2024-07-01") << none << QVariant("CG") << QVariant("PO") << false << "foutnumber";
    QTest::newRow("empty company prefix") << 2 << QVariant("2024-07-01") << QVariant(3) << QVariant("CG") << none << false << "fXstag";
    QTest::newRow("empty voucher prefix") << 16 << QVariant("2024-07-01") << QVariant(3) << none << none << false << "fcode";
    QTest::newRow("missing counter row") << 2 << QVariant("2024-07-01") << QVariant(3) << QVariant("CG") << QVariant("PO") << true << "tbilltype";
}

void TestBillNumbering::refusedWithoutChange()
{
    QFETCH(int, type);
    QFETCH(QVariant, fdate);
    QFETCH(QVariant, foutnumber);
    QFETCH(QVariant, fcode);
    QFETCH(QVariant, companyPrefix);
    QFETCH(bool, deleteRow);
    QFETCH(QString, message);
    TestDatabase tdb;
    auto c = tdb.connect();
    setCounter(tdb, *c, type, 5, foutnumber, fdate, fcode);
    if (deleteRow)
        tdb.exec(*c, QStringLiteral("delete from tbilltype where fID=%1").arg(type));
    const QString before = counterRow(*c, type);
    Clock clock(QDate(2024, 7, 5));
    QString error;
    try {
        // If nothing is thrown, error stays empty and the contains check fails, so the call must
        // throw.
        documents::issueBillNumber(*c, type, type == 2 ? PrefixSource::Company : PrefixSource::Counter, companyPrefix);
    } catch (const os::Error& e) {
        error = e.text();
    }
    QVERIFY2(error.contains(message), qPrintable(error));
    // A refused issue must not touch the counter row.
    QCOMPARE(counterRow(*c, type), before);
}

void TestBillNumbering::internalIds()
{
    TestDatabase tdb;
    auto c = tdb.connect();
    // Each type has its own counter: type 2 gives 1 then 2, and type 16 starts again at 1.
    QCOMPARE(documents::issueInternalId(*c, 2), qint64(1));
    QCOMPARE(documents::issueInternalId(*c, 2), qint64(2));
    QCOMPARE(documents::issueInternalId(*c, 16), qint64(1));

    // A null finnumber makes issuing an id throw.
    setCounter(tdb, *c, 2, QVariant(), 0, QStringLiteral("2024-07-01"), QStringLiteral("CG"));
    QVERIFY_THROWS_EXCEPTION(os::Error, documents::issueInternalId(*c, 2));
    tdb.exec(*c, QStringLiteral("delete from tbilltype where fID=2"));
    try {
        documents::issueInternalId(*c, 2);
        QFAIL("an id was issued without a counter row");
    } catch (const os::Error& e) {
        QVERIFY2(e.text().contains(QStringLiteral("单据计数器不存在")), qPrintable(e.text()));
    }
    // A failed issue does not recreate the missing counter row.
    QCOMPARE(c->scalar(QStringLiteral("select count(*) from tbilltype where fID=2")).toInt(), 0);
}

// A save's transaction on the documents connection neither holds nor takes back a counter.
void TestBillNumbering::idNotRolledBackWithSave()
{
    TestDatabase tdb;
    // The main connection is opened under the name adocnClothing, the documents connection named
    // in the comment above.
    auto main = tdb.connect(QStringLiteral("adocnClothing"));
    Clock clock(QDate(2024, 7, 5));
    // Issued just before the save's write transaction begins, as the windows do.
    const qint64 first = documents::issueInternalId(documents::counterConnection(*main), 2);
    const auto number = documents::issueBillNumber(documents::counterConnection(*main), 2, PrefixSource::Company,
                                                   QStringLiteral("CG"));
    main->beginTrans();
    main->execute(QStringLiteral("insert into tsellout (fID, fNO) values (:id, :no)"),
                  {{QStringLiteral("id"), first}, {QStringLiteral("no"), number.number}});
    // The insert that used the issued id and number is rolled back on main.
    main->rollbackTrans();
    // The counters still moved on: the next id is first + 1 and the next sequence is one more, so
    // the rollback returned nothing.
    QCOMPARE(documents::issueInternalId(documents::counterConnection(*main), 2), first + 1);
    QCOMPARE(documents::issueBillNumber(documents::counterConnection(*main), 2, PrefixSource::Company, QStringLiteral("CG")).sequence,
             number.sequence + 1);
    // The same on a connection that is not the documents' own: never the same value twice.
    auto other = tdb.connect(QStringLiteral("other"));
    // Issued through another connection, the id continues at first + 2.
    QCOMPARE(documents::issueInternalId(documents::counterConnection(*other), 2), first + 2);
    QCOMPARE(main->scalar(QStringLiteral("select count(*) from tsellout")).toInt(), 0);
}

// Two workstations issuing at the same moment never receive the same id or number.
void TestBillNumbering::concurrentWorkstations()
{
    TestDatabase tdb;
    {
        auto c = tdb.connect();
        setCounter(tdb, *c, 2, 0, 0, QStringLiteral("2024-07-01"), QStringLiteral("CG"));
    }
    Clock clock(QDate(2024, 7, 5));
    constexpr int perStation = 150;
    // Each thread writes only its own slot, indexed by n, so the containers need no locking.
    std::vector<qint64> ids[2];
    QStringList numbers[2];
    QString errors[2];
    auto station = [&](int n) {
        try {
            // Each thread opens its own named connection (station0, station1) and takes the
            // counter connection derived from it.
            db::Connection main(QStringLiteral("station%1").arg(n));
            main.setConnectionString(tdb.connectionString());
            main.open();
            db::Connection& counters = documents::counterConnection(main);
            for (int i = 0; i < perStation; ++i) {
                ids[n].push_back(documents::issueInternalId(counters, 2));
                numbers[n] << documents::issueBillNumber(counters, 2, PrefixSource::Company, QStringLiteral("CG")).number;
            }
        } catch (const std::exception& e) {
            errors[n] = os::errorText(e);
        }
    };
    std::thread a(station, 0), b(station, 1);
    a.join();
    b.join();
    QVERIFY2(errors[0].isEmpty() && errors[1].isEmpty(), qPrintable(errors[0] + errors[1]));
    QSet<qint64> allIds;
    QSet<QString> allNumbers;
    for (int n = 0; n < 2; ++n) {
        for (qint64 id : ids[n])
            allIds.insert(id);
        for (const QString& s : numbers[n])
            allNumbers.insert(s);
    }
    // The sets drop duplicates, so a size of 2 × 150 = 300 means no id or number was issued twice.
    QCOMPARE(allIds.size(), 2 * perStation);
    QCOMPARE(allNumbers.size(), 2 * perStation);
    auto c = tdb.connect();
    // Both counters went from 0 to 300, so every issue was counted exactly once, and fdate moved
    // to the fixed today.
    QCOMPARE(counterRow(*c, 2), QStringLiteral("%1/%1/2024-07-05").arg(2 * perStation));
}

QTEST_MAIN(TestBillNumbering)
#include "test_billnumbering.moc"
