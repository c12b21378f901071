// The standard dialogs speak Chinese once the locale is installed.
#include "platform/os/locale.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// Checks that, once os::installChineseLocale has run on the application, Qt's message box buttons,
// QLocale and the calendar widget use Chinese text.
class TestLocale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // If the installation fails, every test in the class stops here with a note naming the missing
    // translation package.
    void initTestCase() { QVERIFY2(os::installChineseLocale(*qApp), "qtbase_zh_CN.qm (qt6-translations-l10n) missing"); }

    void messageBoxButtonsReadChinese_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("OK") << int(QMessageBox::Ok) << QStringLiteral("确定");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringLiteral("取消");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << QStringLiteral("是");
        QTest::newRow("No") << int(QMessageBox::No) << QStringLiteral("否");
    }
    void messageBoxButtonsReadChinese()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
        // The label can carry a mnemonic '&'. It is removed, and the label is then compared by
        // prefix, so text after the word does not fail the row.
        QString shown = box.button(QMessageBox::StandardButton(button))->text();
        shown.remove(QLatin1Char('&'));
        QVERIFY2(shown.startsWith(text), qPrintable(shown));
    }

    void calendarAndDatesReadChinese()
    {
        // Shows that the installation also set the default QLocale.
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        QCOMPARE(QLocale().monthName(12), QStringLiteral("十二月"));
        QCalendarWidget calendar;
        // Day 1 is Monday in QLocale's numbering; this reads the calendar widget's own locale.
        QCOMPARE(calendar.locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
    }
};

QTEST_MAIN(TestLocale)
#include "test_locale.moc"
