/*
 * Builds the purchase-detail report window. A factory registered under fhmxform creates it. The
 * window sets its filters and grid columns, and composes the SQL from the filter controls. A
 * hidden read-only edit bound to S_rkmx tracks order_fid, and a double-click hands that id to the
 * order viewer. The viewer is created on first use and added to the main frame's children.
 * FormClose clears the global pointer, so the next open makes a new window.
 */
#include "reports/cpfhmx.h"

#include "documents/querycustomerout.h"
#include "forms/mainframe.h"
#include "reports/checkdelegate.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {
// The factory also stores the new window in the global fhmxform, which FormClose clears.
const WindowRegistration registration(QStringLiteral("fhmxform"), [] { return fhmxform = new Tfhmxform; });
}

Tfhmxform::Tfhmxform(QWidget* parent) : TfrmReportBase(parent)
{
    setObjectName(QStringLiteral("fhmxform"));
    setWindowTitle(QStringLiteral("采购明细"));
    showFilters({{Filter::Supplier, Filter::Vehicle, Filter::OrderNo},
                 {Filter::ProductName, Filter::ProductSize, Filter::Seller},
                 {Filter::Dates}});
    setPrintable(false);

    // Quantity and amount share the two-decimal format; the trailing true adds them to the footer
    // sums.
    const QString qty = QStringLiteral("0.00");
    dxDBGrid1->setColumns({
        gridColumn(QStringLiteral("fHandWorkNO"), QStringLiteral("采购单号"), 20),
        gridColumn(QStringLiteral("customer_fname"), QStringLiteral("供应商名称"), 22),
        gridColumn(QStringLiteral("fddh"), QStringLiteral("订单号"), 12),
        gridColumn(QStringLiteral("fDate"), QStringLiteral("日期"), 12, QStringLiteral("yyyy-MM-dd")),
        gridColumn(QStringLiteral("fseller"), QStringLiteral("业务员"), 8),
        gridColumn(QStringLiteral("fShch"), QStringLiteral("送货车号"), 10),
        gridColumn(QStringLiteral("line_fname"), QStringLiteral("名称"), 16),
        gridColumn(QStringLiteral("fspec"), QStringLiteral("规格"), 10),
        gridColumn(QStringLiteral("fcolor"), QStringLiteral("颜色"), 8),
        gridColumn(QStringLiteral("FUNITS"), QStringLiteral("单位"), 6),
        gridColumn(QStringLiteral("fqty"), QStringLiteral("数量"), 12, qty, true),
        gridColumn(QStringLiteral("funitprice"), QStringLiteral("单价"), 11, QStringLiteral("0.0000")),
        gridColumn(QStringLiteral("fMoney"), QStringLiteral("金额"), 17, qty, true),
        gridColumn(QStringLiteral("fRemarks"), QStringLiteral("备注"), 16),
        gridColumn(QStringLiteral("fMaker"), QStringLiteral("制单人"), 10),
        gridColumn(QStringLiteral("fCancelFlag"), QStringLiteral("作废"), 6),
        gridColumn(QStringLiteral("fSubmitUser"), QStringLiteral("签回人"), 8),
        gridColumn(QStringLiteral("fSubmitDate"), QStringLiteral("签回日期"), 12, QStringLiteral("yyyy-MM-dd")),
        gridColumn(QStringLiteral("fSubmitFlag"), QStringLiteral("签回"), 6),
        gridColumn(QStringLiteral("product_fcode"), QStringLiteral("产品编码"), 12),
    });

    // One delegate draws both flag columns; the grid is its parent and owns it.
    auto* check = new reports::CheckDelegate(dxDBGrid1);
    for (const char* field : {"fCancelFlag", "fSubmitFlag"})
        dxDBGrid1->view()->setItemDelegateForColumn(dxDBGrid1->columnOf(QLatin1String(field)), check);

    // Never shown; it only tracks the current row's order id for dxDBGrid1DblClick.
    DBEdit1 = new widgets::DBEdit(this);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setDataSource(S_rkmx);
    DBEdit1->setDataField(QStringLiteral("order_fid"));
    DBEdit1->setDataReadOnly(true);
    DBEdit1->hide();
}

reports::Statement Tfhmxform::statement() const
{
    reports::Statement s(QStringLiteral("select * from view_cpfh_mx"));
    supplierCondition(s, QStringLiteral("fCustomerID"), QStringLiteral("customer_fname"));
    s.prefix(QStringLiteral("fShch"), QStringLiteral("shch"), dblk_ch->text());
    s.prefix(QStringLiteral("fddh"), QStringLiteral("ddh"), Edit4->text());
    s.prefix(QStringLiteral("line_fname"), QStringLiteral("name"), dblk2->text());
    s.prefix(QStringLiteral("fspec"), QStringLiteral("size"), Edit2->text());
    s.prefix(QStringLiteral("fseller"), QStringLiteral("seller"), Edit3->text());
    s.between(QStringLiteral("fDate"), firstDay(), lastDay());
    // Lines without a product name and voided orders are left out, whatever the filters say.
    s.add(QStringLiteral("line_fname <> ''"));
    s.add(QStringLiteral("fCancelFlag = 0"));
    // Lowered once per row: the order of the case-insensitive column, without lowering both
    // sides of every comparison (PostgreSQL).
    s.setTail(QStringLiteral("order by lower(customer_fcode), fDate, line_id"));
    return s;
}

void Tfhmxform::dxDBGrid1DblClick()
{
    // Created once with this window as parent, then reused for every later double-click.
    if (!frmQueryCustomerOut)
        frmQueryCustomerOut = new TfrmQueryCustomerOut(this);
    TfrmQueryCustomerOut* viewer = frmQueryCustomerOut;
    viewer->openOrder(DBEdit1->text().trimmed());
    MainFrame* main = mainFrame();
    // Added to the main frame only if it is not yet among its child windows.
    if (main && !main->childWindows().contains(viewer))
        main->addChildWindow(viewer);
    // To the front.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(viewer->parentWidget())) {
        // Inside an MDI area the sub-window is activated and raised. Outside one, the viewer
        // itself is shown and raised.
        sub->lower();
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        sub->raise();
    } else {
        viewer->show();
        viewer->raise();
    }
}

void Tfhmxform::FormClose()
{
    TfrmReportBase::FormClose();
    // Cleared only while it still points here, so a window registered since then is kept.
    if (fhmxform == this)
        fhmxform = nullptr;
}
