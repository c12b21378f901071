/*
 * Maps values between callers and the dataset's row store for one field. convert() brings any
 * incoming value to the storage form of the column type, and the readers decode that form from
 * Query::cell(). Decimal values are stored as 64-bit units at the field's scale, Boolean as 0 or
 * 1, and Date and DateTime as text, so every reader and formatter goes through that encoding. Each
 * setter funnels into setValue(), which hands the value to Query::setFieldValue, and that calls
 * convert() before storing. Display text comes from formatValue(), which displayText() and the
 * dataset's row-by-row display both use.
 */
#include "platform/db/field.h"

#include "platform/db/query.h"
#include "platform/os/errors.h"
#include "platform/os/text.h"

#include <QRegularExpression>
#include <cmath>

namespace db {

namespace {

// Every refused conversion raises os::Error carrying the offending value's text and the kind that
// was wanted.
os::Error conversionError(const QVariant& value, const QString& kind)
{
    return os::Error(QStringLiteral("'%1' 不是有效的%2").arg(value.toString(), kind));
}

}  // namespace

// A Null or invalid value stays Null whatever the type. Text is trimmed before parsing, so "  12 "
// gives 12 for an Integer field, and blank text gives Null rather than an error.
QVariant Field::convert(const QVariant& v) const
{
    if (!v.isValid() || v.isNull())
        return {};
    const bool isText = v.typeId() == QMetaType::QString;
    const QString text = isText ? v.toString().trimmed() : QString();
    switch (type_.type) {
    case FieldType::String:
        // Dates go through os::formatDate; every other kind keeps QVariant's own text.
        return v.typeId() == QMetaType::QDate ? os::formatDate(v.toDate()) : v.toString();
    case FieldType::Integer: {
        if (isText) {
            if (text.isEmpty())
                return {};
            bool ok = false;
            const qint64 n = text.toLongLong(&ok);
            if (!ok)
                throw conversionError(v, QStringLiteral("整数"));
            return n;
        }
        // A double is rounded half away from zero by llround: 2.5 gives 3 and -2.5 gives -3.
        if (v.typeId() == QMetaType::Double)
            return qint64(std::llround(v.toDouble()));
        // A Decimal is rounded to a whole number first; units() throws when the result does not
        // fit 64 bits.
        if (v.userType() == qMetaTypeId<Decimal>())
            return v.value<Decimal>().rescaled(0).units();
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok)
            throw conversionError(v, QStringLiteral("整数"));
        return n;
    }
    case FieldType::Boolean:
        if (isText) {
            if (text.isEmpty())
                return {};
            // Only true/yes/1 and false/no/0 are accepted, in any case. Other text is refused
            // rather than read as false.
            const QString t = text.toLower();
            if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes"))
                return qint64(1);
            if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no"))
                return qint64(0);
            throw conversionError(v, QStringLiteral("逻辑值"));
        }
        return qint64(v.toBool() ? 1 : 0);
    case FieldType::Decimal: {
        // The value rounded to the column's decimals; refused when its digits exceed the column's.
        auto outOfRange = [this](const QString& shown) {
            // For Decimal(10,2) the message allows 8 integer digits; a column without a precision
            // only says the value is out of range.
            const QString limit = type_.precision > 0
                                      ? QStringLiteral("整数部分最多 %1 位").arg(qMax(0, type_.precision - type_.scale))
                                      : QStringLiteral("超出范围");
            return os::Error(QStringLiteral("“%1”不是有效的数值：%2").arg(shown, limit));
        };
        // The refusal is built before value() runs, so an overflow thrown while rescaling is
        // reported with the same message as a value too wide for the column. Example:
        // "123456789.5" into Decimal(10,2) rescales to 12345678950 units, which is 11 digits, so
        // fits() refuses it.
        auto stored = [this, &outOfRange](const QString& shown, const std::function<Decimal()>& value) -> QVariant {
            const os::Error refused = outOfRange(shown);
            Decimal d;
            try {
                d = value().rescaled(type_.scale);
            } catch (const os::Error&) {
                throw refused;
            }
            if (!d.fits(type_.precision, type_.scale))
                throw refused;
            return d.units();
        };
        if (v.userType() == qMetaTypeId<Decimal>()) {
            const Decimal d = v.value<Decimal>();
            // The message shows the Decimal's own text.
            return stored(d.toString(), [d] { return d; });
        }
        if (isText) {
            if (text.isEmpty())
                return {};
            bool ok = false;
            const Decimal d = Decimal::fromString(text, &ok);
            if (!ok) {
                // Text that fromString refused but that is still shaped like a number (optional
                // sign, digits, commas, point) and holds a digit is reported as out of range, not
                // as non-numeric.
                static const QRegularExpression digits(QStringLiteral(R"(^[+-]?[0-9,]*\.?[0-9]*$)"));
                if (digits.match(text).hasMatch() && text.contains(QRegularExpression(QStringLiteral("[0-9]"))))
                    throw outOfRange(text);  // digits past 64 bits
                throw conversionError(v, QStringLiteral("数值"));
            }
            return stored(text, [d] { return d; });
        }
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double x = v.toDouble();
            // The message shows the double with 17 significant digits, and fromDouble rounds it
            // half away from zero directly to the column's scale.
            return stored(QString::number(x, 'g', 17), [x, this] { return Decimal::fromDouble(x, type_.scale); });
        }
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok)
            throw conversionError(v, QStringLiteral("数值"));
        // Integers, and anything else QVariant can read as one, are taken as whole numbers at
        // scale 0 and then rescaled to the column.
        return stored(QString::number(n), [n] { return Decimal(n, 0); });
    }
    case FieldType::Double: {
        // A Decimal becomes its nearest double, so exactness is given up for this field type.
        if (v.userType() == qMetaTypeId<Decimal>())
            return v.value<Decimal>().toDouble();
        if (isText) {
            if (text.isEmpty())
                return {};
            bool ok = false;
            const double d = text.toDouble(&ok);
            if (!ok)
                throw conversionError(v, QStringLiteral("数值"));
            return d;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            throw conversionError(v, QStringLiteral("数值"));
        return d;
    }
    case FieldType::Date:
    case FieldType::DateTime: {
        QDateTime dt;
        // Only a QDate, a QDateTime or text can become a date. For any other kind text is empty,
        // so an integer, for instance, becomes Null rather than raising an error.
        if (v.typeId() == QMetaType::QDate)
            dt = v.toDate().startOfDay();
        else if (v.typeId() == QMetaType::QDateTime)
            dt = v.toDateTime();
        else {
            if (text.isEmpty())
                return {};
            // Text longer than 10 characters has its first 19 read as date and time; shorter text
            // is read as a date only. ISO format, with its T separator, is the fallback.
            dt = QDateTime::fromString(text.left(19), text.size() > 10 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                                        : QStringLiteral("yyyy-MM-dd"));
            if (!dt.isValid())
                dt = QDateTime::fromString(text, Qt::ISODate);
            if (!dt.isValid())
                throw conversionError(v, QStringLiteral("日期"));
        }
        // A Date keeps only the day. A DateTime is written with the fixed pattern, which drops
        // milliseconds and zone.
        if (type_.type == FieldType::Date)
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case FieldType::Blob:
        return v.toByteArray();
    case FieldType::Unknown:
        // Without a known type, dates and booleans still get the stored forms the typed cases use;
        // anything else is kept as given.
        if (v.typeId() == QMetaType::QDate)
            return os::formatDate(v.toDate());
        if (v.typeId() == QMetaType::Bool)
            return qint64(v.toBool());
        return v;
    }
    return v;
}

// Reads through Query::cell, so while editing it reports the edit buffer, and inside a
// calculated-fields handler it reports the row being calculated.
bool Field::isNull() const
{
    const QVariant v = query_->cell(*this);
    return !v.isValid() || v.isNull();
}

// Decodes the stored form: Decimal units become a double at the field's scale (123450 at scale 2
// gives 1234.5). A DateTime stored with only a date reads as the start of that day.
QVariant Field::value() const
{
    const QVariant v = query_->cell(*this);
    if (!v.isValid() || v.isNull())
        return {};
    switch (type_.type) {
    case FieldType::Integer: return v.toLongLong();
    case FieldType::Boolean: return v.toLongLong() != 0;
    case FieldType::Decimal: return Decimal(v.toLongLong(), type_.scale).toDouble();
    case FieldType::Double: return v.toDouble();
    case FieldType::Date: return os::parseDate(v.toString());
    case FieldType::DateTime: {
        const QString s = v.toString();
        const QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return dt.isValid() ? dt : os::parseDate(s).startOfDay();
    }
    case FieldType::String: return v.toString();
    default: return v;
    }
}

void Field::setValue(const QVariant& value) { query_->setFieldValue(*this, value); }

// Decimal text uses formatNumber with no display format; Double keeps 15 significant digits; a
// Date drops anything after the day.
QString Field::asString() const
{
    const QVariant v = query_->cell(*this);
    if (!v.isValid() || v.isNull())
        return {};
    switch (type_.type) {
    case FieldType::Decimal: return formatNumber(Decimal(v.toLongLong(), type_.scale), QString());
    case FieldType::Boolean: return v.toLongLong() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Double: return QString::number(v.toDouble(), 'g', 15);
    case FieldType::Date: return v.toString().left(10);
    default: return v.toString();
    }
}

void Field::setAsString(const QString& text) { setValue(text); }
// A Null Decimal or Double cell reads 0, because an invalid QVariant converts to 0. A Decimal is
// rounded half away from zero, so 2.50 gives 3. Blank text gives 0, while other unparsable text
// throws.
qint64 Field::asInteger() const
{
    const QVariant v = query_->cell(*this);
    if (type_.type == FieldType::Decimal)
        return Decimal(v.toLongLong(), type_.scale).rescaled(0).units();
    if (type_.type == FieldType::Double)
        return qint64(std::llround(v.toDouble()));
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok && !v.toString().trimmed().isEmpty())
            throw conversionError(v, QStringLiteral("整数"));
        return n;
    }
    return v.toLongLong();
}
void Field::setAsInteger(qint64 value) { setValue(value); }
// Mirrors asInteger: Decimal units are scaled back, and non-blank text must parse.
double Field::asFloat() const
{
    const QVariant v = query_->cell(*this);
    if (type_.type == FieldType::Decimal)
        return Decimal(v.toLongLong(), type_.scale).toDouble();
    if (v.typeId() == QMetaType::QString && !v.toString().trimmed().isEmpty()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            throw conversionError(v, QStringLiteral("数值"));
        return d;
    }
    return v.toDouble();
}
void Field::setAsFloat(double value) { setValue(value); }
// Double fields are cut to 6 decimals, rounded half away from zero. Text is parsed exactly, and
// blank text gives 0.
Decimal Field::asDecimal() const
{
    const QVariant v = query_->cell(*this);
    if (!v.isValid() || v.isNull())
        return {0, type_.scale};
    switch (type_.type) {
    case FieldType::Decimal: return {v.toLongLong(), type_.scale};
    case FieldType::Integer:
    case FieldType::Boolean: return Decimal::fromInt(v.toLongLong());
    case FieldType::Double: return Decimal::fromDouble(v.toDouble(), 6);
    default: {
        bool ok = false;
        const Decimal d = v.typeId() == QMetaType::Double ? Decimal::fromDouble(v.toDouble(), 6)
                                                           : Decimal::fromString(v.toString(), &ok);
        if (v.typeId() != QMetaType::Double && !ok && !v.toString().trimmed().isEmpty())
            throw conversionError(v, QStringLiteral("数值"));
        return d;
    }
    }
}
// The Decimal reaches convert() unchanged, and convert() rounds it to the field's scale.
void Field::setAsDecimal(const Decimal& value) { setValue(QVariant::fromValue(value)); }
bool Field::asBoolean() const
{
    const QVariant v = query_->cell(*this);
    return v.isValid() && !v.isNull() && v.toLongLong() != 0;
}
void Field::setAsBoolean(bool value) { setValue(value); }
QDate Field::asDate() const { return os::parseDate(query_->cell(*this).toString()); }
// An invalid date clears the field instead of storing text.
void Field::setAsDate(const QDate& value) { setValue(value.isValid() ? QVariant(value) : QVariant()); }
QDateTime Field::asDateTime() const { return value().toDateTime(); }
void Field::setAsDateTime(const QDateTime& value) { setValue(value.isValid() ? QVariant(value) : QVariant()); }
QByteArray Field::asBytes() const { return query_->cell(*this).toByteArray(); }
void Field::setAsBytes(const QByteArray& value) { setValue(value.isNull() ? QVariant() : QVariant(value)); }

// Null shows as empty text for every type. An Integer with a display format goes through
// formatNumber as a scale-0 Decimal, so a format such as "#,##0.00" applies to it as well.
QString Field::formatValue(const QVariant& v) const
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (type_.type) {
    case FieldType::Decimal: return formatNumber(Decimal(v.toLongLong(), type_.scale), displayFormat_);
    case FieldType::Double: return formatNumber(v.toDouble(), displayFormat_);
    case FieldType::Integer:
        return displayFormat_.isEmpty() ? QString::number(v.toLongLong())
                                        : formatNumber(Decimal::fromInt(v.toLongLong()), displayFormat_);
    case FieldType::Boolean: return v.toLongLong() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date: return v.toString().left(10);
    case FieldType::Blob: return QStringLiteral("(BLOB)");
    default: return v.toString();
    }
}

QString Field::displayText() const { return formatValue(query_->cell(*this)); }

}  // namespace db
