#pragma once
#include <QString>
#include <QVariantMap>

namespace db {
class Query;
}

namespace masterdata {

// How rows are matched to a node of a coded tree by a code column.
enum class CodeMatch {
    CodePrefix,  // the column begins with the node's code (product categories)
    CodeTree,    // the column is the node's code or begins with it followed by "-" (areas)
};

// The condition on column for the node's code, its values added to params under names that
// begin with name. Bound values only; % and _ in the code match themselves.
QString codeCondition(const QString& column, const QString& code, CodeMatch match, QVariantMap& params,
                      const QString& name = QStringLiteral("tree"));

// A LIKE pattern matching text literally, for a statement that declares escape '\'.
QString likeLiteral(const QString& text);

// The dataset closed (an unsaved edit dropped), given the statement and its parameters, and
// opened again.
void reopenWith(db::Query& query, const QString& sql, const QVariantMap& params);

}  // namespace masterdata
