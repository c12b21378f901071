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
    if (dot <= 0) return false;
    *ds = ref.left(dot).trimmed();
    *field = ref.mid(dot + 1).trimmed();
    return !ds->isEmpty();
}

bool isDecimal(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<db::Decimal>();
}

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
    if (!v.isValid() || v.isNull()) return {};
    const db::Field* f = q->field(fi);
    switch (f->dataType()) {
    case db::FieldType::Decimal:
        if (isDecimal(v)) return v;
        if (v.metaType().id() == QMetaType::Double) return QVariant::fromValue(db::Decimal::fromDouble(v.toDouble(), f->scale()));
        return QVariant::fromValue(db::Decimal(v.toLongLong(), f->scale()));
    case db::FieldType::Integer: return v.toLongLong();
    case db::FieldType::Double: return v.toDouble();
    case db::FieldType::Boolean: return v.toBool();
    case db::FieldType::Date:
        if (v.metaType().id() == QMetaType::QString) {
            const QDate d = QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
            return d.isValid() ? QVariant(d) : v;
        }
        return v;
    case db::FieldType::DateTime:
        if (v.metaType().id() == QMetaType::QString) {
            QDateTime dt = QDateTime::fromString(v.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!dt.isValid()) dt = QDateTime(QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
            return dt.isValid() ? QVariant(dt) : v;
        }
        return v;
    default: return v;
    }
}

QVariant aggregate(const QString& fn, const QString& arg, const EvalContext& c)
{
    QString dsName, fieldName;
    if (!splitRef(arg, &dsName, &fieldName)) dsName = arg.trimmed();
    db::Query* q = c.findDataSet ? c.findDataSet(dsName) : nullptr;
    if (!q || !q->isActive()) return fn == QLatin1String("COUNT") ? QVariant(0) : QVariant();
    const auto [from, to] = c.scopeOf(q);
    if (fn == QLatin1String("COUNT") && fieldName.isEmpty()) return to - from;
    const int fi = q->fieldIndex(fieldName);
    if (fi < 0) return {};
    const int scale = q->field(fi)->scale();
    db::Decimal sum(0, 0), best(0, 0);
    int count = 0;
    for (int r = from; r < to; ++r) {
        const QVariant v = typedValue(q, r, fi);
        if (fn == QLatin1String("COUNT")) {
            if (v.isValid() && !v.isNull()) ++count;
            continue;
        }
        db::Decimal d;
        if (!toDecimal(v, scale, &d)) continue;
        if (count == 0) best = d;
        else if (fn == QLatin1String("MIN") ? d < best : d > best) best = d;
        sum = sum + d;
        ++count;
    }
    if (fn == QLatin1String("COUNT")) return count;
    if (fn == QLatin1String("SUM")) return QVariant::fromValue(sum);
    if (count == 0) return {};
    if (fn == QLatin1String("AVG")) {
        const int s = qMax(sum.scale(), 4);
        return QVariant::fromValue(db::Decimal::fromDouble(sum.toDouble() / count, s));
    }
    return QVariant::fromValue(best);
}

}  // namespace

QString pageCountMark()
{
    return QStringLiteral("\uE000PAGES\uE001");
}

int EvalContext::rowOf(const db::Query* q) const
{
    const auto it = rows.constFind(q);
    return it != rows.constEnd() ? *it : q->recNo();
}

QPair<int, int> EvalContext::scopeOf(const db::Query* q) const
{
    const auto it = scopes.constFind(q);
    if (it != scopes.constEnd()) return *it;
    return {0, q->isActive() ? q->recordCount() : 0};
}

QString formatValue(const QVariant& value, const QString& format)
{
    if (!value.isValid() || value.isNull()) return {};
    if (isDecimal(value)) return db::formatNumber(value.value<db::Decimal>(), format);
    const int type = value.metaType().id();
    if (type == QMetaType::QDate) return value.toDate().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format);
    if (type == QMetaType::QDateTime)
        return value.toDateTime().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : format);
    if (type == QMetaType::Double || type == QMetaType::Float) return db::formatNumber(value.toDouble(), format);
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong)
        return format.isEmpty() ? value.toString() : db::formatNumber(db::Decimal::fromInt(value.toLongLong()), format);
    if (type == QMetaType::Bool) return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    const QString text = value.toString();
    if (format.isEmpty()) return text;
    // A text holding a number or a date takes the format of its kind.
    if (format.contains(u'0') || format.contains(u'#')) {
        bool ok = false;
        const db::Decimal d = db::Decimal::fromString(text.trimmed(), &ok);
        return ok ? db::formatNumber(d, format) : text;
    }
    if (format.contains(u'y') || format.contains(u'd') || format.contains(u'M')) {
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
    if (upper == QLatin1String("PAGE")) return c.page;
    if (upper == QLatin1String("PAGES")) return pageCountMark();
    if (upper == QLatin1String("DATE")) return c.today;
    if (upper == QLatin1String("TIME")) return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    if (upper == QLatin1String("LINE")) return c.line;
    static const QRegularExpression fnRe(QStringLiteral("^(SUM|COUNT|AVG|MIN|MAX)\\s*\\((.*)\\)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = fnRe.match(e);
    if (m.hasMatch()) return aggregate(m.captured(1).toUpper(), m.captured(2).trimmed(), c);
    QString dsName, fieldName;
    if (!splitRef(e, &dsName, &fieldName)) return {};
    db::Query* q = c.findDataSet ? c.findDataSet(dsName) : nullptr;
    if (!q || !q->isActive()) return {};
    const int fi = q->fieldIndex(fieldName);
    const int row = c.rowOf(q);
    if (fi < 0 || row < 0 || row >= q->recordCount()) return {};
    return typedValue(q, row, fi);
}

QString evaluate(const QString& text, const EvalContext& c)
{
    if (!text.contains(u'[')) return text;
    QString out;
    out.reserve(text.size());
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf(u'[', pos);
        if (open < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        const int close = text.indexOf(u']', open + 1);
        if (close < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        out += QStringView(text).mid(pos, open - pos);
        const Parsed p = split(text.mid(open + 1, close - open - 1));
        QString dsName, fieldName;
        const QString upper = p.expr.toUpper();
        if (p.format.isEmpty() && !upper.contains(u'(') && splitRef(p.expr, &dsName, &fieldName)) {
            // A plain field prints as its dataset shows it.
            db::Query* q = c.findDataSet ? c.findDataSet(dsName) : nullptr;
            if (q && q->isActive()) {
                const int fi = q->fieldIndex(fieldName);
                const int row = c.rowOf(q);
                if (fi >= 0 && row >= 0 && row < q->recordCount()) out += q->displayTextAt(row, fi);
            }
        } else {
            out += formatValue(evaluateValue(p.expr, c), p.format);
        }
        pos = close + 1;
    }
    return out;
}

QStringList referencedDataSets(const QString& text)
{
    QStringList out;
    static const QRegularExpression re(QStringLiteral("\\[([^\\]]*)\\]"));
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        QString e = split(it.next().captured(1)).expr;
        static const QRegularExpression fnRe(QStringLiteral("^\\w+\\s*\\((.*)\\)$"));
        const auto m = fnRe.match(e);
        if (m.hasMatch()) e = m.captured(1).trimmed();
        QString ds, field;
        if (!splitRef(e, &ds, &field)) {
            if (!m.hasMatch()) continue;
            ds = e;
        }
        if (!ds.isEmpty() && !out.contains(ds, Qt::CaseInsensitive)) out << ds;
    }
    return out;
}

}  // namespace report
