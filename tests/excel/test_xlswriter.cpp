// Writes workbooks and reads them back with xlrd (tests/excel/read_xls.py).
#include "platform/excel/xlswriter.h"
#include "platform/os/errors.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unistd.h>

using excel::Column;

namespace {

// Prefers /usr/bin/python3 when that file exists and otherwise searches PATH; if neither gives an
// interpreter the empty program name makes QProcess fail, and readBack then returns nothing.
QString python()
{
    if (QFile::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");  // the system one has python3-xlrd
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// The workbook as xlrd sees it, or nothing (with a warning) when it cannot be read.
std::optional<QJsonObject> readBack(const QString& path)
{
    QProcess p;
    // Runs the reader script with the workbook path as its only argument; the script's standard
    // output is parsed as one JSON document describing the workbook.
    p.start(python(), {QStringLiteral(XLS_READER), path});
    // A timeout after 120 s, a crash or a nonzero exit code all end here with the script's
    // standard error in the warning, so callers fail at QVERIFY(book) rather than comparing
    // against partial output.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("xlrd could not read %s: %s", qPrintable(path), p.readAllStandardError().constData());
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    // Output that is not valid JSON is treated like an unreadable workbook.
    if (error.error != QJsonParseError::NoError) {
        qWarning("bad reader output: %s", qPrintable(error.errorString()));
        return std::nullopt;
    }
    return doc.object();
}

QJsonArray rowsOf(const QJsonObject& book, int sheet)
{
    // Walks book.sheets[sheet].rows; row 0 of each sheet is the caption row in every test here.
    return book[QStringLiteral("sheets")].toArray()[sheet].toObject()[QStringLiteral("rows")].toArray();
}

// [kind, value, number format(, serial)] of one cell.
QJsonArray cellOf(const QJsonArray& rows, int row, int col)
{
    // Picks the cell array at [row][col] from the rows of one sheet.
    return rows[row].toArray()[col].toArray();
}

QStringList entries(const QString& dir)
{
    // Lists hidden and system entries too, so any leftover file the writer might create beside the
    // target shows up when two listings are compared.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// One value written into column 0: kind and expected are what the reader must report for that
// cell, and name labels failures.
struct ValueCase {
    const char* name;
    QVariant value;
    const char* kind;
    QJsonValue expected;
};

}  // namespace

class TestXlsWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valuesKeepTheirKindAndFormat();
    void sharedStringsSplitAcrossRecords();
    void rowsPastOneSheetContinue_data();
    void rowsPastOneSheetContinue();
    void failureLeavesTargetAsItWas_data();
    void failureLeavesTargetAsItWas();

private:
    // Shared by the test functions of one run; each test writes its own file name into it.
    QTemporaryDir dir_;
};

void TestXlsWriter::valuesKeepTheirKindAndFormat()
{
    // Case r lands on sheet row r + 1; case 21, the 1900-03-01 date, is therefore row 22, whose
    // serial is checked after the loop.
    const QList<ValueCase> cases = {
        {"zero", 0, "number", 0.0},
        {"int", 42, "number", 42.0},
        {"negative int", -17, "number", -17.0},
        {"past the RK range", 536870912, "number", 536870912.0},
        {"long long", qlonglong(1234567890123LL), "number", 1234567890123.0},
        {"two decimals", 12.34, "number", 12.34},
        {"negative two decimals", -0.05, "number", -0.05},
        {"hundredths plus one ulp", 0.35000000000000003, "number", 0.35000000000000003},
        {"four decimals", 1.2345, "number", 1.2345},
        {"negative four decimals", -98765.4321, "number", -98765.4321},
        {"half", 0.5, "number", 0.5},
        {"tiny", 1e-10, "number", 1e-10},
        {"float", 2.5f, "number", 2.5},
        {"Chinese text", QStringLiteral("苹果 Apple（红）"), "text", QStringLiteral("苹果 Apple（红）")},
        {"Latin-1 text", QStringLiteral("café ü"), "text", QStringLiteral("café ü")},
        {"surrogate pair", QStringLiteral("𠀀号"), "text", QStringLiteral("𠀀号")},
        {"numeric-looking text", QStringLiteral("00123"), "text", QStringLiteral("00123")},
        {"empty text", QString(""), "empty", QJsonValue()},
        {"null", QVariant(), "empty", QJsonValue()},
        {"null int", QVariant(QMetaType::fromType<int>()), "empty", QJsonValue()},
        {"date", QDate(2024, 2, 29), "date", QStringLiteral("2024-02-29 00:00:00")},
        {"first date past 1900-02-28", QDate(1900, 3, 1), "date", QStringLiteral("1900-03-01 00:00:00")},
        {"date time", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)), "date",
         QStringLiteral("2024-12-31 23:59:58")},
        {"time", QTime(12, 30, 15), "date", QStringLiteral("0000-00-00 12:30:15")},
        {"date before 1900", QDate(1899, 5, 6), "text", QStringLiteral("1899-05-06")},
        {"bool", true, "bool", 1},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "error", 0x24},
    };
    // Excel number format with the Chinese date words quoted as literals; the reader must hand it
    // back unchanged for every date cell.
    const QString dateFormat = QStringLiteral("yyyy\"年\"m\"月\"d\"日\"");
    // The fifth column has no caption and its source returns null for every row, so the caption
    // check below covers only the first four columns.
    const QList<Column> columns = {
        {QStringLiteral("值"), 20, {}},
        {QStringLiteral("金额"), 12, QStringLiteral("0.00")},
        {QStringLiteral("单价"), 0, QStringLiteral("0.0000")},
        {QStringLiteral("日期"), 0, dateFormat},
        {QString(), 0, {}},
    };
    // Row 0 gives -1234.5 and row 1 gives -1224.25, a mix of whole, half and quarter values under
    // the "0.00" format.
    auto amount = [](int row) { return -1234.5 + row * 10.25; };
    // Row 0 gives -3 and row 2 gives -0.531, so the four-decimal format sees both whole and
    // fractional values.
    auto price = [](int row) { return row * 1.2345 - 3; };
    const QString path = dir_.filePath(QStringLiteral("数值.xls"));
    {
        // A file with other contents already sits at the target; the write must replace it, and
        // the listing at the check below must still hold only that one name.
        QFile old(path);  // an earlier export is replaced
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }

    // The source is asked for data rows only, indexed from 0, which is why cases[row] can be used
    // directly; the caption row comes from the column list.
    excel::writeXls(path, columns, int(cases.size()), [&](int row, int col) -> QVariant {
        switch (col) {
        case 0: return cases[row].value;
        case 1: return amount(row);
        case 2: return price(row);
        case 3: return QDate(2024, 1, 1).addDays(row);
        default: return QVariant();
        }
    });

    const auto book = readBack(path);
    QVERIFY(book);
    QCOMPARE(entries(dir_.path()), QStringList{QStringLiteral("数值.xls")});
    QCOMPARE((*book)[QStringLiteral("sheets")].toArray().size(), 1);
    QVERIFY((*book)[QStringLiteral("extsst_ok")].toBool());
    const QJsonArray rows = rowsOf(*book, 0);
    // One caption row plus one row per case.
    QCOMPARE(rows.size(), cases.size() + 1);
    const QStringList captions = {QStringLiteral("值"), QStringLiteral("金额"), QStringLiteral("单价"),
                                  QStringLiteral("日期")};
    for (int c = 0; c < captions.size(); ++c)
        QCOMPARE(cellOf(rows, 0, c)[1].toString(), captions[c]);

    // Column 0 checks kind and value per case, while columns 1 to 3 check on every row that
    // numbers and dates keep their column format whatever column 0 held.
    for (int r = 0; r < cases.size(); ++r) {
        const ValueCase& k = cases[r];
        const QJsonArray v = cellOf(rows, r + 1, 0);
        QVERIFY2(v[0].toString() == QLatin1String(k.kind),
                 qPrintable(QStringLiteral("%1: kind %2").arg(QLatin1String(k.name), v[0].toString())));
        QVERIFY2(v[1] == k.expected, qPrintable(QStringLiteral("%1: value %2").arg(QLatin1String(k.name),
                                                                                   v[1].toVariant().toString())));

        const QJsonArray a = cellOf(rows, r + 1, 1);
        QCOMPARE(a[0].toString(), QStringLiteral("number"));
        QCOMPARE(a[1].toDouble(), amount(r));
        QCOMPARE(a[2].toString(), QStringLiteral("0.00"));
        const QJsonArray p = cellOf(rows, r + 1, 2);
        QCOMPARE(p[1].toDouble(), price(r));
        QCOMPARE(p[2].toString(), QStringLiteral("0.0000"));
        const QJsonArray d = cellOf(rows, r + 1, 3);
        QCOMPARE(d[0].toString(), QStringLiteral("date"));
        // The reader prints dates as yyyy-MM-dd hh:mm:ss, so a plain date reads back with a
        // midnight time.
        QCOMPARE(d[1].toString(), QDate(2024, 1, 1).addDays(r).toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
        QCOMPARE(d[2].toString(), dateFormat);
    }
    // Excel's day numbers: 1900-03-01 is day 61 (it counts a 1900-02-29).
    QCOMPARE(cellOf(rows, 22, 0)[3].toDouble(), 61.0);
}

void TestXlsWriter::sharedStringsSplitAcrossRecords()
{
    // Far more than one record of strings, among them strings longer than a record.
    const int rowCount = 3000;
    // The Chinese string is 5 × 4000 = 20000 characters and the Latin one 10 × 1000 = 10000
    // characters.
    const QString longChinese = QStringLiteral("长文本测试").repeated(4000);
    const QString longLatin = QStringLiteral("long-text ").repeated(1000);
    auto text = [&](int row) -> QString {
        if (row == 0)
            return longChinese;
        if (row == 1)
            return longLatin;
        // From row 2 on each text contains its row number, so every one of the 3000 texts is
        // distinct.
        switch (row % 3) {
        case 0: return QStringLiteral("商品名称%1").arg(row).repeated(row % 7 + 1);
        case 1: return QStringLiteral("item-%1 ").arg(row).repeated(row % 5 + 1);
        default: return QStringLiteral("café ü %1").arg(row);
        }
    };
    // Only five distinct values, each repeated 600 times over 3000 rows.
    auto repeated = [](int row) { return QStringLiteral("重复值%1").arg(row % 5); };
    const QString path = dir_.filePath(QStringLiteral("strings.xls"));
    excel::writeXls(path, {{QStringLiteral("文本"), 0, {}}, {QStringLiteral("重复"), 0, {}}}, rowCount, [&](int row, int col) {
        return QVariant(col == 0 ? text(row) : repeated(row));
    });

    const auto book = readBack(path);
    QVERIFY(book);
    // 2 captions + 3000 distinct texts + 5 repeated values = 3007 unique strings; repeats must be
    // stored once.
    QCOMPARE((*book)[QStringLiteral("sst_unique")].toInt(), 2 + rowCount + 5);
    QVERIFY((*book)[QStringLiteral("extsst_ok")].toBool());
    const QJsonArray rows = rowsOf(*book, 0);
    QCOMPARE(rows.size(), rowCount + 1);
    for (int r = 0; r < rowCount; ++r) {
        // Strings are compared whole, so a string split across records must read back joined with
        // nothing lost or doubled.
        QCOMPARE(cellOf(rows, r + 1, 0)[1].toString(), text(r));
        QCOMPARE(cellOf(rows, r + 1, 1)[1].toString(), repeated(r));
    }
}

void TestXlsWriter::rowsPastOneSheetContinue_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QList<int>>("sheetRows");  // with the caption row
    // 65535 data rows plus the caption fill exactly 65536 rows; one more data row starts a second
    // sheet that repeats the caption, giving 2 rows there.
    QTest::newRow("one full sheet") << 65535 << QList<int>{65536};
    QTest::newRow("one row more") << 65536 << QList<int>{65536, 2};
}

void TestXlsWriter::rowsPastOneSheetContinue()
{
    QFETCH(int, rowCount);
    QFETCH(QList<int>, sheetRows);
    const QString path = dir_.filePath(QStringLiteral("rows.xls"));
    excel::writeXls(path, {{QStringLiteral("行号"), 0, {}}, {QStringLiteral("名称"), 0, {}}}, rowCount, [](int row, int col) {
        return col == 0 ? QVariant(row) : QVariant(QStringLiteral("第%1行").arg(row % 100));
    });

    const auto book = readBack(path);
    QVERIFY(book);
    const QJsonArray sheets = (*book)[QStringLiteral("sheets")].toArray();
    QCOMPARE(sheets.size(), sheetRows.size());
    // Counts data rows across sheets, so the first data row of Sheet2 must hold the value
    // following the last row of Sheet1.
    int next = 0;
    for (int s = 0; s < sheets.size(); ++s) {
        QCOMPARE(sheets[s].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Sheet%1").arg(s + 1));
        const QJsonArray rows = rowsOf(*book, s);
        QCOMPARE(rows.size(), sheetRows[s]);
        QCOMPARE(cellOf(rows, 0, 0)[1].toString(), QStringLiteral("行号"));
        QCOMPARE(cellOf(rows, 0, 1)[1].toString(), QStringLiteral("名称"));
        // Starts at 1 on every sheet to skip that sheet's own caption row.
        for (int r = 1; r < rows.size(); ++r, ++next) {
            QCOMPARE(cellOf(rows, r, 0)[1].toDouble(), double(next));
            QCOMPARE(cellOf(rows, r, 1)[1].toString(), QStringLiteral("第%1行").arg(next % 100));
        }
    }
    QCOMPARE(next, rowCount);
}

// The ways a write can fail; the data function pairs each with the text its message must contain.
enum class Failure { MissingFolder, TargetIsFolder, TooManyColumns, SourceThrows, ReadOnlyFolder };

void TestXlsWriter::failureLeavesTargetAsItWas_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("reason");  // in the message; empty: the source's own exception
    QTest::newRow("no such folder") << Failure::MissingFolder << QStringLiteral("不存在");
    QTest::newRow("a folder of that name") << Failure::TargetIsFolder << QStringLiteral("文件夹");
    QTest::newRow("too many columns") << Failure::TooManyColumns << QStringLiteral("256");
    QTest::newRow("cell source fails midway") << Failure::SourceThrows << QString();
    QTest::newRow("read-only folder") << Failure::ReadOnlyFolder << QStringLiteral("权限");
}

void TestXlsWriter::failureLeavesTargetAsItWas()
{
    QFETCH(Failure, failure);
    QFETCH(QString, reason);
    // A process running as root can write into the folder despite its permissions, so the expected
    // failure cannot happen.
    if (failure == Failure::ReadOnlyFolder && ::geteuid() == 0)
        QSKIP("root writes into read-only folders");

    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("导出.xls"));
    QList<Column> columns = {{QStringLiteral("名称"), 0, {}}, {QStringLiteral("金额"), 0, {}}};
    excel::CellSource cell = [](int row, int col) { return QVariant(row * 10 + col); };
    switch (failure) {
    case Failure::MissingFolder:
        // The parent folder of the target does not exist.
        path = folder.filePath(QStringLiteral("没有这个文件夹/导出.xls"));
        break;
    case Failure::TargetIsFolder:
        // A directory occupies the target name, so no file can be written there.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("导出.xls")));
        break;
    case Failure::TooManyColumns:
        // 257 columns, one past the 256 that the expected message names.
        columns = QList<Column>(257, Column{QStringLiteral("列"), 0, {}});
        break;
    case Failure::SourceThrows:
        // Fails at row 70000, after a full first sheet of 65535 data rows has already been
        // produced; the exception must reach the caller as thrown.
        cell = [](int row, int) -> QVariant {
            if (row == 70000)
                throw std::runtime_error("source failed");
            return QStringLiteral("行%1").arg(row);
        };
        break;
    case Failure::ReadOnlyFolder:
        break;
    }
    // In these three cases a file already sits at the target and must come through byte for byte;
    // the other two cases have no file there to keep.
    const bool keepsOldFile = failure == Failure::TooManyColumns || failure == Failure::SourceThrows
                              || failure == Failure::ReadOnlyFolder;
    if (keepsOldFile) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier export");
    }
    // Made read-only only after the old file is written, since writing it needs the folder
    // writable.
    if (failure == Failure::ReadOnlyFolder)
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Listing taken after setup; comparing it afterwards proves the failed write left no new or
    // missing entries.
    const QStringList before = entries(folder.path());

    QString message;
    try {
        // 100000 rows, more than one sheet holds, so the throwing source is reached.
        excel::writeXls(path, columns, 100000, cell);
        QFAIL("no error");
    } catch (const os::Error& e) {
        message = e.text();
    } catch (const std::runtime_error& e) {
        QVERIFY(reason.isEmpty());
        QCOMPARE(e.what(), "source failed");
    }
    if (!reason.isEmpty()) {
        // Expected form: "无法写入文件 ", the path with native separators, a full-width colon, then the
        // reason.
        QVERIFY2(message.startsWith(QStringLiteral("无法写入文件 ") + QDir::toNativeSeparators(path) + u'：'),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
    }
    // Write permission is restored so the folder can be read back as before and QTemporaryDir can
    // remove it.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(entries(folder.path()), before);
    if (keepsOldFile) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("earlier export"));
    }
}

// Runs without a GUI application, as nothing here creates widgets.
QTEST_GUILESS_MAIN(TestXlsWriter)
#include "test_xlswriter.moc"
