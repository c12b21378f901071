#pragma once
#include "platform/db/decimal.h"
#include "platform/db/schema.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace db {

class Query;

// One field of a dataset: reads and writes the current row (the edit buffer while editing).
class Field {
public:
    enum class Kind { Data, Calculated, Lookup };

    QString fieldName() const { return name_; }
    FieldType dataType() const { return type_.type; }
    int scale() const { return type_.scale; }
    int size() const { return type_.size; }
    int precision() const { return type_.precision; }  // digits of a Decimal(p,s); 0: 64-bit bound only
    Kind kind() const { return kind_; }
    bool isCalculated() const { return kind_ != Kind::Data; }
    int index() const { return index_; }
    int column() const { return column_; }  // in the row values (Query::currentValues); -1: looked up
    Query& dataSet() const { return *query_; }

    bool isNull() const;
    // Decimal fields give a double here; use asDecimal() for the exact value.
    QVariant value() const;
    void setValue(const QVariant& value);
    // The value as a statement parameter: exact for Decimal fields.
    QVariant paramValue() const { return type_.type == FieldType::Decimal && !isNull() ? QVariant::fromValue(asDecimal()) : value(); }
    void clear() { setValue(QVariant()); }

    QString asString() const;          // texts; numbers and dates as their plain text
    void setAsString(const QString& text);
    qint64 asInteger() const;          // 0 when null
    void setAsInteger(qint64 value);
    double asFloat() const;            // 0 when null
    void setAsFloat(double value);
    Decimal asDecimal() const;         // at the field's scale; 0 when null
    void setAsDecimal(const Decimal& value);  // rounded half away from zero to the scale
    bool asBoolean() const;
    void setAsBoolean(bool value);
    QDate asDate() const;
    void setAsDate(const QDate& value);
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime& value);
    QByteArray asBytes() const;
    void setAsBytes(const QByteArray& value);

    // Display: "0.00", "0.0000", "#,##0.00" for numbers, "yyyy-MM-dd" for dates.
    QString displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString& format) { displayFormat_ = format; }
    QString displayText() const;
    QString displayLabel() const { return label_.isEmpty() ? name_ : label_; }
    void setDisplayLabel(const QString& label) { label_ = label; }
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // Called with the new value before it is stored; throw (os::Error, db::Abort) to refuse it.
    std::function<void(Field&, const QVariant& newValue)> onValidate;
    // Called after a new value was stored.
    std::function<void(Field&)> onChange;

    // Converts a value of any kind to this field's kind (Null stays Null); throws os::Error
    // with a conversion message when it cannot.
    QVariant convert(const QVariant& value) const;
    // Formats a value of this field's kind as displayText() would.
    QString formatValue(const QVariant& value) const;

private:
    friend class Query;
    Query* query_ = nullptr;
    int index_ = -1;
    QString name_;
    ColumnType type_;
    Kind kind_ = Kind::Data;
    QString displayFormat_;
    QString label_;
    bool readOnly_ = false;
    bool inTable_ = false;  // a column of the updatable table
    int column_ = -1;       // column in the row store; -1 for looked-up fields
    bool defined_ = false;  // made by Query::defineField

    // Looked-up field: the row of lookupDataSet whose lookupKeyFields equal this dataset's
    // keyFields gives lookupResultField, cut to maxGbkBytes GBK bytes when that is > 0.
    Query* lookupDataSet_ = nullptr;
    QStringList keyFields_;
    QStringList lookupKeyFields_;
    QString lookupResultField_;
    int maxGbkBytes_ = 0;
};

}  // namespace db
