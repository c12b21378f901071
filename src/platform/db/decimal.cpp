/*
 * Holds fixed-point decimals as a 128-bit count of units with a scale, the value being units /
 * 10^scale, so sums and products stay exact and lowering a scale rounds half away from zero.
 * Arithmetic goes through mul and add, which throw os::Error on overflow, so no result wraps. Text
 * comes in through fromString, and doubles through their 15-significant-digit text. formatNumber
 * and formatDecimals turn values back into text for a picture format with 0/# decimals and
 * optional comma grouping.
 */
#include "platform/db/decimal.h"

#include "platform/os/errors.h"

#include <cmath>
#include <limits>

namespace db {

namespace {

using Wide = __int128;

// Arithmetic overflow in this file ends here, so callers see one exception type and text.
[[noreturn]] void outOfRange()
{
    throw os::Error(QStringLiteral("数值超出范围"));
}

// 10^n for 0 <= n <= 38; anything beyond is out of range.
Wide pow10(int n)
{
    // 10^38 is the largest power of ten below 2^127 (about 1.7·10^38), so 38 is the ceiling.
    if (n < 0 || n > 38)
        outOfRange();
    Wide p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The smallest 128-bit value counts as out of range, so every value can be negated.
constexpr Wide kWideMin = Wide(1) << 127;

Wide mul(Wide a, Wide b)
{
    Wide r = 0;
    // Excluding kWideMin keeps every result negatable, which operator- and the sign flips in
    // divRound and toString rely on.
    if (__builtin_mul_overflow(a, b, &r) || r == kWideMin)
        outOfRange();
    return r;
}

Wide add(Wide a, Wide b)
{
    Wide r = 0;
    if (__builtin_add_overflow(a, b, &r) || r == kWideMin)
        outOfRange();
    return r;
}

qint64 narrow(Wide v)
{
    if (v > std::numeric_limits<qint64>::max() || v < std::numeric_limits<qint64>::min())
        outOfRange();
    return qint64(v);
}

// Divides by 10^n, rounding half away from zero.
Wide divRound(Wide v, int n)
{
    if (n <= 0)
        return v;
    if (n > 38)
        return 0;  // |v| < 2^127 < 10^38 / 2: rounds to zero
    const Wide d = pow10(n);
    const Wide q = v / d;
    const Wide r = v % d;
    // Half away from zero, traced: v=25, n=1 gives q=2, r=5, and 5 >= 10-5 rounds up to 3; v=-25
    // gives q=-2, r=-5 (C++ remainders take the dividend's sign), and 5 >= 10-5 rounds to -3; v=24
    // keeps 2.
    if (r >= 0 && r >= d - r)
        return q + 1;
    if (r < 0 && -r >= d + r)
        return q - 1;
    return q;
}

// v (of scale from) at scale to: exact when raised, rounded when lowered.
Wide atScale(Wide v, int from, int to)
{
    // Raising can throw through mul when the units grow past the 128-bit range; lowering never
    // throws.
    return to >= from ? mul(v, pow10(to - from)) : divRound(v, from - to);
}

}  // namespace

Decimal Decimal::fromString(const QString& input, bool* ok)
{
    const QString text = input.trimmed();
    if (ok)
        *ok = false;
    if (text.isEmpty())
        return {};
    // Example: "-1,234.50" reads as units -123450 at scale 2; commas are skipped anywhere before
    // the point without checking their grouping, so "1,2,3" gives 123.
    int pos = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        negative = text[0] == QLatin1Char('-');
        pos = 1;
    }
    Wide units = 0;
    int scale = 0;
    bool point = false;
    bool digits = false;
    for (; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c == QLatin1Char('.') && !point) {
            point = true;
        } else if (c.isDigit() && c.unicode() < 128) {
            digits = true;
            // Decimals after the eighteenth are dropped, not rounded: they still count as digits
            // but change neither units nor scale.
            if (scale >= 18 && point)
                continue;  // beyond the precision kept
            units = units * 10 + (c.unicode() - '0');
            if (point)
                ++scale;
            // Units are kept within qint64 so units() can return them; a longer number fails with
            // ok false rather than throwing.
            if (units > Wide(std::numeric_limits<qint64>::max()))
                return {};
        } else if (c == QLatin1Char(',') && !point) {
            continue;  // thousands separator
        } else {
            return {};
        }
    }
    // A lone sign or point, such as "-" or ".", has no digits and fails here.
    if (!digits)
        return {};
    if (ok)
        *ok = true;
    return {negative ? -units : units, scale, 0};
}

Decimal Decimal::fromDouble(double value, int scale)
{
    if (!std::isfinite(value))
        return {0, scale};
    // Through the double's text at 15 significant digits, so 0.1 stays 0.1 and 2.675 gives 2.68.
    bool ok = false;
    // Digits after the point are 15 minus the integer digits, bounded to 0..18: 12345.6 has
    // floor(log10)=4, so 10 decimals; 2.675 gets 14, giving 2.67500000000000, which rescaled to 2
    // rounds 267500000000000 by 10^12 to 268. The 1e-300 keeps log10 away from zero.
    const Decimal shortest = fromString(QString::number(value, 'f', qBound(0, 15 - int(std::floor(std::log10(std::fabs(value) + 1e-300))) - 1, 18)), &ok);
    if (ok)
        return shortest.rescaled(scale);
    // Reached when the text holds more than qint64 units, such as 1e19 (no decimals, nineteen
    // digits); the double is then scaled in binary and rounded, so its representation error is
    // kept.
    const double scaled = std::round(value * double(pow10(qBound(0, scale, 38))));
    if (!(std::fabs(scaled) < 1e38))
        outOfRange();
    return {Wide(scaled), scale, 0};
}

qint64 Decimal::units() const
{
    // Throws when arithmetic has grown the units beyond qint64, though fromString keeps them
    // within it.
    return narrow(units_);
}

Decimal Decimal::rescaled(int scale) const
{
    if (scale == scale_)
        return *this;
    return {atScale(units_, scale_, scale), scale, 0};
}

double Decimal::toDouble() const
{
    // 2^53 bounds the integers a double holds exactly and 10^22 is the largest exact power of ten,
    // so inside these limits the quotient is correctly rounded.
    if (units_ >= -(Wide(1) << 53) && units_ <= (Wide(1) << 53) && scale_ <= 22)
        return double(units_) / double(pow10(qBound(0, scale_, 38)));  // both exact: rounded once
    return toString().toDouble();  // the nearest double to the exact value
}

QString Decimal::toString() const
{
    return toString(scale_);
}

QString Decimal::toString(int decimals) const
{
    // More decimals than held are zeros: written as such, not scaled up (which may overflow).
    if (decimals > scale_ && scale_ >= 0) {
        // Example: 12.5 (units 125, scale 1) at 3 decimals gives "12.5" + "00"; 7 at scale 0 with
        // 2 decimals gives "7.00", the point added here.
        const QString held = toString(scale_);
        return held + (scale_ == 0 ? QStringLiteral(".") : QString()) + QString(decimals - scale_, QLatin1Char('0'));
    }
    const Wide r = atScale(units_, scale_, decimals);
    QString digits;
    // The loop writes the absolute value's digits, at least one "0"; the sign comes from the
    // rounded r, so -0.004 at 2 decimals prints "0.00" without a minus.
    for (Wide v = r < 0 ? -r : r; v > 0 || digits.isEmpty(); v /= 10)
        digits.prepend(QLatin1Char(char('0' + int(v % 10))));
    if (decimals > 0) {
        // Pads so a digit stands before the point: r=5 at 2 decimals becomes "005", then "0.05".
        while (digits.size() <= decimals)
            digits.prepend(QLatin1Char('0'));
        digits.insert(digits.size() - decimals, QLatin1Char('.'));
    }
    return r < 0 ? QLatin1Char('-') + digits : digits;
}

Decimal Decimal::operator+(const Decimal& o) const
{
    const int s = qMax(scale_, o.scale_);
    // Both sides are raised to the larger scale exactly: 1.5 + 0.25 is 150 + 25 = 175 at scale 2.
    return {add(atScale(units_, scale_, s), atScale(o.units_, o.scale_, s)), s, 0};
}

Decimal Decimal::operator-(const Decimal& o) const
{
    return *this + -o;
}

Decimal Decimal::operator-() const
{
    return {-units_, scale_, 0};  // |units_| < 2^127 - 1: kept so by the checks
}

Decimal Decimal::operator*(const Decimal& o) const
{
    // Scales add and nothing is rounded: 1.5 * 0.25 is 15 * 25 = 375 at scale 3, so repeated
    // products grow the scale.
    return {mul(units_, o.units_), scale_ + o.scale_, 0};
}

Decimal Decimal::multiply(const Decimal& a, const Decimal& b, int scale)
{
    // The exact product is rounded once to the wanted scale: 1.5 * 0.25 at scale 2 takes 375 at
    // scale 3 down to 38.
    return {atScale(mul(a.units_, b.units_), a.scale_ + b.scale_, scale), scale, 0};
}

bool Decimal::fits(int precision, int scale) const
{
    // A precision outside 1..38 sets no limit.
    if (precision <= 0 || precision > 38)
        return true;
    // Rounds to the given scale first, then precision counts all digits: 123.456 becomes 12346 at
    // scale 2, which fits precision 5 (below 10^5) but not 4.
    const Wide v = atScale(units_, scale_, scale);
    const Wide limit = pow10(precision);
    return v < limit && v > -limit;
}

int Decimal::compare(const Decimal& o) const
{
    // Comparison is exact after raising both to the larger scale; like +, it throws only when
    // raising overflows.
    const int s = qMax(scale_, o.scale_);
    const Wide a = atScale(units_, scale_, s);
    const Wide b = atScale(o.units_, o.scale_, s);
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
    // Commas go every three digits counted from the right of the whole part; sign and fraction
    // stay untouched: -1234567.5 gives -1,234,567.5.
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + frac;
}

}  // namespace

int formatDecimals(const QString& format)
{
    const int point = format.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    int n = 0;
    // Counts only the run of 0 or # straight after the first point: "#,##0.00" gives 2, "0.0%"
    // gives 1.
    for (int i = point + 1; i < format.size() && (format[i] == QLatin1Char('0') || format[i] == QLatin1Char('#')); ++i)
        ++n;
    return n;
}

QString formatNumber(const Decimal& value, const QString& format)
{
    if (format.isEmpty()) {
        // With no format all held decimals are shown with trailing zeros stripped: 12.500 gives
        // 12.5 and 3.000 gives 3; integers are left alone so their zeros survive.
        QString s = value.toString();
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
        return s == QLatin1String("-0") ? QStringLiteral("0") : s;
    }
    // Rounds half away from zero to the format's decimals, padding with zeros; a comma anywhere in
    // the format turns on grouping.
    QString s = value.toString(formatDecimals(format));
    if (format.contains(QLatin1Char(',')))
        s = groupThousands(s);
    return s;
}

QString formatNumber(double value, const QString& format)
{
    if (format.isEmpty())
        return QString::number(value, 'g', 15);
    const int decimals = formatDecimals(format);
    // 9e18 sits just under the qint64 limit that fromString puts on units, so values whose scaled
    // units could not be read take the double path.
    if (!std::isfinite(value) || std::fabs(value) * std::pow(10.0, decimals) >= 9e18) {
        // Beyond what a Decimal holds: the double's own digits.
        const QString s = QString::number(value, 'f', decimals);
        return format.contains(QLatin1Char(',')) ? groupThousands(s) : s;
    }
    return formatNumber(Decimal::fromDouble(value, decimals), format);
}

}  // namespace db

namespace {
// Lets code that only knows QVariant (exports, reports) read a Decimal as a number or a text.
const bool convertersRegistered = [] {
    // The lambda runs once, when this file's statics are initialized; the flag only gives it a
    // place to run.
    QMetaType::registerConverter<db::Decimal, double>(&db::Decimal::toDouble);
    QMetaType::registerConverter<db::Decimal, QString>([](const db::Decimal& d) { return d.toString(); });
    return true;
}();
}  // namespace
