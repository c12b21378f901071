/*
 * Measures texts for layout, paints prepared items in layout units, and moves a prepared report to
 * paged devices, PDF files and its own XML form. Measuring first tries the cached per-character
 * advances of LineMeasure and falls back to Qt's full layout, with thread-local caches on both
 * paths. paintPage scales layout units to device pixels and paintItem draws each item. render sets
 * each page's paper before painting that page, and writePdf renders into memory and patches the
 * PDF's ToUnicode maps before saving. toXml and fromXml write and read the same element and
 * attribute names, and every number read is range-checked through readNumber.
 */
#include "platform/report/prepared.h"

#include "platform/report/filenumbers.h"
#include "platform/report/numberfit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QFontDatabase>
#include <QSet>
#include <QHash>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>
#include <optional>
#include <vector>

namespace report {
namespace {

constexpr double kPadding = kTextPadding;

QFont qfont(const Font& f)
{
    QFont q(f.family);
    // Points become a pixel size in layout units: size × 25.4 / 72 gives mm, times kUnitsPerMm,
    // rounded and at least 1. For example, 9 pt is 3.175 mm.
    q.setPixelSize(qMax(1, qRound(f.size * 25.4 / 72.0 * kUnitsPerMm)));
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    // Measuring and painting both build their QFont here, so both get the same hinting and shaping
    // settings.
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
    return q;
}

int textFlags(HAlign a, VAlign v, bool wrap)
{
    // Any alignment other than Center and Right is left, and any other than Top and Bottom is
    // vertically centred.
    int f = a == HAlign::Center ? Qt::AlignHCenter : a == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
    f |= v == VAlign::Top ? Qt::AlignTop : v == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignVCenter;
    if (wrap) f |= Qt::TextWordWrap;
    return f;
}

QRectF units(const QRectF& mm)
{
    return {mm.x() * kUnitsPerMm, mm.y() * kUnitsPerMm, mm.width() * kUnitsPerMm, mm.height() * kUnitsPerMm};
}

QString num(double v)
{
    // Rounds to hundredths before printing, so 1.006 is written "1.01". The 'g' form drops
    // trailing zeros, so 10.0 is written "10".
    return QString::number(qRound64(v * 100) / 100.0, 'g', 12);
}

// Qt writes the ToUnicode map of an embedded font by looking up, for every glyph, the lowest
// code point the font maps to it. CJK fonts map radicals (U+2E80..U+2FDF) to the glyphs of
// common ideographs, so 日, 金, 页, 行 would extract (copy, search) as radicals. The radical is
// replaced by the ideograph that shares its glyph; both are four hex digits, so the file keeps
// its length and its cross-reference offsets.
QHash<ushort, ushort> radicalMap(const QSet<QPair<QString, bool>>& fonts)
{
    // Cached per family and boldness for the life of the process; a font's map is built only the
    // first time it is asked for.
    static QHash<QPair<QString, bool>, QHash<ushort, ushort>> cache;
    QHash<ushort, ushort> out;
    for (const auto& key : fonts) {
        auto it = cache.find(key);
        if (it == cache.end()) {
            QHash<ushort, ushort> map;
            QFont f(key.first);
            f.setBold(key.second);
            f.setPixelSize(100);
            // The raw font is the one Qt picks for the Simplified Chinese writing system under
            // this family.
            const QRawFont raw = QRawFont::fromFont(f, QFontDatabase::SimplifiedChinese);
            if (raw.isValid()) {
                QString ideographs;
                for (uint c = 0x4E00; c <= 0x9FFF; ++c) ideographs += QChar(char16_t(c));
                const QList<quint32> glyphs = raw.glyphIndexesForString(ideographs);
                QHash<quint32, ushort> byGlyph;
                for (int i = 0; i < glyphs.size(); ++i)
                    if (glyphs[i] && !byGlyph.contains(glyphs[i])) byGlyph.insert(glyphs[i], ushort(0x4E00 + i));
                QString radicals;
                for (uint c = 0x2E80; c <= 0x2FDF; ++c) radicals += QChar(char16_t(c));
                const QList<quint32> rg = raw.glyphIndexesForString(radicals);
                for (int i = 0; i < rg.size(); ++i) {
                    const ushort r = ushort(0x2E80 + i);
                    const QString nfkc = QString(QChar(r)).normalized(QString::NormalizationForm_KC);
                    // A radical whose compatibility normalization is a single ideograph takes that
                    // ideograph. Otherwise it takes the ideograph drawn with the same glyph, and a
                    // radical with neither is left out.
                    if (nfkc.size() == 1 && nfkc[0].unicode() >= 0x4E00) map.insert(r, nfkc[0].unicode());
                    else if (rg[i] && byGlyph.contains(rg[i])) map.insert(r, byGlyph.value(rg[i]));
                }
            }
            it = cache.insert(key, map);
        }
        // The maps of all fonts are merged into one, which is applied to the whole PDF.
        out.insert(*it);
    }
    return out;
}

// Rewrites radical code points in the ToUnicode maps of a PDF (in place, same length).
void fixToUnicode(QByteArray& pdf, const QHash<ushort, ushort>& map)
{
    // An empty map leaves the PDF untouched and skips the scan.
    if (map.isEmpty()) return;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype begin = pdf.indexOf("begincmap", pos);
        if (begin < 0) return;
        const qsizetype end = pdf.indexOf("endcmap", begin);
        if (end < 0) return;
        // Destinations: inside [...] arrays, and the last token of each range or char line.
        qsizetype lineStart = begin;
        bool inMap = false;
        while (lineStart < end) {
            qsizetype lineEnd = pdf.indexOf('\n', lineStart);
            if (lineEnd < 0 || lineEnd > end) lineEnd = end;
            const QByteArray line = pdf.mid(lineStart, lineEnd - lineStart);
            // A section starts at a line ending in beginbfrange or beginbfchar (after its count)
            // and ends at a line starting with endbf.
            if (line.endsWith("beginbfrange") || line.endsWith("beginbfchar")) inMap = true;
            else if (line.startsWith("endbf")) inMap = false;
            else if (inMap) {
                const qsizetype bracket = line.indexOf('[');
                // Tokens after the source codes: from the bracket, or the last token of the line.
                qsizetype from = bracket >= 0 ? bracket : line.lastIndexOf('<');
                for (qsizetype i = from; i >= 0 && i + 5 < line.size(); ++i) {
                    // A candidate must be exactly '<', four characters and '>'; longer hex tokens
                    // do not match.
                    if (line[i] != '<' || line[i + 5] != '>') continue;
                    bool ok = false;
                    const ushort cp = ushort(line.mid(i + 1, 4).toUShort(&ok, 16));
                    if (ok && map.contains(cp)) {
                        const QByteArray hex = QByteArray::number(map.value(cp), 16).toUpper().rightJustified(4, '0');
                        // The replacement is written into pdf at the same offset and width, so the
                        // indices taken from the line copy still line up with it.
                        pdf.replace(lineStart + i + 1, 4, hex);
                    }
                }
            }
            lineStart = lineEnd + 1;
        }
        // Scanning continues after this map's end, looking for the next map.
        pos = end;
    }
}

// What one font needs to measure texts that lie on one line without laying them out: the height
// of a line, and the advance of each character (found once; 0 for a character that is laid out
// otherwise: control characters, line breaks, surrogates, marks, scripts that are shaped,
// characters the font itself lacks and another font draws). Holds no font object, so it may
// outlive the application.
class LineMeasure {
public:
    // advances_ has one slot per UTF-16 code unit, each -1 until first measured.
    explicit LineMeasure(const Font& font) : font_(font), advances_(0x10000, -1.f)
    {
        // The line height is that of one laid-out "0" in layout units, found once per font.
        lineHeight_ = QFontMetricsF(qfont(font_))
                          .boundingRect(QRectF(0, 0, 1e9, 1e9), textFlags(HAlign::Left, VAlign::Top, false), QStringLiteral("0"))
                          .height();
    }
    double lineHeight() const { return lineHeight_; }

    // The width of a text that lies on one line, or -1 when it must be laid out.
    double width(QStringView text)
    {
        // The metrics and raw font are built lazily, only when a character not yet measured
        // appears, so a text of known characters needs no font object.
        std::optional<QFontMetricsF> fm;
        QRawFont own;
        double sum = 0;
        for (const QChar ch : text) {
            float& a = advances_[ch.unicode()];
            if (a < 0) {
                if (!fm) {
                    fm.emplace(qfont(font_));
                    own = QRawFont::fromFont(qfont(font_));
                }
                a = advanceOf(*fm, own, ch);
            }
            // A single character that needs real layout makes the whole text unmeasurable; an
            // empty text has width 0.
            if (a == 0) return -1;
            sum += a;
        }
        return sum;
    }

private:
    static float advanceOf(const QFontMetricsF& fm, const QRawFont& own, QChar ch)
    {
        const char16_t c = ch.unicode();
        // Zero stands for "lay it out". It covers controls, soft hyphen, surrogates, line and
        // paragraph separators, the byte-order mark, combining marks and format characters, plus
        // any character the font lacks or every character when the raw font is invalid.
        if (c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad || ch.isSurrogate() || c == 0x2028 || c == 0x2029
            || c == 0xfeff || ch.isMark() || ch.category() == QChar::Other_Format || !own.isValid()
            || !own.supportsCharacter(ch))
            return 0;
        // Only the scripts listed are summed character by character; any other script is laid out.
        switch (ch.script()) {
        case QChar::Script_Common: case QChar::Script_Latin: case QChar::Script_Greek: case QChar::Script_Cyrillic:
        case QChar::Script_Han: case QChar::Script_Hiragana: case QChar::Script_Katakana: case QChar::Script_Bopomofo:
            break;
        default:
            return 0;
        }
        const double a = fm.horizontalAdvance(ch);
        // A non-positive advance also counts as needing layout.
        return a > 0 ? float(a) : 0;
    }

    Font font_;
    double lineHeight_ = 0;
    std::vector<float> advances_;  // by UTF-16 code unit; -1 until found
};

struct FontKey {
    Font font;
    bool operator==(const FontKey&) const = default;
};

size_t qHash(const FontKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.font.family, k.font.size, k.font.bold, k.font.italic, k.font.underline);
}

struct MeasureKey {
    QString text;
    FontKey font;
    double width;
    bool wrap;
    bool operator==(const MeasureKey&) const = default;
};

size_t qHash(const MeasureKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.width, k.wrap);
}

// The laid-out height of a text in 1/100 mm, as the painter lays it out.
double laidOutHeight(const QString& text, const Font& font, double width, bool wrap)
{
    const QFontMetricsF fm(qfont(font));
    // The padding is taken off both sides, and the room is kept at least one unit, so a box
    // narrower than its padding still lays out.
    const double w = qMax(1.0, (width - 2 * kPadding) * kUnitsPerMm);
    return fm.boundingRect(QRectF(0, 0, w, 1e9), textFlags(HAlign::Left, VAlign::Top, wrap), text).height();
}

// The font's measure of one-line texts, kept for the fonts met last.
LineMeasure& lineMeasure(const Font& font)
{
    thread_local QHash<FontKey, std::shared_ptr<LineMeasure>> fonts;
    // Keeps at most 64 fonts per thread: a new font met when the cache is full clears all of it. A
    // reference returned earlier stays valid only until such a clear.
    if (fonts.size() >= 64 && !fonts.contains(FontKey{font})) fonts.clear();
    auto& measure = fonts[FontKey{font}];
    // shared_ptr keeps each LineMeasure at a fixed address while the hash grows, so returned
    // references survive later inserts.
    if (!measure) measure = std::make_shared<LineMeasure>(font);
    return *measure;
}

// The natural width of a text in 1/100 mm, as the painter lays it out on one line.
double laidOutWidth(const QString& text, const Font& font)
{
    const QFontMetricsF fm(qfont(font));
    return fm.boundingRect(QRectF(0, 0, 1e9, 1e9), textFlags(HAlign::Left, VAlign::Top, false), text).width();
}

}  // namespace

QFont paintFont(const Font& font)
{
    return qfont(font);
}

double textWidth(const QString& text, const Font& font)
{
    // Converts the laid-out width from layout units to mm.
    return laidOutWidth(text, font) / kUnitsPerMm;
}

bool fitsOnOneLine(const QString& text, const Font& font, double width)
{
    // The room is the box width less both paddings, in layout units.
    const double room = (width - 2 * kPadding) * kUnitsPerMm;
    // Advances summed differ from the layout's own sum by far less than the margin; a text near
    // the edge is laid out.
    const double summed = lineMeasure(font).width(text);
    // For example, with a room of 5000, a summed width up to 4973 fits without layout and 5027 or
    // more does not fit. Anything in between, or a text with an unmeasurable character, is laid
    // out.
    if (summed >= 0 && summed <= room * 0.995 - 2) return true;
    if (summed >= 0 && summed >= room * 1.005 + 2) return false;
    return laidOutWidth(text, font) <= room;
}

double textHeight(const QString& text, const Font& font, double width, bool wrap)
{
    // Laying a text out at a font's size in 1/100 mm loads its glyphs again for every text: a
    // text that clearly lies on one line takes the font's line height, found once; the others
    // are laid out once per text, font and width.
    thread_local QHash<MeasureKey, double> laidOut;
    LineMeasure& measure = lineMeasure(font);
    double height = -1;
    const double lineWidth = measure.width(text);
    // Advances summed here and the layout's own sum differ by far less than the margin.
    const double room = qMax(1.0, (width - 2 * kPadding) * kUnitsPerMm);
    // Without wrapping, a measurable text is one line whatever its width; with wrapping, it must
    // fit clearly inside the room.
    if (lineWidth >= 0 && (!wrap || lineWidth <= room * 0.995 - 2)) height = measure.lineHeight();
    if (height < 0) {
        MeasureKey key{text, FontKey{font}, width, wrap};
        const auto found = laidOut.constFind(key);
        if (found != laidOut.constEnd()) {
            height = *found;
        } else {
            height = laidOutHeight(text, font, width, wrap);
            // Laid-out heights are cached per thread up to 20000 entries, then dropped all at
            // once.
            if (laidOut.size() >= 20000) laidOut.clear();
            laidOut.insert(key, height);
        }
    }
    // Converted to mm, with 0.6 mm added in all.
    return height / kUnitsPerMm + 2 * 0.3;
}

void paintItem(QPainter* p, const PreparedItem& it, bool highlight)
{
    const QRectF r = units(it.rect);
    // Line widths below 0.01 mm are raised to 0.01 mm, and the pen width is in layout units.
    QPen pen(Qt::black, qMax(0.01, it.lineWidth) * kUnitsPerMm);
    pen.setCapStyle(Qt::SquareCap);
    switch (it.type) {
    case ItemType::Line:
        p->setPen(pen);
        // A line runs corner to corner of its rect, so a rect of zero height draws a horizontal
        // line.
        p->drawLine(r.topLeft(), r.bottomRight());
        break;
    case ItemType::Frame:
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(r);
        break;
    case ItemType::Picture: {
        QImage img;
        if (!it.image.isEmpty() && img.loadFromData(it.image)) {
            QRectF target = r;
            // With keepAspect the image is scaled to fit inside the rect and centred; otherwise it
            // is stretched to the rect. Image data that fails to load draws nothing.
            if (it.keepAspect && img.width() > 0 && img.height() > 0) {
                QSizeF s = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s);
            }
            p->drawImage(target, img);
        }
        break;
    }
    case ItemType::Text: {
        // The highlight is filled first, so the text and borders are drawn over it.
        if (highlight) p->fillRect(r, QColor(255, 230, 0));
        if (!it.text.isEmpty()) {
            p->setFont(qfont(it.font));
            p->setPen(Qt::black);
            // Padding is taken only at the left and right. The text drawn comes from printedText,
            // so a number too wide becomes '#' marks while it.text keeps the digits.
            const double pad = kPadding * kUnitsPerMm;
            p->drawText(r.adjusted(pad, 0, -pad, 0), textFlags(it.align, it.valign, it.wordWrap),
                        printedText(it.text, it.font, it.rect.width()));
        }
        // Borders are drawn after the text, each side by its own bit.
        if (it.borders) {
            p->setPen(pen);
            if (it.borders & BorderLeft) p->drawLine(r.topLeft(), r.bottomLeft());
            if (it.borders & BorderTop) p->drawLine(r.topLeft(), r.topRight());
            if (it.borders & BorderRight) p->drawLine(r.topRight(), r.bottomRight());
            if (it.borders & BorderBottom) p->drawLine(r.bottomLeft(), r.bottomRight());
        }
        break;
    }
    }
}

QStringList PreparedReport::pageTexts(int page) const
{
    QStringList out;
    // A page out of range gives an empty list.
    if (page < 0 || page >= pages.size()) return out;
    const QList<PreparedItem> all = pages[page].items.toList();
    // The pointers point into the local copy all, which outlives the sort and the output loop.
    QList<const PreparedItem*> items;
    for (const auto& it : all)
        if (it.type == ItemType::Text && !it.text.isEmpty()) items << &it;
    std::stable_sort(items.begin(), items.end(), [](const PreparedItem* a, const PreparedItem* b) {
        // Items whose tops differ by at most 0.05 mm count as one row and are ordered left to
        // right; other items are ordered top to bottom. stable_sort keeps the page order for items
        // at the same position.
        if (qAbs(a->rect.top() - b->rect.top()) > 0.05) return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    for (const auto* it : items) out << it->text;
    return out;
}

void PreparedReport::paintPage(int page, QPainter* p, double pixelsPerMm, int highlightItem) const
{
    // A page out of range paints nothing and leaves the painter as it was.
    if (page < 0 || page >= pages.size()) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    // One scale maps layout units to device pixels: pixelsPerMm / kUnitsPerMm.
    p->scale(pixelsPerMm / kUnitsPerMm, pixelsPerMm / kUnitsPerMm);
    for (auto it = pages[page].items.begin(), end = pages[page].items.end(); it != end; ++it)
        paintItem(p, *it, it.index() == highlightItem);
    p->restore();
}

bool PreparedReport::render(QPagedPaintDevice* device, int first, int last) const
{
    if (pages.isEmpty()) return false;
    // first and last are 1-based and inclusive. A value of 0 or less selects from the first page
    // or to the last page, and a last beyond the report is clamped to its page count.
    first = first <= 0 ? 1 : first;
    last = last <= 0 || last > pages.size() ? int(pages.size()) : last;
    auto layoutOf = [](const PreparedPage& pg) {
        const bool landscape = pg.width > pg.height;
        // QPageSize is given in portrait, and the layout carries the orientation; a 297 × 210 page
        // becomes 210 × 297 paper turned to landscape.
        const QSizeF portrait = landscape ? QSizeF(pg.height, pg.width) : QSizeF(pg.width, pg.height);
        return QPageLayout(QPageSize(portrait, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    };
    // The first page's layout must be set before begin(), which starts that page; later pages set
    // theirs before newPage().
    device->setPageLayout(layoutOf(pages[first - 1]));
    QPainter painter;
    if (!painter.begin(device)) return false;
    for (int i = first - 1; i < last; ++i) {
        if (i > first - 1) {
            device->setPageLayout(layoutOf(pages[i]));
            device->newPage();
        }
        // The painter's origin is the paper's corner; its unit is a device pixel.
        const QRect full = device->pageLayout().fullRectPixels(device->logicalDpiX());
        const QRect paint = device->pageLayout().paintRectPixels(device->logicalDpiX());
        painter.save();
        // Shifts by the offset between the full page and the paint area, so drawing starts at the
        // paper's corner.
        painter.translate(full.topLeft() - paint.topLeft());
        // The device's logical DPI divided by 25.4 gives pixels per mm.
        paintPage(i, &painter, device->logicalDpiX() / 25.4);
        painter.restore();
    }
    // Painting errors surface only through end().
    return painter.end();
}

bool PreparedReport::writePdf(const QString& path, QString* error) const
{
    // The folder is created before anything is rendered; a failure there shows when the file is
    // opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (pages.isEmpty()) {
        // An empty report still gives a valid one-page document.
        PreparedReport blank;
        // One default page; the recursion ends because the blank report has a page.
        blank.pages << PreparedPage();
        return blank.writePdf(path, error);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in this block, so its destruction finishes the PDF in the buffer before
        // buffer.data() is read.
        QPdfWriter writer(&buffer);
        // At 600 dpi, render paints at about 23.6 pixels per mm.
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("report"));
        if (!render(&writer)) {
            if (error) *error = QStringLiteral("无法生成PDF");
            return false;
        }
    }
    QSet<QPair<QString, bool>> fonts;
    for (const auto& pg : pages)
        for (const auto& it : pg.items)
            if (it.type == ItemType::Text) fonts.insert({it.font.family, it.font.bold});
    QByteArray pdf = buffer.data();
    fixToUnicode(pdf, radicalMap(fonts));
    QSaveFile f(path);
    // QSaveFile replaces the file only on commit, so a failed write leaves any existing file as it
    // was.
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size() || !f.commit()) {
        if (error) *error = QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

FindHit PreparedReport::find(const QString& text, FindHit from) const
{
    if (text.isEmpty()) return {};
    // A negative page in from starts at the first item of the report. Otherwise the search
    // continues after from's item on its page, then from item 0 on later pages.
    int page = from.page < 0 ? 0 : from.page;
    int item = from.page < 0 ? 0 : from.item + 1;
    for (; page < pages.size(); ++page, item = 0)
        for (auto it = pages[page].items.begin(), end = pages[page].items.end(); it != end; ++it)
            if (it.index() >= item && it->type == ItemType::Text && it->text.contains(text, Qt::CaseInsensitive))
                return {page, int(it.index())};
    return {};
}

QByteArray PreparedReport::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("prepared-report"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    for (const auto& pg : pages) {
        w.writeStartElement(QStringLiteral("page"));
        w.writeAttribute(QStringLiteral("width"), num(pg.width));
        w.writeAttribute(QStringLiteral("height"), num(pg.height));
        for (const auto& it : pg.items) {
            // The tag is picked by the ItemType value, so the enum's order must stay Text, Line,
            // Frame, Picture.
            static const char* tags[] = {"text", "line", "frame", "picture"};
            w.writeStartElement(QString::fromLatin1(tags[int(it.type)]));
            w.writeAttribute(QStringLiteral("x"), num(it.rect.x()));
            w.writeAttribute(QStringLiteral("y"), num(it.rect.y()));
            w.writeAttribute(QStringLiteral("width"), num(it.rect.width()));
            w.writeAttribute(QStringLiteral("height"), num(it.rect.height()));
            // Numbers go through num and keep two decimals, so a reloaded report may differ from
            // this one by that rounding.
            w.writeAttribute(QStringLiteral("line-width"), num(it.lineWidth));
            if (it.type == ItemType::Text) {
                w.writeAttribute(QStringLiteral("font"), it.font.family);
                w.writeAttribute(QStringLiteral("size"), num(it.font.size));
                // Style bits: 1 is bold, 2 is italic and 4 is underline; fromXml reads the same
                // bits.
                const int style = (it.font.bold ? 1 : 0) | (it.font.italic ? 2 : 0) | (it.font.underline ? 4 : 0);
                w.writeAttribute(QStringLiteral("style"), QString::number(style));
                w.writeAttribute(QStringLiteral("align"), QString::number(int(it.align)));
                w.writeAttribute(QStringLiteral("valign"), QString::number(int(it.valign)));
                w.writeAttribute(QStringLiteral("wrap"), it.wordWrap ? QStringLiteral("1") : QStringLiteral("0"));
                w.writeAttribute(QStringLiteral("borders"), QString::number(it.borders));
                w.writeCharacters(it.text);
            } else if (it.type == ItemType::Picture) {
                w.writeAttribute(QStringLiteral("keep-aspect"), it.keepAspect ? QStringLiteral("1") : QStringLiteral("0"));
                // A picture is stored as its encoded image bytes in base64, as the element's text.
                w.writeCharacters(QString::fromLatin1(it.image.toBase64()));
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool PreparedReport::fromXml(const QByteArray& xml, QString* error)
{
    // Parsed into a local report that is assigned only on success, so a failed read leaves this
    // report unchanged.
    PreparedReport out;
    QXmlStreamReader r(xml);
    bool root = false;
    while (!r.atEnd()) {
        r.readNext();
        // Only start elements are handled here; text items and pictures read their contents with
        // readElementText.
        if (!r.isStartElement()) continue;
        const auto n = r.name();
        const auto a = r.attributes();
        if (n == QLatin1String("prepared-report")) {
            root = true;
        } else if (!root) {
            // Any element before the root is an error, which ends the loop.
            r.raiseError(QStringLiteral("不是报表文件"));
        } else if (n == QLatin1String("page")) {
            PreparedPage pg;
            // A bad number raises a reader error, after which parsing stops and the whole read
            // fails.
            pg.width = readNumber(r, "width", 210, kMinPageSize, kMaxPageSize);
            pg.height = readNumber(r, "height", 297, kMinPageSize, kMaxPageSize);
            // Each page's item list is linked to the previous page's through shareStylesWith.
            if (!out.pages.isEmpty()) pg.items.shareStylesWith(out.pages.last().items);
            out.pages << pg;
        } else if (!out.pages.isEmpty()) {
            PreparedItem it;
            if (n == QLatin1String("text")) it.type = ItemType::Text;
            else if (n == QLatin1String("line")) it.type = ItemType::Line;
            else if (n == QLatin1String("frame")) it.type = ItemType::Frame;
            else if (n == QLatin1String("picture")) it.type = ItemType::Picture;
            else continue;
            // Positions and sizes may be negative, within ±kMaxLength.
            it.rect = QRectF(readNumber(r, "x", 0, -kMaxLength, kMaxLength), readNumber(r, "y", 0, -kMaxLength, kMaxLength),
                             readNumber(r, "width", 0, -kMaxLength, kMaxLength),
                             readNumber(r, "height", 0, -kMaxLength, kMaxLength));
            it.lineWidth = readNumber(r, "line-width", 0.2, 0, kMaxLength);
            if (it.type == ItemType::Text) {
                it.font.family = a.value(QLatin1String("font")).toString();
                it.font.size = readNumber(r, "size", 9, kMinFontSize, kMaxFontSize);
                const int style = a.value(QLatin1String("style")).toInt();
                it.font.bold = style & 1;
                it.font.italic = style & 2;
                it.font.underline = style & 4;
                // Out-of-range alignment numbers are clamped to 0..2, and border bits outside
                // BorderAll are dropped.
                it.align = HAlign(qBound(0, a.value(QLatin1String("align")).toInt(), 2));
                it.valign = VAlign(qBound(0, a.value(QLatin1String("valign")).toInt(), 2));
                it.wordWrap = a.value(QLatin1String("wrap")) == QLatin1String("1");
                it.borders = a.value(QLatin1String("borders")).toInt() & BorderAll;
                it.text = r.readElementText();
            } else if (it.type == ItemType::Picture) {
                it.keepAspect = a.value(QLatin1String("keep-aspect")) != QLatin1String("0");
                it.image = QByteArray::fromBase64(r.readElementText().toLatin1());
            }
            out.pages.last().items << it;
        }
    }
    // A document without the root element also fails, even when it parsed without error.
    if (r.hasError() || !root) {
        if (error) *error = r.hasError() ? r.errorString() : QStringLiteral("不是报表文件");
        return false;
    }
    *this = out;
    return true;
}

bool PreparedReport::save(const QString& path, QString* error) const
{
    // The target folder is made first; QSaveFile then writes a temporary file and puts it in place
    // on commit.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    // A failed write is reported through commit(), which then does not replace the file.
    f.write(toXml());
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

bool PreparedReport::load(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    // The whole file is read and parsed in memory; a failed parse leaves this report unchanged.
    return fromXml(f.readAll(), error);
}

}  // namespace report
