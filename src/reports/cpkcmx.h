#pragma once
#include "reports/reportbase.h"

#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>

// Payables summary "应付款汇总": one row per supplier whose name begins with the text of Edit1,
// with what was owed before the period, bought and paid or discounted in it, and owed at its
// end, by the same rules as the statement of account. Each query rebuilds the work table
// bill_ysk_tmp (reports::rebuildPayablesSummary) and shows it through qkcb in code order; a
// failed rebuild keeps the rows shown and reports the error. No empty-result message.
// Ctrl+Delete removes the current row from the work table after the grid's question.
// Printed through "report\fkhz.rmf" with RMDBDataSet1 (qkcb), RMDBDataSet2 and rmdb_title
// (the supplier filter and the period).
class Tcpkcmxform : public TfrmReportBase {
    Q_OBJECT
public:
    explicit Tcpkcmxform(QWidget* parent = nullptr);

protected:
    void ToolButton6Click() override;
    void ToolButton11Click() override;
    void ToolButton10Click() override;
    // The close button closes the window and leaves the main tool bar as the base does.
    void ToolButton9Click() override;
    void FormClose() override;
    // The supplier pick dialog: the picked supplier's name into Edit1, its code into the hint.
    virtual void Edit1DblClick();

    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* Edit1 = nullptr;
    QProgressBar* pb1 = nullptr;
    db::Query* qkcb = nullptr;
    db::DataSource* S_cpckmx = nullptr;
    db::Query* qtitle = nullptr;

private:
    void buildLayout();
    void offerResult();
};

inline QPointer<Tcpkcmxform> cpkcmxform;
