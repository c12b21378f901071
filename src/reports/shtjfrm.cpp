/*
 * Delivery statistics window. The constructor relabels the supplier filter as customer and turns
 * dblk2 into a product-code list over Qproduct, with the extra name box Edit1; it also sets the
 * grid, the starting statement and the template. openResult fills RptCpshtjParams from the filters
 * and hands them to data::openRptCpshtj instead of building a Statement. Closing up or
 * double-clicking the product list copies the chosen product's name and size into Edit1 and Edit2.
 */
#include "reports/shtjfrm.h"

#include "data/global.h"
#include "data/storedqueries.h"
#include "forms/mainframe.h"
#include "masterdata/productfilter.h"
#include "platform/os/guarded.h"
#include "platform/os/text.h"

namespace {
// The factory stores the new window in frmshtj, the pointer that FormClose clears.
const WindowRegistration registration(QStringLiteral("frmshtj"), [] { return frmshtj = new Tfrmshtj; });
}

Tfrmshtj::Tfrmshtj(QWidget* parent) : TfrmReportBase(parent)
{
    setObjectName(QStringLiteral("frmshtj"));
    setWindowTitle(QStringLiteral("送货统计表"));
    // Only the label changes; the picker and its choice stay those of the supplier filter.
    labelOf(Filter::Supplier)->setText(QStringLiteral("客户:"));
    dblk2->setListSource(Qproduct);
    dblk2->setKeyField(QStringLiteral("fcode"));
    dblk2->setDisplayField(QStringLiteral("fcode"));
    dblk2->setColumns({{QStringLiteral("fcode"), QStringLiteral("编码"), 12},
                       {QStringLiteral("fname"), QStringLiteral("名称"), 20},
                       {QStringLiteral("fspec"), QStringLiteral("规格"), 12}});
    dblk2->setDropOnType(true);
    // Edit1 is added before showFilters() so that it is laid out in the product-name row.
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    addFilterWidget(Filter::ProductName, Edit1);
    showFilters({{Filter::Supplier, Filter::ProductName}, {Filter::ProductSize, Filter::Dates}, {Filter::Seller}});
    ToolButton10->setText(QStringLiteral("模板设计"));

    dxDBGrid1->setColumns({
        gridColumn(QStringLiteral("fresid"), QString(), 8),
        gridColumn(QStringLiteral("客户名称"), QStringLiteral("客户名称"), 22),
        gridColumn(QStringLiteral("品名"), QStringLiteral("品名"), 18),
        gridColumn(QStringLiteral("规格"), QStringLiteral("规格"), 12),
        gridColumn(QStringLiteral("颜色"), QStringLiteral("颜色"), 8),
        gridColumn(QStringLiteral("单位"), QStringLiteral("单位"), 6),
        gridColumn(QStringLiteral("数量"), QStringLiteral("数量"), 13, QStringLiteral("0.00"), true),
        gridColumn(QStringLiteral("单价"), QStringLiteral("单价"), 12, QStringLiteral("0.0000")),
        gridColumn(QStringLiteral("金额"), QStringLiteral("金额"), 17, QStringLiteral("0.00"), true),
    });
    // Column 0 (fresid) stays in the dataset but is hidden in the grid.
    dxDBGrid1->setColumnVisible(0, false);
    // Before the first query the statement has no period: a print shows no rows.
    qrkmx->setSQL(data::rptCpshtjSql());
    FTemplate = QStringLiteral("report\\shtj.rmf");
    setReportDataSets(QStringLiteral("rmdb_detail"), true);

    connect(dblk2, &widgets::DBLookupCombo::closedUp, this, [this] { os::guarded([this] { dblk2CloseUp(); }); });
    connect(dblk2, &widgets::DBLookupCombo::doubleClicked, this, [this] { os::guarded([this] { dblk2DblClick(); }); });
}

void Tfrmshtj::openResult()
{
    data::RptCpshtjParams p;
    // ddh and fshch have no filter in this window and are passed as a single space; tag1 is fixed
    // at 2.
    p.ddh = QStringLiteral(" ");
    p.tag1 = QStringLiteral("2");
    // The chosen supplier's code; typed text that is no supplier's name is taken as a code.
    const reports::SupplierPicker::Choice supplier = dblk1->choice();
    // For example, a picked supplier with id 7 and code G01 passes G01, while typed text "abc"
    // matching no supplier (id 0 or less) passes "abc".
    p.fKH = supplier.id > 0 ? supplier.code : supplier.name;
    p.fshch = QStringLiteral(" ");
    // Each text is trimmed, so an empty box passes an empty string.
    p.fcpcode = dblk2->text().trimmed();
    p.fcpname = Edit1->text().trimmed();
    p.fspec = Edit2->text().trimmed();
    p.fywy = Edit3->text().trimmed();
    // firstDay() and lastDay() raise os::Error when a date box is empty or holds no date, so the
    // result is not reopened then.
    p.startday = os::formatDate(firstDay());
    p.endday = os::formatDate(lastDay());
    data::openRptCpshtj(*qrkmx, p);
}

void Tfrmshtj::dblk2CloseUp()
{
    // Name and size come from Qproduct's current row only when a code is shown and the list is
    // open on a row; otherwise both boxes are emptied.
    if (!dblk2->text().trimmed().isEmpty() && Qproduct->isActive() && Qproduct->recNo() >= 0) {
        Edit1->setText(Qproduct->fieldByName(QStringLiteral("fname")).asString());
        Edit2->setText(Qproduct->fieldByName(QStringLiteral("fspec")).asString());
    } else {
        Edit1->clear();
        Edit2->clear();
    }
}

void Tfrmshtj::dblk2DblClick()
{
    // The dialog is created once and reused; its choice is read back from SelectedID.
    if (!frmProductFilter)
        frmProductFilter = new TfrmProductFilter(this);
    frmProductFilter->ShowModal();
    // A SelectedID of 0 or less, or a tproduct row that no longer exists, leaves the product
    // filters unchanged.
    if (SelectedID <= 0 || !loadSelected(QStringLiteral("tproduct")))
        return;
    dblk2->setValue(q1->fieldByName(QStringLiteral("fcode")).asString());
    Edit1->setText(q1->fieldByName(QStringLiteral("fname")).asString());
    Edit2->setText(q1->fieldByName(QStringLiteral("fspec")).asString());
}

void Tfrmshtj::FormClose()
{
    TfrmReportBase::FormClose();
    // The pointer is cleared only when it still holds this window, so a different window held by
    // frmshtj is left untouched.
    if (frmshtj == this)
        frmshtj = nullptr;
}
