#include "platform/db/decimal.h"
#include "platform/os/text.h"

#include <QtTest>

using db::Decimal;

class TestDecimal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseAndFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("fixed2");
        QTest::newRow("plain") << "1234.5" << true << "1234.50";
        QTest::newRow("negative") << "-0.125" << true << "-0.13";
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
        QCOMPARE(d.toString(2), fixed2);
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
        QTest::newRow("large") << "99999999.99" << "99999.99999" << 5 << "9999999998000.00000";
    }
    void multiplyRounding()
    {
        QFETCH(QString, qty);
        QFETCH(QString, price);
        QFETCH(int, scale);
        QFETCH(QString, amount);
        const Decimal r = Decimal::multiply(Decimal::fromString(qty), Decimal::fromString(price), scale);
        QCOMPARE(r.toString(), amount);
    }

    void sumsAreExact()
    {
        Decimal sum(0, 2);
        for (int i = 0; i < 3; ++i)
            sum = sum + Decimal::fromString(QStringLiteral("0.10"));
        QCOMPARE(sum, Decimal::fromString(QStringLiteral("0.3")));
        QCOMPARE(Decimal::fromDouble(0.1 + 0.2, 2).toString(), QStringLiteral("0.30"));
    }

    void displayFormats_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("two") << "1234.5" << "0.00" << "1234.50";
        QTest::newRow("four") << "0.12345" << "0.0000" << "0.1235";
        QTest::newRow("grouped") << "-1234567.891" << "#,##0.00" << "-1,234,567.89";
        QTest::newRow("none trims zeros") << "12.50000" << "" << "12.5";
        QTest::newRow("whole") << "2.5" << "0" << "3";
    }
    void displayFormats()
    {
        QFETCH(QString, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(db::formatNumber(Decimal::fromString(value), format), text);
    }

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
        QVERIFY(os::gbkLength(os::gbkLeft(text, bytes)) <= bytes);
    }
};

QTEST_GUILESS_MAIN(TestDecimal)
#include "test_decimal.moc"
