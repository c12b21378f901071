/*
 * Encodes the pieces of a BIFF8 Workbook stream into QByteArray buffers: little-endian integers,
 * records, Unicode strings, cell records and the shared string table. The cell writers build the
 * record header and the cell address through cellRecord, then fill in the rest through the pointer
 * it returns. SharedStrings keeps each distinct text once, finds it again through a hash index,
 * and counts every use. appendTo later writes that table out as SST, CONTINUE and EXTSST records.
 */
#include "platform/excel/biff.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace excel::biff {

void putDouble(QByteArray& out, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(out, quint32(bits & 0xFFFFFFFFu));
    put32(out, quint32(bits >> 32));
}

void appendRecord(QByteArray& out, quint16 type, const QByteArray& data)
{
    // The length field is 16 bits, so data longer than kMaxRecordData must be split into CONTINUE
    // records by the caller. Only debug builds check this.
    Q_ASSERT(data.size() <= kMaxRecordData);
    put16(out, type);
    put16(out, quint16(data.size()));
    out.append(data);
}

bool needsWideChars(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}

void putChars(QByteArray& out, const QString& text, int from, int count, bool wide)
{
    // Narrow output keeps the low byte of each UTF-16 unit, which is the whole character only when
    // needsWideChars(text) is false. Wide output writes each unit low byte first. The buffer is
    // resized once, before the loop.
    const QChar* p = text.constData() + from;
    const qsizetype at = out.size();
    out.resize(at + count * (wide ? 2 : 1));
    char* d = out.data() + at;
    for (int i = 0; i < count; ++i) {
        const char16_t u = p[i].unicode();
        if (wide) {
            *d++ = char(u & 0xFF);
            *d++ = char(u >> 8);
        } else {
            *d++ = char(u);
        }
    }
}

void putShortString(QByteArray& out, const QString& text)
{
    // Text past 255 units is cut off. The wide flag is still judged on the whole text, so a wide
    // character after the cut makes every kept character two bytes.
    const int n = int(std::min<qsizetype>(text.size(), 255));
    const bool wide = needsWideChars(text);
    put8(out, quint8(n));
    put8(out, wide ? 1 : 0);
    putChars(out, text, 0, n, wide);
}

void putString(QByteArray& out, const QString& text)
{
    const int n = int(std::min<qsizetype>(text.size(), 0xFFFF));
    const bool wide = needsWideChars(text);
    put16(out, quint16(n));
    put8(out, wide ? 1 : 0);
    putChars(out, text, 0, n, wide);
}

bool encodeRk(double value, quint32* rk)
{
    constexpr double kMin = -536870912.0;  // 30-bit signed integers
    constexpr double kMax = 536870911.0;
    if (!std::isfinite(value))
        return false;
    // Case 1, whole numbers in the signed 30-bit range: 5 becomes (5 << 2) | 2 = 22.
    if (value == std::floor(value) && value >= kMin && value <= kMax) {
        *rk = (quint32(qint32(value)) << 2) | 0x2;
        return true;
    }
    const double hundred = value * 100.0;
    // Case 2, values with at most two decimals: 1.25 gives 125, and 125 / 100 gives back exactly
    // 1.25, so the RK is (125 << 2) | 3 = 503. The division check accepts only values that come
    // back exactly.
    if (hundred == std::floor(hundred) && hundred >= kMin && hundred <= kMax) {
        const qint32 i = qint32(hundred);
        if (double(i) / 100.0 == value) {
            *rk = (quint32(i) << 2) | 0x3;
            return true;
        }
    }
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Case 3: the RK is the high 32 bits of the double, and its two low bits are the flags, so
    // bits 0 to 33 must all be zero. For example, 2^40 has the bits 0x4270000000000000 and becomes
    // 0x42700000 with both flags clear.
    if ((bits & 0x3FFFFFFFFull) == 0) {  // the low 34 bits are dropped by RK
        *rk = quint32(bits >> 32);
        return true;
    }
    return false;
}

void appendBof(QByteArray& out, quint16 substream)
{
    QByteArray d;
    put16(d, 0x0600);  // BIFF8
    put16(d, substream);
    put16(d, 0x0DBB);  // build
    put16(d, 0x07CC);  // year
    put32(d, 0);       // file history
    put32(d, 0x06);    // lowest version that can read all records
    appendRecord(out, BOF, d);
}

namespace {

// Header and the cell address common to every cell record.
char* cellRecord(QByteArray& out, quint16 type, int dataSize, quint16 row, quint16 col, quint16 xf)
{
    // dataSize counts the row, column and XF as well, so the returned pointer leaves dataSize - 6
    // bytes to fill: 4 for RK and LABELSST, 8 for NUMBER, 2 for BOOLERR and none for BLANK. The
    // pointer points into out and becomes stale the next time out grows.
    const qsizetype at = out.size();
    out.resize(at + 4 + dataSize);
    char* p = out.data() + at;
    auto w16 = [&p](quint16 v) {
        *p++ = char(v & 0xFF);
        *p++ = char(v >> 8);
    };
    w16(type);
    w16(quint16(dataSize));
    w16(row);
    w16(col);
    w16(xf);
    return p;
}

void write32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

void appendNumber(QByteArray& out, quint16 row, quint16 col, quint16 xf, double value)
{
    quint32 rk;
    if (encodeRk(value, &rk)) {
        write32(cellRecord(out, RK, 10, row, col, xf), rk);
        return;
    }
    char* p = cellRecord(out, NUMBER, 14, row, col, xf);
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    write32(p, quint32(bits & 0xFFFFFFFFu));
    write32(p + 4, quint32(bits >> 32));
}

void appendLabel(QByteArray& out, quint16 row, quint16 col, quint16 xf, quint32 sstIndex)
{
    write32(cellRecord(out, LABELSST, 10, row, col, xf), sstIndex);
}

void appendBlank(QByteArray& out, quint16 row, quint16 col, quint16 xf)
{
    cellRecord(out, BLANK, 6, row, col, xf);
}

void appendBool(QByteArray& out, quint16 row, quint16 col, quint16 xf, bool value)
{
    char* p = cellRecord(out, BOOLERR, 8, row, col, xf);
    // The second byte of BOOLERR tells a boolean (0) from an error code (1).
    p[0] = value ? 1 : 0;
    p[1] = 0;
}

void appendError(QByteArray& out, quint16 row, quint16 col, quint16 xf, quint8 code)
{
    char* p = cellRecord(out, BOOLERR, 8, row, col, xf);
    p[0] = char(code);
    p[1] = 1;
}

uint32_t SharedStrings::hashOf(QStringView text)
{
    uint64_t h = 1469598103934665603ULL;  // FNV-1a over the UTF-16 units
    const char16_t* p = text.utf16();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ULL;
    }
    // The 64-bit hash is folded to 32 bits by XORing its two halves, because a slot keeps only 32
    // bits of hash.
    return uint32_t(h ^ (h >> 32));
}

void SharedStrings::place(uint32_t hash, quint32 index)
{
    // Uses linear probing. The mask works because the slot count is always a power of two: it
    // starts at 1024 and doubles. Each slot stores the index plus 1, so string 0 is not mistaken
    // for a free slot.
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i] != 0)
        i = (i + 1) & mask;
    slots_[i] = (uint64_t(hash) << 32) | (uint64_t(index) + 1);
}

quint32 SharedStrings::add(const QString& text)
{
    ++total_;
    if (slots_.empty())
        slots_.assign(1024, 0);
    const uint32_t hash = hashOf(text);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
        if (uint32_t(slots_[i] >> 32) != hash)
            continue;
        const quint32 index = quint32(uint32_t(slots_[i]) - 1);
        if (strings_[index] == text)
            return index;
    }
    const quint32 index = quint32(strings_.size());
    strings_.append(text);
    // Growing keeps the table at most half full, so probing always finds a free slot. With 1024
    // slots the 512th string still fits; the 513th doubles the table to 2048 slots, and every
    // earlier string is placed again before the new one.
    if (size_t(strings_.size()) * 2 > slots_.size()) {  // at most half full
        slots_.assign(slots_.size() * 2, 0);
        for (quint32 k = 0; k < index; ++k)
            place(hashOf(strings_[k]), k);
    }
    place(hash, index);
    return index;
}

void SharedStrings::appendTo(QByteArray& globals) const
{
    const int unique = int(strings_.size());
    // One EXTSST entry is written per bucketSize strings, with at least 8 strings per bucket: 1000
    // strings give 1000 / 128 + 1 = 8, and 5000 strings give 40.
    const int bucketSize = std::max(unique / 128 + 1, 8);
    QByteArray buckets;  // EXTSST entries: stream position and offset in its record of every bucket's first string

    QByteArray rec;
    quint16 type = SST;
    auto flush = [&] {
        appendRecord(globals, type, rec);
        rec.clear();
        type = CONTINUE;
    };
    put32(rec, total_);
    put32(rec, quint32(unique));
    for (int i = 0; i < unique; ++i) {
        const QString& s = strings_[i];
        const bool wide = needsWideChars(s);
        const int charSize = wide ? 2 : 1;
        const int length = int(s.size());
        // The header (length, flags) and the first character are never split.
        if (kMaxRecordData - rec.size() < 3 + charSize)
            flush();
        // Checked after the possible flush, so the entry names the record that the string header
        // actually lands in. 4 + rec.size() counts the record header in front of the data.
        if (i % bucketSize == 0) {
            put32(buckets, quint32(globals.size() + 4 + rec.size()));
            put16(buckets, quint16(4 + rec.size()));
            put16(buckets, 0);
        }
        put16(rec, quint16(length));
        put8(rec, wide ? 1 : 0);
        int done = 0;
        for (;;) {
            // n is a whole number of characters, so a 16-bit character is never split between
            // records. After a flush, the flag byte leaves 8223 bytes, which hold 8223 narrow or
            // 4111 wide characters.
            const int n = std::min<int>(length - done, int(kMaxRecordData - rec.size()) / charSize);
            putChars(rec, s, done, n, wide);
            done += n;
            if (done == length)
                break;
            // The rest goes on in a CONTINUE record that repeats the character size flag.
            flush();
            put8(rec, wide ? 1 : 0);
        }
    }
    // The last record is written even when no string was added; it then holds only the two counts.
    appendRecord(globals, type, rec);

    QByteArray ext;
    put16(ext, quint16(bucketSize));
    ext.append(buckets);
    appendRecord(globals, EXTSST, ext);
}

}  // namespace excel::biff
