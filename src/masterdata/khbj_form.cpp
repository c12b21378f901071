#include "masterdata/khbj_form.h"

#include "data/mainmodule.h"
#include "forms/mainframe.h"
#include "masterdata/codefilter.h"
#include "masterdata/infobase.h"
#include "masterdata/log.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"

#include <QVBoxLayout>

static const WindowRegistration reg("khbjform", [] { return khbjform = new Tkhbjform; });

Tkhbjform::Tkhbjform(QWidget* parent) : Tbaseform(parent)
{
    setObjectName(QStringLiteral("khbjform"));
    setWindowTitle(QStringLiteral("报价资料"));
    qgys = new db::Query(DM ? DM->ADOCon : nullptr, this);
    qgys->setObjectName(QStringLiteral("qgys"));
    qgys->setSQL(QStringLiteral("select fcode,fname from tcustomer order by fname"));
    failureLog_ = std::make_unique<masterdata::WriteFailureLog>(DM ? DM->QBj : nullptr, objectName());
    buildLayout();
}

Tkhbjform::~Tkhbjform()
{
    // The shared data source outlives the window: the grids let go of it first.
    DBGrid1->setDataSource(nullptr);
    dxDBGrid1->setDataSource(nullptr);
}

// --- layout --------------------------------------------------------------------------------

void Tkhbjform::buildLayout()
{
    for (QWidget* w : std::initializer_list<QWidget*>{ToolButton1, ToolButtonSep1, ToolButton2, ToolButtonSep2, ToolButton3,
                                                      ToolButtonSep3, ToolButton6, ToolButtonSep6, ToolButton5, ToolButtonSep5})
        w->hide();
    buildSearchBar();
    buildGrids();
}

void Tkhbjform::buildSearchBar()
{
    Panel2 = new masterdata::SearchBar(this, [this] { os::guarded([this] { Button1Click(); }); });
    dblk1 = new widgets::DBLookupCombo(Panel2);
    dblk1->setObjectName(QStringLiteral("dblk1"));
    dblk1->setListSource(qgys);
    dblk1->setKeyField(QStringLiteral("fcode"));
    dblk1->setDisplayField(QStringLiteral("fname"));
    dblk1->setColumns({widgets::ListColumn{QStringLiteral("fname"), QStringLiteral("名称"), 50}});
    dblk1->setDropOnType(true);
    dblk1->setAllowClear(true);
    // A name that is no supplier's stays in the box, so that 查询 can say so.
    dblk1->setFreeText(true);
    dblk1->setMinimumWidth(180);
    connect(dblk1, &QLineEdit::textChanged, this, [this] { os::guarded([this] { dblk1Change(); }); });
    connect(dblk1, &widgets::DBLookupCombo::closedUp, this, [this] { os::guarded([this] { dblk1CloseUp(); }); });
    Panel2->addControl(QStringLiteral("客户:"), dblk1);
    Edit1 = Panel2->addEdit(QStringLiteral("品名:"), "Edit1");
    Edit2 = Panel2->addEdit(QStringLiteral("规格:"), "Edit2");
    Edit4 = Panel2->addEdit(QStringLiteral("颜色:"), "Edit4");
    Button1 = Panel2->addSearchButton();
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, Panel2);
}

void Tkhbjform::buildGrids()
{
    QList<widgets::GridColumn> columns = masterdata::gridColumns(
        {{"fkhname", "客户名称", nullptr, 20}, {"fname", "品名", nullptr, 20}, {"fspec", "规格", nullptr, 16},
         {"fcolor", "颜色", nullptr, 10}, {"funits", "单位", nullptr, 8}, {"funitprice", "单价", "0.000", 12}});
    dxDBGrid1->setDataSource(DM ? DM->Sbj : nullptr);
    dxDBGrid1->setColumns(columns);
    dxDBGrid1->setSort(QStringLiteral("fkhname"));
    dxDBGrid1->hide();  // covered by DBGrid1; the export writes it out

    // Only the unit price is edited in place; no row is inserted.
    DBGrid1 = new widgets::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(false);
    DBGrid1->setDeleteEnabled(true);
    DBGrid1->setFooterVisible(false);
    DBGrid1->setGroupPanelVisible(false);
    for (widgets::GridColumn& c : columns)
        c.readOnly = c.fieldName != QStringLiteral("funitprice");
    DBGrid1->setColumns(columns);
    DBGrid1->setDataSource(DM ? DM->Sbj : nullptr);
    static_cast<QVBoxLayout*>(layout())->addWidget(DBGrid1, 1);
}

// --- showing and closing -------------------------------------------------------------------

void Tkhbjform::FormShow()
{
    if (!qgys->isActive())
        qgys->open();
    if (DM && !DM->QBj->isActive())
        DM->QBj->open();
}

void Tkhbjform::savePendingPrice()
{
    DBGrid1->commitEditor();
    if (DM && DM->QBj->isEditing())
        DM->QBj->post();
}

void Tkhbjform::FormClose()
{
    Tbaseform::FormClose();
    // The list outlives the window: a price typed last is written, or dropped when the
    // database refuses it (after its message), so the list is never left in edit.
    if (DM && DM->QBj->isEditing()) {
        bool saved = false;
        os::guarded([&] {
            savePendingPrice();
            saved = true;
        });
        if (!saved && DM->QBj->isEditing())
            DM->QBj->cancel();
    }
}

// --- supplier box and search ---------------------------------------------------------------

void Tkhbjform::dblk1Change()
{
    // The supplier the box stands on; none when the text is empty or names no supplier.
    QString code;
    const QString text = dblk1->text().trimmed();
    const int row = dblk1->listRow();
    if (!text.isEmpty() && row >= 0
        && qgys->valueAt(row, qgys->fieldIndex(QStringLiteral("fname"))).toString().trimmed().startsWith(text, Qt::CaseInsensitive))
        code = qgys->valueAt(row, qgys->fieldIndex(QStringLiteral("fcode"))).toString();
    dblk1->setToolTip(code);
}

QString Tkhbjform::searchStatement(const QString& supplierCode, const QString& name, const QString& specText,
                                   const QString& color, QVariantMap& params)
{
    const auto anywhere = [](const QString& text) { return QString(QLatin1Char('%') + text.trimmed() + QLatin1Char('%')); };
    params.insert(QStringLiteral("n"), anywhere(name));
    params.insert(QStringLiteral("s"), anywhere(specText));
    params.insert(QStringLiteral("c"), anywhere(color));
    QString sql = QStringLiteral("select * from tkhbj where fname like :n and fspec like :s and fcolor like :c");
    if (!supplierCode.trimmed().isEmpty()) {
        params.insert(QStringLiteral("k"), supplierCode.trimmed());
        sql += QStringLiteral(" and upper(rtrim(fkhcode)) = upper(:k)");
    }
    return sql + QStringLiteral(" order by fkhname,fname,fspec,fcolor");
}

void Tkhbjform::Button1Click()
{
    if (!DM)
        return;
    // A price still being typed is written before the list is read again, not dropped.
    savePendingPrice();
    const QString supplier = dblk1->text().trimmed();
    if (!supplier.isEmpty() && dblk1->toolTip().isEmpty()) {
        // Not every supplier's prices: none at all, and why.
        const QString text = QStringLiteral("没有名称为“%1”的供应商，请从列表中选择供应商。").arg(supplier);
        qCInfo(lcMasterdata).noquote() << objectName() << "search refused:" << text;
        DM->QBj->close();
        os::showMessage(text);
        return;
    }
    QVariantMap params;
    const QString sql = searchStatement(dblk1->toolTip(), Edit1->text(), Edit2->text(), Edit4->text(), params);
    masterdata::reopenWith(*DM->QBj, sql, params);
}
