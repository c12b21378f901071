/*
 * Writes rows taken from a cell callback to an Excel 97-2003 file. writeXls first streams every
 * worksheet's records into a Spool, a temporary file, while SheetWriter fills the shared Formats,
 * CellStyles and SharedStrings. Only after that can globalsStream build the workbook globals,
 * which refer to those tables and to the sheets' positions. writeContainer then writes the
 * globals, followed by the spooled sheets, as the Workbook stream of an OLE2 file through libgsf
 * into a QSaveFile. Every failure is thrown as os::Error with a message that names the file and
 * gives the reason.
 */
#include "platform/excel/xlswriter.h"

#include "platform/excel/biff.h"
#include "platform/os/errors.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTime>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <algorithm>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace excel {

using namespace biff;

namespace {

QString failure(const QString& path, const QString& reason)
{
    return QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(path), reason);
}

// Why the target cannot be created, in the user's words.
QString openFailureReason(const QString& path, const QString& systemText)
{
    // Checks possible causes in order and returns the first that holds: the folder is missing, the
    // folder path is not a folder, a folder sits at the target, the existing file is read-only, or
    // the folder is not writable. The system's own text is shown only when none of these fits.
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return QStringLiteral("文件夹 %1 不存在").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (!folder.isDir())
        return QStringLiteral("%1 不是文件夹").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (target.isDir())
        return QStringLiteral("已有同名的文件夹");
    if (target.exists() && !target.isWritable())
        return QStringLiteral("文件是只读的，或没有修改它的权限");
    if (!folder.isWritable())
        return QStringLiteral("没有在该文件夹中写入文件的权限");
    return QStringLiteral("系统提示：%1").arg(systemText);
}

QString ioFailureReason(int code, const QString& systemText)
{
    // Maps errno values to short reasons. Code 0, which callers pass when only a message is known,
    // falls to the default case and shows systemText.
    switch (code) {
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
#endif
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入的权限");
    default:
        return QStringLiteral("写入时出错（%1）").arg(systemText);
    }
}

// ---- number formats and cell styles ------------------------------------------------------

const QString kDateFormat = QStringLiteral("yyyy-mm-dd");
const QString kDateTimeFormat = QStringLiteral("yyyy-mm-dd hh:mm:ss");
const QString kTimeFormat = QStringLiteral("hh:mm:ss");

// Whether a number format shows a date or time (quoted text, [...] and escaped characters aside).
bool isDateFormat(const QString& code)
{
    // Looks for y, d, h or s in either case outside quotes and brackets, skipping the character
    // after \, _ or *. So yyyy-mm-dd counts as a date format, while [Red]0.00 and 0\d do not.
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
        } else if (bracket) {
            bracket = c != u']';
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'[') {
            bracket = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else {
            switch (c.toLower().unicode()) {
            case u'y':
            case u'd':
            case u'h':
            case u's':
                return true;
            default:
                break;
            }
        }
    }
    return false;
}

// Number formats: the built-in ones by their fixed index, others in FORMAT records from 164 on.
class Formats {
public:
    quint16 indexOf(const QString& code)
    {
        // A code found here reuses its built-in index and gets no FORMAT record. An empty code
        // means General.
        static const QMap<QString, quint16> builtIn = {
            {QStringLiteral("General"), 0}, {QStringLiteral("0"), 1},        {QStringLiteral("0.00"), 2},
            {QStringLiteral("#,##0"), 3},   {QStringLiteral("#,##0.00"), 4}, {QStringLiteral("0%"), 9},
            {QStringLiteral("0.00%"), 10},  {QStringLiteral("0.00E+00"), 11}, {QStringLiteral("@"), 49},
        };
        if (code.isEmpty())
            return 0;
        if (auto it = builtIn.constFind(code); it != builtIn.constEnd())
            return it.value();
        for (const auto& f : custom_)
            if (f.second == code)
                return f.first;
        // Custom codes are numbered in order of first use: the first gets 164, the next 165. A
        // repeated code gets its earlier index back.
        const quint16 index = quint16(164 + custom_.size());
        custom_.append({index, code});
        return index;
    }
    void appendTo(QByteArray& globals) const
    {
        for (const auto& f : custom_) {
            QByteArray d;
            put16(d, f.first);
            putString(d, f.second);
            appendRecord(globals, FORMAT, d);
        }
    }

private:
    QList<QPair<quint16, QString>> custom_;
};

constexpr quint16 kNormalFont = 0;
constexpr quint16 kBoldFont = 5;  // font index 4 does not exist in BIFF
// XFs 0 to 14 are the style XFs that CellStyles::appendTo writes first, so cell XF 15 is plain
// General. Custom cell XFs follow from 16.
constexpr quint16 kGeneralXf = 15;
constexpr int kStyleXfCount = 15;

// Cell XFs past the default one (15): one per font and number format in use.
class CellStyles {
public:
    quint16 xf(quint16 font, quint16 format)
    {
        if (font == kNormalFont && format == 0)
            return kGeneralXf;
        // The key packs the font and the format, and the order in which keys are first requested
        // decides the XF: the first new key gets 16, the second 17. The Normal font with General
        // needs no entry.
        const quint32 key = (quint32(font) << 16) | format;
        for (int i = 0; i < styles_.size(); ++i)
            if (styles_[i] == key)
                return quint16(kGeneralXf + 1 + i);
        styles_.append(key);
        return quint16(kGeneralXf + styles_.size());
    }
    void appendTo(QByteArray& globals) const
    {
        // An XF index is the record's position, so this order must match what xf() returned: the
        // 15 style XFs, then the default cell XF, then styles_ in order.
        for (int i = 0; i < kStyleXfCount; ++i)
            appendXf(globals, kNormalFont, 0, true, i == 0 ? 0x00 : 0xF4);
        appendXf(globals, kNormalFont, 0, false, 0x00);
        for (quint32 key : styles_)  // every attribute given here rather than taken from the style
            appendXf(globals, quint16(key >> 16), quint16(key & 0xFFFF), false, 0xFC);
    }

private:
    static void appendXf(QByteArray& out, quint16 font, quint16 format, bool style, quint8 usedAttributes)
    {
        QByteArray d;
        put16(d, font);
        put16(d, format);
        put16(d, style ? 0xFFF5 : 0x0001);  // locked; a style has no parent, a cell's parent is Normal (0)
        put8(d, 0x20);                      // general horizontal, bottom vertical alignment
        put8(d, 0);                         // no rotation
        put8(d, 0);                         // no indent
        put8(d, usedAttributes);
        put32(d, 0);       // no borders
        put32(d, 0);
        put16(d, 0x20C0);  // pattern colours: system window text and background
        appendRecord(out, XF, d);
    }

    QList<quint32> styles_;
};

// The styles a column's cells use.
struct ColumnStyle {
    // Each field starts at General. The constructor puts the workbook's shared date, date-time and
    // time XFs into the last three.
    quint16 number = kGeneralXf;
    quint16 date = kGeneralXf;
    quint16 dateTime = kGeneralXf;
    quint16 time = kGeneralXf;
};

// ---- values ------------------------------------------------------------------------------

// Excel's day count: 1 is 1900-01-01, and it counts the nonexistent 1900-02-29 as 60.
bool dateSerial(const QDate& date, double* serial)
{
    // Counting from 1899-12-30 gives 1900-01-01 the value 2 and 1900-02-28 the value 60. Dates
    // before March therefore take off one, giving 1 and 59, while 1900-03-01 keeps 61, which
    // leaves 60 for the day that never existed. Dates outside 1900 to 9999 return false.
    static const qint64 base = QDate(1899, 12, 30).toJulianDay();
    if (!date.isValid() || date < QDate(1900, 1, 1) || date > QDate(9999, 12, 31))
        return false;
    qint64 days = date.toJulianDay() - base;
    if (date < QDate(1900, 3, 1))
        --days;
    *serial = double(days);
    return true;
}

double dayFraction(const QTime& time)
{
    // Divides milliseconds by the 86,400,000 in a day: 12:00 gives 0.5, and 06:00 gives 0.25.
    return time.msecsSinceStartOfDay() / 86400000.0;
}

// The sheet data, kept in a temporary file until the string table is complete.
class Spool {
public:
    explicit Spool(const QString& target)
    {
        if (!file_.open())
            throw os::Error(failure(target, QStringLiteral("无法创建临时文件（%1）").arg(file_.errorString())));
        target_ = target;
    }
    QByteArray& buffer() { return buffer_; }
    // size() is the offset of the next byte from the start of the spool; writeXls records it as
    // the start of each sheet.
    qint64 size() const { return written_ + buffer_.size(); }
    void flushIfFull()
    {
        // Rows collect in memory and are written to the file at 1 MiB, so memory use does not grow
        // with the row count.
        if (buffer_.size() >= (1 << 20))
            flush();
    }
    void flush()
    {
        if (buffer_.isEmpty())
            return;
        // A short write throws before written_ grows, so size() still counts only bytes the file
        // accepted plus the buffer.
        if (file_.write(buffer_) != buffer_.size())
            throw os::Error(failure(target_, QStringLiteral("临时文件%1").arg(ioFailureReason(0, file_.errorString()))));
        written_ += buffer_.size();
        buffer_.resize(0);
    }
    QTemporaryFile& file() { return file_; }

private:
    QTemporaryFile file_;
    QString target_;
    QByteArray buffer_;
    qint64 written_ = 0;
};

class SheetWriter {
public:
    SheetWriter(const QList<Column>& columns, const CellSource& cell, SharedStrings& strings,
                CellStyles& styles, Formats& formats)
        : columns_(columns), cell_(cell), strings_(strings)
    {
        // These are registered here, before any column and any sheet, in a fixed order. The date,
        // date-time and time formats therefore always become 164, 165 and 166, with cell XFs 16,
        // 17 and 18, and the bold caption XF is 19.
        const quint16 date = styles.xf(kNormalFont, formats.indexOf(kDateFormat));
        const quint16 dateTime = styles.xf(kNormalFont, formats.indexOf(kDateTimeFormat));
        const quint16 time = styles.xf(kNormalFont, formats.indexOf(kTimeFormat));
        captionXf_ = styles.xf(kBoldFont, 0);
        for (const Column& c : columns) {
            ColumnStyle s{kGeneralXf, date, dateTime, time};
            if (!c.numberFormat.isEmpty()) {
                s.number = styles.xf(kNormalFont, formats.indexOf(c.numberFormat));
                // A column whose own format shows dates also uses that format for its date and
                // time values, instead of the shared formats.
                if (isDateFormat(c.numberFormat))
                    s.date = s.dateTime = s.time = s.number;
            }
            columnStyles_.append(s);
        }
        // Each column gets one repeated-text cache, which stays empty until its first text.
        lastTexts_.resize(columns.size());
    }

    // One worksheet: the captions, then data rows [firstRow, firstRow + count).
    void write(Spool& spool, int firstRow, int count)
    {
        QByteArray& out = spool.buffer();
        const int columnCount = int(columns_.size());
        appendBof(out, 0x0010);
        for (int c = 0; c < columnCount; ++c) {
            // A column with no width keeps Excel's default width and gets no COLINFO record.
            if (columns_[c].widthChars <= 0)
                continue;
            QByteArray d;
            put16(d, quint16(c));
            put16(d, quint16(c));
            // COLINFO widths are in 1/256 of a character. Capping at 255 characters keeps the
            // product within 16 bits.
            put16(d, quint16(std::min(columns_[c].widthChars, 255) * 256));
            put16(d, kGeneralXf);
            put16(d, 0);
            put16(d, 0);
            appendRecord(out, COLINFO, d);
        }
        QByteArray dim;
        put32(dim, 0);
        // DIMENSIONS holds one past the last used row and column. The count data rows plus the
        // caption row give count + 1, and a sheet with no columns reports no rows.
        put32(dim, columnCount > 0 ? quint32(count + 1) : 0);
        put16(dim, 0);
        put16(dim, quint16(columnCount));
        put16(dim, 0);
        appendRecord(out, DIMENSIONS, dim);

        for (int c = 0; c < columnCount; ++c) {
            // Captions go in row 0 in bold; an empty caption leaves its cell unwritten.
            if (!columns_[c].caption.isEmpty())
                appendLabel(out, 0, quint16(c), captionXf_, strings_.add(text(columns_[c].caption)));
        }
        for (int r = 0; r < count; ++r) {
            // Data row r goes on sheet row r + 1, below the captions, but is read from the source
            // as firstRow + r, which carries row numbers across sheets.
            for (int c = 0; c < columnCount; ++c)
                appendValue(out, quint16(r + 1), quint16(c), cell_(firstRow + r, c));
            spool.flushIfFull();
        }

        QByteArray w2;
        // Only the sheet that starts at row 0 is marked as selected, which matches the single
        // selected sheet in WINDOW1.
        put16(w2, firstRow == 0 ? 0x06B6 : 0x00B6);  // grid, headers, zeros, outline; the first sheet selected
        put16(w2, 0);
        put16(w2, 0);
        put32(w2, 64);  // grid line colour: automatic
        put16(w2, 0);
        put16(w2, 0);
        put32(w2, 0);
        appendRecord(out, WINDOW2, w2);
        appendRecord(out, EOF_, {});
    }

private:
    static QString text(const QString& s)
    {
        // Cuts at kMaxTextLength UTF-16 units. If the last kept unit is a high surrogate it is
        // dropped too, giving 32766 units, so the cut never splits a pair.
        if (s.size() <= kMaxTextLength)
            return s;
        int n = kMaxTextLength;
        if (s[n - 1].isHighSurrogate())
            --n;
        return s.left(n);
    }

    void appendText(QByteArray& out, quint16 row, quint16 col, const QString& s)
    {
        // An empty string becomes a blank cell, because the string table takes no empty texts.
        if (s.isEmpty()) {
            appendBlank(out, row, col, columnStyles_[col].number);
            return;
        }
        // A column often repeats the text of the row above: compared, not hashed again.
        LastText& last = lastTexts_[col];
        // The cache holds the untruncated text together with the index of what was stored. Every
        // label counts one use either way, so totalCount() equals the number of LABELSST records.
        if (last.index < 0 || last.text != s) {
            last.text = s;
            last.index = qint64(strings_.add(text(s)));
        } else {
            strings_.addAgain(quint32(last.index));
        }
        // Text cells use the default XF, not the column's number format.
        appendLabel(out, row, col, kGeneralXf, quint32(last.index));
    }

    void appendDouble(QByteArray& out, quint16 row, quint16 col, double v)
    {
        if (std::isfinite(v))
            appendNumber(out, row, col, columnStyles_[col].number, v);
        else
            appendError(out, row, col, columnStyles_[col].number, 0x24);  // #NUM!
    }

    void appendValue(QByteArray& out, quint16 row, quint16 col, const QVariant& v)
    {
        const ColumnStyle& style = columnStyles_[col];
        // Invalid and null values become blank cells that keep the column's number style.
        if (!v.isValid() || v.isNull()) {
            appendBlank(out, row, col, style.number);
            return;
        }
        double serial;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            appendDouble(out, row, col, v.toDouble());
            return;
        case QMetaType::Bool:
            appendBool(out, row, col, style.number, v.toBool());
            return;
        case QMetaType::QDate:
            // A date outside dateSerial's range becomes ISO text instead of a number.
            if (dateSerial(v.toDate(), &serial))
                appendNumber(out, row, col, style.date, serial);
            else
                appendText(out, row, col, v.toDate().toString(Qt::ISODate));
            return;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (dateSerial(dt.date(), &serial))
                appendNumber(out, row, col, style.dateTime, serial + dayFraction(dt.time()));
            else
                appendText(out, row, col, dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            return;
        }
        case QMetaType::QTime:
            if (v.toTime().isValid())
                appendNumber(out, row, col, style.time, dayFraction(v.toTime()));
            else
                appendBlank(out, row, col, style.number);
            return;
        case QMetaType::QString:
            appendText(out, row, col, v.toString());
            return;
        default:
            // A user type with a registered converter to double is written as a number. Anything
            // else, including a user type without a converter, is written as its toString() text.
            if (v.typeId() >= QMetaType::User
                && QMetaType::hasRegisteredConverterFunction(v.metaType(), QMetaType::fromType<double>())) {
                appendDouble(out, row, col, v.toDouble());
                return;
            }
            appendText(out, row, col, v.toString());
            return;
        }
    }

    const QList<Column>& columns_;
    const CellSource& cell_;
    SharedStrings& strings_;
    QList<ColumnStyle> columnStyles_;
    struct LastText {
        QString text;
        qint64 index = -1;  // in the shared strings; -1: none yet
    };
    QList<LastText> lastTexts_;
    quint16 captionXf_ = kGeneralXf;
};

void appendFont(QByteArray& out, bool bold)
{
    QByteArray d;
    // Every font is the same 12-point face; only the weight differs, 400 for normal and 700 for
    // bold.
    put16(d, 240);  // 12 pt in twips
    put16(d, 0);
    put16(d, 0x7FFF);  // automatic colour
    put16(d, bold ? 700 : 400);
    put16(d, 0);  // no super/subscript
    put8(d, 0);   // no underline
    put8(d, 0);   // family
    put8(d, 134); // GB2312 character set
    put8(d, 0);
    putShortString(d, QStringLiteral("宋体"));
    appendRecord(out, FONT, d);
}

// The workbook globals; sheetOffsets are the sheets' positions after the globals.
QByteArray globalsStream(const Formats& formats, const CellStyles& styles, const SharedStrings& strings,
                         const QList<qint64>& sheetOffsets)
{
    QByteArray g;
    appendBof(g, 0x0005);
    QByteArray d;
    put16(d, 1200);  // UTF-16
    appendRecord(g, CODEPAGE, d);

    d.clear();
    put16(d, 0);       // window position and size
    put16(d, 0);
    put16(d, 0x3A00);
    put16(d, 0x2000);
    put16(d, 0x0038);  // horizontal and vertical scroll bars, sheet tabs
    put16(d, 0);       // active sheet
    put16(d, 0);       // first visible tab
    put16(d, 1);       // selected sheets
    put16(d, 0x0258);  // tab bar width ratio
    appendRecord(g, WINDOW1, d);

    d.clear();
    put16(d, 0);  // dates count from 1900
    appendRecord(g, DATEMODE, d);

    // These are indices 0 to 3. Because index 4 is skipped, the next record is index 5, which is
    // kBoldFont.
    for (int i = 0; i < 4; ++i)
        appendFont(g, false);
    appendFont(g, true);  // index 5: captions
    formats.appendTo(g);
    styles.appendTo(g);

    d.clear();
    put16(d, 0x8000);  // built-in style "Normal" on XF 0
    put8(d, 0);
    put8(d, 0xFF);
    appendRecord(g, STYLE, d);

    QList<qsizetype> offsetFields;
    for (int i = 0; i < sheetOffsets.size(); ++i) {
        d.clear();
        put32(d, 0);  // stream position, set below
        put8(d, 0);   // visible
        put8(d, 0);   // worksheet
        putShortString(d, QStringLiteral("Sheet%1").arg(i + 1));
        // A BOUNDSHEET's position is known only once the full size of the globals is known. So the
        // byte offset of its field, just past the 4-byte record header, is kept and patched below.
        offsetFields.append(g.size() + 4);
        appendRecord(g, BOUNDSHEET, d);
    }
    // The string table goes last before EOF because EXTSST stores absolute positions taken from
    // g.size() at this point. The patch below changes no sizes.
    strings.appendTo(g);
    appendRecord(g, EOF_, {});

    for (int i = 0; i < sheetOffsets.size(); ++i) {
        // The sheets follow the globals directly in the Workbook stream, so a sheet's stream
        // position is the size of the globals plus its offset in the spool.
        const quint32 pos = quint32(g.size() + sheetOffsets[i]);
        for (int b = 0; b < 4; ++b)
            g[offsetFields[i] + b] = char((pos >> (8 * b)) & 0xFF);
    }
    return g;
}

// ---- the OLE2 container -------------------------------------------------------------------

struct GObjectUnref {
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, GObjectUnref>;

// Writes the Workbook stream (globals, then the spooled sheets) into file, an open descriptor.
void writeContainer(const QString& path, int fd, const QByteArray& globals, QTemporaryFile& sheets)
{
    static std::once_flag initOnce;
    // libgsf is initialised once per process, the first time a file is written.
    std::call_once(initOnce, [] { gsf_init(); });

    auto fail = [&path](const GError* error, const QString& fallback) -> os::Error {
        if (!error)
            return os::Error(failure(path, ioFailureReason(0, fallback)));
        return os::Error(failure(path, ioFailureReason(error->code, QString::fromUtf8(error->message))));
    };

    // The sink is created with keep-open FALSE, so closing it closes this FILE and the descriptor
    // under it. Handing over a duplicate leaves fd open for QSaveFile to commit. If fdopen fails,
    // the duplicate is closed here.
    const int own = ::dup(fd);
    FILE* file = own >= 0 ? ::fdopen(own, "wb") : nullptr;
    if (!file) {
        const int code = errno;
        if (own >= 0)
            ::close(own);
        throw os::Error(failure(path, ioFailureReason(code, QString::fromLocal8Bit(std::strerror(code)))));
    }
    GsfPtr<GsfOutput> sink(gsf_output_stdio_new_FILE(QFile::encodeName(path).constData(), file, FALSE));
    GsfPtr<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
    GsfPtr<GsfOutput> book(gsf_outfile_new_child(ole.get(), "Workbook", FALSE));
    // The first of sink, container and stream that holds an error, checked in that order, supplies
    // the message.
    auto firstError = [&]() -> const GError* {
        for (GsfOutput* o : {sink.get(), GSF_OUTPUT(ole.get()), book.get()})
            if (const GError* e = gsf_output_error(o))
                return e;
        return nullptr;
    };

    auto write = [&](const char* data, qsizetype size) {
        if (!gsf_output_write(book.get(), size_t(size), reinterpret_cast<const guint8*>(data)))
            throw fail(firstError(), QStringLiteral("Workbook"));
    };
    write(globals.constData(), globals.size());
    if (!sheets.seek(0))
        throw fail(nullptr, sheets.errorString());
    // The sheets are read back from the start of the spool in 256 KiB chunks.
    QByteArray chunk(1 << 18, Qt::Uninitialized);
    for (;;) {
        const qint64 n = sheets.read(chunk.data(), chunk.size());
        if (n < 0)
            throw fail(nullptr, sheets.errorString());
        if (n == 0)
            break;
        write(chunk.constData(), n);
    }
    // Closing the container closes its sink too.
    const bool closed = gsf_output_close(book.get()) && gsf_output_close(GSF_OUTPUT(ole.get()))
                        && (gsf_output_is_closed(sink.get()) || gsf_output_close(sink.get()));
    // The stream must close before its container, which writes the directory and then closes the
    // sink. The sink is closed directly only if that left it open.
    if (!closed)
        throw fail(firstError(), QStringLiteral("close"));
}

}  // namespace

void writeXls(const QString& path, const QList<Column>& columns, int rowCount, const CellSource& cell)
{
    // Checked before anything is opened, so a table that is too wide leaves the target untouched.
    if (columns.size() > kMaxColumns) {
        throw os::Error(failure(path, QStringLiteral("共有 %1 列，超过了 Excel 工作表最多 %2 列的限制")
                                          .arg(columns.size())
                                          .arg(kMaxColumns)));
    }
    rowCount = std::max(rowCount, 0);

    // The file goes to a temporary name beside the target and replaces it on commit only.
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        throw os::Error(failure(path, openFailureReason(path, target.errorString())));

    Formats formats;
    CellStyles styles;
    SharedStrings strings;
    SheetWriter sheetWriter(columns, cell, strings, styles, formats);
    Spool spool(path);
    QList<qint64> sheetOffsets;
    // One row of every sheet is taken by the captions.
    constexpr int rowsPerSheet = kRowsPerSheet - 1;
    int row = 0;
    // A do-while loop, so even zero rows produce one sheet with the captions. With rowCount = 2 *
    // rowsPerSheet + 1, three sheets are written and the last one holds one row.
    do {
        sheetOffsets.append(spool.size());
        const int count = std::min(rowsPerSheet, rowCount - row);
        sheetWriter.write(spool, row, count);
        row += count;
    } while (row < rowCount);
    spool.flush();

    const QByteArray globals = globalsStream(formats, styles, strings, sheetOffsets);
    // The stream positions in BOUNDSHEET and EXTSST are 32-bit, so a larger Workbook stream is
    // refused before the container is written.
    if (globals.size() + spool.size() > std::numeric_limits<qint32>::max())
        throw os::Error(failure(path, QStringLiteral("数据太多，超出了 Excel 97-2003 文件的容量")));
    writeContainer(path, target.handle(), globals, spool.file());
    // A commit failure reported as ResourceError is shown as a full disk; any other failure goes
    // through the target checks again.
    if (!target.commit()) {
        const QString system = target.errorString();
        throw os::Error(failure(path, target.error() == QFileDevice::ResourceError
                                          ? ioFailureReason(ENOSPC, system)
                                          : openFailureReason(path, system)));
    }
}

}  // namespace excel
