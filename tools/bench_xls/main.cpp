// Times an .xls export of a report-sized grid: bench_xls [rows] [file].
#include "platform/excel/xlswriter.h"
#include "platform/os/errors.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

// Peak resident memory in kB (VmHWM).
long peakRssKb()
{
    // Reads Linux's /proc/self/status; returns -1 when the file cannot be opened or has no VmHWM
    // line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for a non-numeric argument, which writes a file of headers only.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 65000;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::temp().filePath(QStringLiteral("bench_xls.xls"));
    const QStringList suppliers = {QStringLiteral("华东五金有限公司"), QStringLiteral("广州市恒达贸易行"),
                                   QStringLiteral("Shenzhen Bright Electronics"), QStringLiteral("天津宏远机电"),
                                   QStringLiteral("北京金桥物资公司")};
    // Each column gives a header, a number and a format string, which is empty where the column
    // has none.
    const QList<excel::Column> columns = {
        {QStringLiteral("单号"), 14, {}},       {QStringLiteral("日期"), 12, QStringLiteral("yyyy-mm-dd")},
        {QStringLiteral("供应商"), 24, {}},     {QStringLiteral("商品编号"), 10, {}},
        {QStringLiteral("商品名称"), 24, {}},   {QStringLiteral("规格"), 10, {}},
        {QStringLiteral("数量"), 8, {}},        {QStringLiteral("单价"), 10, QStringLiteral("0.0000")},
        {QStringLiteral("金额"), 12, QStringLiteral("0.00")}, {QStringLiteral("折扣"), 8, QStringLiteral("0.00")},
        {QStringLiteral("业务员"), 8, {}},      {QStringLiteral("备注"), 20, {}},
    };
    const QDate start(2024, 1, 1);
    // Every cell follows from its row and column alone, so every run writes the same file. The
    // order number changes every 4 rows (row 10 gives CG240002) and the date every 40 rows. Column
    // 8 repeats the quantity and price pattern: row 5 gives 6 × 5685 / 100 = 341.10.
    auto cell = [&](int row, int col) -> QVariant {
        switch (col) {
        case 0: return QStringLiteral("CG%1").arg(240000 + row / 4, 6, 10, QLatin1Char('0'));
        case 1: return start.addDays(row / 40);
        case 2: return suppliers[row % suppliers.size()];
        case 3: return 10000 + row % 3000;
        case 4: return QStringLiteral("商品%1号 型号A-%2").arg(row % 3000).arg(row % 17);
        case 5: return QStringLiteral("%1mm").arg(row % 50 * 5);
        case 6: return row % 120 + 1;
        case 7: return (row % 9973) * 0.0137 + 0.5;
        case 8: return double((row % 120 + 1) * ((row % 9973) * 137 + 5000)) / 100.0;
        // An invalid QVariant is returned for most rows of the last two columns, so sparse cells
        // are part of the load.
        case 9: return row % 10 == 0 ? QVariant(-12.5) : QVariant();
        case 10: return row % 2 ? QStringLiteral("张三") : QStringLiteral("李四");
        default: return row % 7 == 0 ? QVariant(QStringLiteral("加急 %1").arg(row)) : QVariant();
        }
    };

    QElapsedTimer timer;
    timer.start();
    // When the export throws, the message goes to stderr and no timing is printed.
    try {
        excel::writeXls(path, columns, rows, cell);
    } catch (const os::Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    const qint64 ms = timer.elapsed();
    // The cell count is computed in qlonglong; the peak RSS prints -1 when /proc cannot be read.
    std::printf("%d rows x %lld columns (%lld cells): %lld ms, file %lld bytes, peak RSS %ld kB\n", rows,
                qlonglong(columns.size()), qlonglong(columns.size()) * rows, ms, QFileInfo(path).size(), peakRssKb());
    return 0;
}
