#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

// BIFF8 record encoding: the pieces of a Workbook stream.
namespace excel::biff {

enum Record : quint16 {
    BOF = 0x0809,
    EOF_ = 0x000A,
    CODEPAGE = 0x0042,
    WINDOW1 = 0x003D,
    DATEMODE = 0x0022,
    FONT = 0x0031,
    FORMAT = 0x041E,
    XF = 0x00E0,
    STYLE = 0x0293,
    BOUNDSHEET = 0x0085,
    SST = 0x00FC,
    CONTINUE = 0x003C,
    EXTSST = 0x00FF,
    DIMENSIONS = 0x0200,
    COLINFO = 0x007D,
    WINDOW2 = 0x023E,
    LABELSST = 0x00FD,
    NUMBER = 0x0203,
    RK = 0x027E,
    BLANK = 0x0201,
    BOOLERR = 0x0205,
};

// The most data bytes one record carries; longer data goes on in CONTINUE records.
constexpr int kMaxRecordData = 8224;
// The longest text a cell holds.
constexpr int kMaxTextLength = 32767;

// Little-endian appends.
inline void put8(QByteArray& out, quint8 v) { out.append(char(v)); }
inline void put16(QByteArray& out, quint16 v)
{
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    out.append(b, 2);
}
inline void put32(QByteArray& out, quint32 v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.append(b, 4);
}
void putDouble(QByteArray& out, double v);

// A record: type, data length, data. The data must fit one record.
void appendRecord(QByteArray& out, quint16 type, const QByteArray& data);

// Whether the text needs 16-bit characters (otherwise it is stored as 8-bit Latin-1).
bool needsWideChars(const QString& text);
// The characters [from, from+count) of text, 8- or 16-bit.
void putChars(QByteArray& out, const QString& text, int from, int count, bool wide);
// Unicode string with an 8-bit length (sheet and font names).
void putShortString(QByteArray& out, const QString& text);
// Unicode string with a 16-bit length (number formats).
void putString(QByteArray& out, const QString& text);

// The 30-bit RK form of value when it holds the value exactly.
bool encodeRk(double value, quint32* rk);

// BOF of the workbook globals (0x0005) or of a worksheet (0x0010).
void appendBof(QByteArray& out, quint16 substream);

// The cell records.
void appendNumber(QByteArray& out, quint16 row, quint16 col, quint16 xf, double value);
void appendLabel(QByteArray& out, quint16 row, quint16 col, quint16 xf, quint32 sstIndex);
void appendBlank(QByteArray& out, quint16 row, quint16 col, quint16 xf);
void appendBool(QByteArray& out, quint16 row, quint16 col, quint16 xf, bool value);
// An error value; 0x24 is #NUM!.
void appendError(QByteArray& out, quint16 row, quint16 col, quint16 xf, quint8 code);

// The shared string table: each distinct text once, cells refer to it by index.
class SharedStrings {
public:
    // The index of text (non-empty, at most kMaxTextLength characters); counts one use.
    quint32 add(const QString& text);
    // Counts one more use of the text at index (returned by add).
    void addAgain(quint32 index)
    {
        Q_ASSERT(index < quint32(strings_.size()));
        Q_UNUSED(index);
        ++total_;
    }
    quint32 uniqueCount() const { return quint32(strings_.size()); }
    quint32 totalCount() const { return total_; }
    // Appends SST (with CONTINUE records as needed) and EXTSST to the globals. The globals
    // must begin the Workbook stream: EXTSST holds stream positions.
    void appendTo(QByteArray& globals) const;

private:
    static uint32_t hashOf(QStringView text);
    void place(uint32_t hash, quint32 index);  // into a free slot
    std::vector<uint64_t> slots_;  // open addressing: hash << 32 | (index + 1); 0 = free
    QList<QString> strings_;
    quint32 total_ = 0;
};

}  // namespace excel::biff
