/*
 * Builds bound conditions that match rows to a node of a coded tree by a code column, escaping
 * LIKE wildcards in the code. It also reopens a query with a new statement and its parameters.
 */
#include "masterdata/codefilter.h"

#include "platform/db/query.h"

namespace masterdata {

QString likeLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString codeCondition(const QString& column, const QString& code, CodeMatch match, QVariantMap& params, const QString& name)
{
    if (match == CodeMatch::CodeTree) {
        params.insert(name, code);
        params.insert(name + QStringLiteral("_below"), QString(likeLiteral(code) + QStringLiteral("-%")));
        // For code "A_1" the parameters are tree = "A_1" and tree_below = "A\_1-%", so "A_1" and
        // "A_1-02" match while "AB1" and "A_12" do not.
        return QStringLiteral("(%1 = :%2 or %1 like :%2_below escape '\\')").arg(column, name);
    }
    params.insert(name, QString(likeLiteral(code) + QLatin1Char('%')));
    return QStringLiteral("%1 like :%2 escape '\\'").arg(column, name);
}

void reopenWith(db::Query& query, const QString& sql, const QVariantMap& params)
{
    query.close();
    query.setSQL(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.setParam(it.key(), it.value());
    query.open();
}

}  // namespace masterdata
