#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

// Writes result grids to Excel 97-2003 workbooks (.xls, BIFF8 in an OLE2 compound document).
namespace excel {

struct Column {
    QString caption;
    int widthChars = 0;        // 0: default width
    QString numberFormat;      // e.g. "0.00", "0.0000", "yyyy-mm-dd"; empty: General (dates get a date format)
};

// The value of one cell, asked for row by row, left to right:
// invalid/null -> blank; int, qlonglong, double, ... (and types with a registered conversion to
// double) -> number; QDate -> date; QDateTime -> date and time; QTime -> time; bool -> boolean;
// anything else -> its text.
using CellSource = std::function<QVariant(int row, int column)>;

// The most rows one sheet holds, the caption row included.
constexpr int kRowsPerSheet = 65536;
// The most columns one sheet holds.
constexpr int kMaxColumns = 256;

// Writes the captions as the first row, then rowCount rows. Rows past one sheet continue on
// further sheets "Sheet1", "Sheet2", ..., each again starting with the caption row.
// The file is written beside the target and renamed over it only when complete: on any failure
// the target stays as it was and nothing else is left behind. Throws os::Error with a message
// naming the file and the reason; exceptions thrown by `cell` pass through unchanged.
void writeXls(const QString& path, const QList<Column>& columns, int rowCount, const CellSource& cell);

}  // namespace excel
