/*
 * Checks two stored queries against a small seeded database: the bill-of-materials check
 * pBomPartChedk and the delivery statistics report opened by openRptCpshtj. initTestCase opens one
 * connection and inserts the rows the tests share, so every data-driven row reads the same bill
 * and the same January deliveries. Report tests fill an RptCpshtjParams, open a db::Query with it
 * and read rows through the report's Chinese column names. The last test adds March rows of its
 * own, outside the January window the other report tests read.
 */
#include "data/storedqueries.h"
#include "platform/db/query.h"
#include "platform/os/errors.h"
#include "support/testdb.h"

#include <QTest>

class TestStoredQueries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void bomPartCheck_data();
    void bomPartCheck();
    void deliveryStatistics_data();
    void deliveryStatistics();
    void deliveryStatisticsColumns();
    void deliveryStatisticsBadDate();
    void deliveryStatisticsSpelling();

private:
    // Owns the test database: exec runs seed scripts on a connection, and isPostgres picks the
    // backend-specific expectation.
    TestDatabase db_;
    // Opened once in initTestCase and reused by every test, so rows one test inserts stay visible
    // to the tests run after it.
    std::unique_ptr<db::Connection> conn_;
};

void TestStoredQueries::initTestCase()
{
    conn_ = db_.connect();
    db_.exec(*conn_, QStringLiteral(
        // Bill of materials: 1 <- 2 <- 3 (1 holds 2, 2 holds 3); 4 stands alone;
        // 7 and 8 hold each other (a stored cycle must not hang the walk).
        "insert into tBOM (fParentID, fPartID, fQty) values (1, 2, 100);\n"
        "insert into tBOM (fParentID, fPartID, fQty) values (2, 3, 100);\n"
        "insert into tBOM (fParentID, fPartID, fQty) values (7, 8, 100);\n"
        "insert into tBOM (fParentID, fPartID, fQty) values (8, 7, 100);\n"
        // Delivery statistics.
        "insert into tCustomer (fID, fCode, fName) values (1, 'S1', '甲');\n"
        "insert into tCustomer (fID, fCode, fName) values (2, 'S10', '乙');\n"
        "insert into tProduct (fCode, fName, fSpec, fColor, fUnitsName) values ('P1', '螺丝', 'M3', '黑', '个');\n"
        "insert into tsellout (fID, fCustomerID, fDate, fseller, fShch) values (1, 1, '2024-01-01', '张三', '沪A1');\n"
        "insert into tsellout (fID, fCustomerID, fDate, fseller) values (2, 1, '2024-01-31', '李四');\n"
        "insert into tsellout (fID, fCustomerID, fDate) values (3, 1, '2023-12-31');\n"
        "insert into tsellout (fID, fCustomerID, fDate) values (4, 1, '2024-02-01');\n"
        "insert into tsellout (fID, fCustomerID, fDate, fCancelFlag) values (5, 1, '2024-01-15', 1);\n"
        "insert into tsellout (fID, fCustomerID, fDate) values (6, 2, '2024-01-10');\n"
        // quantities scale 2, unit prices and amounts scale 5
        "insert into tSellOutSub (fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fUnitPrice, fMoney, fddh) values (1, '螺丝', 'M3', '黑', '个', 1000, 150000, 1500000, 'D1');\n"
        "insert into tSellOutSub (fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fUnitPrice, fMoney) values (2, '螺丝', 'm3', '黑', '个', 500, 150000, 750000);\n"
        "insert into tSellOutSub (fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fUnitPrice, fMoney) values (2, '螺母', 'M3', '黑', '个', 100, 50000, 50000);\n"
        "insert into tSellOutSub (fID, FNAME, fQty, fMoney) values (3, '螺丝', 100, 100);\n"
        "insert into tSellOutSub (fID, FNAME, fQty, fMoney) values (4, '螺丝', 100, 100);\n"
        "insert into tSellOutSub (fID, FNAME, fQty, fMoney) values (5, '螺丝', 100, 100);\n"
        "insert into tSellOutSub (fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fUnitPrice, fMoney) values (6, '螺丝', 'M3', '黑', '个', 200, 150000, 300000);"));
}

void TestStoredQueries::bomPartCheck_data()
{
    // Codes as the rows use them: 1 when part is already a direct line of parent, 2 when part
    // holds parent directly or through further levels, 0 when it may be added.
    QTest::addColumn<int>("parent");
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("result");
    QTest::newRow("already a line") << 1 << 2 << 1;
    QTest::newRow("direct parent") << 2 << 1 << 2;
    QTest::newRow("grandparent") << 3 << 1 << 2;
    QTest::newRow("child's child may be added") << 1 << 3 << 0;
    QTest::newRow("unrelated") << 1 << 4 << 0;
    QTest::newRow("unrelated, product without bill") << 4 << 1 << 0;
    // 9 is in no bill, so the walk from 7 only circles between 7 and 8 and must stop to return 0.
    QTest::newRow("stored cycle terminates") << 7 << 9 << 0;
    QTest::newRow("stored cycle, existing line") << 7 << 8 << 1;
}

void TestStoredQueries::bomPartCheck()
{
    QFETCH(int, parent);
    QFETCH(int, part);
    QFETCH(int, result);
    QCOMPARE(data::pBomPartChedk(*conn_, parent, part), result);
}

void TestStoredQueries::deliveryStatistics_data()
{
    QTest::addColumn<QStringList>("filter");  // name=value pairs over the defaults
    QTest::addColumn<QStringList>("expected");  // supplier|name|size|quantity|amount per row
    // Document 1 (1000) and document 2's 'm3' line (500) merge into quantity 15.00 and amount
    // 15.00 + 7.50 = 22.50, while document 6 gives 乙 its own row.
    const QStringList all{"甲|螺丝|M3|15.00|22.50", "甲|螺母|M3|1.00|0.50", "乙|螺丝|M3|2.00|3.00"};
    QTest::newRow("period bounds included, voided and outside left out") << QStringList{} << all;
    // A single space in ddh and fshch gives the default rows, so blanks act as no filter, and tag1
    // 2 selects the seeded documents.
    QTest::newRow("as the window passes blanks") << QStringList{"ddh= ", "fshch= ", "tag1=2"} << all;
    // s1 matches S1 despite case but leaves out S10.
    QTest::newRow("supplier code exact, not a prefix") << QStringList{"fKH=s1"} << QStringList{all[0], all[1]};
    // Only 螺丝 lines match P1's texts, and the 'm3' line still counts toward 15.00, so the texts
    // are compared ignoring case.
    QTest::newRow("product code by texts") << QStringList{"fcpcode=P1"} << QStringList{all[0], all[2]};
    QTest::newRow("product name prefix") << QStringList{"fcpname=螺母"} << QStringList{all[1]};
    QTest::newRow("salesman") << QStringList{"fywy=张三"} << QStringList{"甲|螺丝|M3|10.00|15.00"};
    QTest::newRow("vehicle") << QStringList{"fshch=沪A"} << QStringList{"甲|螺丝|M3|10.00|15.00"};
    QTest::newRow("supplier's order number") << QStringList{"ddh=D1"} << QStringList{"甲|螺丝|M3|10.00|15.00"};
    // The quote finds no row and raises no error, so it reaches the query as a literal character.
    QTest::newRow("a quote is only a character") << QStringList{"fcpname=螺'"} << QStringList{};
    QTest::newRow("other document type") << QStringList{"tag1=16"} << QStringList{};
    // Only document 2 is left, so the row takes its 'm3' spelling and quantity 5.00.
    QTest::newRow("one day") << QStringList{"startday=2024-01-31", "endday=2024-01-31"}
                             << QStringList{"甲|螺丝|m3|5.00|7.50", "甲|螺母|M3|1.00|0.50"};
}

void TestStoredQueries::deliveryStatistics()
{
    QFETCH(QStringList, filter);
    QFETCH(QStringList, expected);
    data::RptCpshtjParams p;
    p.startday = QStringLiteral("2024-01-01");
    p.endday = QStringLiteral("2024-01-31");
    for (const QString& f : filter) {
        // section(1) keeps everything after the first '=', so a value may itself contain '='.
        const QString name = f.section('=', 0, 0), value = f.section('=', 1);
        // Any name not listed here writes endday.
        QString* target = name == "ddh" ? &p.ddh : name == "tag1" ? &p.tag1 : name == "fKH" ? &p.fKH
                        : name == "fshch" ? &p.fshch : name == "fcpcode" ? &p.fcpcode : name == "fcpname" ? &p.fcpname
                        : name == "fspec" ? &p.fspec : name == "fywy" ? &p.fywy : name == "startday" ? &p.startday
                        : &p.endday;
        *target = value;
    }
    db::Query q(conn_.get());
    data::openRptCpshtj(q, p);
    QStringList actual;
    // Decimals are formatted with two places so scale-5 amounts compare as text.
    for (q.first(); !q.eof(); q.next())
        actual << QStringList{q["客户名称"].asString(), q["品名"].asString(), q["规格"].asString(),
                              q["数量"].asDecimal().toString(2), q["金额"].asDecimal().toString(2)}
                      .join('|');
    QCOMPARE(actual, expected);
}

void TestStoredQueries::deliveryStatisticsColumns()
{
    data::RptCpshtjParams p;
    // Only document 6 falls on this day, giving a single row.
    p.startday = p.endday = QStringLiteral("2024-01-10");
    db::Query q(conn_.get());
    data::openRptCpshtj(q, p);
    QStringList names;
    for (int i = 0; i < q.fieldCount(); ++i)
        names << q.field(i)->fieldName();
    QCOMPARE(names, (QStringList{"fresid", "客户名称", "品名", "规格", "颜色", "单位", "数量", "单价", "金额"}));
    QCOMPARE(q.recordCount(), 1);
    // The unit price keeps its stored scale 5.
    QCOMPARE(q["单价"].asDecimal(), db::Decimal(150000, 5));
    QCOMPARE(q["金额"].asDecimal().toString(2), QStringLiteral("3.00"));
    QCOMPARE(q["颜色"].asString(), QStringLiteral("黑"));
    QCOMPARE(q["单位"].asString(), QStringLiteral("个"));
    // The seed lines leave their ids to the database, so only the sign of fresid is checked here.
    QVERIFY(q["fresid"].asInteger() > 0);
}

void TestStoredQueries::deliveryStatisticsBadDate()
{
    data::RptCpshtjParams p;
    p.startday = QStringLiteral("2024-13-01");
    p.endday = QStringLiteral("2024-01-31");
    db::Query q(conn_.get());
    // Month 13 must raise os::Error rather than return rows.
    QVERIFY_THROWS_EXCEPTION(os::Error, data::openRptCpshtj(q, p));
    // The failed open leaves the query closed.
    QVERIFY(!q.isActive());
}

// Lines alike but for case are one row. SQLite shows them as spelt on the lowest line, though
// the read by date meets another first; PostgreSQL shows one of the spellings.
void TestStoredQueries::deliveryStatisticsSpelling()
{
    db_.exec(*conn_, QStringLiteral(
        "insert into tsellout (fID, fCustomerID, fDate) values (21, 2, '2024-03-02'), (22, 2, '2024-03-01');\n"
        "insert into tSellOutSub (id, fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fMoney) values"
        " (21, 21, 'Ab', 'M', 'rED', 'kg', 100, 100), (22, 22, 'ab', 'm', 'red', 'KG', 100, 100),"
        " (23, 22, 'AB', 'M', 'Red', 'Kg', 100, 100);"));
    data::RptCpshtjParams p;
    p.startday = QStringLiteral("2024-03-01");
    p.endday = QStringLiteral("2024-03-31");
    db::Query q(conn_.get());
    data::openRptCpshtj(q, p);
    // Three lines alike but for case, 100 each at scale 2, merge into one row of 3.00.
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q["fresid"].asInteger(), 21);
    QCOMPARE(q["数量"].asDecimal().toString(2), QStringLiteral("3.00"));
    const QString texts = QStringList{q["品名"].asString(), q["规格"].asString(), q["颜色"].asString(), q["单位"].asString()}.join('|');
    // PostgreSQL may return any of the three spellings, so only the lowered text is pinned.
    if (db_.isPostgres())
        QCOMPARE(texts.toLower(), QStringLiteral("ab|m|red|kg"));
    else
        QCOMPARE(texts, QStringLiteral("Ab|M|rED|kg"));
}

#include "test_storedqueries.moc"
// Builds a main that runs the private slots in declaration order without a GUI application.
QTEST_GUILESS_MAIN(TestStoredQueries)
