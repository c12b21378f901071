#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// Reads an .xls file back with python3-xlrd: one line per row, cells separated by '|';
// numbers as repr(float), dates as "date:yyyy-mm-dd", texts as they are; sheets by "#sheet".
inline QStringList readXls(const QString& path)
{
    const QString script = QStringLiteral(
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1])\n"
        "for s in b.sheets():\n"
        "    print('#' + s.name)\n"
        "    for r in range(s.nrows):\n"
        "        out = []\n"
        "        for c in range(s.ncols):\n"
        "            cell = s.cell(r, c)\n"
        "            if cell.ctype == xlrd.XL_CELL_NUMBER:\n"
        "                out.append(repr(cell.value))\n"
        "            elif cell.ctype == xlrd.XL_CELL_DATE:\n"
        "                t = xlrd.xldate_as_tuple(cell.value, b.datemode)\n"
        "                out.append('date:%04d-%02d-%02d' % t[:3])\n"
        "            else:\n"
        "                out.append(str(cell.value))\n"
        "        print('|'.join(out))\n");
    QProcess p;
    // The system's interpreter carries the packaged xlrd (a python3 earlier on PATH may not).
    const QString python = QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    p.start(python, {QStringLiteral("-c"), script, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("xlrd failed: %s", p.readAllStandardError().constData());
        return {QStringLiteral("<unreadable>")};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
