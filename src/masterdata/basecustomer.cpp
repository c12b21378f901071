/*
 * Builds the suppliers window over tcustomer. An area tree on the left filters the supplier list,
 * and four tabs of data-bound boxes plus a read-only grid show and edit the current supplier
 * through dsBaseInfo. The constructor creates the datasets before the layout, because the boxes
 * bind to them. It then registers the required fields, unique code, delete checks and find columns
 * with the base, and calls FormCreate last. Area choice and the lookup search are both disabled
 * while editing. FormShow fills the tree once and leaves no area chosen, so the list starts
 * unfiltered.
 */
#include "masterdata/basecustomer.h"

#include "data/datamodule.h"
#include "forms/mainframe.h"
#include "masterdata/lookupprocus.h"
#include "platform/os/guarded.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

static const WindowRegistration reg("frmBaseCustomer", [] { return frmBaseCustomer = new TfrmBaseCustomer; });

TfrmBaseCustomer::TfrmBaseCustomer(QWidget* parent) : TfrmBaseInfoBase(parent)
{
    setObjectName(QStringLiteral("frmBaseCustomer"));
    setWindowTitle(QStringLiteral("供应商基础资料"));
    setWindowState(Qt::WindowMaximized);
    createDatasets();
    buildLayout();
    addRequiredField(QStringLiteral("fCode"), QStringLiteral("客户编号不能为空，请重新输入！"));
    addRequiredField(QStringLiteral("fName"), QStringLiteral("客户名称不能为空，请重新输入！"));
    setUniqueCode(QStringLiteral("tCustomer"), QStringLiteral("供应商编码重复，请重新输入"));
    // Orders and vouchers refer to their supplier by its key.
    const QString used = QStringLiteral("该供应商已有采购单或付款单，不能删除。");
    // Both checks share one message; limit 1 makes each query stop at the first order or voucher
    // that refers to the supplier.
    addDeleteCheck(QStringLiteral("select 1 from tsellout where fCustomerID = :id limit 1"), used);
    addDeleteCheck(QStringLiteral("select 1 from tPayCustomer where fCustomerID = :id limit 1"), used);
    setFindColumns({{QStringLiteral("fCode"), QStringLiteral("客户代码")}, {QStringLiteral("fName"), QStringLiteral("客户名称")}});
    showAction(acFilter);
    watchGrid(DBGrid1);
    FormCreate();
}

TfrmBaseCustomer::~TfrmBaseCustomer()
{
    // Cut before the members are destroyed, so that a changeNode signal raised while the tree goes
    // away cannot run dxDBTreeList1ChangeNode.
    disconnect(dxDBTreeList1, nullptr, this, nullptr);
}

void TfrmBaseCustomer::createDatasets()
{
    // The area queries reuse QBaseInfo's connection, so they read the same database as the
    // supplier list.
    db::Connection* conn = QBaseInfo->connection();
    QBaseInfo->setSQL(QStringLiteral("Select * from tcustomer"));
    // The six money fields display with two decimals, e.g. 1234.5 shows as 1234.50.
    for (const char* amount : {"fMaxPaySum", "fMaxRemain", "fRate", "fOriginSum", "fRemain", "fCreditMoney"})
        QBaseInfo->defineField(QLatin1String(amount))->setDisplayFormat(QStringLiteral("0.00"));
    // Validating a new fAreaID also fills fAreaCode, the column that the area filter matches on.
    QBaseInfo->defineField(QStringLiteral("fAreaID"))->onValidate = [this](db::Field&, const QVariant& v) { QBaseInfofAreaIDValidate(v); };

    QTypeTree = new db::Query(conn, this);
    QTypeTree->setObjectName(QStringLiteral("QTypeTree"));
    QTypeTree->setSQL(QStringLiteral("Select * from tarea\nOrder by fCode"));
    dsTypeTree = new db::DataSource(QTypeTree, this);
    dsTypeTree->setObjectName(QStringLiteral("dsTypeTree"));
    dsTypeTree->setAutoEdit(false);
    QArea = new db::Query(conn, this);
    QArea->setObjectName(QStringLiteral("QArea"));
    // || concatenates, so an area with code 01 and name East is listed as '01_East'; fID and
    // fParentID let the picker draw the list as a tree.
    QArea->setSQL(QStringLiteral("select fID,fParentID,fCode,fCode||'_'||fName as fName\nfrom tArea"));
    dsArea = new db::DataSource(QArea, this);
    dsArea->setObjectName(QStringLiteral("dsArea"));
}

// --- layout --------------------------------------------------------------------------------

template <class C>
C* TfrmBaseCustomer::place(QGridLayout* grid, int row, int column, const QString& label, const char* name, const char* field)
{
    // Labels go in even grid columns and controls in the next odd one: column 1 puts the label at
    // grid column 2 and the control at 3. A type constructible from a caption and a parent gets an
    // empty caption, and any other type takes only the parent.
    QWidget* panel = grid->parentWidget();
    auto* l = new QLabel(label, panel);
    grid->addWidget(l, row, column * 2, Qt::AlignRight);
    C* c = nullptr;
    if constexpr (std::is_constructible_v<C, QString, QWidget*>)
        c = new C(QString(), panel);
    else
        c = new C(panel);
    c->setObjectName(QLatin1String(name));
    c->setDataSource(dsBaseInfo);
    c->setDataField(QLatin1String(field));
    grid->addWidget(c, row, column * 2 + 1);
    return c;
}

void TfrmBaseCustomer::buildLayout()
{
    // No margins, so the splitter fills pnlClient edge to edge.
    auto* root = new QVBoxLayout(pnlClient);
    root->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, pnlClient);
    root->addWidget(splitter);

    // The area tree only chooses an area: no drag and drop.
    dxDBTreeList1 = new widgets::DBTreeList(splitter);
    dxDBTreeList1->setObjectName(QStringLiteral("dxDBTreeList1"));
    dxDBTreeList1->setColumns({{QStringLiteral("fCode"), QStringLiteral("代码"), 20}, {QStringLiteral("fName"), QStringLiteral("名称"), 12}});
    dxDBTreeList1->setDataSource(dsTypeTree);
    connect(dxDBTreeList1, &widgets::DBTreeList::changeNode, this, [this] { os::guarded([this] { dxDBTreeList1ChangeNode(); }); });

    PageControl1 = new QTabWidget(splitter);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildBasicTab(), QStringLiteral("基础资料1"));
    PageControl1->addTab(buildMoreTab(), QStringLiteral("基础资料2"));
    PageControl1->addTab(buildFinanceTab(), QStringLiteral("财务资料"));
    PageControl1->addTab(buildNotesTab(), QStringLiteral("备注"));
    // The tree keeps its width when the window grows and the tabs take the extra space, starting
    // from 300 and 900 pixels.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 900});
}

QWidget* TfrmBaseCustomer::buildBasicTab()
{
    // Created without a parent; addTab in buildLayout gives ownership to PageControl1.
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    Panel1 = new QWidget(tab);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* grid = new QGridLayout(Panel1);
    using E = widgets::DBEdit;
    dbedtCode = place<E>(grid, 0, 0, QStringLiteral("代    码："), "dbedtCode", "fCode");
    dbedtCode->setCharCase(widgets::CharCase::Upper);
    place<E>(grid, 0, 1, QStringLiteral("名    称："), "dbedtName", "fName");
    place<E>(grid, 1, 0, QStringLiteral("简    称："), "dbedtFullName", "fFullName");
    // The area picker is bound to the supplier's fAreaID and shows QArea's code_name text, nested
    // by fParentID.
    dxDBLookupTreeView1 = place<widgets::DBTreePicker>(grid, 1, 1, QStringLiteral("所属地区："), "dxDBLookupTreeView1", "fAreaID");
    dxDBLookupTreeView1->setListSource(QArea);
    dxDBLookupTreeView1->setKeyField(QStringLiteral("fID"));
    dxDBLookupTreeView1->setParentField(QStringLiteral("fParentID"));
    dxDBLookupTreeView1->setDisplayField(QStringLiteral("fName"));
    dxDBLookupTreeView1->setColumns({widgets::ListColumn{QStringLiteral("fName"), QString(), 30}});
    dxDBLookupTreeView1->setDropDownRows(15);
    dxDBLookupTreeView1->setFreeText(false);
    // dxDBLookupTreeView1DropDown: the list opens only while a supplier is being edited.
    dxDBLookupTreeView1->canDropDown = [this] { return isEditing(); };
    place<E>(grid, 2, 0, QStringLiteral("地    址："), "dbedtAddress", "fAddress");
    place<E>(grid, 2, 1, QStringLiteral("邮    编："), "dbedtPostCode", "fPostCode");
    place<E>(grid, 3, 0, QStringLiteral("电    话："), "dbedtTel", "fTel");
    place<E>(grid, 3, 1, QStringLiteral("传    真："), "dbedtFax", "fFax");
    place<E>(grid, 4, 0, QStringLiteral("联 系 人："), "dbedtRelation", "fRelation");
    // The status box appears on two tabs (dbchkStatus and dbchkStatus2); both are bound to
    // fStatus, so they show the same value.
    place<widgets::DBCheckBox>(grid, 4, 1, QStringLiteral("状　　态："), "dbchkStatus", "fStatus")->setText(QStringLiteral("是否启用"));
    // Columns 1 and 3 hold the controls and take the spare width, while the label columns stay
    // narrow.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addWidget(Panel1);

    DBGrid1 = new widgets::DBGrid(tab);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(dsBaseInfo);
    // Read-only: the grid only moves the current supplier, and edits go through the boxes.
    DBGrid1->setReadOnly(true);
    DBGrid1->setFooterVisible(false);
    DBGrid1->setGroupPanelVisible(false);
    DBGrid1->setColumns(masterdata::gridColumns({
        {"fCode", "代码", nullptr, 10}, {"fName", "名称", nullptr, 22}, {"fFullName", "简称", nullptr, 26},
        {"fAddress", "地址", nullptr, 26}, {"fPostCode", "邮编", nullptr, 8}, {"fTel", "电话", nullptr, 16},
        {"fFax", "传真", nullptr, 16}, {"fRelation", "联系人", nullptr, 10}, {"fMobilePhone", "手机", nullptr, 13},
        {"fPosition", "职务", nullptr, 8}, {"fEmail", "Email", nullptr, 18}, {"fTaxAccount", "税号", nullptr, 18},
        {"fBank", "开户银行", nullptr, 18}, {"fBankAccount", "银行帐号", nullptr, 20},
        {"fCreditMoney", "受誉额", "0.00", 12}, {"fBeginDate", "启用日期", nullptr, 11},
    }));
    layout->addWidget(DBGrid1, 1);
    return tab;
}

QWidget* TfrmBaseCustomer::buildMoreTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    Panel2 = new QWidget(tab);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* grid = new QGridLayout(Panel2);
    using E = widgets::DBEdit;
    place<E>(grid, 0, 0, QStringLiteral("手　　机："), "dbedtMobilePhone", "fMobilePhone");
    place<E>(grid, 0, 1, QStringLiteral("职　　务："), "dbedtPosition", "fPosition");
    place<E>(grid, 1, 0, QStringLiteral("Email："), "dbedtEmail", "fEmail");
    place<E>(grid, 1, 1, QStringLiteral("税　　号："), "dbedtTaxAccount", "fTaxAccount");
    place<E>(grid, 2, 0, QStringLiteral("开户银行："), "dbedtBank", "fBank");
    place<E>(grid, 2, 1, QStringLiteral("银行帐号："), "dbedtBankAccount", "fBankAccount");
    place<widgets::DBDateEdit>(grid, 3, 0, QStringLiteral("启用日期："), "dbdtBeginDate", "fBeginDate");
    place<widgets::DBCheckBox>(grid, 3, 1, QStringLiteral("状　　态："), "dbchkStatus2", "fStatus")->setText(QStringLiteral("是否启用"));
    place<E>(grid, 4, 0, QStringLiteral(" 主　　页："), "dbedtHomePage", "fHomePage");
    place<E>(grid, 4, 1, QStringLiteral("英文名称："), "dbedtEnglishName", "fEnglishName");
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addWidget(Panel2);
    layout->addStretch(1);
    return tab;
}

QWidget* TfrmBaseCustomer::buildFinanceTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    Panel3 = new QWidget(tab);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* grid = new QGridLayout(Panel3);
    using C = widgets::DBCurrencyEdit;
    place<C>(grid, 0, 0, QStringLiteral("允许最大应付："), "DBedtMaxPaySum", "fMaxPaySum");
    place<C>(grid, 1, 0, QStringLiteral("允许最大余额："), "DBedtMaxRemain", "fMaxRemain");
    place<C>(grid, 2, 0, QStringLiteral("定金比例："), "DBedtRate", "fRate");
    GroupBox1 = new QGroupBox(QStringLiteral("帐套启用前有效"), Panel3);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* opening = new QGridLayout(GroupBox1);
    // The two opening amounts are kept in members because dsBaseInfoStateChange sets their data
    // read-only state directly.
    DBedtPaySum = place<C>(opening, 0, 0, QStringLiteral("期初应收："), "DBedtPaySum", "fOriginSum");
    DBedtRemain = place<C>(opening, 1, 0, QStringLiteral("期初余额："), "DBedtRemain", "fRemain");
    // The group spans both the label column and the control column of the finance grid.
    grid->addWidget(GroupBox1, 3, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    layout->addWidget(Panel3);
    layout->addStretch(1);
    return tab;
}

QWidget* TfrmBaseCustomer::buildNotesTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    Panel4 = new QWidget(tab);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto* grid = new QGridLayout(Panel4);
    place<widgets::DBMemo>(grid, 0, 0, QStringLiteral("备注："), "dbmemNotes", "fNotes");
    layout->addWidget(Panel4, 1);
    return tab;
}

// --- creation ------------------------------------------------------------------------------

void TfrmBaseCustomer::FormCreate()
{
    TfrmBaseInfoBase::FormCreate();
    // The area list is opened only if it is not already open, so a second call does not reread it.
    if (!QArea->isActive())
        QArea->open();
    FBaseSQL = QStringLiteral("Select * from tCustomer");
    // The search window is created here only when frmLookupProCus is null. After each search it
    // clears the chosen area, so the tree no longer marks an area the result may not match.
    if (!frmLookupProCus) {
        frmLookupProCus = new TfrmLookupProCus(QBaseInfo, this);
        frmLookupProCus->onSearched = [this] { clearChosenArea(); };
        frmLookupProCus->setSearchEnabled(!isEditing());
        frmLookupProCus->showOverOwner();
    }
}

void TfrmBaseCustomer::showEvent(QShowEvent* event)
{
    TfrmBaseInfoBase::showEvent(event);
    // shown_ makes FormShow run on the first show only; later show events skip it.
    if (!shown_) {
        shown_ = true;
        os::guarded([this] { FormShow(); });
    }
}

void TfrmBaseCustomer::FormShow()
{
    {
        // The list keeps every supplier until an area is chosen: filling the tree highlights
        // no node, so a click on any node, the first included, chooses it.
        QScopedValueRollback filling(filling_, true);
        if (QTypeTree->isActive())
            QTypeTree->requery();
        else
            QTypeTree->open();
    }
    // filling_ is back to false here. Clearing the node leaves areaChosen false, so any changeNode
    // it raises applies no filter.
    clearChosenArea();
    dbedtCode->setFocus();
}

// --- areas ---------------------------------------------------------------------------------

void TfrmBaseCustomer::clearChosenArea()
{
    dxDBTreeList1->setCurrentIndex(QModelIndex());  // no node: the handler below does nothing
    dxDBTreeList1->clearSelection();
}

bool TfrmBaseCustomer::areaChosen() const
{
    // An area counts as chosen only with a focused node and an open, non-empty QTypeTree, whose
    // current row is then read as that area.
    return dxDBTreeList1->focusedNode().isValid() && QTypeTree->isActive() && !QTypeTree->isEmpty();
}

void TfrmBaseCustomer::dxDBTreeList1ChangeNode()
{
    if (filling_ || !areaChosen())
        return;
    // The filter takes fCode from QTypeTree's current row, so it depends on that row following the
    // focused node.
    filterByCode(QStringLiteral("fAreaCode"), QTypeTree->fieldByName(QStringLiteral("fCode")).asString(), CodeMatch::CodeTree);
}

void TfrmBaseCustomer::QBaseInfofAreaIDValidate(const QVariant& value)
{
    // Keys are compared as widgets::keyText strings by a linear scan of QArea. A null value, or an
    // id that QArea lacks, leaves fAreaCode unchanged. E.g. fAreaID 7, with row 3 holding fID 7,
    // copies row 3's fCode.
    const int row = value.isNull() ? -1 : [&] {
        const QString key = widgets::keyText(value);
        const int id = QArea->fieldIndex(QStringLiteral("fID"));
        for (int r = 0; r < QArea->recordCount(); ++r)
            if (widgets::keyText(QArea->valueAt(r, id)) == key)
                return r;
        return -1;
    }();
    if (row >= 0)
        QBaseInfo->fieldByName(QStringLiteral("fAreaCode")).setValue(QArea->valueAt(row, QArea->fieldIndex(QStringLiteral("fCode"))));
}

void TfrmBaseCustomer::QBaseInfoAfterInsert()
{
    const bool anyArea = areaChosen();
    // A new supplier takes the chosen area's id and code; with no area chosen, fAreaID is set to 0
    // and fAreaCode is left untouched.
    QBaseInfo->fieldByName(QStringLiteral("fAreaID")).setAsInteger(anyArea ? QTypeTree->fieldByName(QStringLiteral("fID")).asInteger() : 0);
    if (anyArea)
        QBaseInfo->fieldByName(QStringLiteral("fAreaCode")).setAsString(QTypeTree->fieldByName(QStringLiteral("fCode")).asString());
    QBaseInfo->fieldByName(QStringLiteral("fStatus")).setAsBoolean(true);
    // Switching back to the first tab lets dbedtCode, which sits on that tab, take the focus.
    if (PageControl1->currentIndex() != 0)
        PageControl1->setCurrentIndex(0);
    dbedtCode->setFocus();
}

// --- rules ---------------------------------------------------------------------------------

void TfrmBaseCustomer::dsBaseInfoStateChange()
{
    TfrmBaseInfoBase::dsBaseInfoStateChange();
    const bool editing = isEditing();
    // Every panel's boxes follow the edit state; DBedtPaySum and DBedtRemain also get their data
    // read-only state set directly below.
    for (QWidget* panel : {Panel1, Panel2, Panel3, Panel4})
        setEditsReadOnly(panel, !editing);
    DBedtPaySum->setDataReadOnly(!editing);
    DBedtRemain->setDataReadOnly(!editing);
    // Choosing an area or searching would drop the edit: neither is offered meanwhile.
    dxDBTreeList1->setEnabled(!editing);
    // The search window is checked first, because frmLookupProCus may still be null when this
    // handler runs.
    if (frmLookupProCus)
        frmLookupProCus->setSearchEnabled(!editing);
}

void TfrmBaseCustomer::acFilterExecute()
{
    // Created on demand when frmLookupProCus is null; the search is set from the edit state before
    // the window is shown.
    if (!frmLookupProCus) {
        frmLookupProCus = new TfrmLookupProCus(QBaseInfo, this);
        frmLookupProCus->onSearched = [this] { clearChosenArea(); };
    }
    frmLookupProCus->setSearchEnabled(!isEditing());
    frmLookupProCus->showOverOwner();
}
