// The two rebuilds of the payables work tables: the statement of one supplier (tdzdtemp) and
// the payables summary (bill_ysk_tmp), and that they agree with each other.
#include "payablesfixture.h"
#include "reports/payables.h"

#include <QtTest>

using reports::Period;

namespace {

// February 2024 has 29 days; kFebruary starts the day after kJanuary ends, so one's closing can be
// checked against the other's opening.
const Period kJanuary{QDate(2024, 1, 1), QDate(2024, 1, 31)};
const Period kFebruary{QDate(2024, 2, 1), QDate(2024, 2, 29)};

// The fzy texts of the rows in order, which name each row: 期初余额, item lines, 小计, 期末余额 and so on.
QStringList summaries(const QList<StatementRow>& rows)
{
    QStringList s;
    for (const StatementRow& r : rows)
        s << r.fzy;
    return s;
}

// An empty statement gives NaN, which equals no expected number, so a missing row fails the test
// instead of indexing an empty list.
double closingOf(const QList<StatementRow>& rows) { return rows.isEmpty() ? qQNaN() : rows.last().fye.toDouble(); }
double openingOf(const QList<StatementRow>& rows) { return rows.isEmpty() ? qQNaN() : rows.first().fye.toDouble(); }

}  // namespace

// Calls reports::rebuildStatement and reports::rebuildPayablesSummary directly on a PayablesData
// connection and reads tdzdtemp and bill_ysk_tmp back through d.statement() and d.summary().
class TestPayables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statementRows();
    void statementWithoutPayments();
    void closingIsNextOpening();
    void supplierWithoutActivity_data();
    void supplierWithoutActivity();
    void periodEdges_data();
    void periodEdges();
    void firstDayAfterLastDay();
    void mixedScalesAreExact();
    void largestAmountsAreExact();
    void summaryAgreesWithStatement();
    void summaryNameFilter_data();
    void summaryNameFilter();
    void failedRebuildKeepsPreviousRows();
    void workTablesBelongToTheirConnection();
};

// One supplier's January statement, with activity before and in the period, rows that must be left
// out, and a second supplier with the same code.
void TestPayables::statementRows()
{
    PayablesData d;
    const int s = d.supplier(QStringLiteral("A01"), QStringLiteral("甲"));
    d.allowSharedCodes();
    // allowSharedCodes is called first so a second supplier can take A01; its purchase and payment
    // must stay out of s's statement.
    const int other = d.supplier(QStringLiteral("A01"), QStringLiteral("同码"));  // same code
    d.purchase(s, QStringLiteral("2023-12-31"), QStringLiteral("500"));
    d.voucher(s, QStringLiteral("0"), QStringLiteral("2023-12-15"), QStringLiteral("120"));
    // Voucher type 0 is a payment and type 1 a discount, as the 付款 and 折扣 rows below show.
    d.voucher(s, QStringLiteral("1"), QStringLiteral("2023-12-16"), QStringLiteral("30"));
    // One order with two lines: both rows carry the order's number, and their subtotal is 25 + 5 =
    // 30.
    const int o = d.order(s, QStringLiteral("2024-01-10"));
    d.line(o, QStringLiteral("螺丝"), QStringLiteral("10"), QStringLiteral("2.5"), QStringLiteral("25"));
    d.line(o, QStringLiteral("螺母"), QStringLiteral("4"), QStringLiteral("1.25"), QStringLiteral("5"));
    d.purchase(s, QStringLiteral("2024-01-12"), QStringLiteral("999"), true);                     // voided
    d.purchase(s, QStringLiteral("2024-01-12"), QStringLiteral("888"), false, QString());        // no name
    d.voucher(s, QStringLiteral("0"), QStringLiteral("2024-01-20"), QStringLiteral("100"), QStringLiteral("转帐"),
              QStringLiteral("ZP001"));
    d.voucher(s, QStringLiteral("1"), QStringLiteral("2024-01-25"), QStringLiteral("10"), QStringLiteral("现金"),
              QStringLiteral("Z2"));
    // A voucher of no known type counts nowhere, before the period or in it.
    d.voucher(s, QStringLiteral("2"), QStringLiteral("2023-12-17"), QStringLiteral("40"));
    d.voucher(s, QStringLiteral("2"), QStringLiteral("2024-01-17"), QStringLiteral("40"));
    d.purchase(other, QStringLiteral("2024-01-10"), QStringLiteral("77"));
    d.voucher(other, QStringLiteral("0"), QStringLiteral("2024-01-10"), QStringLiteral("7"));

    reports::rebuildStatement(*d.con, s, kJanuary, false);
    const QList<StatementRow> rows = d.statement();
    QCOMPARE(summaries(rows), (QStringList{QStringLiteral("期初余额"), QStringLiteral("螺丝 规格 红"),
                                           QStringLiteral("螺母 规格 红"), QStringLiteral("小计"),
                                           QStringLiteral("付款 转帐 ZP001"), QStringLiteral("小计"),
                                           QStringLiteral("折扣 现金 Z2"), QStringLiteral("小计"),
                                           QStringLiteral("期末余额")}));
    // Opening: 500 bought, 120 paid and 30 discounted before the period.
    QCOMPARE(rows[0].fdate, QStringLiteral("2023-12-31"));
    // 500 - 120 - 30 = 350; the type-2 voucher of 40 on 2023-12-17 is not taken.
    QCOMPARE(rows[0].fye.toDouble(), 350.0);
    // The purchase number is HW followed by the order id.
    QCOMPARE(rows[1].fno, QStringLiteral("HW%1").arg(o));
    QCOMPARE(rows[2].fno, rows[1].fno);
    QCOMPARE(rows[1].fdate, QStringLiteral("2024-01-10"));
    QCOMPARE(rows[1].fmoney.toDouble(), 25.0);
    QCOMPARE(rows[3].fmoney.toDouble(), 30.0);
    QCOMPARE(rows[4].fno, QStringLiteral("FK0003"));
    // The payment's amount is in fskje, and its subtotal repeats it.
    QCOMPARE(rows[4].fskje.toDouble(), 100.0);
    QCOMPARE(rows[5].fskje.toDouble(), 100.0);
    QCOMPARE(rows[6].fzkje.toDouble(), 10.0);
    QCOMPARE(rows[7].fzkje.toDouble(), 10.0);
    QCOMPARE(rows[8].fdate, QStringLiteral("2024-01-31"));
    // 350 + 30 - 100 - 10 = 270; the voided 999, the nameless 888 and both type-2 vouchers are not
    // counted.
    QCOMPARE(rows[8].fye.toDouble(), 350.0 + 30 - 100 - 10);
    // The closing is what the rows add up to (subtotals left out).
    double sum = 0;
    for (const StatementRow& r : rows.mid(0, rows.size() - 1))
        if (r.fzy != QStringLiteral("小计"))
            sum += r.fye.toDouble() + r.fmoney.toDouble() - r.fskje.toDouble() - r.fzkje.toDouble();
    // With the figures above, 350 + 25 + 5 - 100 - 10 must also come to 270.
    QCOMPARE(rows[8].fye.toDouble(), sum);
}

// With the last argument true, payments in the period are neither listed nor counted.
void TestPayables::statementWithoutPayments()
{
    PayablesData d;
    const int s = d.supplier(QStringLiteral("A01"), QStringLiteral("甲"));
    d.voucher(s, QStringLiteral("0"), QStringLiteral("2023-12-15"), QStringLiteral("120"));
    d.purchase(s, QStringLiteral("2024-01-10"), QStringLiteral("30"));
    d.voucher(s, QStringLiteral("0"), QStringLiteral("2024-01-20"), QStringLiteral("100"));
    d.voucher(s, QStringLiteral("1"), QStringLiteral("2024-01-25"), QStringLiteral("10"));

    reports::rebuildStatement(*d.con, s, kJanuary, true);
    const QList<StatementRow> rows = d.statement();
    // Payments are left out; the discount stays, and the opening still takes the old payment.
    QCOMPARE(summaries(rows), (QStringList{QStringLiteral("期初余额"), QStringLiteral("螺丝 规格 红"),
                                           QStringLiteral("小计"), QStringLiteral("折扣 现金 NO1"),
                                           QStringLiteral("小计"), QStringLiteral("期末余额")}));
    // The payment of 120 before the period still lowers the opening to -120.
    QCOMPARE(openingOf(rows), -120.0);
    // -120 + 30 - 10 = -100: the January payment of 100 is left out.
    QCOMPARE(closingOf(rows), -120.0 + 30 - 10);
}

// For every supplier of the dozen, January's closing must be February's opening; QCOMPARE on
// doubles is fuzzy here.
void TestPayables::closingIsNextOpening()
{
    PayablesData d;
    const DozenSuppliers suppliers(d);
    for (int id : suppliers.ids) {
        reports::rebuildStatement(*d.con, id, kJanuary, false);
        const double closing = closingOf(d.statement());
        reports::rebuildStatement(*d.con, id, kFebruary, false);
        QCOMPARE(openingOf(d.statement()), closing);
    }
    // Supplier A01: 1000.10 - 300.05 before; 3.99999 + 1 bought, 100 paid, 0.01 discounted.
    reports::rebuildStatement(*d.con, suppliers.ids[0], kJanuary, false);
    // 1000.10 - 300.05 = 700.05, + 3.99999 + 1 = 705.04999, - 100 - 0.01 = 605.03999.
    QCOMPARE(closingOf(d.statement()), 605.03999);
}

// A supplier with no activity still gets the frame rows: one 小计 for purchases, and a second one
// only while payments are included.
void TestPayables::supplierWithoutActivity_data()
{
    QTest::addColumn<bool>("withoutPayments");
    QTest::addColumn<QStringList>("expected");
    const QString open = QStringLiteral("期初余额"), sub = QStringLiteral("小计"), close = QStringLiteral("期末余额");
    QTest::newRow("with payments") << false << QStringList{open, sub, sub, close};
    QTest::newRow("without payments") << true << QStringList{open, sub, close};
}

void TestPayables::supplierWithoutActivity()
{
    QFETCH(bool, withoutPayments);
    QFETCH(QStringList, expected);
    PayablesData d;
    const int s = d.supplier(QStringLiteral("I01"), QStringLiteral("空闲"));
    reports::rebuildStatement(*d.con, s, Period{QDate(2024, 3, 1), QDate(2024, 3, 31)}, withoutPayments);
    const QList<StatementRow> rows = d.statement();
    QCOMPARE(summaries(rows), expected);
    // The opening is dated the day before the first day, the closing the last day.
    QCOMPARE(rows.first().fdate, QStringLiteral("2024-02-29"));
    QCOMPARE(rows.last().fdate, QStringLiteral("2024-03-31"));
    QCOMPARE(openingOf(rows), 0.0);
    QCOMPARE(closingOf(rows), 0.0);
    // The subtotal of nothing is null, not 0.
    QVERIFY(rows[1].fmoney.isNull());
    if (!withoutPayments)
        QVERIFY(rows[2].fskje.isNull());
}

// A purchase of 10 and a payment of 4 net to 6. Before the period both go into the opening and
// only the 4 frame rows appear; inside it the opening is 0 and their two rows make 6; after it
// nothing counts.
void TestPayables::periodEdges_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<double>("opening");
    QTest::addColumn<double>("closing");
    QTest::addColumn<int>("rowCount");
    // A purchase of 10 and a payment of 4 on one day, statement for January.
    QTest::newRow("day before the first") << QStringLiteral("2023-12-31") << 6.0 << 6.0 << 4;
    QTest::newRow("first day") << QStringLiteral("2024-01-01") << 0.0 << 6.0 << 6;
    QTest::newRow("last day") << QStringLiteral("2024-01-31") << 0.0 << 6.0 << 6;
    QTest::newRow("day after the last") << QStringLiteral("2024-02-01") << 0.0 << 0.0 << 4;
    // A date stored with a time of day belongs to its day.
    QTest::newRow("last day, with a time") << QStringLiteral("2024-01-31 18:30:00") << 0.0 << 6.0 << 6;
    QTest::newRow("day before, with a time") << QStringLiteral("2023-12-31 23:59:59") << 6.0 << 6.0 << 4;
}

void TestPayables::periodEdges()
{
    QFETCH(QString, date);
    QFETCH(double, opening);
    QFETCH(double, closing);
    QFETCH(int, rowCount);
    PayablesData d;
    const int s = d.supplier(QStringLiteral("E01"), QStringLiteral("边界"));
    d.purchase(s, date, QStringLiteral("10"));
    d.voucher(s, QStringLiteral("0"), date, QStringLiteral("4"));
    reports::rebuildStatement(*d.con, s, kJanuary, false);
    const QList<StatementRow> rows = d.statement();
    QCOMPARE(rows.size(), rowCount);
    QCOMPARE(openingOf(rows), opening);
    QCOMPARE(closingOf(rows), closing);

    // The summary over all names must show the same opening and closing for this single supplier.
    reports::rebuildPayablesSummary(*d.con, QString(), kJanuary);
    const QList<SummaryRow> sum = d.summary();
    QCOMPARE(sum.size(), 1);
    QCOMPARE(sum[0].fqcje, opening);
    QCOMPARE(sum[0].fqmje, closing);
}

void TestPayables::firstDayAfterLastDay()
{
    // The period is empty; the opening still takes everything before the first day.
    PayablesData d;
    const int s = d.supplier(QStringLiteral("R01"), QStringLiteral("倒置"));
    d.purchase(s, QStringLiteral("2024-01-15"), QStringLiteral("10"));
    d.voucher(s, QStringLiteral("1"), QStringLiteral("2024-01-20"), QStringLiteral("3"));
    d.purchase(s, QStringLiteral("2024-02-01"), QStringLiteral("100"));
    // The first day comes after the last day.
    const Period reversed{QDate(2024, 2, 1), QDate(2024, 1, 10)};
    reports::rebuildStatement(*d.con, s, reversed, false);
    // Before 2024-02-01: 10 bought - 3 discounted = 7; the 100 bought on 2024-02-01 itself is
    // neither before the first day nor in the empty period.
    QCOMPARE(openingOf(d.statement()), 7.0);
    QCOMPARE(closingOf(d.statement()), 7.0);
    // Only the frame rows: opening, two subtotals, closing.
    QCOMPARE(d.statement().size(), 4);
    reports::rebuildPayablesSummary(*d.con, QString(), reversed);
    const SummaryRow r = d.summary().value(0);
    QCOMPARE(r.fqcje, 7.0);
    // Nothing bought or settled in an empty period.
    QCOMPARE(r.fbqfs + r.fbqsk, 0.0);
    QCOMPARE(r.fqmje, 7.0);
}

void TestPayables::mixedScalesAreExact()
{
    // Purchases are stored at 10^5, vouchers at 10^2: 100.10 bought and 0.10 paid leave 100.00,
    // which subtracting the stored integers as they stand would make 100.0999.
    PayablesData d;
    const int s = d.supplier(QStringLiteral("M01"), QStringLiteral("混合"));
    d.purchase(s, QStringLiteral("2023-12-01"), QStringLiteral("100.10"));
    d.voucher(s, QStringLiteral("0"), QStringLiteral("2023-12-02"), QStringLiteral("0.10"));
    d.purchase(s, QStringLiteral("2024-01-05"), QStringLiteral("0.30"));
    d.voucher(s, QStringLiteral("0"), QStringLiteral("2024-01-06"), QStringLiteral("0.10"));
    d.voucher(s, QStringLiteral("1"), QStringLiteral("2024-01-07"), QStringLiteral("0.10"));

    reports::rebuildStatement(*d.con, s, kJanuary, false);
    // Opening 100.10 - 0.10 = 100.00; closing 100.00 + 0.30 - 0.10 - 0.10 = 100.10.
    QCOMPARE(openingOf(d.statement()), 100.0);
    QCOMPARE(closingOf(d.statement()), 100.1);
    reports::rebuildPayablesSummary(*d.con, QString(), kJanuary);
    const SummaryRow r = d.summary().value(0);
    QCOMPARE(r.fqcje, 100.0);
    QCOMPARE(r.fbqfs, 0.3);
    // fbqsk joins the payment and the discount: 0.10 + 0.10.
    QCOMPARE(r.fbqsk, 0.2);
    QCOMPARE(r.fqmje, 100.1);
}

// The largest amounts their columns hold, so many that the sums pass 64 bits (per order too),
// with a negative line: every figure is the exact sum, converted once.
void TestPayables::largestAmountsAreExact()
{
    PayablesData d;
    const int s = d.supplier(QStringLiteral("L01"), QStringLiteral("最大"));
    // money is used for every line and sum for every voucher.
    const QString money = QStringLiteral("9999999999999.99999"), sum = QStringLiteral("9999999999.99");
    const int before = d.order(s, QStringLiteral("2023-12-01"));
    for (int i = 0; i < 10; ++i)
        d.line(before, QStringLiteral("螺丝"), QStringLiteral("1"), QStringLiteral("1"), money);
    const int in = d.order(s, QStringLiteral("2024-01-10"));
    for (int i = 0; i < 12; ++i)
        d.line(in, QStringLiteral("螺丝"), QStringLiteral("1"), QStringLiteral("1"), money);
    d.line(in, QStringLiteral("退货"), QStringLiteral("-1"), QStringLiteral("1"), QLatin1Char('-') + money);
    for (const char* date : {"2023-12-02", "2023-12-03"})
        d.voucher(s, QStringLiteral("0"), QLatin1String(date), sum);
    for (const char* date : {"2024-01-11", "2024-01-12", "2024-01-13"})
        d.voucher(s, QStringLiteral("0"), QLatin1String(date), sum);
    d.voucher(s, QStringLiteral("1"), QStringLiteral("2024-01-14"), sum);
    // Opening: 10 × 9,999,999,999,999.99999 - 2 × 9,999,999,999.99 = 99,980,000,000,000.0199; the
    // expected values are parsed from decimal text, so the rebuild must land on the double nearest
    // the exact sum.
    const double opening = QStringLiteral("99980000000000.0199").toDouble();
    // Purchases: 12 lines minus the return line leave 11 × 9,999,999,999,999.99999.
    const double purchases = QStringLiteral("109999999999999.99989").toDouble();
    // Closing: opening + purchases - 4 × 9,999,999,999.99 (three payments and a discount).
    const double closing = QStringLiteral("209940000000000.05979").toDouble();

    reports::rebuildStatement(*d.con, s, kJanuary, false);
    const QList<StatementRow> rows = d.statement();
    QCOMPARE(rows.size(), 22);  // opening, 13 lines, subtotal, 3 payments, subtotal, discount, subtotal, closing
    QCOMPARE(openingOf(rows), opening);
    // Row 14 is the purchase subtotal after the opening and 13 lines; row 18 is the payment
    // subtotal, row 20 the discount subtotal.
    QCOMPARE(rows[14].fmoney.toDouble(), purchases);
    QCOMPARE(rows[18].fskje.toDouble(), QStringLiteral("29999999999.97").toDouble());
    QCOMPARE(rows[20].fzkje.toDouble(), sum.toDouble());
    QCOMPARE(closingOf(rows), closing);

    reports::rebuildPayablesSummary(*d.con, QString(), kJanuary);
    const SummaryRow r = d.summary().value(0);
    QCOMPARE(r.fqcje, opening);
    QCOMPARE(r.fbqfs, purchases);
    // The summary's fbqsk joins the three payments and the discount: 4 × 9,999,999,999.99.
    QCOMPARE(r.fbqsk, QStringLiteral("39999999999.96").toDouble());
    QCOMPARE(r.fqmje, closing);
}

// For January and February, every summary row must match the statement rebuilt for its supplier
// id, and each row must add up.
void TestPayables::summaryAgreesWithStatement()
{
    PayablesData d;
    const DozenSuppliers suppliers(d);
    for (const Period& p : {kJanuary, kFebruary}) {
        reports::rebuildPayablesSummary(*d.con, QString(), p);
        const QList<SummaryRow> rows = d.summary();
        // One summary row per supplier, suppliers sharing a code included.
        QCOMPARE(rows.size(), suppliers.ids.size());
        // In code order, the empty code first; suppliers that share a code keep their own sums.
        QCOMPARE(rows.first().fcode, QString());
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i - 1].fcode <= rows[i].fcode);
        for (const SummaryRow& r : rows) {
            reports::rebuildStatement(*d.con, r.customerId, p, false);
            const QList<StatementRow> st = d.statement();
            const QByteArray who = r.fname.toUtf8();
            // == here, so summary and statement must produce the same double.
            QVERIFY2(openingOf(st) == r.fqcje, who.constData());
            QVERIFY2(closingOf(st) == r.fqmje, who.constData());
            // Opening + bought - settled = closing, to within 1e-6.
            QVERIFY2(qAbs(r.fqcje + r.fbqfs - r.fbqsk - r.fqmje) < 1e-6, who.constData());
        }
    }
    // The voided orders and the nameless lines count nowhere; shared codes are kept apart.
    reports::rebuildPayablesSummary(*d.con, QString(), kJanuary);
    // Keyed by name, since codes repeat and one is empty; operator[] on a name not present gives a
    // default row.
    QHash<QString, SummaryRow> byName;
    for (const SummaryRow& r : d.summary())
        byName.insert(r.fname, r);
    QCOMPARE(byName[QStringLiteral("作废商行")].fqcje, 0.0);
    QCOMPARE(byName[QStringLiteral("作废商行")].fbqfs, 8.0);
    QCOMPARE(byName[QStringLiteral("无名商行")].fbqfs, 2.0);
    QCOMPARE(byName[QStringLiteral("重码一")].fqmje, 10.0);
    QCOMPARE(byName[QStringLiteral("重码二")].fqmje, 15.0);
    QCOMPARE(byName[QStringLiteral("无码商行")].fqmje, 70.0);
    QCOMPARE(byName[QStringLiteral("折扣商行")].fqcje, 81.0);
    QCOMPARE(byName[QStringLiteral("折扣商行")].fbqsk, 1.5);
    QCOMPARE(byName[QStringLiteral("空闲商行")].fqmje, 0.0);
    QCOMPARE(byName[QStringLiteral("多付商行")].fqmje, -15.0);
}

// Leading spaces are dropped and the apostrophe kept; 重码 finds both names starting with it; %商行
// finds 商行 at the end of 无码商行, so % is not taken literally; an unknown name gives nothing.
void TestPayables::summaryNameFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("quote") << QStringLiteral("  O'") << QStringList{QStringLiteral("O'Neil")};
    QTest::newRow("prefix") << QStringLiteral("重码") << QStringList{QStringLiteral("重码一"), QStringLiteral("重码二")};
    QTest::newRow("wildcard") << QStringLiteral("%商行") << QStringList{QStringLiteral("无码商行")};
    QTest::newRow("no match") << QStringLiteral("不存在") << QStringList{};
}

void TestPayables::summaryNameFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    PayablesData d;
    d.supplier(QStringLiteral("Q01"), QStringLiteral("O'Neil"));
    d.supplier(QStringLiteral("B02"), QStringLiteral("重码二"));
    // B01 is added after B02 but listed first: rows come in code order.
    d.supplier(QStringLiteral("B01"), QStringLiteral("重码一"));
    // A supplier with an empty code.
    d.supplier(QString(), QStringLiteral("无码商行"));
    reports::rebuildPayablesSummary(*d.con, filter, kJanuary);
    QStringList got;
    for (const SummaryRow& r : d.summary())
        got << r.fname;
    // Compared in order, so the filter keeps the code order.
    QCOMPARE(got, names);
}

// January statement and summary are built, then February rebuilds that fail at their last step
// must leave them as they were.
void TestPayables::failedRebuildKeepsPreviousRows()
{
    PayablesData d;
    const int s = d.supplier(QStringLiteral("A01"), QStringLiteral("甲"));
    const int t = d.supplier(QStringLiteral("B01"), QStringLiteral("乙"));
    d.purchase(s, QStringLiteral("2024-01-10"), QStringLiteral("30"));
    d.purchase(t, QStringLiteral("2024-01-10"), QStringLiteral("40"));
    reports::rebuildStatement(*d.con, s, kJanuary, false);
    reports::rebuildPayablesSummary(*d.con, QString(), kJanuary);
    const QList<StatementRow> statement = d.statement();
    const QList<SummaryRow> summary = d.summary();

    // The last step of each rebuild fails.
    refuseInserts(*d.con, QStringLiteral("tdzdtemp"), QStringLiteral("fzy"), QStringLiteral("期末余额"));
    refuseInserts(*d.con, QStringLiteral("bill_ysk_tmp"), QStringLiteral("fname"), QStringLiteral("乙"));
    // The failure comes out of both rebuilds as db::DatabaseError.
    QVERIFY_THROWS_EXCEPTION(db::DatabaseError, reports::rebuildStatement(*d.con, t, kFebruary, true));
    QVERIFY_THROWS_EXCEPTION(db::DatabaseError, reports::rebuildPayablesSummary(*d.con, QString(), kFebruary));
    // Neither failed rebuild leaves a transaction open.
    QVERIFY(!d.con->inTransaction());
    QCOMPARE(summaries(d.statement()), summaries(statement));
    // The January statement of 甲 is still there, closing on 30.
    QCOMPARE(closingOf(d.statement()), 30.0);
    QCOMPARE(d.summary().size(), summary.size());
    // The second summary row, 乙 with code B01, still shows January's 40.
    QCOMPARE(d.summary().value(1).fqmje, 40.0);
}

// A second connection, workstation2, rebuilds into its own tdzdtemp and bill_ysk_tmp; the first
// connection sees none of it.
void TestPayables::workTablesBelongToTheirConnection()
{
    PayablesData d;
    auto other = d.tdb.connect(QStringLiteral("workstation2"));
    const int s = d.supplier(QStringLiteral("A01"), QStringLiteral("甲"));
    const int t = d.supplier(QStringLiteral("B01"), QStringLiteral("乙"));
    d.purchase(t, QStringLiteral("2024-01-10"), QStringLiteral("40"));
    reports::rebuildStatement(*d.con, s, kJanuary, false);
    reports::rebuildStatement(*other, t, kJanuary, false);
    reports::rebuildPayablesSummary(*other, QStringLiteral("乙"), kJanuary);
    // 甲 bought nothing, so d.con's closing is 0, not the 40 the other connection built for 乙.
    QCOMPARE(closingOf(d.statement()), 0.0);
    QCOMPARE(other->scalar(QStringLiteral("SELECT fye FROM tdzdtemp WHERE fzy = '期末余额'")).toDouble(), 40.0);
    // The summary built on the other connection is not in d.con's bill_ysk_tmp.
    QCOMPARE(d.con->scalar(QStringLiteral("SELECT count(*) FROM bill_ysk_tmp")).toInt(), 0);
}

QTEST_MAIN(TestPayables)
#include "test_payables.moc"
