#pragma once
#include <QMetaType>
#include <QString>
#include <cstdint>

namespace db {

// An exact decimal number: an integer count of units of 10^-scale.
// Decimal(12,2) holds 1234.50 as units 123450 with scale 2.
// Values and results are held in 128 bits, so sums and products of stored values are exact;
// no operation wraps: what does not fit throws os::Error ("数值超出范围"), and so does units()
// for a value whose units do not fit the 64 bits a column stores.
class Decimal {
public:
    Decimal() = default;
    Decimal(qint64 units, int scale) : units_(units), scale_(scale) {}

    static Decimal fromInt(qint64 value) { return {value, 0}; }
    // Parses "-12.345"; ok is false (and the result 0) for anything else.
    static Decimal fromString(const QString& text, bool* ok = nullptr);
    // Rounds half away from zero to the given scale.
    static Decimal fromDouble(double value, int scale);

    qint64 units() const;
    int scale() const { return scale_; }
    bool isZero() const { return units_ == 0; }

    // The same value at another scale, rounded half away from zero when decimals are dropped.
    Decimal rescaled(int scale) const;
    double toDouble() const;
    // Plain text: "-1234.5" keeps its scale's digits ("1234.50" at scale 2).
    QString toString() const;
    // Fixed number of decimals, rounded half away from zero.
    QString toString(int decimals) const;

    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator-() const;
    // The exact product (scale = sum of scales).
    Decimal operator*(const Decimal& other) const;
    // The product rounded half away from zero to the given scale.
    static Decimal multiply(const Decimal& a, const Decimal& b, int scale);

    // Whether the value, rounded to scale, has at most precision digits (precision <= 0: any).
    bool fits(int precision, int scale) const;

    int compare(const Decimal& other) const;
    bool operator==(const Decimal& o) const { return compare(o) == 0; }
    bool operator!=(const Decimal& o) const { return compare(o) != 0; }
    bool operator<(const Decimal& o) const { return compare(o) < 0; }
    bool operator>(const Decimal& o) const { return compare(o) > 0; }
    bool operator<=(const Decimal& o) const { return compare(o) <= 0; }
    bool operator>=(const Decimal& o) const { return compare(o) >= 0; }

private:
    Decimal(__int128 units, int scale, int) : units_(units), scale_(scale) {}
    __int128 units_ = 0;
    int scale_ = 0;
};

// Most decimals a number is shown with: a display format asking for more cannot be applied.
constexpr int kMaxFormatDecimals = 38;
// Decimals a display format shows: the '0' and '#' right after its point ("#,##0.00": 2).
int formatDecimals(const QString& format);
// Formats a number with a display format of the kind "0.00", "#,##0.00", "0.0000", "0".
QString formatNumber(const Decimal& value, const QString& format);
QString formatNumber(double value, const QString& format);

}  // namespace db

Q_DECLARE_METATYPE(db::Decimal)
