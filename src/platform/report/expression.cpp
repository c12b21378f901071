/*
 * Evaluates the bracketed expressions in report texts against the rows of named datasets.
 * TextExpression splits a text once into literal and expression parts, looks up and keeps each
 * part's dataset and field index, and on each evaluate() prints every part in order;
 * report::evaluate builds one for a single use. Field values pass through typedValue into
 * QVariants of their field's kind. Aggregates sum or compare them as db::Decimal over the
 * context's row scope, and formatValue turns any value into text. EvalContext supplies the dataset
 * finder, the row printed per dataset, the aggregate scopes, and the page, line and date.
 */
#include "platform/report/expression.h"

#include "platform/db/decimal.h"
#include "platform/db/query.h"

#include <QDateTime>
#include <QRegularExpression>

namespace report {
namespace {

struct Parsed {
    QString expr;    // without format
    QString format;  // after '|'
};

// Splits at the first '|' only, so "ds.x|0.00|y" gives the format "0.00|y". Without a bar the
// format is empty.
Parsed split(const QString& inner)
{
    const int bar = inner.indexOf(u'|');
    if (bar < 0) return {inner.trimmed(), {}};
    return {inner.left(bar).trimmed(), inner.mid(bar + 1).trimmed()};
}

// "ds.field" -> dataset and field names; false when there is no dot.
bool splitRef(const QString& ref, QString* ds, QString* field)
{
    const int dot = ref.indexOf(u'.');
    // A dot at position 0 (".field") or no dot at all fails. Only the first dot splits, so "a.b.c"
    // gives dataset "a" and field "b.c".
    if (dot <= 0) return false;
    *ds = ref.left(dot).trimmed();
    *field = ref.mid(dot + 1).trimmed();
    // A dataset name of only blanks also fails; the field may be empty.
    return !ds->isEmpty();
}

bool isDecimal(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<db::Decimal>();
}

// Converts a value for aggregating. It gives false for invalid, null and boolean values and for
// text that is no number, and the aggregate then skips that row.
bool toDecimal(const QVariant& v, int scale, db::Decimal* out)
{
    if (!v.isValid() || v.isNull()) return false;
    if (isDecimal(v)) {
        *out = v.value<db::Decimal>();
        return true;
    }
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::Long:
        *out = db::Decimal::fromInt(v.toLongLong());
        return true;
    case QMetaType::Double: case QMetaType::Float:
        *out = db::Decimal::fromDouble(v.toDouble(), scale > 0 ? scale : 6);
        return true;
    case QMetaType::Bool:
        return false;
    default: {
        bool ok = false;
        // Any other type is parsed from its trimmed text.
        const db::Decimal d = db::Decimal::fromString(v.toString().trimmed(), &ok);
        if (ok) *out = d;
        return ok;
    }
    }
}

// A stored value as its field's kind: exact decimals, dates, numbers.
QVariant typedValue(const db::Query* q, int row, int fi)
{
    const QVariant v = q->valueAt(row, fi);
    // An invalid or null stored value stays invalid, whatever the field's kind.
    if (!v.isValid() || v.isNull()) return {};
    const db::Field* f = q->field(fi);
    switch (f->dataType()) {
    case db::FieldType::Decimal:
        if (isDecimal(v)) return v;
        if (v.metaType().id() == QMetaType::Double) return QVariant::fromValue(db::Decimal::fromDouble(v.toDouble(), f->scale()));
        // A value that is neither decimal nor double is built from its integer value together with
        // the field's scale.
        return QVariant::fromValue(db::Decimal(v.toLongLong(), f->scale()));
    case db::FieldType::Integer: return v.toLongLong();
    case db::FieldType::Double: return v.toDouble();
    case db::FieldType::Boolean: return v.toBool();
    case db::FieldType::Date:
        if (v.metaType().id() == QMetaType::QString) {
            // Only the first ten characters are read as a date, so a text with a time after it
            // still gives the date. Text that is no date is returned unchanged.
            const QDate d = QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
            return d.isValid() ? QVariant(d) : v;
        }
        return v;
    case db::FieldType::DateTime:
        if (v.metaType().id() == QMetaType::QString) {
            QDateTime dt = QDateTime::fromString(v.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // A text holding only a date falls back to that date at midnight.
            if (!dt.isValid()) dt = QDateTime(QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
            return dt.isValid() ? QVariant(dt) : v;
        }
        return v;
    default: return v;
    }
}

// An aggregate over the rows in scope of an open dataset; `fi` is the index of `fieldName`.
QVariant aggregateOver(const QString& fn, const db::Query* q, const QString& fieldName, int fi, const EvalContext& c)
{
    // scopeOf gives a half-open row range; for example, scope [2, 5) makes COUNT(ds) 3 without
    // reading any field.
    const auto [from, to] = c.scopeOf(q);
    if (fn == QLatin1String("COUNT") && fieldName.isEmpty()) return to - from;
    // A field that was named but not found gives an invalid value, even for COUNT.
    if (fi < 0) return {};
    const int scale = q->field(fi)->scale();
    db::Decimal sum(0, 0), best(0, 0);
    int count = 0;
    for (int r = from; r < to; ++r) {
        const QVariant v = typedValue(q, r, fi);
        if (fn == QLatin1String("COUNT")) {
            // COUNT with a field counts only the rows where that field is not null.
            if (v.isValid() && !v.isNull()) ++count;
            continue;
        }
        db::Decimal d;
        if (!toDecimal(v, scale, &d)) continue;
        // The first convertible value seeds the running minimum or maximum.
        if (count == 0) best = d;
        else if (fn == QLatin1String("MIN") ? d < best : d > best) best = d;
        sum = sum + d;
        ++count;
    }
    // COUNT and SUM answer even when no row was counted: 0 and a zero decimal.
    if (fn == QLatin1String("COUNT")) return count;
    if (fn == QLatin1String("SUM")) return QVariant::fromValue(sum);
    // AVG, MIN and MAX of no values are invalid and print as empty.
    if (count == 0) return {};
    if (fn == QLatin1String("AVG")) {
        // The mean is computed through double and keeps at least four decimals, or the sum's scale
        // when that is larger.
        const int s = qMax(sum.scale(), 4);
        return QVariant::fromValue(db::Decimal::fromDouble(sum.toDouble() / count, s));
    }
    return QVariant::fromValue(best);
}

// "dataset" or "dataset.field" of an aggregate.
void splitAggregateArg(const QString& arg, QString* dsName, QString* fieldName)
{
    // Without a dot the whole argument names the dataset and the field stays empty, as COUNT(ds)
    // needs.
    if (!splitRef(arg, dsName, fieldName)) *dsName = arg.trimmed();
}

QVariant aggregate(const QString& fn, const QString& arg, const EvalContext& c)
{
    QString dsName, fieldName;
    splitAggregateArg(arg, &dsName, &fieldName);
    db::Query* q = c.findDataSet ? c.findDataSet(dsName) : nullptr;
    // An unknown or closed dataset gives 0 for COUNT and an invalid value for the other functions.
    if (!q || !q->isActive()) return fn == QLatin1String("COUNT") ? QVariant(0) : QVariant();
    return aggregateOver(fn, q, fieldName, fieldName.isEmpty() ? -1 : q->fieldIndex(fieldName), c);
}

const QRegularExpression& functionPattern()
{
    // Matched against the trimmed expression. The function name is case-insensitive, and group 2
    // is everything between the first '(' and the last ')'.
    static const QRegularExpression re(QStringLiteral("^(SUM|COUNT|AVG|MIN|MAX)\\s*\\((.*)\\)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

}  // namespace

QString pageCountMark()
{
    // Each call returns the same marker, built from private-use code points around a word, so a
    // later pass can search the laid-out text for it.
    return QStringLiteral("\uE000PAGES\uE001");
}

int EvalContext::rowOf(const db::Query* q) const
{
    const auto it = rows.constFind(q);
    // A dataset with no row recorded in the context falls back to its own current record number.
    return it != rows.constEnd() ? *it : q->recNo();
}

QPair<int, int> EvalContext::scopeOf(const db::Query* q) const
{
    const auto it = scopes.constFind(q);
    if (it != scopes.constEnd()) return *it;
    // Without a recorded scope, an aggregate covers every row of an active dataset and no row of a
    // closed one.
    return {0, q->isActive() ? q->recordCount() : 0};
}

QString formatValue(const QVariant& value, const QString& format)
{
    // Invalid or null values print as empty text, whatever the format.
    if (!value.isValid() || value.isNull()) return {};
    if (isDecimal(value)) return db::formatNumber(value.value<db::Decimal>(), format);
    const int type = value.metaType().id();
    // Dates and date-times use year-month-day formats (with 24-hour time) when no format is given.
    if (type == QMetaType::QDate) return value.toDate().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format);
    if (type == QMetaType::QDateTime)
        return value.toDateTime().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : format);
    if (type == QMetaType::Double || type == QMetaType::Float) return db::formatNumber(value.toDouble(), format);
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong)
        return format.isEmpty() ? value.toString() : db::formatNumber(db::Decimal::fromInt(value.toLongLong()), format);
    // Booleans print as one of two fixed words and ignore the format.
    if (type == QMetaType::Bool) return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    const QString text = value.toString();
    if (format.isEmpty()) return text;
    // A text holding a number or a date takes the format of its kind.
    if (format.contains(u'0') || format.contains(u'#')) {
        // A format holding '0' or '#' is tried as a number before any date check. Text that does
        // not parse prints unchanged.
        bool ok = false;
        const db::Decimal d = db::Decimal::fromString(text.trimmed(), &ok);
        return ok ? db::formatNumber(d, format) : text;
    }
    if (format.contains(u'y') || format.contains(u'd') || format.contains(u'M')) {
        // Same parsing as the date-time case of typedValue: the full date-time first, then a date
        // at midnight.
        QDateTime dt = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) dt = QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        return dt.isValid() ? dt.toString(format) : text;
    }
    return text;
}

QVariant evaluateValue(const QString& expression, const EvalContext& c)
{
    const QString e = expression.trimmed();
    const QString upper = e.toUpper();
    // Special names are matched case-insensitively against the whole trimmed text, before
    // functions and field references.
    if (upper == QLatin1String("PAGE")) return c.page;
    if (upper == QLatin1String("PAGES")) return pageCountMark();
    if (upper == QLatin1String("DATE")) return c.today;
    // TIME is read from the clock at each evaluation and returned as text, unlike DATE, which
    // comes from the context.
    if (upper == QLatin1String("TIME")) return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    if (upper == QLatin1String("LINE")) return c.line;
    const auto m = functionPattern().match(e);
    if (m.hasMatch()) return aggregate(m.captured(1).toUpper(), m.captured(2).trimmed(), c);
    QString dsName, fieldName;
    // Anything else must be "dataset.field"; a bare word gives an invalid value.
    if (!splitRef(e, &dsName, &fieldName)) return {};
    db::Query* q = c.findDataSet ? c.findDataSet(dsName) : nullptr;
    if (!q || !q->isActive()) return {};
    const int fi = q->fieldIndex(fieldName);
    const int row = c.rowOf(q);
    // A negative row, or one at or past the record count, gives an invalid value.
    if (fi < 0 || row < 0 || row >= q->recordCount()) return {};
    // Unlike [ds.field] in a text, this returns the typed value, not the dataset's display text.
    return typedValue(q, row, fi);
}

QString evaluate(const QString& text, const EvalContext& c)
{
    // Parses the text on every call; a kept TextExpression avoids that when one text is evaluated
    // for many rows.
    return TextExpression(text).evaluate(c);
}

// A text without any '[' is kept as a constant and never parsed.
TextExpression::TextExpression(const QString& text) : constant_(!text.contains(u'[')), text_(text)
{
    if (constant_) return;
    // The same scan as evaluate(): a '[' without its ']' and what follows stay literal.
    auto literal = [this](QStringView v) {
        if (v.isEmpty()) return;
        if (!parts_.isEmpty() && parts_.last().kind == Kind::Literal) parts_.last().text += v;
        else {
            Part part;
            part.text = v.toString();
            parts_.append(part);
        }
    };
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf(u'[', pos);
        if (open < 0) {
            literal(QStringView(text).mid(pos));
            break;
        }
        const int close = text.indexOf(u']', open + 1);
        // There is no ']' after this '[': the rest of the text, the bracket included, stays
        // literal.
        if (close < 0) {
            literal(QStringView(text).mid(pos));
            break;
        }
        literal(QStringView(text).mid(pos, open - pos));
        const Parsed p = split(text.mid(open + 1, close - open - 1));
        Part part;
        part.text = p.format;
        const QString upper = p.expr.toUpper();
        // Only a bare "ds.field" without a format becomes Display; the same field with a format
        // becomes Value and is formatted from its typed value. This check comes first, so a
        // special name such as PAGE is reached only because it has no dot.
        if (p.format.isEmpty() && !upper.contains(u'(') && splitRef(p.expr, &part.dataSet, &part.field)) {
            part.kind = Kind::Display;
        } else if (upper == QLatin1String("PAGE")) {
            part.kind = Kind::Page;
        } else if (upper == QLatin1String("PAGES")) {
            part.kind = Kind::Pages;
        } else if (upper == QLatin1String("DATE")) {
            part.kind = Kind::Date;
        } else if (upper == QLatin1String("TIME")) {
            part.kind = Kind::Time;
        } else if (upper == QLatin1String("LINE")) {
            part.kind = Kind::Line;
        } else if (const auto m = functionPattern().match(p.expr); m.hasMatch()) {
            part.kind = Kind::Aggregate;
            part.function = m.captured(1).toUpper();
            splitAggregateArg(m.captured(2).trimmed(), &part.dataSet, &part.field);
        } else if (splitRef(p.expr, &part.dataSet, &part.field)) {
            part.kind = Kind::Value;
        } else {
            // Content that matches nothing prints as empty text.
            part.kind = Kind::None;
        }
        parts_.append(part);
        pos = close + 1;
    }
}

db::Query* TextExpression::queryOf(const Part& part, const EvalContext& c) const
{
    // The lookup runs once per part, and its result, null included, is kept for later evaluations.
    if (!part.resolved) {
        part.query = c.findDataSet ? c.findDataSet(part.dataSet) : nullptr;
        part.resolved = true;
    }
    // The kept dataset must also be active at this evaluation; a closed one reads as missing.
    return part.query && part.query->isActive() ? part.query : nullptr;
}

// The field's index, kept while the dataset holds the same field there.
int TextExpression::fieldOf(const Part& part) const
{
    // Must follow a queryOf call that returned non-null, since it reads the kept query.
    const db::Query* q = part.query;
    const int kept = part.fieldIndex;
    // The kept index is reused only while that position still holds a field of the same name,
    // compared case-insensitively. Otherwise the index is looked up again and kept.
    if (kept >= 0 && kept < q->fieldCount() && q->field(kept)->fieldName().compare(part.field, Qt::CaseInsensitive) == 0)
        return kept;
    part.fieldIndex = q->fieldIndex(part.field);
    return part.fieldIndex;
}

QVariant TextExpression::valueOf(const Part& part, const EvalContext& c) const
{
    switch (part.kind) {
    case Kind::Page: return c.page;
    case Kind::Pages: return pageCountMark();
    case Kind::Date: return c.today;
    case Kind::Time: return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    case Kind::Line: return c.line;
    case Kind::Aggregate: {
        const db::Query* q = queryOf(part, c);
        // Gives the same answers as aggregate() for a missing dataset: 0 for COUNT and invalid for
        // the other functions.
        if (!q) return part.function == QLatin1String("COUNT") ? QVariant(0) : QVariant();
        return aggregateOver(part.function, q, part.field, part.field.isEmpty() ? -1 : fieldOf(part), c);
    }
    case Kind::Value: {
        const db::Query* q = queryOf(part, c);
        if (!q) return {};
        const int fi = fieldOf(part);
        const int row = c.rowOf(q);
        if (fi < 0 || row < 0 || row >= q->recordCount()) return {};
        return typedValue(q, row, fi);
    }
    // None and any other kind not handled here give an invalid value, which formatValue prints as
    // empty.
    default: return {};
    }
}

QString TextExpression::evaluate(const EvalContext& c) const
{
    if (constant_) return text_;
    QString out;
    for (const Part& part : parts_) {
        if (part.kind == Kind::Literal) {
            out += part.text;
        } else if (part.kind == Kind::Display) {
            // A plain field prints as its dataset shows it.
            if (const db::Query* q = queryOf(part, c)) {
                const int fi = fieldOf(part);
                const int row = c.rowOf(q);
                // A field or row that cannot be resolved adds nothing for this part.
                if (fi >= 0 && row >= 0 && row < q->recordCount()) out += q->displayTextAt(row, fi);
            }
        } else {
            out += formatValue(valueOf(part, c), part.text);
        }
    }
    return out;
}

QString expressionWithTooManyDecimals(const QString& text)
{
    // Brackets are matched here without the parser's unclosed-bracket rule: each '[' runs up to
    // the next ']'.
    static const QRegularExpression re(QStringLiteral("\\[([^\\]]*)\\]"));
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Returns the whole "[...]" text of the first expression whose format's decimal count
        // exceeds db::kMaxFormatDecimals.
        if (db::formatDecimals(split(m.captured(1)).format) > db::kMaxFormatDecimals) return m.captured(0);
    }
    return {};
}

QStringList referencedDataSets(const QString& text)
{
    // Collects dataset names in first-seen order, dropping repeats that differ only in case.
    QStringList out;
    static const QRegularExpression re(QStringLiteral("\\[([^\\]]*)\\]"));
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        QString e = split(it.next().captured(1)).expr;
        // Any word followed by parentheses is unwrapped, not only the five aggregate names.
        static const QRegularExpression fnRe(QStringLiteral("^\\w+\\s*\\((.*)\\)$"));
        const auto m = fnRe.match(e);
        if (m.hasMatch()) e = m.captured(1).trimmed();
        QString ds, field;
        if (!splitRef(e, &ds, &field)) {
            // A bare word counts as a dataset only as a function argument, as in COUNT(ds); [PAGE]
            // and similar names are skipped.
            if (!m.hasMatch()) continue;
            ds = e;
        }
        if (!ds.isEmpty() && !out.contains(ds, Qt::CaseInsensitive)) out << ds;
    }
    return out;
}

}  // namespace report
