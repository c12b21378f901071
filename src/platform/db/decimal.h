#pragma once
#include <QMetaType>
#include <QString>
#include <cstdint>

namespace db {

// An exact decimal number: an integer count of units of 10^-scale.
// Decimal(12,2) holds 1234.50 as units 123450 with scale 2.
class Decimal {
public:
    Decimal() = default;
    Decimal(qint64 units, int scale) : units_(units), scale_(scale) {}

    static Decimal fromInt(qint64 value) { return {value, 0}; }
    // Parses "-12.345"; ok is false (and the result 0) for anything else.
    static Decimal fromString(const QString& text, bool* ok = nullptr);
    // Rounds half away from zero to the given scale.
    static Decimal fromDouble(double value, int scale);

    qint64 units() const { return units_; }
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
    Decimal operator-() const { return {-units_, scale_}; }
    // The exact product (scale = sum of scales).
    Decimal operator*(const Decimal& other) const;
    // The product rounded half away from zero to the given scale.
    static Decimal multiply(const Decimal& a, const Decimal& b, int scale);

    int compare(const Decimal& other) const;
    bool operator==(const Decimal& o) const { return compare(o) == 0; }
    bool operator!=(const Decimal& o) const { return compare(o) != 0; }
    bool operator<(const Decimal& o) const { return compare(o) < 0; }
    bool operator>(const Decimal& o) const { return compare(o) > 0; }
    bool operator<=(const Decimal& o) const { return compare(o) <= 0; }
    bool operator>=(const Decimal& o) const { return compare(o) >= 0; }

private:
    qint64 units_ = 0;
    int scale_ = 0;
};

// Formats a number with a display format of the kind "0.00", "#,##0.00", "0.0000", "0".
QString formatNumber(const Decimal& value, const QString& format);
QString formatNumber(double value, const QString& format);

}  // namespace db

Q_DECLARE_METATYPE(db::Decimal)
