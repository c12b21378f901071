#pragma once
#include <QDate>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace db {
class Query;
}

// Expressions inside the texts of report items, written between square brackets:
//   [dataset.field]          the field of the dataset's row being printed (display text)
//   [dataset.field|0.00]     the same with a number or date format ("#,##0.00", "yyyy-MM-dd")
//   [SUM(dataset.field)]     sum over the rows of the band's scope (also AVG, MIN, MAX)
//   [COUNT(dataset)]         number of rows in scope
//   [PAGE] [PAGES] [DATE] [TIME] [LINE]  page number, page count, today, now, row number
// Names are compared without regard to case. What cannot be resolved prints as empty text.
namespace report {

// Stands for the page count until the whole report is laid out.
QString pageCountMark();

struct EvalContext {
    std::function<db::Query*(const QString& name)> findDataSet;
    QHash<const db::Query*, int> rows;               // row printed, else the dataset's current row
    QHash<const db::Query*, QPair<int, int>> scopes;  // [first, last) rows of aggregates, else all
    int page = 1;
    int line = 0;
    QDate today = QDate::currentDate();

    int rowOf(const db::Query* q) const;
    QPair<int, int> scopeOf(const db::Query* q) const;
};

// Replaces every [expression] of the text; text without brackets is returned as it is.
QString evaluate(const QString& text, const EvalContext& context);

// A text whose [expressions] are parsed once and evaluated for many rows; evaluate() gives what
// report::evaluate gives for the same text. The datasets and fields named are looked up at the
// first evaluation and kept: evaluate it with contexts of one dataset finder.
class TextExpression {
public:
    explicit TextExpression(const QString& text = {});
    QString evaluate(const EvalContext& context) const;

private:
    enum class Kind { Literal, Display, Page, Pages, Date, Time, Line, Aggregate, Value, None };
    struct Part {
        Kind kind = Kind::Literal;
        QString text;          // literal text, else the format
        QString function;      // aggregates: SUM, COUNT, AVG, MIN, MAX
        QString dataSet, field;
        mutable bool resolved = false;
        mutable db::Query* query = nullptr;
        mutable int fieldIndex = -1;
    };
    db::Query* queryOf(const Part& part, const EvalContext& context) const;
    int fieldOf(const Part& part) const;
    QVariant valueOf(const Part& part, const EvalContext& context) const;

    QList<Part> parts_;
    bool constant_ = true;
    QString text_;
};
// The value of one expression without brackets ("ds.field", "SUM(ds.field)").
QVariant evaluateValue(const QString& expression, const EvalContext& context);
// Datasets named by the expressions of a text.
QStringList referencedDataSets(const QString& text);
// The first [expression] of a text (brackets included) whose format asks for more decimals than
// a number is shown with (db::kMaxFormatDecimals); empty when there is none.
QString expressionWithTooManyDecimals(const QString& text);
// Formats a value with a number or date format; an empty format gives its plain text.
QString formatValue(const QVariant& value, const QString& format);

}  // namespace report
