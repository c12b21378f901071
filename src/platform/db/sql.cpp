#include "platform/db/sql.h"

#include "platform/db/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>

namespace db::sql {

namespace {

bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Whether the word before position `at` (blanks skipped) is `word`, without regard to case.
bool wordBefore(const QString& sql, int at, QLatin1String word)
{
    int end = at;
    while (end > 0 && sql[end - 1].isSpace())
        --end;
    int start = end;
    while (start > 0 && isNameChar(sql[start - 1]))
        --start;
    return QStringView(sql).sliced(start, end - start).compare(word, Qt::CaseInsensitive) == 0;
}

// Whether the word from position `at` on (blanks skipped) is `word`, without regard to case.
bool wordAfter(const QString& sql, int at, QLatin1String word)
{
    int start = at;
    while (start < sql.size() && sql[start].isSpace())
        ++start;
    int end = start;
    while (end < sql.size() && isNameChar(sql[end]))
        ++end;
    return QStringView(sql).sliced(start, end - start).compare(word, Qt::CaseInsensitive) == 0;
}

// A text parameter as PostgreSQL must receive it to search as SQLite does (see exec()).
QVariant postgresText(QString text, ParamRole role, bool query)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (role == ParamRole::Other)
        return nul >= 0 && query ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    if (nul >= 0)
        text.truncate(nul);
    if (role == ParamRole::LikePattern)
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return text;
}

}  // namespace

bool onlyReads(const QString& sql)
{
    // The statement's words, lower-case, without literals, quoted names and comments.
    QStringList words;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;  // '' and "" stand for the quote itself
            while (j < n && (sql[j] != c || (j + 1 < n && sql[j + 1] == c)))
                j += sql[j] == c ? 2 : 1;
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const int end = int(sql.indexOf(QLatin1Char('\n'), i));
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char(';')) {
            int j = i + 1;
            while (j < n && sql[j].isSpace())
                ++j;
            if (j < n)
                return false;  // a second statement
        } else if (isNameStart(c)) {
            int j = i;
            while (j < n && isNameChar(sql[j]))
                ++j;
            words << sql.mid(i, j - i).toLower();
            i = j - 1;
        }
    }
    if (words.isEmpty() || (words.first() != QLatin1String("select") && words.first() != QLatin1String("with")))
        return false;
    for (int i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        if (w == QLatin1String("insert") || w == QLatin1String("delete") || w == QLatin1String("merge")
            || w == QLatin1String("into"))
            return false;
        // FOR UPDATE and FOR NO KEY UPDATE only lock.
        if (w == QLatin1String("update") && (i == 0 || (words[i - 1] != QLatin1String("for") && words[i - 1] != QLatin1String("key"))))
            return false;
    }
    return true;
}

ParsedStatement parse(const QString& sql)
{
    ParsedStatement out;
    QHash<QString, int> index;  // lower-case name -> position in paramNames
    QString text;
    text.reserve(sql.size());
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Copy a quoted literal or identifier as it stands ('' and "" escape the quote).
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            text += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            text += sql.mid(i, j - i);
            i = j - 1;
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            text += QLatin1String("::");  // a type cast
            ++i;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1])) {
            int j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            const QString key = name.toLower();
            const ParamRole role = !wordBefore(sql, i, QLatin1String("like")) ? ParamRole::Other
                                   : wordAfter(sql, j, QLatin1String("escape")) ? ParamRole::EscapedLikePattern
                                                                                 : ParamRole::LikePattern;
            int pos = index.value(key, -1);
            if (pos < 0) {
                pos = int(out.paramNames.size());
                index.insert(key, pos);
                out.paramNames << name;
                out.placeholders << QStringLiteral(":p%1").arg(pos);
                out.roles << role;
            } else if (out.roles[pos] != role) {
                out.roles[pos] = ParamRole::Other;
            }
            text += out.placeholders[pos];
            i = j - 1;
        } else {
            text += c;
        }
    }
    out.text = text;
    return out;
}

QVariant toStorage(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QString:
        // A text is a text: the driver would bind a null QString as Null.
        return value.toString().isNull() ? QVariant(QStringLiteral("")) : value;
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        break;
    }
    if (value.canConvert<Decimal>() && value.userType() == qMetaTypeId<Decimal>())
        return value.value<Decimal>().units();
    return value;
}

QString errorMessage(Provider p, const QSqlError& error)
{
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (p == Provider::PostgreSQL) {
        // "ERROR:  message\nDETAIL: ...\nCONTEXT: ...": the message line alone, as SQLite gives it.
        text = text.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (text.startsWith(QLatin1String("ERROR:")))
            text = text.mid(6).trimmed();
    } else if (text == QLatin1String("integer overflow")) {
        // SQLite's sum() past 64 bits: said as a decimal past its range is.
        text = QStringLiteral("数值超出范围（integer overflow）");
    }
    return text;
}

bool isUniqueViolation(Provider p, const DatabaseError& error, const QString& table, const QString& column)
{
    if (p == Provider::PostgreSQL)
        return error.nativeError() == QLatin1String("23505")
               && error.text().contains(QStringLiteral("\"ux_%1_%2\"").arg(table, column).toLower());
    // "UNIQUE constraint failed: index 'name'" for an index on expressions, else the columns:
    // "UNIQUE constraint failed: t.a, t.b".
    static const QRegularExpression failed(QStringLiteral(R"(UNIQUE constraint failed: (?:index '([A-Za-z0-9_]+)'|([A-Za-z0-9_., ]+)))"));
    const auto m = failed.match(error.text());
    if (!m.hasMatch())
        return false;
    if (m.capturedLength(1) > 0)
        return m.captured(1).compare(QStringLiteral("ux_%1_%2").arg(table, column), Qt::CaseInsensitive) == 0;
    const QString qualified = table + QLatin1Char('.') + column;
    for (const QString& c : m.captured(2).split(QLatin1Char(',')))
        if (c.trimmed().compare(qualified, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QSqlQuery exec(Connection& connection, const QString& statement, const QVariantMap& params, bool forwardOnly)
{
    const ParsedStatement parsed = parse(statement);
    QHash<QString, QVariant> lower;
    for (auto it = params.begin(); it != params.end(); ++it)
        lower.insert(it.key().toLower(), it.value());
    for (const QString& name : parsed.paramNames)
        if (!lower.contains(name.toLower()))
            throw connection.recordError(QStringLiteral("参数 %1 没有值").arg(name), QString());
    const bool postgres = connection.provider() == Provider::PostgreSQL;
    const QString head = parsed.text.trimmed().left(6);
    const bool query = head.startsWith(QLatin1String("select"), Qt::CaseInsensitive)
                       || head.startsWith(QLatin1String("with"), Qt::CaseInsensitive);
    // Once more on a new connection when the server had dropped this one (outside a transaction),
    // unless that could apply it twice: a statement that went out and changes data may have been
    // committed before the line broke. Its failure is reported; the next statement connects again.
    const bool rerunnable = onlyReads(parsed.text);
    for (bool retried = false;; retried = true) {
        QSqlQuery q(connection.database());
        // PostgreSQL streams a forward-only result row by row and loses the rest when another
        // statement runs on the connection meanwhile (a schema read, a look-up inside a loop):
        // there the whole result is fetched at once.
        q.setForwardOnly(forwardOnly && !postgres);
        bool ok = false;
        bool sent = false;  // the statement itself went out (a failed prepare sends none of it)
        if (parsed.paramNames.isEmpty() && postgres) {
            // PostgreSQL prepares only queries and data changes, not DDL: run it as it stands.
            sent = true;
            ok = q.exec(parsed.text);
        } else if (q.prepare(parsed.text)) {
            for (int i = 0; i < parsed.paramNames.size(); ++i) {
                QVariant value = toStorage(lower.value(parsed.paramNames[i].toLower()));
                if (postgres && value.typeId() == QMetaType::QString)
                    value = postgresText(value.toString(), parsed.roles[i], query);
                q.bindValue(parsed.placeholders[i], value);
            }
            sent = true;
            ok = q.exec();
        }
        if (ok)
            return q;
        const QSqlError e = q.lastError();
        if (retried || (sent && !rerunnable) || !connection.reconnectIfLost())
            throw connection.recordError(errorMessage(connection.provider(), e), e.nativeErrorCode());
    }
}

QStringList referencedTables(const QString& sql)
{
    static const QRegularExpression re(
        QStringLiteral(R"(\b(?:from|join)\s+([A-Za-z_][A-Za-z0-9_]*)((?:\s*(?:as\s+)?[A-Za-z_][A-Za-z0-9_]*)?(?:\s*,\s*[A-Za-z_][A-Za-z0-9_]*(?:\s+(?:as\s+)?[A-Za-z_][A-Za-z0-9_]*)?)*))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression comma(QStringLiteral(R"(,\s*([A-Za-z_][A-Za-z0-9_]*))"));
    QStringList out;
    auto it = re.globalMatch(sql);
    while (it.hasNext()) {
        const auto m = it.next();
        if (!out.contains(m.captured(1), Qt::CaseInsensitive))
            out << m.captured(1);
        auto more = comma.globalMatch(m.captured(2));
        while (more.hasNext()) {
            const QString t = more.next().captured(1);
            if (!out.contains(t, Qt::CaseInsensitive))
                out << t;
        }
    }
    return out;
}

QString updatableTable(const QString& sql)
{
    static const QRegularExpression join(QStringLiteral(R"(\bjoin\b|\bunion\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression single(
        QStringLiteral(R"(^\s*select\b.*?\bfrom\s+([A-Za-z_][A-Za-z0-9_]*)\s*(?:$|\bwhere\b|\border\b|\bgroup\b|\blimit\b))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (join.match(sql).hasMatch())
        return {};
    const auto m = single.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString monthOf(Provider p, const QString& e)
{
    return p == Provider::SQLite ? QStringLiteral("cast(strftime('%m', %1) as integer)").arg(e)
                                 : QStringLiteral("extract(month from %1)").arg(e);
}

QString yearOf(Provider p, const QString& e)
{
    return p == Provider::SQLite ? QStringLiteral("cast(strftime('%Y', %1) as integer)").arg(e)
                                 : QStringLiteral("extract(year from %1)").arg(e);
}

QString decimalAsReal(const QString& expr, int scale)
{
    QString divisor = QStringLiteral("1");
    divisor += QString(scale, QLatin1Char('0'));
    return QStringLiteral("(%1 / %2.0)").arg(expr, divisor);
}

QString nullSafeEquals(Provider p, const QString& l, const QString& r)
{
    return p == Provider::SQLite ? QStringLiteral("%1 IS %2").arg(l, r)
                                 : QStringLiteral("%1 IS NOT DISTINCT FROM %2").arg(l, r);
}

}  // namespace db::sql
