/*
 * Builds the payables-summary report window. ToolButton6Click runs rebuildPayablesSummary for the
 * period and supplier text, with percent progress on pb1. It then sets the report title and
 * reopens qkcb over bill_ysk_tmp, which the grid shows through S_cpckmx. Preview and design call
 * prepareReport and hand qkcb to the report as RMDBDataSet1; the title query is registered at
 * construction. A double-click on the supplier edit picks a supplier through the customer filter
 * dialog.
 */
#include "reports/cpkcmx.h"

#include "data/global.h"
#include "forms/mainframe.h"
#include "masterdata/customerfilter.h"
#include "platform/os/guarded.h"
#include "reports/log.h"
#include "reports/payables.h"
#include "reports/reporttitle.h"

#include <QEvent>
#include <QLabel>
#include <QScopeGuard>

namespace {
const WindowRegistration registration(QStringLiteral("cpkcmxform"), [] { return cpkcmxform = new Tcpkcmxform; });
}

Tcpkcmxform::Tcpkcmxform(QWidget* parent) : TfrmReportBase(parent)
{
    setObjectName(QStringLiteral("cpkcmxform"));
    setWindowTitle(QStringLiteral("应付款汇总"));
    FTemplate = QStringLiteral("report\\fkhz.rmf");
    // Shares qrkmx's connection, so the rebuild and the read go to the same database.
    qkcb = new db::Query(qrkmx->connection(), this);
    qkcb->setObjectName(QStringLiteral("qkcb"));
    qkcb->setSQL(QStringLiteral("select * from bill_ysk_tmp order by fcode"));
    S_cpckmx = new db::DataSource(qkcb, this);
    S_cpckmx->setObjectName(QStringLiteral("S_cpckmx"));
    // With autoEdit off, a bound control cannot start an edit itself (FieldLink::canModify needs
    // an edit already running).
    S_cpckmx->setAutoEdit(false);
    qtitle = reports::newTitleQuery(qrkmx->connection(), this);
    grpt.setDataSet(QStringLiteral("rmdb_title"), qtitle);
    buildLayout();
}

void Tcpkcmxform::buildLayout()
{
    auto* label = new QLabel(QStringLiteral("供应商:"), Panel2);
    label->setObjectName(QStringLiteral("Label9"));
    Edit1 = new QLineEdit(Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(130);
    // Lets eventFilter catch double-clicks on the supplier edit.
    Edit1->installEventFilter(this);
    pb1 = new QProgressBar(Panel2);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setRange(0, 100);
    pb1->setMinimumWidth(200);
    // After the dates: the supplier filter, then the progress bar.
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(pb1)})
        addFilterWidget(Filter::Dates, w);
    showFilters({{Filter::Dates}});
    // Hidden until a rebuild runs, which shows it and hides it again.
    pb1->hide();

    // Amounts with two decimals, in the cells and the footer sums.
    auto figure = [](const char* field, const char* caption) {
        return gridColumn(QLatin1String(field), QString::fromUtf8(caption), 16, QStringLiteral("0.00"), true);
    };
    widgets::GridColumn code = gridColumn(QStringLiteral("fcode"), QStringLiteral("编码"), 12);
    // This footer counts rows instead of summing them.
    code.summary = widgets::SummaryKind::Count;
    dxDBGrid1->setDataSource(S_cpckmx);
    dxDBGrid1->setColumns({code, gridColumn(QStringLiteral("fname"), QStringLiteral("供应商名称"), 28),
                           figure("fqcje", "上期结欠"), figure("fbqfs", "本期增加"), figure("fbqsk", "本月减少"),
                           figure("fqmje", "月末结余")});
    dxDBGrid1->setDeleteEnabled(true);
}

void Tcpkcmxform::ToolButton6Click()
{
    const reports::Period period{firstDay(), lastDay()};
    pb1->setValue(0);
    pb1->show();
    // Hides the bar on every exit, the rethrow included.
    const auto hide = qScopeGuard([this] { pb1->hide(); });
    try {
        reports::rebuildPayablesSummary(*qkcb->connection(), Edit1->text(), period, [this](int percent) {
            pb1->setValue(percent);
            // repaint() paints at once instead of waiting for the event loop.
            pb1->repaint();
        });
    } catch (const std::exception& e) {
        qCWarning(lcReports).noquote() << objectName() << "payables summary not rebuilt:" << e.what();
        // Logged with the window's name and rethrown; the title and the result are left as they
        // were.
        throw;
    }
    setQueriedPeriod();
    reports::setTitle(*qtitle, QString(), Edit1->text().trimmed(), period);
    // Closed and opened again so the query reads the rebuilt rows.
    qkcb->close();
    qkcb->open();
}

void Tcpkcmxform::offerResult() { grpt.setDataSet(QStringLiteral("RMDBDataSet1"), qkcb); }

void Tcpkcmxform::ToolButton11Click()
{
    prepareReport();
    offerResult();
    grpt.showPreview(this);
}

void Tcpkcmxform::ToolButton10Click()
{
    prepareReport();
    offerResult();
    grpt.design(this, templatePath());
}

void Tcpkcmxform::ToolButton9Click() { Tbaseform::ToolButton9Click(); }

void Tcpkcmxform::FormClose()
{
    TfrmReportBase::FormClose();
    cpkcmxform = nullptr;
}

void Tcpkcmxform::Edit1DblClick()
{
    if (!frmCustomerFilter)
        frmCustomerFilter = new TfrmCustomerFilter(this);
    frmCustomerFilter->ShowModal();
    // A SelectedID of zero or below means nothing was chosen, so the filter stays.
    if (SelectedID <= 0)
        return;
    // A supplier deleted meanwhile clears the filter.
    const bool found = loadSelected(QStringLiteral("tcustomer"));
    Edit1->setText(found ? q1->fieldByName(QStringLiteral("fname")).asString() : QString());
    Edit1->setToolTip(found ? q1->fieldByName(QStringLiteral("fcode")).asString() : QString());
}

bool Tcpkcmxform::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit1 && event->type() == QEvent::MouseButtonDblClick) {
        // Consumed here, so the line edit's own double-click (selecting a word) does not run.
        os::guarded([this] { Edit1DblClick(); });
        return true;
    }
    return TfrmReportBase::eventFilter(watched, event);
}
