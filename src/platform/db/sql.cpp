#include "platform/db/sql.h"

#include "platform/db/decimal.h"
#include "platform/db/log.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <sqlite3.h>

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

// A LIKE pattern as it is searched with on either database: up to a NUL (where SQLite's
// pattern ends), then its longest beginning that fits kLikePatternBytes with a '%' after it.
QString likePatternWithinLimit(QString text, ParamRole role)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    // A UTF-16 unit takes at most 3 bytes in UTF-8 (a surrogate pair 4 for 2).
    if (text.size() * 3 <= kLikePatternBytes || text.toUtf8().size() <= kLikePatternBytes)
        return text;
    qsizetype bytes = 1;  // the '%' added
    qsizetype end = 0;
    while (end < text.size()) {
        const char32_t c = text.at(end).unicode();
        const bool pair = QChar::isHighSurrogate(c) && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const int size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > kLikePatternBytes)
            break;
        bytes += size;
        end += pair ? 2 : 1;
    }
    const qsizetype original = text.size();
    text.truncate(end);
    if (role == ParamRole::EscapedLikePattern) {
        // No escape character left without the character it escapes.
        qsizetype escapes = 0;
        while (escapes < text.size() && text.at(text.size() - 1 - escapes) == QLatin1Char('\\'))
            ++escapes;
        if (escapes % 2)
            text.chop(1);
    }
    qCInfo(lcDb) << "LIKE pattern of" << original << "characters searched by its first" << text.size();
    return text + QLatin1Char('%');
}

// The kinds of failure a user can meet and do something about.
enum class Failure { Other, DiskFull, ReadOnly, Busy, SearchTooLong, TooLong, ConnectionLost };

// By the native code (SQLite's result code, PostgreSQL's SQLSTATE) where one tells.
Failure failureOf(Provider p, const QString& code, const QString& message)
{
    if (p == Provider::SQLite) {
        if (message == QLatin1String("LIKE or GLOB pattern too complex"))
            return Failure::SearchTooLong;  // a plain SQLITE_ERROR: only its text tells
        bool numeric = false;
        const int primary = code.toInt(&numeric) & 0xff;  // an extended code holds the primary one
        if (!numeric)
            return Failure::Other;
        switch (primary) {
        case SQLITE_FULL: return Failure::DiskFull;
        case SQLITE_READONLY: return Failure::ReadOnly;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Failure::Busy;
        case SQLITE_TOOBIG: return Failure::TooLong;
        default: return Failure::Other;
        }
    }
    if (code == QLatin1String("53100"))  // disk_full
        return Failure::DiskFull;
    if (code == QLatin1String("25006"))  // read_only_sql_transaction
        return Failure::ReadOnly;
    // lock_not_available, deadlock_detected, serialization_failure
    if (code == QLatin1String("55P03") || code == QLatin1String("40P01") || code == QLatin1String("40001"))
        return Failure::Busy;
    if (code.startsWith(QLatin1String("54")))  // program_limit_exceeded and its kind
        return Failure::TooLong;
    // admin_shutdown, crash_shutdown, cannot_connect_now, connection_exception and its kind
    if (code == QLatin1String("57P01") || code == QLatin1String("57P02") || code == QLatin1String("57P03")
        || code.startsWith(QLatin1String("08")))
        return Failure::ConnectionLost;
    // libpq's own report of a connection gone, which carries no SQLSTATE
    if (code.isEmpty()
        && (message.contains(QLatin1String("server closed the connection unexpectedly"))
            || message.contains(QLatin1String("no connection to the server"))))
        return Failure::ConnectionLost;
    return Failure::Other;
}

QString explanation(Failure f, bool outcomeKnown)
{
    switch (f) {
    case Failure::DiskFull: return QStringLiteral("磁盘已满，无法写入数据库。请腾出磁盘空间后再试。");
    case Failure::ReadOnly: return QStringLiteral("数据库是只读的，无法写入。请检查数据库的写入权限后再试。");
    case Failure::Busy: return QStringLiteral("数据库正忙（其他用户或窗口正在写入），这次操作没有完成。请稍后再试。");
    case Failure::SearchTooLong: return QStringLiteral("查询条件太长，数据库无法处理。请缩短查询条件后再试。");
    case Failure::TooLong: return QStringLiteral("文字或数据太长，超出了数据库的限制。请缩短后再试。");
    case Failure::ConnectionLost: return connectionLostText(outcomeKnown);
    case Failure::Other: break;
    }
    return QString();
}

}  // namespace

QString connectionLostText(bool outcomeKnown)
{
    if (outcomeKnown)
        return QStringLiteral("与数据库服务器的连接已断开，这次操作没有完成。请稍后再试；仍不成功时请检查网络和数据库服务器。");
    return QStringLiteral("与数据库服务器的连接已断开，无法确定这次操作是否已经完成（已发给服务器，但没有收到回答）。"
                          "请在网络和数据库服务器恢复后查看数据是否已经保存。");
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

bool isConnectionLost(Provider p, const QSqlError& error)
{
    return failureOf(p, error.nativeErrorCode(), error.databaseText()) == Failure::ConnectionLost;
}

QString errorMessage(Provider p, const QSqlError& error, bool outcomeKnown)
{
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (p == Provider::PostgreSQL) {
        // "ERROR:  message\nDETAIL: ...\nCONTEXT: ...": the message line alone, as SQLite gives it;
        // libpq's own messages may begin with an empty line.
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        text.clear();
        for (const QString& line : lines)
            if (!(text = line.trimmed()).isEmpty())
                break;
        for (const QLatin1String severity : {QLatin1String("ERROR:"), QLatin1String("FATAL:")})
            if (text.startsWith(severity))
                text = text.mid(severity.size()).trimmed();
    } else if (text == QLatin1String("integer overflow")) {
        // SQLite's sum() past 64 bits: said as a decimal past its range is.
        return QStringLiteral("数值超出范围（integer overflow）");
    }
    const QString code = error.nativeErrorCode();
    const QString explained = explanation(failureOf(p, code, error.databaseText()), outcomeKnown);
    if (explained.isEmpty())
        return text.isEmpty() ? QStringLiteral("数据库没有给出原因。") : text;
    qCWarning(lcDb).noquote() << "database failure" << code << error.databaseText().simplified();
    return text.isEmpty() ? explained : explained + QStringLiteral("（") + text + QStringLiteral("）");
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

namespace {

// How a caller runs a statement: what may run it a second time after a lost connection.
enum class Run { Change, Read };

QSqlQuery runStatement(Connection& connection, const QString& statement, const QVariantMap& params, bool forwardOnly, Run how)
{
    const ParsedStatement parsed = parse(statement);
    QHash<QString, QVariant> lower;
    for (auto it = params.begin(); it != params.end(); ++it)
        lower.insert(it.key().toLower(), it.value());
    for (const QString& name : parsed.paramNames)
        if (!lower.contains(name.toLower()))
            throw connection.recordError(QStringLiteral("参数 %1 没有值").arg(name), QString());
    // LIKE patterns as both databases take them.
    for (qsizetype i = 0; i < parsed.paramNames.size(); ++i) {
        QVariant& value = lower[parsed.paramNames[i].toLower()];
        if (parsed.roles[i] != ParamRole::Other && value.typeId() == QMetaType::QString)
            value = likePatternWithinLimit(value.toString(), parsed.roles[i]);
    }
    const bool postgres = connection.provider() == Provider::PostgreSQL;
    const QString head = parsed.text.trimmed().left(6);
    const bool query = head.startsWith(QLatin1String("select"), Qt::CaseInsensitive)
                       || head.startsWith(QLatin1String("with"), Qt::CaseInsensitive);
    // Once more on a new connection when the server had dropped this one (outside a transaction),
    // unless that could apply it twice: a change that went out may have been committed before
    // the line broke. Its failure is reported; the next statement connects again.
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
            // Where a second run hangs on it (a change outside a transaction), the line is
            // tried first, as a prepare tries it: a change never sent on a dead line runs again.
            const bool probe = how == Run::Change && !retried && !connection.inTransaction();
            if (!probe || q.exec(QStringLiteral("select 1"))) {
                sent = true;
                ok = q.exec(parsed.text);
            }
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
        if (retried || (sent && how == Run::Change) || !connection.reconnectIfLost()) {
            // A change that went out on its own, outside a transaction, may have been applied
            // before the line broke: whether it was is not known.
            const bool outcomeKnown = !(sent && how == Run::Change && !connection.inTransaction());
            throw connection.recordError(errorMessage(connection.provider(), e, outcomeKnown), e.nativeErrorCode());
        }
    }
}

}  // namespace

QSqlQuery exec(Connection& connection, const QString& statement, const QVariantMap& params, bool forwardOnly)
{
    return runStatement(connection, statement, params, forwardOnly, Run::Change);
}

QSqlQuery read(Connection& connection, const QString& statement, const QVariantMap& params, bool forwardOnly)
{
    return runStatement(connection, statement, params, forwardOnly, Run::Read);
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
