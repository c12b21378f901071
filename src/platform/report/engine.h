#pragma once
#include "platform/report/expression.h"
#include "platform/report/prepared.h"
#include "platform/report/template.h"

#include <functional>

namespace db {
class Query;
}

namespace report {

// Lays a template out on pages from the datasets it names.
//
// Page: [title on page 1] page header, column headers, repeated data headers ... page footer.
// A master band prints each row of its dataset (or only the current row), and under each row
// its detail bands; a detail's rows are those its dataset holds once the master stands on
// the row (a linked detail is read again when its master moves). Group headers and footers
// surround the rows that share their condition's value; a footer follows the last row; the
// summary ends the report. A band that does not fit above the page footer starts a new page.
// A number wider than its text item is printed at a smaller font (fitNumber).
class Engine {
public:
    using Finder = std::function<db::Query*(const QString& name)>;
    Engine(const Template& layout, Finder findDataSet, const QString& templateFolder = {});

    PreparedReport run();

private:
    void newPage();
    void finishPage();
    void emitBand(const Band& band, bool mayBreak = true);
    void processDataBand(const Band& band);
    QList<const Band*> bandsOf(BandType type, const QString& owner = {}) const;
    QByteArray pictureBytes(const Item& item) const;
    // A text of the template with its expressions evaluated (each text is parsed once).
    QString evaluated(const QString& text);

    const Template& t_;
    Finder find_;
    QString folder_;
    EvalContext ctx_;
    PreparedReport out_;
    double y_ = 0;
    bool pageHasBody_ = false;
    bool inPageFrame_ = false;
    QList<const Band*> openHeaders_;  // data headers repeated at the top of each new page
    QList<const Band*> activeBands_;  // data bands being printed (a band never prints inside itself)
    QList<const Band*> pageFooters_;
    QHash<const QString*, TextExpression> expressions_;  // by the template's texts
    int unfitNumbers_ = 0;        // numbers printed as '#': too wide for their boxes at any size
    QString firstUnfitNumber_;
};

}  // namespace report
