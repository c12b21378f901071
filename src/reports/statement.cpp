/*
 * Assembles a select one condition at a time, collecting the bound values in params_. sql() joins
 * head, conditions and tail, so every condition must be added before sql() is read.
 */
#include "reports/statement.h"

namespace reports {

void Statement::add(const QString& condition, const QVariantMap& params)
{
    // The first condition opens the where clause and later ones are joined with and: add("a") then
    // add("b") gives " where a and b".
    where_ += (where_.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) + condition;
    // A parameter name already present is overwritten; between() always uses d1 and d2.
    for (auto it = params.begin(); it != params.end(); ++it)
        params_.insert(it.key(), it.value());
}

void Statement::prefix(const QString& column, const QString& param, const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    // For example, text " ab " on column fName with param n adds "fName like :n" bound to "ab%".
    add(QStringLiteral("%1 like :%2").arg(column, param), {{param, QString(t + QLatin1Char('%'))}});
}

void Statement::equals(const QString& column, const QString& param, const QVariant& value)
{
    add(QStringLiteral("%1 = :%2").arg(column, param), {{param, value}});
}

void Statement::between(const QString& column, const QVariant& first, const QVariant& last)
{
    add(QStringLiteral("%1 >= :d1").arg(column), {{QStringLiteral("d1"), first}});
    add(QStringLiteral("%1 <= :d2").arg(column), {{QStringLiteral("d2"), last}});
}

QString Statement::sql() const
{
    QString s = head_ + where_;
    // The tail follows after one space; an empty tail adds nothing.
    if (!tail_.isEmpty())
        s += QLatin1Char(' ') + tail_;
    return s;
}

}  // namespace reports
