/*
 * Measures and cuts text by an estimated GBK byte width, and reads and writes dates and relative
 * paths in the program's fixed forms.
 */
#include "platform/os/text.h"

#include <QDir>

namespace os {

namespace {
// An estimate by code point, with nothing actually encoded: below 0x80 counts 1, the rest of the
// basic plane 2, and anything beyond it 4.
int charBytes(char32_t c) { return c < 0x80 ? 1 : (c > 0xFFFF ? 4 : 2); }
}  // namespace

int gbkLength(const QString& text)
{
    int n = 0;
    // toUcs4 joins surrogate pairs into one code point. Example: "a中" measures 1 + 2 = 3.
    for (char32_t c : text.toUcs4())
        n += charBytes(c);
    return n;
}

QString gbkLeft(const QString& text, int maxBytes)
{
    int bytes = 0;
    int pos = 0;
    while (pos < text.size()) {
        // A high surrogate with nothing after it is measured as a single unit on its own.
        const bool pair = text.at(pos).isHighSurrogate() && pos + 1 < text.size();
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(pos), text.at(pos + 1))
                                : char32_t(text.at(pos).unicode());
        // Stops before the first character that does not fit whole. Example: gbkLeft("a中b", 2)
        // returns "a", because "中" would make 3.
        if (bytes + charBytes(c) > maxBytes)
            break;
        bytes += charBytes(c);
        pos += pair ? 2 : 1;
    }
    return text.left(pos);
}

QString formatDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QDate parseDate(const QString& text)
{
    // Only the first 10 characters are read, so a trailing time is ignored. Anything that does not
    // parse gives a null QDate.
    return QDate::fromString(text.trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
}

QDate parseTypedDate(const QString& text)
{
    const QString t = text.trimmed();
    // Eight characters with no dash are read as yyyyMMdd.
    if (t.size() == 8 && !t.contains(QLatin1Char('-')))
        return QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    // Otherwise the text needs 8 to 10 characters and exactly two dashes, and month and day may
    // then have one or two digits.
    if (t.size() < 8 || t.size() > 10 || t.count(QLatin1Char('-')) != 2)
        return {};
    return QDate::fromString(t, QStringLiteral("yyyy-M-d"));
}

QString joinPath(const QString& dir, const QString& relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A leading "./" is dropped after backslashes are turned into slashes. cleanPath then resolves
    // any ".." against dir.
    if (rel.startsWith(QLatin1String("./")))
        rel = rel.mid(2);
    return QDir::cleanPath(QDir(dir).filePath(rel));
}

}  // namespace os
