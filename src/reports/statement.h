#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace reports {

// A select assembled from the filters that are set: each condition compares a bare column
// (one an index can serve) with a bound value; a filter left empty adds nothing.
class Statement {
public:
    // head: "select ... from ..." without a where clause.
    explicit Statement(const QString& head) : head_(head) {}

    // A condition with its own parameters (joined with " where " first, " and " after).
    void add(const QString& condition, const QVariantMap& params = {});
    // column LIKE text% when the trimmed text is not empty: the user's own % and _ stay
    // wildcards; a quote is just a character.
    void prefix(const QString& column, const QString& param, const QString& text);
    void equals(const QString& column, const QString& param, const QVariant& value);
    // first <= column <= last, both included.
    void between(const QString& column, const QVariant& first, const QVariant& last);
    // Appended after the conditions ("group by ...", "order by ...").
    void setTail(const QString& tail) { tail_ = tail; }

    QString sql() const;
    const QVariantMap& params() const { return params_; }

private:
    QString head_;
    QString where_;
    QString tail_;
    QVariantMap params_;
};

}  // namespace reports
