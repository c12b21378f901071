#include "platform/db/decimal.h"

#include <cmath>

namespace db {

namespace {

qint64 pow10(int n)
{
    static const qint64 table[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL,
                                   10000000LL, 100000000LL, 1000000000LL, 10000000000LL,
                                   100000000000LL, 1000000000000LL, 10000000000000LL,
                                   100000000000000LL, 1000000000000000LL, 10000000000000000LL,
                                   100000000000000000LL, 1000000000000000000LL};
    return table[qBound(0, n, 18)];
}

// Divides by 10^n, rounding half away from zero.
__int128 divRound(__int128 v, int n)
{
    if (n <= 0)
        return v;
    const __int128 d = pow10(n);
    const __int128 q = v / d;
    const __int128 r = v % d;
    if (r * 2 >= d)
        return q + 1;
    if (r * 2 <= -d)
        return q - 1;
    return q;
}

}  // namespace

Decimal Decimal::fromString(const QString& input, bool* ok)
{
    const QString text = input.trimmed();
    if (ok)
        *ok = false;
    if (text.isEmpty())
        return {};
    int pos = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        negative = text[0] == QLatin1Char('-');
        pos = 1;
    }
    __int128 units = 0;
    int scale = 0;
    bool point = false;
    bool digits = false;
    for (; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c == QLatin1Char('.') && !point) {
            point = true;
        } else if (c.isDigit() && c.unicode() < 128) {
            digits = true;
            if (scale >= 18 && point)
                continue;  // beyond the precision kept
            units = units * 10 + (c.unicode() - '0');
            if (point)
                ++scale;
            if (units > std::numeric_limits<qint64>::max())
                return {};
        } else if (c == QLatin1Char(',') && !point) {
            continue;  // thousands separator
        } else {
            return {};
        }
    }
    if (!digits)
        return {};
    if (ok)
        *ok = true;
    return {qint64(negative ? -units : units), scale};
}

Decimal Decimal::fromDouble(double value, int scale)
{
    if (!std::isfinite(value))
        return {0, scale};
    // Through the double's text at 15 significant digits, so 0.1 stays 0.1 and 2.675 gives 2.68.
    bool ok = false;
    const Decimal shortest = fromString(QString::number(value, 'f', qBound(0, 15 - int(std::floor(std::log10(std::fabs(value) + 1e-300))) - 1, 18)), &ok);
    if (!ok)
        return {qint64(std::llround(value * double(pow10(scale)))), scale};
    return shortest.rescaled(scale);
}

Decimal Decimal::rescaled(int scale) const
{
    if (scale == scale_)
        return *this;
    if (scale > scale_)
        return {qint64(__int128(units_) * pow10(scale - scale_)), scale};
    return {qint64(divRound(units_, scale_ - scale)), scale};
}

double Decimal::toDouble() const
{
    return double(units_) / double(pow10(scale_));
}

QString Decimal::toString() const
{
    return toString(scale_);
}

QString Decimal::toString(int decimals) const
{
    const Decimal r = rescaled(decimals);
    const bool negative = r.units_ < 0;
    QString digits = QString::number(quint64(negative ? -r.units_ : r.units_));
    if (decimals > 0) {
        while (digits.size() <= decimals)
            digits.prepend(QLatin1Char('0'));
        digits.insert(digits.size() - decimals, QLatin1Char('.'));
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

Decimal Decimal::operator+(const Decimal& o) const
{
    const int s = qMax(scale_, o.scale_);
    return {rescaled(s).units_ + o.rescaled(s).units_, s};
}

Decimal Decimal::operator-(const Decimal& o) const
{
    const int s = qMax(scale_, o.scale_);
    return {rescaled(s).units_ - o.rescaled(s).units_, s};
}

Decimal Decimal::operator*(const Decimal& o) const
{
    return {qint64(__int128(units_) * o.units_), scale_ + o.scale_};
}

Decimal Decimal::multiply(const Decimal& a, const Decimal& b, int scale)
{
    const __int128 product = __int128(a.units_) * b.units_;
    const int productScale = a.scale_ + b.scale_;
    if (scale >= productScale)
        return {qint64(product * pow10(scale - productScale)), scale};
    return {qint64(divRound(product, productScale - scale)), scale};
}

int Decimal::compare(const Decimal& o) const
{
    const int s = qMax(scale_, o.scale_);
    const __int128 a = __int128(units_) * pow10(s - scale_);
    const __int128 b = __int128(o.units_) * pow10(s - o.scale_);
    return a < b ? -1 : (a > b ? 1 : 0);
}

namespace {

QString groupThousands(const QString& plain)
{
    const bool negative = plain.startsWith(QLatin1Char('-'));
    QString body = negative ? plain.mid(1) : plain;
    const int point = body.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? body : body.left(point);
    const QString frac = point < 0 ? QString() : body.mid(point);
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + frac;
}

int formatDecimals(const QString& format)
{
    const int point = format.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    int n = 0;
    for (int i = point + 1; i < format.size() && (format[i] == QLatin1Char('0') || format[i] == QLatin1Char('#')); ++i)
        ++n;
    return n;
}

}  // namespace

QString formatNumber(const Decimal& value, const QString& format)
{
    if (format.isEmpty()) {
        QString s = value.toString();
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
        return s == QLatin1String("-0") ? QStringLiteral("0") : s;
    }
    QString s = value.toString(formatDecimals(format));
    if (format.contains(QLatin1Char(',')))
        s = groupThousands(s);
    return s;
}

QString formatNumber(double value, const QString& format)
{
    if (format.isEmpty())
        return QString::number(value, 'g', 15);
    return formatNumber(Decimal::fromDouble(value, formatDecimals(format)), format);
}

}  // namespace db

namespace {
// Lets code that only knows QVariant (exports, reports) read a Decimal as a number or a text.
const bool convertersRegistered = [] {
    QMetaType::registerConverter<db::Decimal, double>(&db::Decimal::toDouble);
    QMetaType::registerConverter<db::Decimal, QString>([](const db::Decimal& d) { return d.toString(); });
    return true;
}();
}  // namespace
