/*
 * Hands out per-type counters from table tbilltype: internal ids from finnumber, and dated
 * document numbers from foutnumber, fdate and a prefix. Each issue is one UPDATE … RETURNING
 * inside a db::Transaction on the connection returned by counterConnection. That connection is a
 * named child of the documents connection and follows it when it is closed or retargeted. When the
 * UPDATE returns no row, a follow-up SELECT on the same row finds out which WHERE condition failed
 * and throws an os::Error naming it. Dates come from today(), whose source can be swapped with
 * setTodayProvider.
 */
#include "documents/billnumbering.h"

#include "platform/db/sql.h"
#include "platform/db/transaction.h"
#include "platform/os/errors.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace documents {

namespace {

std::function<QDate()>& clock()
{
    // A function-local static is built on first use, so it exists before any caller touches it. It
    // stays empty until setTodayProvider stores a function.
    static std::function<QDate()> provider;
    return provider;
}

// Object name of the child connection. counterConnection finds an existing child by this name, so
// each documents connection gets at most one counter connection.
const char* const kCounterName = "counters";

QString typeText(int billType) { return QString::number(billType); }

// Thrown by both issue functions when the SELECT that runs after a failed UPDATE finds no row for
// the type.
os::Error missingRow(int billType)
{
    return os::Error(QStringLiteral("单据计数器不存在：表 tbilltype 中没有单据类型 %1 的行。").arg(typeText(billType)));
}

}  // namespace

QDate today()
{
    const auto& provider = clock();
    // An empty provider falls back to the system date.
    return provider ? provider() : QDate::currentDate();
}

void setTodayProvider(std::function<QDate()> provider) { clock() = std::move(provider); }

db::Connection& counterConnection(db::Connection& documents)
{
    const QString init = db::initStringOf(documents.target());
    // Only direct children are searched, so a connection with the same name deeper in the object
    // tree is not reused.
    auto* counters = documents.findChild<db::Connection*>(QLatin1String(kCounterName), Qt::FindDirectChildrenOnly);
    if (!counters) {
        // Parented to documents, which therefore owns and deletes it.
        counters = new db::Connection(QLatin1String(kCounterName), &documents);
        // Closing the documents connection also closes the counter connection, so it does not stay
        // open on its own.
        QObject::connect(&documents, &db::Connection::closed, counters, [counters] { counters->close(); });
    }
    // Reopens when the connection is closed or when documents now points at another database (its
    // init string differs from the one stored). The timeout is copied before open() so the new
    // session uses the current value.
    if (!counters->isOpen() || counters->connectionString() != init) {
        counters->setCommandTimeout(documents.commandTimeout());
        counters->setConnectionString(init);
        counters->open();
    }
    return *counters;
}

QString formatBillNumber(const QString& prefix, const QDate& date, qint64 sequence)
{
    // The month is zero-padded to two digits, so a March date gives "03". trimmed() strips blanks
    // at the start of the prefix; blanks inside the prefix stay.
    const QString left = QString(prefix + QString::number(date.year())
                                 + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'))).trimmed();
    QString seq = QString::number(sequence);
    // Pads to at least four digits: sequence 7 becomes "0007", while 12345 is kept whole.
    while (seq.size() < 4)
        seq.prepend(QLatin1Char('0'));
    return QString(left + seq).trimmed();
}

qint64 issueInternalId(db::Connection& counters, int billType)
{
    const QVariantMap p{{QStringLiteral("t"), billType}};
    db::Transaction transaction(counters);
    {
        // The increment and the read of the new value happen in one statement. A missing row, or a
        // null finnumber, makes RETURNING yield no row.
        QSqlQuery q = db::sql::exec(counters,
                                    QStringLiteral("update tbilltype set finnumber = finnumber + 1 "
                                                   "where fID = :t and finnumber is not null returning finnumber"),
                                    p);
        if (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            // The result set is released before the commit.
            q.finish();
            transaction.commit(false);  // a number may be skipped, never given twice
            return id;
        }
    }
    // Nothing was changed: say why.
    QSqlQuery q = db::sql::read(counters, QStringLiteral("select finnumber from tbilltype where fID = :t"), p);
    if (!q.next())
        throw missingRow(billType);
    throw os::Error(QStringLiteral("单据类型 %1 的计数器 finnumber 为空。").arg(typeText(billType)));
}

IssuedNumber issueBillNumber(db::Connection& counters, int billType, PrefixSource source, const QVariant& companyPrefix)
{
    // Checked before the counter is touched, so a missing company prefix consumes no number.
    if (source == PrefixSource::Company && (!companyPrefix.isValid() || companyPrefix.isNull()))
        throw os::Error(QStringLiteral("公司资料中的单号标识（fXstag）为空。"));
    const QDate day = today();
    // A database-specific expression for the month of fdate. It is spliced into both the UPDATE
    // and the diagnostic SELECT through %1.
    const QString month = db::sql::monthOf(counters.provider(), QStringLiteral("fdate"));
    QVariantMap p{{QStringLiteral("t"), billType}, {QStringLiteral("m"), day.month()}, {QStringLiteral("d"), day}};
    QString statement =
        QStringLiteral("update tbilltype set foutnumber = case when %1 = :m then foutnumber + 1 else 1 end, fdate = :d "
                       "where fID = :t and %1 is not null and (%1 <> :m or foutnumber is not null)")
            .arg(month);
    // Only the Counter source needs fcode. With Company, a null fcode does not stop the update.
    if (source == PrefixSource::Counter)
        statement += QStringLiteral(" and fcode is not null");
    statement += QStringLiteral(" returning foutnumber, fcode");
    db::Transaction transaction(counters);
    {
        QSqlQuery q = db::sql::exec(counters, statement, p);
        if (q.next()) {
            IssuedNumber issued;
            issued.sequence = q.value(0).toLongLong();
            // The second RETURNING column is read only for the Counter source; otherwise the
            // caller's company prefix is used.
            const QString prefix = source == PrefixSource::Counter ? q.value(1).toString() : companyPrefix.toString();
            issued.number = formatBillNumber(prefix, day, issued.sequence);
            q.finish();
            transaction.commit(false);  // a number may be skipped, never given twice
            return issued;
        }
    }
    QSqlQuery q = db::sql::read(counters,
                                QStringLiteral("select fdate, %1, foutnumber, fcode from tbilltype where fID = :t").arg(month),
                                {{QStringLiteral("t"), billType}});
    if (!q.next())
        throw missingRow(billType);
    // The checks follow the WHERE conditions in order: row, fdate, month of fdate, foutnumber,
    // fcode.
    if (q.value(0).isNull())
        throw os::Error(QStringLiteral("单据类型 %1 的计数器日期 fdate 为空。").arg(typeText(billType)));
    if (q.value(1).isNull())
        throw os::Error(QStringLiteral("单据类型 %1 的计数器日期 fdate 不是日期。").arg(typeText(billType)));
    // A null foutnumber is reported only when the months match, because otherwise the CASE would
    // have reset it to 1.
    if (q.value(2).isNull() && q.value(1).toInt() == day.month())
        throw os::Error(QStringLiteral("单据类型 %1 的计数器序号 foutnumber 为空。").arg(typeText(billType)));
    throw os::Error(QStringLiteral("单据类型 %1 的编号前缀 fcode 为空。").arg(typeText(billType)));
}

}  // namespace documents
