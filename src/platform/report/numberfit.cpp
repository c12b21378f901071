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
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    const qsizetype lead = digits();
    if (lead == 0) return false;
    if (lead <= 3 && i < t.size() && t[i] == u',') {
        while (i < t.size() && t[i] == u',') {
            ++i;
            if (digits() != 3) return false;
        }
    }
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

bool fitNumber(QString* text, Font* font, double width)
{
    if (!isNumberText(*text) || fitsOnOneLine(*text, *font, width)) return true;
    const double room = width - 2 * kTextPadding;
    const int smallest = qRound(kSmallestNumberSize * 10);
    const int own = int(std::ceil(font->size * 10 - 1e-6)) - 1;  // the largest step below the font's size
    if (own >= smallest) {
        // Widths grow with the size almost in proportion: start from the proportional size and
        // step to the largest that fits.
        const double natural = textWidth(*text, *font);
        int tenths = natural > 0 && room > 0 ? int(std::floor(font->size * room / natural * 10)) : smallest;
        tenths = qBound(smallest, tenths, own);
        Font sized = *font;
        auto fits = [&](int t) {
            sized.size = t / 10.0;
            return fitsOnOneLine(*text, sized, width);
        };
        while (tenths > smallest && !fits(tenths)) --tenths;
        while (tenths < own && fits(tenths + 1)) ++tenths;
        if (fits(tenths)) {
            font->size = tenths / 10.0;
            return true;
        }
    }
    const double mark = textWidth(QStringLiteral("#"), *font);
    *text = QString(qMax(1, mark > 0 ? int(room / mark) : 1), u'#');
    while (text->size() > 1 && !fitsOnOneLine(*text, *font, width)) text->chop(1);
    return false;
}

}  // namespace report
