/*
 * Decides whether a printed text is a number and, when that number is too wide for its box, finds
 * a smaller font for it or paints '#' marks instead. isNumberText gates both functions, and the
 * measuring is done by fitsOnOneLine and textWidth.
 */
#include "platform/report/numberfit.h"

#include "platform/report/prepared.h"

#include <cmath>

namespace report {

bool isNumberText(const QString& text)
{
    const QStringView t = QStringView(text).trimmed();
    qsizetype i = 0;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < t.size() && t[i].unicode() >= '0' && t[i].unicode() <= '9') ++i;
        return i - from;
    };
    // An optional sign, then at least one digit, so ".5" and "-" are no number.
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    const qsizetype lead = digits();
    if (lead == 0) return false;
    // Commas are taken only after one to three leading digits, and every group after a comma must
    // have exactly three digits: "12,345" passes, while "1234,567" and "1,23" fail.
    if (lead <= 3 && i < t.size() && t[i] == u',') {
        while (i < t.size() && t[i] == u',') {
            ++i;
            if (digits() != 3) return false;
        }
    }
    // A point may be followed by no digits, so "7." passes.
    if (i < t.size() && t[i] == u'.') {
        ++i;
        digits();
    }
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

bool fitNumber(const QString& text, Font* font, double width)
{
    if (!isNumberText(text) || fitsOnOneLine(text, *font, width)) return true;
    const int smallest = qRound(kSmallestNumberSize * 10);
    // Sizes are searched in tenths of a point; for example, a 9 pt font gives own = 89, and sizes
    // from 4.0 to 8.9 pt are tried. A font at or below the smallest size leaves an empty range,
    // and false is returned.
    const int own = int(std::ceil(font->size * 10 - 1e-6)) - 1;  // the largest step below the font's size
    // Widths grow with the size: the largest step that fits, found by halving.
    Font sized = *font;
    int best = -1;
    for (int low = smallest, high = own; low <= high;) {
        const int middle = (low + high) / 2;
        sized.size = middle / 10.0;
        if (fitsOnOneLine(text, sized, width)) {
            best = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    if (best < 0) return false;
    font->size = best / 10.0;
    return true;
}

QString printedText(const QString& text, const Font& font, double width)
{
    if (!isNumberText(text) || fitsOnOneLine(text, font, width)) return text;
    const double room = width - 2 * kTextPadding;
    const double mark = textWidth(QStringLiteral("#"), font);
    // The count of '#' marks is the padded room divided by one mark's width, and at least one; for
    // example, 20 mm of room at 2.5 mm per mark gives eight.
    return QString(qMax(1, mark > 0 ? int(room / mark) : 1), u'#');
}

}  // namespace report
