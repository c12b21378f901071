#pragma once
#include "forms/baseuint.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dblookupcombo.h"
#include "reports/statement.h"
#include "reports/supplierpicker.h"

#include <QLabel>
#include <QLineEdit>
#include <QMap>

class QFrame;
class QGridLayout;
class QSplitter;

// The report window frame: the behaviour every report window shares, between Tbaseform and
// the report windows themselves.
//
// What it gives: the tool bar of a report (查询, 导出EXCEL, 关闭, 打   印, a second print button
// for the designer; the base's add, modify, delete and print buttons hidden), the filter panel
// Panel2 above the grid (dates, supplier picker, product name, size, salesman, vehicle number,
// order number, all hidden until a member shows them), the pick lists behind them (opened or
// read again when the window is shown), the result dataset qrkmx with its data source S_rkmx
// bound to the grid, the query with its empty-result message "对不起,无相应数据!", printing
// through the preview and template design with the report engine, and the close rule (the
// main tool bar is always visible after a report window closes).
//
// How a member window plugs in:
// - In its constructor: setObjectName(window name), setWindowTitle(caption);
//   showFilters() with the rows of filters it shows; dxDBGrid1->setColumns(...); the starting
//   statement of qrkmx (what a print before the first query shows); FTemplate (for instance
//   "report\\fkmx.rmf", empty for a window that does not print) and the names under which the
//   result is offered (setReportDataSets); the caption of ToolButton10.
// - statement(): the select built from the filters (Statement keeps every value bound and
//   leaves empty filters out; supplierCondition() adds the supplier picker's condition).
//   A window whose result is not a select of its own overrides openResult() instead.
// - dxDBGrid1DblClick() for a double-click on a row (default: nothing).
// - FormClose(): call the frame's, then clear the window's global reference.
// - Register the window by name: WindowRegistration("skmxform", ...).
class TfrmReportBase : public Tbaseform {
    Q_OBJECT
public:
    explicit TfrmReportBase(QWidget* parent = nullptr);
    ~TfrmReportBase() override;

    // The filters of the panel; each stands for its label and its control(s).
    enum class Filter { Dates, Supplier, ProductName, ProductSize, Seller, Vehicle, OrderNo };

    db::Query* resultQuery() const { return qrkmx; }
    report::Report& reportComponent() { return grpt; }
    // Folder of the program + FTemplate.
    QString templatePath() const;

protected:
    // Shows these filters, one row of the panel per inner list, and hides all others.
    void showFilters(const QList<QList<Filter>>& rows);
    // The label shown before a filter's control.
    QLabel* labelOf(Filter filter) const;
    // Adds a member's own control after a filter's controls (before showFilters()).
    void addFilterWidget(Filter filter, QWidget* widget);
    // Shows or hides 打   印 and the designer button (a window that does not print hides both).
    void setPrintable(bool on);
    // Names under which the template reaches the result, and whether the company record is
    // offered as rmdb_COMPANY. RMDBDataSet2 is always offered: one row with the company name
    // (fCompanyName) and the period of the last query (fStartDate, fEndDate).
    void setReportDataSets(const QString& resultName, bool withCompany);

    // A grid column: field, caption, width in characters, display format, and whether the
    // footer shows its sum.
    static widgets::GridColumn gridColumn(const QString& field, const QString& caption, int width,
                                          const QString& format = QString(), bool sum = false);

    // The member's select from the filters.
    virtual reports::Statement statement() const;
    // Closes qrkmx and opens it on the filters (default: statement()).
    virtual void openResult();
    // The period typed in dt1 and dt2; os::Error with a message for the user when a box is
    // empty or holds no date.
    QDate firstDay() const;
    QDate lastDay() const;

    // The supplier picker's condition: its supplier by id, typed text that is no supplier's
    // name as a prefix of nameColumn; with the picker empty, rows without a supplier
    // (nameColumn Null) are left out.
    void supplierCondition(reports::Statement& s, const QString& idColumn, const QString& nameColumn) const;
    // False when the supplier picker's typed name is borne by several suppliers and the user
    // chose none of them: after a message the supplier pick dialog lists them (searched by
    // that name); a supplier chosen there is taken and the answer is true.
    bool supplierChosen();
    // The supplier pick dialog (searched by name when one is given); the chosen supplier is
    // put into the picker. False when the dialog was cancelled.
    bool pickSupplier(const QString& name = QString());

    // Handlers.
    void FormShow() override;
    virtual void dblk1Change();
    virtual void dblk1CloseUp();
    virtual void dblk1DblClick();
    virtual void DBLK_SELLERChange();
    virtual void ToolButton6Click();   // 查询
    virtual void ToolButton11Click();  // 打   印: the preview
    virtual void ToolButton10Click();  // the designer
    virtual void dxDBGrid1DblClick() {}
    void ToolButton9Click() override;
    void FormClose() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Loads the template and offers the datasets (print and design).
    void prepareReport();
    // The period RMDBDataSet2 offers becomes the one of the dates filter (after a query).
    void setQueriedPeriod();
    // Loads the row of table whose fid is SelectedID (the pick dialog's choice) into q1;
    // false when that row no longer exists.
    bool loadSelected(const QString& table);

    // Filter panel.
    QSplitter* Splitter1 = nullptr;
    QFrame* Panel2 = nullptr;
    widgets::DBDateEdit* dt1 = nullptr;
    widgets::DBDateEdit* dt2 = nullptr;
    reports::SupplierPicker* dblk1 = nullptr;
    widgets::DBLookupCombo* dblk2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    widgets::DBLookupCombo* DBLK_SELLER = nullptr;
    QLineEdit* Edit3 = nullptr;
    widgets::DBLookupCombo* dblk_ch = nullptr;
    QLineEdit* Edit4 = nullptr;

    // Pick lists (opened when shown by a visible filter) and the supplier loader.
    db::Query* qgys = nullptr;
    db::Query* qcpmc = nullptr;
    db::Query* Qseller = nullptr;
    db::Query* QSHCH = nullptr;
    db::Query* Qproduct = nullptr;
    db::Query* q1 = nullptr;

    // Result.
    db::Query* qrkmx = nullptr;
    db::DataSource* S_rkmx = nullptr;

    // Printing.
    QToolButton* ToolButton11 = nullptr;  // 打   印
    QToolButton* ToolButton10 = nullptr;  //  打印设置 / 模板设计
    QFrame* ToolButtonSep11 = nullptr;    // before ToolButton11
    QFrame* ToolButtonSep10 = nullptr;    // before ToolButton10
    report::Report grpt;
    QString FTemplate;                     // below the program's folder, "report\\x.rmf"

private:
    void buildLayout();
    void buildFilters();
    void openList(db::Query* list);
    void fillReportHeader();

    QGridLayout* filterGrid_ = nullptr;
    QMap<Filter, QList<QWidget*>> filterWidgets_;  // label first, then the control(s)
    QString resultName_ = QStringLiteral("RMDBDataSet1");
    bool withCompany_ = false;
    QDate queriedFrom_, queriedTo_;
};

namespace reports {
// The message of an empty result.
inline const QString kNoData = QStringLiteral("对不起,无相应数据!");
}  // namespace reports
