/*
 * Converts report templates to and from XML and answers name and dataset questions about them.
 * toXml writes a report root with a version, one page element and one band element per band
 * holding its items, and leaves out most attributes whose value equals the default. fromXml reads
 * the same shape into a scratch Template and copies it over this one only when the whole document
 * parsed, so a rejected file leaves the template as it was. UniqueNames supplies
 * prefix-plus-number names, both for unnamed bands and items met while reading and for
 * uniqueName(). load and save put file access around the XML.
 */
#include "platform/report/template.h"

#include "platform/db/decimal.h"
#include "platform/report/expression.h"
#include "platform/report/filenumbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace report {
namespace {

// Pairs each BandType with the word used in the band's type attribute and with its designer
// caption; the three lookup functions below scan this table in order.
struct TypeName {
    BandType type;
    const char* name;
    const char* caption;
};
const TypeName kTypes[] = {
    {BandType::Title, "title", "报表标题"},
    {BandType::PageHeader, "pageHeader", "页眉"},
    {BandType::ColumnHeader, "columnHeader", "栏头"},
    {BandType::Header, "header", "数据头"},
    {BandType::MasterData, "masterData", "主数据"},
    {BandType::DetailData, "detailData", "明细数据"},
    {BandType::GroupHeader, "groupHeader", "分组头"},
    {BandType::GroupFooter, "groupFooter", "分组尾"},
    {BandType::Footer, "footer", "数据尾"},
    {BandType::Summary, "summary", "报表合计"},
    {BandType::PageFooter, "pageFooter", "页脚"},
};

// Millimetres in the file: at most one decimal, no trailing zeros.
QString mm(double v)
{
    // Rounds to tenths before printing, so 12.345 becomes "12.3", 210.0 becomes "210" and 0.05
    // becomes "0.1"; 'g' with 12 digits avoids exponent notation for any length a page can have.
    return QString::number(qRound64(v * 10) / 10.0, 'g', 12);
}
// Prints two decimals and then drops trailing zeros and a bare point: 0.2 gives "0.2", 9 gives "9"
// and 100 gives "100", because "100.00" loses "0", "0" and "." and the loop stops once no point is
// left.
QString num(double v)
{
    QString s = QString::number(v, 'f', 2);
    while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.')))
        s.chop(1);
    return s;
}

// These are the tags fromXml accepts as items; the return after the switch is reached only by a
// value outside the enum.
const char* itemTag(ItemType t)
{
    switch (t) {
    case ItemType::Text: return "text";
    case ItemType::Line: return "line";
    case ItemType::Frame: return "frame";
    case ItemType::Picture: return "picture";
    }
    return "text";
}

// BorderLeft | BorderBottom (9) gives "lb"; bordersFromText looks for each letter anywhere in the
// text, so "bl" and "lbx" also read back as 9.
QString bordersText(int b)
{
    QString s;
    if (b & BorderLeft) s += u'l';
    if (b & BorderTop) s += u't';
    if (b & BorderRight) s += u'r';
    if (b & BorderBottom) s += u'b';
    return s;
}
int bordersFromText(const QString& s)
{
    int b = 0;
    if (s.contains(u'l')) b |= BorderLeft;
    if (s.contains(u't')) b |= BorderTop;
    if (s.contains(u'r')) b |= BorderRight;
    if (s.contains(u'b')) b |= BorderBottom;
    return b;
}

void writeItem(QXmlStreamWriter& w, const Item& it)
{
    // A default-constructed Item: attributes still equal to its values are not written, so the
    // file stays short.
    const Item def;
    w.writeStartElement(QString::fromLatin1(itemTag(it.type)));
    if (!it.name.isEmpty()) w.writeAttribute(QStringLiteral("name"), it.name);
    w.writeAttribute(QStringLiteral("x"), mm(it.x));
    w.writeAttribute(QStringLiteral("y"), mm(it.y));
    w.writeAttribute(QStringLiteral("width"), mm(it.width));
    w.writeAttribute(QStringLiteral("height"), mm(it.height));
    // Font, alignment, wrap, stretch and borders are written only for text items, although fromXml
    // reads them for every item type.
    if (it.type == ItemType::Text) {
        if (it.font.family != def.font.family) w.writeAttribute(QStringLiteral("font"), it.font.family);
        if (it.font.size != def.font.size) w.writeAttribute(QStringLiteral("size"), num(it.font.size));
        if (it.font.bold) w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
        if (it.font.italic) w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
        if (it.font.underline) w.writeAttribute(QStringLiteral("underline"), QStringLiteral("1"));
        if (it.align != HAlign::Left)
            w.writeAttribute(QStringLiteral("align"), it.align == HAlign::Center ? QStringLiteral("center") : QStringLiteral("right"));
        if (it.valign != VAlign::Center)
            w.writeAttribute(QStringLiteral("valign"), it.valign == VAlign::Top ? QStringLiteral("top") : QStringLiteral("bottom"));
        if (it.wordWrap) w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("1"));
        if (it.stretch) w.writeAttribute(QStringLiteral("stretch"), QStringLiteral("1"));
        if (it.borders) w.writeAttribute(QStringLiteral("borders"), bordersText(it.borders));
    }
    // Written only when off, which matches flag()'s default of true when fromXml reads it.
    if (it.type == ItemType::Picture && !it.keepAspect)
        w.writeAttribute(QStringLiteral("keep-aspect"), QStringLiteral("0"));
    if (it.type != ItemType::Picture && it.lineWidth != def.lineWidth)
        w.writeAttribute(QStringLiteral("line-width"), num(it.lineWidth));
    if (it.type == ItemType::Picture && !it.text.isEmpty())
        w.writeAttribute(QStringLiteral("source"), it.text);
    // The text goes in as element content, escaped by QXmlStreamWriter; fromXml takes it back with
    // readElementText().
    if (it.type == ItemType::Text)
        w.writeCharacters(it.text);
    w.writeEndElement();
}

// A missing or empty attribute gives def; "1" or "true" in any case gives true, and anything else,
// such as "0" or "yes", gives false.
bool flag(const QXmlStreamAttributes& a, const char* name, bool def)
{
    const QString v = a.value(QLatin1String(name)).toString();
    if (v.isEmpty()) return def;
    return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString bandTypeName(BandType type)
{
    for (const auto& t : kTypes)
        if (t.type == type) return QString::fromLatin1(t.name);
    return {};
}

// Matches without regard to case, so "MasterData" reads as BandType::MasterData; *type is left
// untouched when no name matches.
bool bandTypeFromName(const QString& name, BandType* type)
{
    for (const auto& t : kTypes)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) {
            *type = t.type;
            return true;
        }
    return false;
}

QString bandTypeCaption(BandType type)
{
    for (const auto& t : kTypes)
        if (t.type == type) return QString::fromUtf8(t.caption);
    return {};
}

Band* Template::findBand(const QString& name)
{
    for (auto& b : bands)
        if (b.name.compare(name, Qt::CaseInsensitive) == 0) return &b;
    return nullptr;
}

const Band* Template::findBand(const QString& name) const
{
    // Shares the non-const lookup; the const_cast only removes the const it has just added, and
    // the result goes back out as const.
    return const_cast<Template*>(this)->findBand(name);
}

// Builds a fresh UniqueNames from every band and item name on each call: with bands "Band1" and
// "band2", uniqueName("Band") returns "Band3".
QString Template::uniqueName(const QString& prefix) const
{
    UniqueNames names;
    for (const auto& b : bands) {
        names.use(b.name);
        for (const auto& it : b.items) names.use(it.name);
    }
    return names.next(prefix);
}

void UniqueNames::use(const QString& name)
{
    used_.insert(name.toLower());
}

// i is a reference into nextNumber_, so the number found is remembered and the next call for the
// same prefix starts from it; a new prefix starts at 0 and is raised to 1. Since next() does not
// mark its result used, two calls without use() in between return the same name.
QString UniqueNames::next(const QString& prefix)
{
    // Names are only added, so the lowest free number of a prefix never goes down.
    int& i = nextNumber_[prefix.toLower()];
    for (i = qMax(i, 1);; ++i) {
        const QString n = prefix + QString::number(i);
        if (!used_.contains(n.toLower())) return n;
    }
}

// Keeps each dataset once, in order of first appearance and with its first spelling: "Orders" then
// "orders" gives only "Orders". Lines and frames are skipped because their text is not searched
// for expressions.
QStringList Template::dataSetsUsed() const
{
    QStringList out;
    auto add = [&](const QString& n) {
        if (n.isEmpty()) return;
        for (const auto& o : out)
            if (o.compare(n, Qt::CaseInsensitive) == 0) return;
        out << n;
    };
    for (const auto& b : bands) {
        add(b.dataSet);
        for (const auto& n : referencedDataSets(b.condition)) add(n);
        for (const auto& it : b.items)
            if (it.type == ItemType::Text || it.type == ItemType::Picture)
                for (const auto& n : referencedDataSets(it.text)) add(n);
    }
    return out;
}

QByteArray Template::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    w.writeStartElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("width"), mm(page.width));
    w.writeAttribute(QStringLiteral("height"), mm(page.height));
    w.writeAttribute(QStringLiteral("orientation"), page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("left"), mm(page.left));
    w.writeAttribute(QStringLiteral("top"), mm(page.top));
    w.writeAttribute(QStringLiteral("right"), mm(page.right));
    w.writeAttribute(QStringLiteral("bottom"), mm(page.bottom));
    w.writeEndElement();
    for (const auto& b : bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("name"), b.name);
        w.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
        w.writeAttribute(QStringLiteral("height"), mm(b.height));
        if (!b.dataSet.isEmpty()) w.writeAttribute(QStringLiteral("dataset"), b.dataSet);
        if (!b.master.isEmpty()) w.writeAttribute(QStringLiteral("master"), b.master);
        if (!b.band.isEmpty()) w.writeAttribute(QStringLiteral("band"), b.band);
        if (!b.condition.isEmpty()) w.writeAttribute(QStringLiteral("condition"), b.condition);
        // Only master data bands carry range; other band types read back with currentOnly false.
        if (b.type == BandType::MasterData)
            w.writeAttribute(QStringLiteral("range"), b.currentOnly ? QStringLiteral("current") : QStringLiteral("all"));
        // repeat is written only for a header and only when off; every other band reads back as
        // true.
        if (b.type == BandType::Header && !b.repeat) w.writeAttribute(QStringLiteral("repeat"), QStringLiteral("0"));
        if (!b.onFirstPage) w.writeAttribute(QStringLiteral("first-page"), QStringLiteral("0"));
        for (const auto& it : b.items) writeItem(w, it);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Reads into t and copies it over *this only after the loop ends without an error, which is what
// leaves the template unchanged on a rejected document.
bool Template::fromXml(const QByteArray& xml, QString* error)
{
    Template t;
    // Holds every band and item name read so far, so a generated name does not take one that
    // appeared earlier in the file.
    UniqueNames names;  // of the bands and items read so far
    QXmlStreamReader r(xml);
    Band* band = nullptr;
    bool sawRoot = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto n = r.name();
            const auto a = r.attributes();
            if (n == QLatin1String("report")) {
                sawRoot = true;
            } else if (!sawRoot) {
                r.raiseError(QStringLiteral("不是报表模板"));
            } else if (n == QLatin1String("page")) {
                // The values after each attribute name are the PageSetup defaults (210, 297 and
                // 10) and the range limits from filenumbers.h.
                t.page.width = readNumber(r, "width", 210, kMinPageSize, kMaxPageSize);
                t.page.height = readNumber(r, "height", 297, kMinPageSize, kMaxPageSize);
                t.page.landscape = a.value(QLatin1String("orientation")) == QLatin1String("landscape");
                t.page.left = readNumber(r, "left", 10, 0, kMaxLength);
                t.page.top = readNumber(r, "top", 10, 0, kMaxLength);
                t.page.right = readNumber(r, "right", 10, 0, kMaxLength);
                t.page.bottom = readNumber(r, "bottom", 10, 0, kMaxLength);
            } else if (n == QLatin1String("band")) {
                Band b;
                b.name = a.value(QLatin1String("name")).toString();
                // An unknown band type stops reading at once; the error raised on r makes the
                // check after the loop return false.
                if (!bandTypeFromName(a.value(QLatin1String("type")).toString(), &b.type)) {
                    r.raiseError(QStringLiteral("未知的区段类型: %1").arg(a.value(QLatin1String("type"))));
                    break;
                }
                b.height = readNumber(r, "height", 8, 0, kMaxLength);
                b.dataSet = a.value(QLatin1String("dataset")).toString();
                b.master = a.value(QLatin1String("master")).toString();
                b.band = a.value(QLatin1String("band")).toString();
                b.condition = a.value(QLatin1String("condition")).toString();
                b.currentOnly = a.value(QLatin1String("range")) == QLatin1String("current");
                b.repeat = flag(a, "repeat", true);
                b.onFirstPage = flag(a, "first-page", true);
                // An unnamed band gets the lowest free "BandN" among the names read so far.
                if (b.name.isEmpty()) b.name = names.next(QStringLiteral("Band"));
                names.use(b.name);
                t.bands << b;
                // Items that follow go into this band until its end element resets the pointer.
                band = &t.bands.last();
            } else if (band && (n == QLatin1String("text") || n == QLatin1String("line") || n == QLatin1String("frame")
                                || n == QLatin1String("picture"))) {
                // Reached only inside a band; item elements anywhere else are skipped, as are
                // elements with unknown names.
                Item it;
                it.type = n == QLatin1String("text") ? ItemType::Text
                        : n == QLatin1String("line") ? ItemType::Line
                        : n == QLatin1String("frame") ? ItemType::Frame
                                                       : ItemType::Picture;
                it.name = a.value(QLatin1String("name")).toString();
                it.x = readNumber(r, "x", 0, -kMaxLength, kMaxLength);
                it.y = readNumber(r, "y", 0, -kMaxLength, kMaxLength);
                it.width = readNumber(r, "width", 30, -kMaxLength, kMaxLength);
                it.height = readNumber(r, "height", 5, -kMaxLength, kMaxLength);
                if (a.hasAttribute(QLatin1String("font"))) it.font.family = a.value(QLatin1String("font")).toString();
                // Font size and line width start from the Item defaults so that a missing
                // attribute keeps them.
                it.font.size = readNumber(r, "size", it.font.size, kMinFontSize, kMaxFontSize);
                it.font.bold = flag(a, "bold", false);
                it.font.italic = flag(a, "italic", false);
                it.font.underline = flag(a, "underline", false);
                const auto al = a.value(QLatin1String("align"));
                it.align = al == QLatin1String("center") ? HAlign::Center : al == QLatin1String("right") ? HAlign::Right : HAlign::Left;
                const auto va = a.value(QLatin1String("valign"));
                it.valign = va == QLatin1String("top") ? VAlign::Top : va == QLatin1String("bottom") ? VAlign::Bottom : VAlign::Center;
                it.wordWrap = flag(a, "wrap", false);
                it.stretch = flag(a, "stretch", false);
                it.borders = bordersFromText(a.value(QLatin1String("borders")).toString());
                it.lineWidth = readNumber(r, "line-width", it.lineWidth, 0, kMaxLength);
                it.keepAspect = flag(a, "keep-aspect", true);
                // A picture keeps its source attribute and a text item its element content; lines
                // and frames keep empty text.
                if (it.type == ItemType::Picture)
                    it.text = a.value(QLatin1String("source")).toString();
                else if (it.type == ItemType::Text)
                    it.text = r.readElementText();
                // A non-empty result is the part of the text whose format asks for more than
                // db::kMaxFormatDecimals decimals, and it rejects the whole document.
                if (const QString bad = expressionWithTooManyDecimals(it.text); !bad.isEmpty()) {
                    r.raiseError(QStringLiteral("<%1> 的 %2 格式的小数位数超过 %3 位")
                                     .arg(QLatin1String(itemTag(it.type)), bad, QString::number(db::kMaxFormatDecimals)));
                    break;
                }
                if (it.name.isEmpty()) it.name = names.next(QStringLiteral("Item"));
                names.use(it.name);
                band->items << it;
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("band")) {
            // Closing a band ends the run of items that belong to it.
            band = nullptr;
        }
    }
    // An empty or rootless document has no reader error but never sets sawRoot, so it fails with
    // the same message as a foreign root.
    if (r.hasError() || !sawRoot) {
        if (error) *error = r.hasError() ? r.errorString() : QStringLiteral("不是报表模板");
        return false;
    }
    *this = t;
    return true;
}

// The error text comes from QFile; the template is changed only when fromXml succeeds.
bool Template::load(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    return fromXml(f.readAll(), error);
}

bool Template::save(const QString& path, QString* error) const
{
    const QFileInfo fi(path);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(fi.absolutePath())) {
        if (error) *error = QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(fi.absolutePath()));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves any existing template file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    f.write(toXml());
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

}  // namespace report
