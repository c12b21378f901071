/*
 * Packs the items of a page into one byte stream and unpacks them again. append interns each
 * item's style in a table held through a shared_ptr, then write stores the style index, a flag
 * byte, and only the top, height, text and image index that the style and the item before do not
 * already supply. read undoes one record, starting from the item decoded before it so an omitted
 * top carries over; this is why iteration and at() walk the records from offset zero in order.
 * Pictures sit in a separate list addressed by index, and the style table only grows, so clear
 * keeps it.
 */
#include "platform/report/prepareditems.h"

#include <QHash>
#include <bit>
#include <cstring>

namespace report {
namespace {

// One flag byte per record; Latin1Text and Utf16Text never both appear, and neither set means an
// empty text.
enum Flag : quint8 {
    TopGiven = 1,     // else the top of the item before
    HeightGiven = 2,  // else the style's height
    Latin1Text = 4,
    Utf16Text = 8,
    HasImage = 16,
};

// The raw bit pattern, so 0.0 and -0.0 count as different values and the packed items read back
// bit for bit as written.
quint64 bits(double v)
{
    return std::bit_cast<quint64>(v);
}

// Everything of an item but its top, height, text and image; doubles compared bit for bit.
bool sameStyle(const PreparedItem& a, const PreparedItem& b)
{
    // read copies the whole style into each item, so a style field missing here would silently be
    // taken from the first item that used the style; keep it in step with styleHash, which may
    // cover fewer fields but no more.
    return a.type == b.type && bits(a.rect.x()) == bits(b.rect.x()) && bits(a.rect.width()) == bits(b.rect.width())
           && bits(a.lineWidth) == bits(b.lineWidth) && bits(a.font.size) == bits(b.font.size) && a.font.bold == b.font.bold
           && a.font.italic == b.font.italic && a.font.underline == b.font.underline && a.align == b.align
           && a.valign == b.valign && a.wordWrap == b.wordWrap && a.borders == b.borders && a.keepAspect == b.keepAspect
           && a.font.family == b.font.family;
}

size_t styleHash(const PreparedItem& a)
{
    // The small fields are packed into one int: align in bits 0–1, valign 2–3, wordWrap 4, borders
    // from bit 5, then keepAspect and the font flags. The family is left out, so styles differing
    // only in family share a bucket and sameStyle tells them apart.
    return qHashMulti(0, int(a.type), bits(a.rect.x()), bits(a.rect.width()), bits(a.lineWidth), bits(a.font.size),
                      int(a.align) | int(a.valign) << 2 | int(a.wordWrap) << 4 | a.borders << 5 | int(a.keepAspect) << 9
                          | int(a.font.bold) << 10 | int(a.font.italic) << 11 | int(a.font.underline) << 12);
}

// Base-128, low bits first: seven bits a byte, the high bit set on every byte but the last.
// Example: 300 is 0x12C, written as 0xAC then 0x02.
void putNumber(QByteArray& out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Advances *at past the last byte, the first one whose high bit is clear.
quint64 takeNumber(const char* data, qsizetype* at)
{
    quint64 v = 0;
    int shift = 0;
    for (;;) {
        const quint8 b = quint8(data[(*at)++]);
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80)) return v;
        shift += 7;
    }
}

// Copied through a buffer because records start at any offset and a double in the stream need not
// be aligned.
void putDouble(QByteArray& out, double v)
{
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    out.append(b, sizeof v);
}

double takeDouble(const char* data, qsizetype* at)
{
    double v;
    std::memcpy(&v, data + *at, sizeof v);
    *at += sizeof v;
    return v;
}

// True for an empty string too; write only looks at the result when the text is not empty.
bool isLatin1(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() > 0xff) return false;
    return true;
}

}  // namespace

// Styles met so far, in the order met, with their height when first met.
struct PreparedItems::Styles {
    // Each style has top 0 and no text or image; its height is the height of the first item that
    // used it, the default for later items.
    QList<PreparedItem> list;
    // Hash to index in list; several styles can share a hash.
    QMultiHash<size_t, int> byHash;

    int indexOf(const PreparedItem& item)
    {
        const size_t h = styleHash(item);
        // Walks only the entries with key h, checking each candidate exactly.
        for (auto it = byHash.constFind(h); it != byHash.constEnd() && it.key() == h; ++it)
            if (sameStyle(list[*it], item)) return *it;
        PreparedItem style = item;
        style.rect.moveTop(0);
        style.text.clear();
        style.image.clear();
        list << style;
        byHash.insert(h, int(list.size()) - 1);
        return int(list.size()) - 1;
    }
};

// Record layout: style index, flag byte, top (8 bytes) if TopGiven, height (8 bytes) if
// HeightGiven, text length and characters if any text, image index if HasImage. Example: the next
// row of a table with a new top and a short Latin-1 text costs 1 + 1 + 8 + 1 bytes plus one byte a
// character.
void PreparedItems::write(const PreparedItem& item)
{
    const int style = styles_->indexOf(item);
    const PreparedItem& s = styles_->list[style];
    quint8 flags = 0;
    // The top is compared with the item written before, not with the style, so items sharing a row
    // store no top.
    if (bits(item.rect.y()) != bits(lastTop_)) flags |= TopGiven;
    if (bits(item.rect.height()) != bits(s.rect.height())) flags |= HeightGiven;
    const bool latin1 = isLatin1(item.text);
    if (!item.text.isEmpty()) flags |= latin1 ? Latin1Text : Utf16Text;
    if (!item.image.isEmpty()) flags |= HasImage;
    putNumber(data_, quint64(style));
    data_.append(char(flags));
    if (flags & TopGiven) putDouble(data_, item.rect.y());
    if (flags & HeightGiven) putDouble(data_, item.rect.height());
    if (!item.text.isEmpty()) {
        putNumber(data_, quint64(item.text.size()));
        if (latin1) {
            // One byte a character, written straight into the grown array.
            const qsizetype at = data_.size();
            data_.resize(at + item.text.size());
            char* out = data_.data() + at;
            for (const QChar c : item.text) *out++ = char(c.unicode());
        } else {
            // Raw UTF-16 code units; the length stored is in code units, as read expects.
            data_.append(reinterpret_cast<const char*>(item.text.constData()), item.text.size() * qsizetype(sizeof(QChar)));
        }
    }
    if (flags & HasImage) {
        // The index is the picture's position in images_; every picture is stored, equal ones too.
        putNumber(data_, quint64(images_.size()));
        images_ << item.image;
    }
    lastTop_ = item.rect.y();
}

// Reads the item at `offset` into `item`, which holds the item before it (or a default item).
qsizetype PreparedItems::read(qsizetype offset, PreparedItem* item) const
{
    const char* d = data_.constData();
    // The index must refer to this table, so records are only readable through the styles they
    // were written with.
    const PreparedItem& s = styles_->list[qsizetype(takeNumber(d, &offset))];
    const quint8 flags = quint8(d[offset++]);
    // The carried-over top is taken before *item is overwritten by the style.
    const double top = flags & TopGiven ? takeDouble(d, &offset) : item->rect.y();
    const double height = flags & HeightGiven ? takeDouble(d, &offset) : s.rect.height();
    *item = s;
    item->rect = QRectF(s.rect.x(), top, s.rect.width(), height);
    if (flags & (Latin1Text | Utf16Text)) {
        const qsizetype n = qsizetype(takeNumber(d, &offset));
        if (flags & Latin1Text) {
            item->text = QString::fromLatin1(d + offset, n);
            offset += n;
        } else {
            item->text.resize(n);
            // resize gives the string room for n units, and memcpy fills them from the stream.
            std::memcpy(item->text.data(), d + offset, size_t(n) * sizeof(QChar));
            offset += n * qsizetype(sizeof(QChar));
        }
    }
    // value() yields an empty array for an index outside images_.
    if (flags & HasImage) item->image = images_.value(qsizetype(takeNumber(d, &offset)));
    return offset;
}

PreparedItems::const_iterator& PreparedItems::const_iterator::operator++()
{
    // Reads only while the index is in range; iterators compare by index alone, so this one then
    // equals end().
    if (++index_ < items_->count_) offset_ = items_->read(offset_, &item_);
    return *this;
}

PreparedItems::const_iterator PreparedItems::begin() const
{
    const_iterator it;
    it.items_ = this;
    // With no items nothing is read and index 0 equals end()'s index.
    if (count_ > 0) it.offset_ = read(0, &it.item_);
    return it;
}

PreparedItems::const_iterator PreparedItems::end() const
{
    const_iterator it;
    it.items_ = this;
    it.index_ = count_;
    return it;
}

PreparedItem PreparedItems::at(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < count_);
    PreparedItem item;
    qsizetype offset = 0;
    // Each call decodes every item up to i, so for many items use the iterator instead.
    for (qsizetype k = 0; k <= i; ++k) offset = read(offset, &item);
    return item;
}

QList<PreparedItem> PreparedItems::toList() const
{
    QList<PreparedItem> out;
    out.reserve(count_);
    for (const PreparedItem& it : *this) out << it;
    return out;
}

void PreparedItems::append(const PreparedItem& item)
{
    // The table is created on first append only, so shareStylesWith can install another list's
    // table before that.
    if (!styles_) styles_ = std::make_shared<Styles>();
    write(item);
    ++count_;
}

void PreparedItems::clear()
{
    data_.clear();
    images_.clear();
    count_ = 0;
    lastTop_ = 0;
}

void PreparedItems::replaceInTexts(const QString& before, const QString& after)
{
    if (before.isEmpty()) return;
    // A decoded copy is taken first, because clear drops the bytes it is read from.
    const QList<PreparedItem> items = toList();
    bool found = false;
    for (const PreparedItem& it : items) found = found || it.text.contains(before);
    if (!found) return;
    // clear keeps the style table, so the rewritten items get the same indices back.
    clear();
    for (PreparedItem it : items) {
        it.text.replace(before, after);
        append(it);
    }
    squeeze();
}

void PreparedItems::shareStylesWith(const PreparedItems& other)
{
    // Only an empty list can switch tables: written records hold indices into the current one.
    if (count_ == 0 && other.styles_) styles_ = other.styles_;
}

void PreparedItems::squeeze()
{
    data_.squeeze();
    images_.squeeze();
}

bool PreparedItems::operator==(const PreparedItems& other) const
{
    if (count_ != other.count_) return false;
    // Same table and same bytes mean the same items; otherwise decode and compare, as equal items
    // written through different tables differ in their indices.
    if (styles_ == other.styles_ && data_ == other.data_ && images_ == other.images_) return true;
    return toList() == other.toList();
}

}  // namespace report
