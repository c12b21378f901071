/*
 * Checks db::Decimal, the fixed-point number the database layer holds as 64-bit units at a scale,
 * together with db::formatNumber and the GBK byte-width helpers in os. Each data function fills a
 * QtTest table of inputs and expected texts, and the slot of the same name without _data runs once
 * per row, fetching the columns by name. The tables cover parsing, formatting, rounding half away
 * from zero, exact sums, fitting a column's precision and scale, and arithmetic that throws
 * os::Error instead of wrapping.
 */
#include "platform/db/decimal.h"
#include "platform/os/errors.h"
#include "platform/os/text.h"

#include <functional>

#include <QtTest>

using db::Decimal;

// Registers std::function as a metatype so addColumn and QFETCH in the noWrap table can carry, in
// each row, the operation to run later inside the slot.
Q_DECLARE_METATYPE(std::function<db::Decimal()>)

class TestDecimal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Text that fails to parse reports false through the flag and gives zero, which prints as
    // 0.00; blanks around a number are accepted.
    void parseAndFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("fixed2");
        QTest::newRow("plain") << "1234.5" << true << "1234.50";
        // Half away from zero: -0.125 goes to -0.13, not -0.12.
        QTest::newRow("negative") << "-0.125" << true << "-0.13";
        // 2.675 has no exact double and would round to 2.67 that way; parsed as decimal text it
        // stays exact and rounds to 2.68.
        QTest::newRow("half up") << "2.675" << true << "2.68";
        QTest::newRow("integer") << "42" << true << "42.00";
        QTest::newRow("blank around") << " 7.1 " << true << "7.10";
        QTest::newRow("letters") << "12a" << false << "0.00";
        QTest::newRow("empty") << "" << false << "0.00";
    }
    void parseAndFormat()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, fixed2);
        bool parsed = false;
        const Decimal d = Decimal::fromString(text, &parsed);
        QCOMPARE(parsed, ok);
        // toString(2) prints exactly two decimals whatever the parsed scale, so 42 gets .00
        // appended.
        QCOMPARE(d.toString(2), fixed2);
    }

    // As many decimals as a format asks (up to 38): the held ones, then zeros; never out of range.
    void manyDecimals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("shown");
        // Two held decimals, then 36 zeros pad the text to 38.
        QTest::newRow("amount, 38") << "12345678901.25" << 38 << QStringLiteral("12345678901.25") + QString(36, '0');
        QTest::newRow("negative, 20") << "-2" << 20 << QStringLiteral("-2.") + QString(20, '0');
        QTest::newRow("integer, 1") << "90000000000000000" << 1 << "90000000000000000.0";
    }
    void manyDecimals()
    {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(QString, shown);
        QCOMPARE(Decimal::fromString(text).toString(decimals), shown);
    }

    // Quantity x price rounded half away from zero to the amount's decimals.
    void multiplyRounding_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("amount");
        QTest::newRow("exact") << "3" << "1.5" << 2 << "4.50";
        QTest::newRow("half up") << "0.5" << "0.01" << 2 << "0.01";   // 0.005
        QTest::newRow("half away from zero") << "-0.5" << "0.01" << 2 << "-0.01";
        QTest::newRow("below half") << "0.3" << "0.01" << 2 << "0.00";  // 0.003
        QTest::newRow("five decimals") << "12.34" << "1.23456" << 5 << "15.23447";  // 15.2344704
        // (1e8 - 0.01)(1e5 - 0.00001) = 1e13 - 2000 + 0.0000001, so the exact product
        // 9999999998000.0000001 rounds down at five decimals; at its full 7 decimals its units
        // already exceed 64 bits.
        QTest::newRow("large") << "99999999.99" << "99999.99999" << 5 << "9999999998000.00000";
    }
    void multiplyRounding()
    {
        QFETCH(QString, qty);
        QFETCH(QString, price);
        QFETCH(int, scale);
        QFETCH(QString, amount);
        const Decimal r = Decimal::multiply(Decimal::fromString(qty), Decimal::fromString(price), scale);
        // Without an argument toString prints at the result's own scale, the one passed to
        // multiply.
        QCOMPARE(r.toString(), amount);
    }

    void sumsAreExact()
    {
        // Starts at scale 2, so the sum prints 0.30; three exact additions of 0.10 give 0.30,
        // where doubles give 0.30000000000000004.
        Decimal sum(0, 2);
        for (int i = 0; i < 3; ++i)
            sum = sum + Decimal::fromString(QStringLiteral("0.10"));
        // Equality compares values, not scales: 0.30 at scale 2 equals 0.3 at scale 1.
        QCOMPARE(sum, Decimal::fromString(QStringLiteral("0.3")));
        // fromDouble rounds the double 0.30000000000000004 to the two requested decimals.
        QCOMPARE(Decimal::fromDouble(0.1 + 0.2, 2).toString(), QStringLiteral("0.30"));
    }

    // Every operation gives the exact result or throws; none wraps. A result past the 64 bits
    // a column stores is exact, but its units() throw.
    void noWrap_data()
    {
        using Op = std::function<Decimal()>;
        // The parsed scale is the count of written decimals, as the expected texts show:
        // 922337203685477581 + 0.1 prints at one decimal.
        auto d = [](const char* text) { return Decimal::fromString(QString::fromLatin1(text)); };
        // Scale 0, so their units are the qint64 extremes themselves.
        const Decimal max(std::numeric_limits<qint64>::max(), 0);
        const Decimal min(std::numeric_limits<qint64>::min(), 0);
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("exact");  // empty: the operation throws
        QTest::addColumn<bool>("storable");
        // 92233720368547758.07 at scale 2 has units 9223372036854775807, exactly qint64 max, so it
        // is still storable.
        QTest::newRow("rescale at limit") << Op([=] { return d("92233720368547758.07").rescaled(2); })
                                          << "92233720368547758.07" << true;
        // 1e17 raised to scale 2 needs units of 1e19, past qint64 max (about 9.22e18): the value
        // is exact but units() throws.
        QTest::newRow("rescale past") << Op([=] { return d("100000000000000000").rescaled(2); })
                                      << "100000000000000000.00" << false;
        QTest::newRow("add at limit") << Op([=] { return d("9223372036854775806") + d("1"); }) << "9223372036854775807" << true;
        QTest::newRow("add past") << Op([=] { return max + d("1"); }) << "9223372036854775808" << false;
        // Aligning both to one decimal makes the units 9223372036854775811, four past the maximum,
        // although the integer part alone fits.
        QTest::newRow("add past by scale") << Op([=] { return d("922337203685477581") + d("0.1"); })
                                           << "922337203685477581.1" << false;
        QTest::newRow("subtract past") << Op([=] { return min - d("1"); }) << "-9223372036854775809" << false;
        QTest::newRow("negate past") << Op([=] { return -min; }) << "9223372036854775808" << false;
        // Twenty times 9999999999999.99999 is 199999999999999.99980, units 19999999999999999980 at
        // scale 5, past 64 bits.
        QTest::newRow("sum of largest") << Op([=] {
            Decimal sum(0, 5);
            for (int i = 0; i < 20; ++i)
                sum = sum + d("9999999999999.99999");
            return sum;
        }) << "199999999999999.99980" << false;
        // 3037000499 squared is 9223372030926249001, just under qint64 max, so the product is
        // storable.
        QTest::newRow("product") << Op([=] { return d("3037000499") * d("3037000499"); }) << "9223372030926249001" << true;
        QTest::newRow("amount past") << Op([=] { return Decimal::multiply(d("10000000000000.00"), d("100000.00000"), 4); })
                                     << "1000000000000000000.0000" << false;
        // At scale 6 the product's units exceed 64 bits, but rounded to scale 0 it is
        // 9223372036854775807, qint64 max, and fits.
        QTest::newRow("amount rounds into range") << Op([=] { return Decimal::multiply(d("9223372036854.775807"), d("1000000"), 0); })
                                                  << "9223372036854775807" << true;
        QTest::newRow("past 128 bits") << Op([=] { return max * max * max; }) << "" << false;
        // max squared (about 8.5e37) is exact, but four more decimals multiply its units by 10000,
        // and the rescale throws.
        QTest::newRow("raised past 128 bits") << Op([=] { return (max * max).rescaled(4); }) << "" << false;
        // 1e19 converts to exactly 10000000000000000000, above qint64 max, so only units() throws.
        QTest::newRow("from double past") << Op([] { return Decimal::fromDouble(1e19, 0); }) << "10000000000000000000" << false;
        QTest::newRow("from double far past") << Op([] { return Decimal::fromDouble(1e40, 0); }) << "" << false;
    }
    void noWrap()
    {
        QFETCH(std::function<Decimal()>, op);
        QFETCH(QString, exact);
        QFETCH(bool, storable);
        // An empty expected text marks a row whose operation itself throws; the remaining checks
        // need a value.
        if (exact.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(os::Error, op());
            return;
        }
        const Decimal r = op();
        QCOMPARE(r.toString(), exact);
        if (storable)
            QCOMPARE(QString::number(r.units()), QString(exact).remove(QLatin1Char('.')));
        else
            QVERIFY_THROWS_EXCEPTION(os::Error, r.units());
        QCOMPARE(r.toDouble(), exact.toDouble());
    }

    // Text past 64 bits is no number; the smallest value prints without wrapping.
    void extremes()
    {
        bool ok = true;
        // One past qint64 max: the parse fails instead of wrapping to the minimum.
        Decimal::fromString(QStringLiteral("9223372036854775808"), &ok);
        QVERIFY(!ok);
        // qint64 min has no positive counterpart, yet its digits print without wrapping.
        QCOMPARE(Decimal(std::numeric_limits<qint64>::min(), 2).toString(), QStringLiteral("-92233720368547758.08"));
        QCOMPARE(Decimal(std::numeric_limits<qint64>::max(), 2).toString(4), QStringLiteral("92233720368547758.0700"));
        // The double 1e30 is not exactly ten to the thirtieth, so only the grouped leading digits
        // and the two decimals are checked.
        const QString huge = db::formatNumber(1e30, QStringLiteral("#,##0.00"));
        QVERIFY2(huge.startsWith(QLatin1String("1,000,000,000,000,000,0")) && huge.endsWith(QLatin1String(".00")), qPrintable(huge));
    }

    // Precision 10 with scale 2 leaves 8 integer digits; the value is rounded to the scale first,
    // so 99999999.995 becomes 100000000.00 and no longer fits, while .994 rounds down and fits.
    void fitsColumn_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("fits");
        QTest::newRow("largest") << "99999999.99" << 10 << 2 << true;
        QTest::newRow("one past") << "100000000.00" << 10 << 2 << false;
        QTest::newRow("negative largest") << "-99999999.99" << 10 << 2 << true;
        QTest::newRow("rounds past") << "99999999.995" << 10 << 2 << false;
        QTest::newRow("rounds within") << "99999999.994" << 10 << 2 << true;
        // Precision 0: the row expects qint64 max at scale 2 to fit.
        QTest::newRow("no precision") << "92233720368547758.07" << 0 << 2 << true;
    }
    void fitsColumn()
    {
        QFETCH(QString, value);
        QFETCH(int, precision);
        QFETCH(int, scale);
        QFETCH(bool, fits);
        QCOMPARE(Decimal::fromString(value).fits(precision, scale), fits);
    }

    void displayFormats_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("two") << "1234.5" << "0.00" << "1234.50";
        // Four zeros after the point round 0.12345 half away from zero to 0.1235.
        QTest::newRow("four") << "0.12345" << "0.0000" << "0.1235";
        QTest::newRow("grouped") << "-1234567.891" << "#,##0.00" << "-1,234,567.89";
        // An empty format prints the held value with its trailing zeros dropped.
        QTest::newRow("none trims zeros") << "12.50000" << "" << "12.5";
        // Format 0 keeps no decimals, and 2.5 rounds away from zero to 3.
        QTest::newRow("whole") << "2.5" << "0" << "3";
    }
    void displayFormats()
    {
        QFETCH(QString, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(db::formatNumber(Decimal::fromString(value), format), text);
    }

    // GBK takes one byte for an ASCII character and two for a Chinese one, so 10 bytes hold five
    // Chinese characters; after a leading A, 1 + 4 x 2 = 9 bytes are used because a fifth
    // character would need 11 and gbkLeft does not split one.
    void gbkWidths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("cut");
        QTest::newRow("ascii") << "ABCDEFGHIJKL" << 10 << "ABCDEFGHIJ";
        QTest::newRow("chinese whole") << "上海五金有限公司" << 10 << "上海五金有";
        QTest::newRow("chinese not halved") << "A上海五金有限公司" << 10 << "A上海五金";
        QTest::newRow("fits") << "五金" << 10 << "五金";
    }
    void gbkWidths()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QFETCH(QString, cut);
        QCOMPARE(os::gbkLeft(text, bytes), cut);
        // Measuring the cut with gbkLength shows it never exceeds the byte budget.
        QVERIFY(os::gbkLength(os::gbkLeft(text, bytes)) <= bytes);
    }
};

// Runs the slots under a QCoreApplication; the moc include supplies the Q_OBJECT code for a class
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestDecimal)
#include "test_decimal.moc"
