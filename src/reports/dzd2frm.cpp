/*
 * Statement-of-account window on the report base, with a supplier filter, a date filter and a
 * check box that leaves payments out. Its query button does not open a SQL statement: it checks
 * the supplier, rebuilds the tdzdtemp work table with reports::rebuildStatement, records the
 * period and title, and then reopens qrkmx on the new rows. The registration sets the global
 * frmdzd2 and FormClose clears it.
 */
#include "reports/dzd2frm.h"

#include "forms/mainframe.h"
#include "platform/os/messages.h"
#include "reports/log.h"
#include "reports/payables.h"
#include "reports/reporttitle.h"

namespace {
// The factory for the name frmdzd2 also stores each new window in the global pointer that
// FormClose clears.
const WindowRegistration registration(QStringLiteral("frmdzd2"), [] { return frmdzd2 = new Tfrmdzd2; });
}

Tfrmdzd2::Tfrmdzd2(QWidget* parent) : TfrmReportBase(parent)
{
    setObjectName(QStringLiteral("frmdzd2"));
    setWindowTitle(QStringLiteral("对帐单"));
    FTemplate = QStringLiteral("report\\dzd.rmf");
    // The rows print as rmdb_detail, and true adds rmdb_COMPANY when printing.
    setReportDataSets(QStringLiteral("rmdb_detail"), true);
    qrkmx->setSQL(QStringLiteral("    select * from tdzdtemp order by fdate,fno"));
    qtitle = reports::newTitleQuery(qrkmx->connection(), this);
    grpt.setDataSet(QStringLiteral("rmdb_title"), qtitle);
    buildLayout();
}

void Tfrmdzd2::buildLayout()
{
    ToolButton10->setText(QStringLiteral("模板设计"));
    CheckBox1 = new QCheckBox(QStringLiteral("不含付款"), Panel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // The check box goes at the end of the dates row, after dt2.
    addFilterWidget(Filter::Dates, CheckBox1);
    // Supplier and dates share one row, so the base default of dates alone is replaced.
    showFilters({{Filter::Supplier, Filter::Dates}});

    // The discount column is shown: the period's discounts are listed in it.
    const QString money = QStringLiteral("0.00");
    dxDBGrid1->setColumns({gridColumn(QStringLiteral("fNO"), QStringLiteral("单号"), 16),
                           gridColumn(QStringLiteral("fDate"), QStringLiteral("日期"), 11, QStringLiteral("yyyy-MM-dd")),
                           gridColumn(QStringLiteral("fzy"), QStringLiteral("摘要"), 32),
                           gridColumn(QStringLiteral("fqty"), QStringLiteral("数量"), 10, money),
                           gridColumn(QStringLiteral("funitprice"), QStringLiteral("单价"), 10, QStringLiteral("0.0000")),
                           gridColumn(QStringLiteral("fMoney"), QStringLiteral("金额"), 12, money),
                           gridColumn(QStringLiteral("fskje"), QStringLiteral("付款金额"), 12, money),
                           gridColumn(QStringLiteral("fzkje"), QStringLiteral("折扣金额"), 12, money),
                           gridColumn(QStringLiteral("fye"), QStringLiteral("余额"), 14, money)});
    dxDBGrid1->setFooterVisible(false);
}

void Tfrmdzd2::ToolButton6Click()
{
    if (!supplierChosen())
        return;
    const reports::SupplierPicker::Choice supplier = dblk1->choice();
    if (supplier.isEmpty()) {
        os::showMessage(QStringLiteral("对帐单供应商不能为空"));
        return;
    }
    // A typed name that matches no supplier leaves the id at zero or below.
    if (supplier.id <= 0) {
        os::showMessage(QStringLiteral("没有名称为“%1”的供应商，请从列表中选择供应商。").arg(supplier.name));
        return;
    }
    const reports::Period period{firstDay(), lastDay()};
    try {
        // On a throw the work table and qrkmx stay as they were; the error is logged and rethrown
        // to the handler that wraps the button.
        reports::rebuildStatement(*qrkmx->connection(), int(supplier.id), period, CheckBox1->isChecked());
    } catch (const std::exception& e) {
        qCWarning(lcReports).noquote() << objectName() << "statement not rebuilt:" << e.what();
        throw;
    }
    // This runs only after a good rebuild, so the printed header keeps the period of the rows
    // shown.
    setQueriedPeriod();
    reports::setTitle(*qtitle, supplier.code, supplier.name, period);
    qrkmx->close();
    // After a rebuild, rows sort by id first to keep the insert order (opening, lines, subtotals,
    // closing); fdate and fno only break ties.
    qrkmx->setSQL(QStringLiteral("select * from tdzdtemp order by id,fdate,fno"));
    qrkmx->open();
}

void Tfrmdzd2::FormClose()
{
    TfrmReportBase::FormClose();
    frmdzd2 = nullptr;
}
