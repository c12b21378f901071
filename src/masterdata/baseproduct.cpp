/*
 * The product master-data window over tProduct: a category tree beside tabs of edit boxes, a bill
 * of materials and a picture, with the product list below the tabs. Choosing a category filters
 * the list by that category's code on fTypeCode, and a new product takes the chosen category's id
 * and code and starts its own code with it. The BOM lines (QBOM) and the picture (QProductImage)
 * follow the current product through dsBaseInfo as master source; the lines are cached and written
 * either with an existing product's save in one transaction or alone by 保存BOM. The part list
 * QProducts is read only once the BOM tab shows and is read again after any post. The search
 * dialog frmLookupProduct is made in FormCreate and replaces the list's statement; while a product
 * is edited the tree, list and search are disabled.
 */
#include "masterdata/baseproduct.h"

#include "data/datamodule.h"
#include "data/global.h"
#include "forms/mainframe.h"
#include "masterdata/bom.h"
#include "masterdata/bompartdelegate.h"
#include "masterdata/log.h"
#include "masterdata/productfilter.h"
#include "masterdata/productpicture.h"
#include "platform/db/sql.h"
#include "platform/db/transaction.h"
#include "platform/os/filedialogs.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"
#include "platform/widgets/toolbar.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Registers the window under "frmBaseProduct"; the factory both creates it and stores it in the
// global pointer that the destructor and FormClose clear.
static const WindowRegistration registration(QStringLiteral("frmBaseProduct"),
                                             [] { return frmBaseProduct = new TfrmBaseProduct; });

namespace {

// Title shared by the confirmation and warning boxes below.
const QString kNotice = QStringLiteral("注意");

// Restores the normal cursor however the block is left.
struct WaitCursor {
    // The override cursor is stacked, so each constructor is paired with exactly one restore in
    // the destructor, also when an exception leaves the save.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Right-aligned label set to the left of its control in the panel grids.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

}  // namespace

// Order matters: queries first, then the actions (the BOM toolbar adds them), then the layout (it
// creates the tree and grids), then the wiring (it connects the tree and defines field handlers),
// and FormCreate last, once all of these exist.
TfrmBaseProduct::TfrmBaseProduct(QWidget* parent) : TfrmBaseInfoBase(parent)
{
    setObjectName(QStringLiteral("frmBaseProduct"));
    setWindowTitle(QStringLiteral("产品基础资料"));
    setWindowState(Qt::WindowMaximized);

    db::Connection* conn = connection();
    // Each query is owned by the window, named so it can be found, and uses the window's
    // connection.
    auto query = [&](const char* name, const QString& sql) {
        auto* q = new db::Query(conn, this);
        q->setObjectName(QLatin1String(name));
        q->setSQL(sql);
        return q;
    };
    QBaseInfo->setSQL(QStringLiteral("Select * from tProduct"));
    // Ordered by fCode, so the tree's rows come in code order.
    QTypeTree = query("QTypeTree", QStringLiteral("Select fID,fParentID,fCode,fName from tProductType\nOrder by fCode"));
    dsTypeTree = new db::DataSource(QTypeTree, this);
    dsTypeTree->setObjectName(QStringLiteral("dsTypeTree"));
    // With auto-edit off, the tree's data source does not start editing categories: the tree only
    // chooses.
    dsTypeTree->setAutoEdit(false);
    // The picker shows code and name in one column, so a category with code "01" and name "Tools"
    // reads "01_Tools"; fID is still what gets stored.
    QProductType = query("QProductType",
                         QStringLiteral("select fID,fParentID,fCode,fCode||'_'||fName as fName from tProductType"));
    adoqUnits = query("adoqUnits", QStringLiteral("select * from tUnits"));
    // :fID is bound from the master source set in wireDatasets, so the picture rows are those of
    // the current product.
    QProductImage = query("QProductImage", QStringLiteral("Select * from tProductImage\nWhere fProductID=:fID"));
    dsProductImage = new db::DataSource(QProductImage, this);
    dsProductImage->setObjectName(QStringLiteral("dsProductImage"));
    dsProductImage->setAutoEdit(false);
    QProducts = query("QProducts", QStringLiteral("Select fID,fCode,fName,fColor,fSpec,fUnitsName from vProduct"));
    // Cached updates keep added, changed and removed lines in memory until writeUpdates runs
    // inside a transaction; cancelUpdates drops them.
    QBOM = query("QBOM", QStringLiteral("select * from tBOM \nwhere fParentID= :fID"));
    QBOM->setCachedUpdates(true);
    dsBOM = new db::DataSource(QBOM, this);
    dsBOM->setObjectName(QStringLiteral("dsBOM"));
    // Read by the copy of a bill of materials, for the product chosen in the filter dialog.
    QCopyBOM = query("QCopyBOM", QStringLiteral("Select fPartID,fQty from tBOM \nwhere fParentID=:ProductID"));
    const db::ColumnType text50{db::FieldType::String, 0, 50};
    // Each sPart* field looks up the line's fPartID in QProducts by fID and shows that product's
    // column, so these columns draw on the part list that ensureParts opens and requeries.
    for (const auto& [name, column] : {std::pair{"sPartCode", "fCode"}, std::pair{"sPartName", "fName"},
                                       std::pair{"sPartColor", "fColor"}, std::pair{"sPartSpec", "fSpec"},
                                       std::pair{"sPartUnitsName", "fUnitsName"}})
        QBOM->addLookupField(QLatin1String(name), text50, {QStringLiteral("fPartID")}, QProducts, {QStringLiteral("fID")},
                             QLatin1String(column));

    // The actions must exist before buildLayout, which puts them on the BOM toolbar; wireDatasets
    // needs the tree that buildLayout creates.
    buildActions();
    buildLayout();
    wireDatasets();

    // Required fields are checked on save with these messages; fTypeID stays empty on a new
    // product when no category is chosen, so the save then stops here.
    addRequiredField(QStringLiteral("fCode"), QStringLiteral("产品编号不能为空，请重新输入！"));
    addRequiredField(QStringLiteral("fName"), QStringLiteral("产品名称不能为空，请重新输入！"));
    addRequiredField(QStringLiteral("fTypeID"), QStringLiteral("产品类别编号不能为空，请重新输入！"));
    addRequiredField(QStringLiteral("fUnitsName"), QStringLiteral("计量单位不能为空，请重新输入！"));
    addRequiredField(QStringLiteral("fStatus"), QStringLiteral("状态不能为空，请重新输入！"));
    addRequiredField(QStringLiteral("fIsPackage"), QStringLiteral("是否组装不能为空，请重新输入！"));
    // The code must be unique in tProduct.
    setUniqueCode(QStringLiteral("tProduct"), QStringLiteral("产品编码重复，请重新输入"));
    // A product that is a part in any bill of materials is refused deletion; the query needs only
    // one such row.
    addDeleteCheck(QStringLiteral("select 1 from tBOM where fPartID = :id limit 1"),
                   QStringLiteral("该产品是其他产品物料清单中的子件，不能删除。"));
    setFindColumns({{QStringLiteral("fCode"), QStringLiteral("存货代码")}, {QStringLiteral("fName"), QStringLiteral("存货名称")}});
    // 过滤 is shown and reopens the search dialog.
    showAction(acFilter);
    // Opens the queries and sets the first filter, now that the widgets and handlers it relies on
    // exist.
    FormCreate();
}

TfrmBaseProduct::~TfrmBaseProduct()
{
    // The details are not read again while the list is taken down.
    QBOM->setMasterSource(nullptr);
    QProductImage->setMasterSource(nullptr);
    // Cleared only if it still points to this window, so a newer window's pointer is left alone.
    if (frmBaseProduct == this)
        frmBaseProduct = nullptr;
}

// --- layout --------------------------------------------------------------------------------

QAction* TfrmBaseProduct::makeAction(const char* name, const QString& text, const QString& hint,
                                     const QKeySequence& key, int image, void (TfrmBaseProduct::*handler)())
{
    // Turns a member handler into the slot newAction takes; the lambda captures the window and the
    // handler pointer by value.
    return newAction(name, text, hint, key, image, [this, handler] { (this->*handler)(); });
}

void TfrmBaseProduct::buildActions()
{
    using W = TfrmBaseProduct;
    // 复制 (Ctrl+L) copies the current product into a new row; acCopyBom below shares the text and
    // differs in its hint.
    acCopy = makeAction("acCopy", QStringLiteral("复制"), QStringLiteral("复制"), QKeySequence(Qt::CTRL | Qt::Key_L), 17,
                        &W::acCopyExecute);
    acAddLine = makeAction("acAddLine", QStringLiteral("增加"), QStringLiteral("增加子件"), {}, 17, &W::acAddLineExecute);
    acCopyBom = makeAction("acCopyBom", QStringLiteral("复制"), QStringLiteral("复制BOM"), {}, 21, &W::acCopyBomExecute);
    acDelLine = makeAction("acDelLine", QStringLiteral("删除"), QStringLiteral("删除子件"), {}, 16, &W::acDelLineExecute);
    acSaveLine = makeAction("acSaveLine", QStringLiteral("保存"), QStringLiteral("保存BOM"), {}, 4, &W::acSaveLineExecute);
    acCancelLine = makeAction("acCancelLine", QStringLiteral("取消"), QStringLiteral("取消"), {}, 5, &W::acCancelLineExecute);

    // 复制 is the one item of the menu that drops down from 新增.
    pmCopy = new QMenu(this);
    pmCopy->setObjectName(QStringLiteral("pmCopy"));
    pmCopy->addAction(acCopy);
    // When the frame's toolbar has no button named tbtNew, the menu is not attached to any button.
    if (auto* tbtNew = ToolBar->findChild<QToolButton*>(QStringLiteral("tbtNew"))) {
        tbtNew->setMenu(pmCopy);
        // The main part of the button still runs 新增; only its arrow drops the menu.
        tbtNew->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void TfrmBaseProduct::buildLayout()
{
    // The whole client area: tree on the left, tabs over the product list on the right.
    auto* root = new QHBoxLayout(pnlClient);
    root->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, pnlClient);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    root->addWidget(Splitter1);

    // The category tree: only for choosing a category; categories are not moved here.
    dxDBTreeList1 = new widgets::DBTreeList(Splitter1);
    dxDBTreeList1->setObjectName(QStringLiteral("dxDBTreeList1"));
    dxDBTreeList1->setColumns({{QStringLiteral("fCode"), QStringLiteral("类别代码"), 16},
                               {QStringLiteral("fName"), QStringLiteral("类别名称"), 14}});
    // Categories cannot be moved by dragging in this tree.
    dxDBTreeList1->setDragDropEnabled(false);
    dxDBTreeList1->setDataSource(dsTypeTree);
    Splitter1->addWidget(dxDBTreeList1);

    Splitter2 = new QSplitter(Qt::Vertical, Splitter1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    PageControl1 = new QTabWidget(Splitter2);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = buildDataTab1();
    TabSheet2 = buildDataTab2();
    TabSheet3 = buildBomTab();
    TabSheet4 = buildPictureTab();
    PageControl1->addTab(TabSheet1, QStringLiteral("基础资料1"));
    PageControl1->addTab(TabSheet2, QStringLiteral("基础资料2"));
    PageControl1->addTab(TabSheet3, QStringLiteral("产品BOM"));
    PageControl1->addTab(TabSheet4, QStringLiteral("产品图样"));
    Splitter2->addWidget(PageControl1);
    // The part list (every product) is read the first time the bill of materials is shown.
    auto showParts = [this] {
        if (partsShown())
            os::guarded([this] { ensureParts(); });
    };
    connect(PageControl1, &QTabWidget::currentChanged, this, showParts);
    connect(dsBaseInfo, &db::DataSource::currentChanged, this, showParts);
    buildProductGrid();
    Splitter2->addWidget(dxDBGrid1);
    // Index 1 is the product list, so it takes the extra height and the tabs keep theirs.
    Splitter2->setStretchFactor(1, 1);
    Splitter1->addWidget(Splitter2);
    Splitter1->setStretchFactor(1, 1);
    // Initial widths: 220 for the tree, 800 for the tabs and list.
    Splitter1->setSizes({220, 800});
}

// The panel sits at the top of the tab with a stretch below it, so the rows keep their natural
// height; columns 0 and 2 hold labels and columns 1 and 3 hold the controls that take the width.
// The tab and panel are handed back through the references.
QGridLayout* TfrmBaseProduct::panelTab(const char* tabName, const char* panelName, QWidget*& tab, QWidget*& panel)
{
    tab = new QWidget;
    tab->setObjectName(QLatin1String(tabName));
    auto* outer = new QVBoxLayout(tab);
    panel = new QWidget(tab);
    panel->setObjectName(QLatin1String(panelName));
    outer->addWidget(panel);
    outer->addStretch(1);
    auto* grid = new QGridLayout(panel);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return grid;
}

// Binds the control to the given field of the current product, puts its label at the given column
// and the control in the next one; the label gets the control's parent.
template <class C>
C* TfrmBaseProduct::place(QGridLayout* grid, C* control, const char* name, const char* field, const QString& label,
                          int row, int col)
{
    control->setObjectName(QLatin1String(name));
    control->setDataSource(dsBaseInfo);
    control->setDataField(QLatin1String(field));
    grid->addWidget(caption(label, control->parentWidget()), row, col);
    grid->addWidget(control, row, col + 1);
    return control;
}

QWidget* TfrmBaseProduct::buildDataTab1()
{
    QWidget* tab = nullptr;
    QGridLayout* grid = panelTab("TabSheet1", "Panel1", tab, Panel1);
    auto edit = [&](const char* name, const char* field, const QString& label, int row, int col) {
        return place(grid, new widgets::DBEdit(Panel1), name, field, label, row, col);
    };
    dbedtCode = edit("dbedtCode", "fCode", QStringLiteral("产品代码："), 0, 0);
    // Codes are typed in upper case.
    dbedtCode->setCharCase(widgets::CharCase::Upper);

    // The box stores the category's fID; its fCode follows (QBaseInfo's fTypeID change handler).
    dxDBLookupTreeView1 = place(grid, new widgets::DBTreePicker(Panel1), "dxDBLookupTreeView1", "fTypeID",
                                QStringLiteral("产品类别："), 0, 2);
    dxDBLookupTreeView1->setListSource(QProductType);
    dxDBLookupTreeView1->setColumns({{QStringLiteral("fName"), QString(), 30}});
    dxDBLookupTreeView1->setDropDownRows(15);
    // A category cannot be cleared here, since fTypeID is required.
    dxDBLookupTreeView1->setAllowClear(false);
    // Drops down only while 保存 is enabled.
    dxDBLookupTreeView1->canDropDown = [this] { return dxDBLookupTreeView1DropDown(); };

    edit("dbedtName", "fName", QStringLiteral("产品名称："), 1, 0);
    edit("dbedtSpec", "fSpec", QStringLiteral("规    格："), 1, 2);
    edit("dbedtModel", "fmodel", QStringLiteral("产    地："), 2, 0);
    edit("dbedtBarcode", "fbarcode", QStringLiteral("条形码："), 2, 2);
    place(grid, new widgets::DBCurrencyEdit(Panel1), "dbedtXs", "fxs", QStringLiteral("包装系数："), 3, 0);

    // Only a listed unit can be chosen; the unit is stored by its name.
    dblkUnits = place(grid, new widgets::DBLookupCombo(Panel1), "dblkUnits", "fUnitsName", QStringLiteral("计量单位："), 3, 2);
    dblkUnits->setListSource(adoqUnits);
    dblkUnits->setKeyField(QStringLiteral("fName"));
    dblkUnits->setDisplayField(QStringLiteral("fName"));
    dblkUnits->setColumns({{QStringLiteral("fName"), QStringLiteral("单位名称"), 12}});
    // With free text off only a unit from tUnits can be entered.
    dblkUnits->setFreeText(false);

    place(grid, new widgets::DBCurrencyEdit(Panel1), "dbedtDcf", "fdcf", QStringLiteral("编    号："), 4, 0);
    auto* notes = new widgets::DBMemo(Panel1);
    notes->setObjectName(QStringLiteral("dbmemNotes"));
    notes->setDataSource(dsBaseInfo);
    notes->setDataField(QStringLiteral("fNotes"));
    notes->setMaximumHeight(70);
    // The label is aligned to the top, and the memo spans columns 1 to 3 so the notes get the full
    // width.
    grid->addWidget(caption(QStringLiteral("备    注："), Panel1), 5, 0, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(notes, 5, 1, 1, 3);
    return tab;
}

QWidget* TfrmBaseProduct::buildDataTab2()
{
    QWidget* tab = nullptr;
    QGridLayout* grid = panelTab("TabSheet2", "Panel2", tab, Panel2);
    struct NumberBox {
        const char* name;
        const char* field;
        const char* label;
        const char* format;
    };
    // Two boxes per row in table order: row i/2, column (i%2)*2. For i=3 (fRefPrice) that is row
    // 1, label in column 2, box in column 3; the eight boxes fill rows 0 to 3, so the check boxes
    // go on row 4.
    const NumberBox numbers[] = {
        {"dbedtRetailPrice", "fRetailPrice", "零 售 价：", "0.00"}, {"dbedtPrePrice", "fPrePrice", "成 本 价：", "0.0000"},
        {"dbedtWholePrice", "fWholePrice", "批 发 价：", "0.00"},   {"dbedtRefPrice", "fRefPrice", "参 考 价：", "0.00"},
        {"dbedtMinNum", "fMinNum", "最小库存：", "0.00"},           {"dbedtMaxNum", "fMaxNum", "最大库存：", "0.00"},
        {"dbedtMinSum", "fMinSum", "最小金额：", "0.00"},           {"dbedtMaxSum", "fMaxSum", "最大金额：", "0.00"},
    };
    int i = 0;
    for (const NumberBox& s : numbers) {
        auto* e = place(grid, new widgets::DBCurrencyEdit(Panel2), s.name, s.field, QString::fromUtf8(s.label), i / 2, (i % 2) * 2);
        e->setDisplayFormat(QLatin1String(s.format));
        ++i;
    }
    place(grid, new widgets::DBCheckBox(QStringLiteral("启用"), Panel2), "dbchkStatus", "fStatus", QStringLiteral("状    态："), 4, 0);
    place(grid, new widgets::DBCheckBox(QStringLiteral("组装"), Panel2), "dbchkIsPackage", "fIsPackage",
          QStringLiteral("是否组装："), 4, 2);
    return tab;
}

QWidget* TfrmBaseProduct::buildBomTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TabSheet3"));
    auto* layout = new QVBoxLayout(tab);
    ToolBar2 = new widgets::ToolBar(tab);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar2->setIconSize(QSize(16, 16));
    ToolBar2->addAction(acAddLine);
    ToolBar2->addAction(acCopyBom);
    ToolBar2->addAction(acDelLine);
    ToolBar2->addSeparator();
    ToolBar2->addAction(acSaveLine);
    ToolBar2->addAction(acCancelLine);
    layout->addWidget(ToolBar2);

    wwDGBom = new widgets::DBGrid(tab);
    wwDGBom->setObjectName(QStringLiteral("wwDGBom"));
    wwDGBom->setFooterVisible(false);
    wwDGBom->setGroupPanelVisible(false);
    // Column 0 holds fPartID; its delegate shows the part's code rather than the id.
    QList<widgets::GridColumn> columns = masterdata::gridColumns({{"fPartID", "子产品代码"},
                                                                   {"sPartName", "名称"},
                                                                   {"sPartColor", "颜色"},
                                                                   {"fQty", "用量", "0.00"},
                                                                   {"sPartSpec", "规格"},
                                                                   {"sPartUnitsName", "单位"}});
    columns[0].widthChars = 14;
    columns[1].widthChars = 20;
    wwDGBom->setColumns(columns);
    wwDGBom->setDataSource(dsBOM);
    // Read-only until dsBaseInfoStateChange finds a saved product being edited.
    wwDGBom->setReadOnly(true);
    // The part cell shows the part's code and is edited through the product box.
    auto* partDelegate = new BomPartDelegate(QProducts, wwDGBom);
    // The part list is read or refreshed before the box opens, so products saved since are
    // offered.
    partDelegate->prepareList = [this] { ensureParts(); };
    wwDGBom->view()->setItemDelegateForColumn(0, partDelegate);
    layout->addWidget(wwDGBom, 1);
    return tab;
}

QWidget* TfrmBaseProduct::buildPictureTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TabSheet4"));
    auto* layout = new QHBoxLayout(tab);
    imgProduct = new widgets::DBImage(tab);
    imgProduct->setObjectName(QStringLiteral("imgProduct"));
    imgProduct->setFrameShape(QFrame::StyledPanel);
    imgProduct->setMinimumSize(240, 180);
    imgProduct->setDataSource(dsProductImage);
    imgProduct->setDataField(QStringLiteral("fImage"));
    layout->addWidget(imgProduct, 1);
    auto* buttons = new QVBoxLayout;
    // Enter does not press these buttons (no auto-default), and each click runs its handler under
    // os::guarded.
    auto button = [&](const char* name, const QString& text, void (TfrmBaseProduct::*handler)()) {
        auto* b = new QPushButton(text, tab);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { os::guarded([&] { (this->*handler)(); }); });
        buttons->addWidget(b);
        return b;
    };
    btSelectPic = button("btSelectPic", QStringLiteral("选择图片[&S]"), &TfrmBaseProduct::btSelectPicClick);
    btDeletePic = button("btDeletePic", QStringLiteral("删除图片[&D]"), &TfrmBaseProduct::btDeletePicClick);
    btPicSaveAs = button("btPicSaveAs", QStringLiteral("图片另存[&O]"), &TfrmBaseProduct::btPicSaveAsClick);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return tab;
}

void TfrmBaseProduct::buildProductGrid()
{
    // The product list over dsBaseInfo; choosing a row makes that product current, which the
    // master sources follow.
    dxDBGrid1 = new widgets::DBGrid(Splitter2);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setReadOnly(true);
    dxDBGrid1->setFooterVisible(false);
    dxDBGrid1->setGroupPanelVisible(false);
    dxDBGrid1->setColumns(masterdata::gridColumns({{"fCode", "产品代码"},
                                                   {"fName", "产品名称"},
                                                   {"fSpec", "规格"},
                                                   {"fUnitsName", "单位"},
                                                   {"fPrePrice", "单价", "0.0000"},
                                                   {"fbarcode", "条形码"},
                                                   {"fxs", "系数"}}));
    dxDBGrid1->setDataSource(dsBaseInfo);
}

void TfrmBaseProduct::wireDatasets()
{
    // Both detail queries are read again with :fID of each new current product.
    QProductImage->setMasterSource(dsBaseInfo);
    QBOM->setMasterSource(dsBaseInfo);
    connect(dxDBTreeList1, &widgets::DBTreeList::changeNode, this, [this] { os::guarded([this] { dxDBTreeList1ChangeNode(); }); });

    // The category's code follows its id, whoever sets it.
    QBaseInfo->defineField(QStringLiteral("fTypeID"))->onChange = [this](db::Field& f) {
        if (f.isNull() || !QProductType->isActive())
            return;
        const int id = QProductType->fieldIndex(QStringLiteral("fID"));
        const int code = QProductType->fieldIndex(QStringLiteral("fCode"));
        for (int r = 0; r < QProductType->recordCount(); ++r)
            if (QProductType->valueAt(r, id).toLongLong() == f.asInteger()) {
                QBaseInfo->fieldByName(QStringLiteral("fTypeCode")).setAsString(QProductType->valueAt(r, code).toString());
                return;
            }
    };
    // Whichever way the edit is cancelled (取消, the close question's No), the cached lines and a
    // picture not yet saved go with it.
    QBaseInfo->beforeCancel = [this](db::Query&) {
        QBOM->cancelUpdates();
        QProductImage->cancel();
    };

    // A line can only be added under a product that is open and has an fID.
    QBOM->beforeInsert = [this](db::Query&) { QBOMBeforeInsert(); };
    QBOM->afterInsert = [this](db::Query&) { QBOMAfterInsert(); };
    // Each part entered is checked against the product and the other lines before it is taken.
    QBOM->defineField(QStringLiteral("fPartID"))->onValidate = [this](db::Field& f, const QVariant& v) { QBOMfPartIDValidate(f, v); };

    QProductImage->afterInsert = [this](db::Query&) { QProductImageAfterInsert(); };
    // 图片另存 is re-enabled or disabled whenever the picture's data, current row or state changes.
    auto picture = [this] { os::guarded([this] { dsProductImageDataChange(); }); };
    connect(dsProductImage, &db::DataSource::dataChanged, this, picture);
    connect(dsProductImage, &db::DataSource::recordChanged, this, picture);
    connect(dsProductImage, &db::DataSource::stateChanged, this, picture);
}

// --- creation, closing, enabling -------------------------------------------------------------

void TfrmBaseProduct::FormCreate()
{
    // The tree needs its rows before the first filter runs.
    if (!QTypeTree->isActive())
        QTypeTree->open();
    // Set before the tree handler runs: an empty FBaseSQL is how dxDBTreeList1ChangeNode knows the
    // window is not yet created.
    FBaseSQL = QStringLiteral("Select * from tProduct");
    // Opened before any fTypeID is set, so the fTypeCode lookup can find the codes.
    if (!QProductType->isActive())
        QProductType->open();
    // The list opens on the first category in code order (not on every product first).
    dxDBTreeList1ChangeNode();
    TfrmBaseInfoBase::FormCreate();
    if (!adoqUnits->isActive())
        adoqUnits->open();
    if (!QBOM->isActive())
        QBOM->open();
    if (!QProductImage->isActive())
        QProductImage->open();
    // Called once so the actions, buttons and read-only states match the state the window opens
    // in.
    dsBaseInfoStateChange();
    dsProductImageDataChange();

    // The dialog is made once, owned by the window; its searches go to searchProducts and it is
    // shown with the window.
    if (!frmLookupProduct) {
        frmLookupProduct = new TfrmLookupProduct(this);
        frmLookupProduct->onSearch = [this](const masterdata::ProductSearch& s) { searchProducts(s); };
        frmLookupProduct->showOverOwner();
    }
}

void TfrmBaseProduct::FormClose()
{
    // The global is cleared only when it still names this window; the dialog, a child of the
    // window, is only hidden because it is freed with it.
    TfrmBaseInfoBase::FormClose();
    if (frmBaseProduct == this)
        frmBaseProduct = nullptr;
    if (frmLookupProduct && frmLookupProduct->parent() == this)
        frmLookupProduct->hide();  // freed with the window
}

bool TfrmBaseProduct::editingExisting() const
{
    // True only in Edit state on a row with an fID; a new product (Insert state) is false, so its
    // lines and picture wait until it is saved.
    return QBaseInfo->state() == db::DataSetState::Edit && !QBaseInfo->fieldByName(QStringLiteral("fID")).isNull();
}

qint64 TfrmBaseProduct::productId() const
{
    // 0 while the list is closed.
    return QBaseInfo->isActive() ? QBaseInfo->fieldByName(QStringLiteral("fID")).asInteger() : 0;
}

void TfrmBaseProduct::dsBaseInfoStateChange()
{
    // The BOM and picture actions need a saved product in edit; 复制 needs the right to add and no
    // edit in progress. The tree, list and search are disabled while editing so the current
    // product cannot be changed under an edit.
    TfrmBaseInfoBase::dsBaseInfoStateChange();
    const bool editing = isEditing();
    const bool existing = QBaseInfo->isActive() && editingExisting();
    acCopy->setEnabled(FCanNew && !editing);
    acAddLine->setEnabled(existing);
    for (QAction* a : {acCopyBom, acSaveLine, acCancelLine})
        a->setEnabled(existing);
    btSelectPic->setEnabled(existing);
    btDeletePic->setEnabled(existing);
    acDelLine->setEnabled(editing);
    wwDGBom->setReadOnly(!existing);
    dxDBTreeList1->setEnabled(!editing);
    dxDBGrid1->setEnabled(!editing);
    setEditsReadOnly(Panel1, !editing);
    setEditsReadOnly(Panel2, !editing);
    if (frmLookupProduct)
        frmLookupProduct->setSearchEnabled(!editing);
}

bool TfrmBaseProduct::dxDBLookupTreeView1DropDown() { return acSave->isEnabled(); }

// --- list: category filter, search, new row, copy ------------------------------------------

bool TfrmBaseProduct::categoryChosen() const
{
    // A category is chosen only when a node is focused and the tree's query is open and holds
    // rows.
    return dxDBTreeList1->focusedNode().isValid() && QTypeTree->isActive() && !QTypeTree->isEmpty();
}

void TfrmBaseProduct::dxDBTreeList1ChangeNode()
{
    if (FBaseSQL.isEmpty() || !categoryChosen())
        return;  // the tree filling itself before the window is created, or no node highlighted
    // The code is trimmed before filtering, so " 01 " filters by "01".
    const QString code = QTypeTree->fieldByName(QStringLiteral("fCode")).asString().trimmed();
    filterByCode(QStringLiteral("fTypeCode"), code, CodeMatch::CodePrefix);
}

void TfrmBaseProduct::searchProducts(const masterdata::ProductSearch& search)
{
    // Ignored during an edit, since the search replaces the list under the current row.
    if (isEditing())
        return;
    // The list's statement and parameters come from the dialog's choices.
    setListStatement(masterdata::productSearchSql(search), search.params);
    // The search is the filter in force now: no category stays highlighted, so a click on
    // any category, the one highlighted before included, chooses it again.
    dxDBTreeList1->setCurrentIndex(QModelIndex());
    dxDBTreeList1->clearSelection();
}

void TfrmBaseProduct::acFilterExecute()
{
    // Does nothing when the dialog no longer exists.
    if (!frmLookupProduct)
        return;
    frmLookupProduct->showOverOwner();
}

void TfrmBaseProduct::acNewExecute()
{
    // The first tab and the code box are made current before the base inserts the row, which runs
    // QBaseInfoAfterInsert.
    PageControl1->setCurrentWidget(TabSheet1);
    dbedtCode->setFocus();
    TfrmBaseInfoBase::acNewExecute();
}

void TfrmBaseProduct::QBaseInfoAfterInsert()
{
    // With a category chosen the new product takes its id and code, and its own code starts as the
    // category's code: category "0102" gives fCode "0102", with the caret placed at the start.
    if (categoryChosen()) {
        // Setting fTypeID also runs its change handler, which copies the code from QProductType;
        // the next lines set fTypeCode from the tree node as well.
        QBaseInfo->fieldByName(QStringLiteral("fTypeID")).setValue(QTypeTree->fieldByName(QStringLiteral("fID")).value());
        const QString code = QTypeTree->fieldByName(QStringLiteral("fCode")).asString();
        QBaseInfo->fieldByName(QStringLiteral("fTypeCode")).setAsString(code);
        QBaseInfo->fieldByName(QStringLiteral("fCode")).setAsString(code);
    }
    // Both flags start as true on every new product.
    QBaseInfo->fieldByName(QStringLiteral("fStatus")).setAsBoolean(true);
    QBaseInfo->fieldByName(QStringLiteral("fIsPackage")).setAsBoolean(true);
    if (PageControl1->currentWidget() != TabSheet1)
        PageControl1->setCurrentWidget(TabSheet1);
    dbedtCode->setCursorPosition(0);
}

void TfrmBaseProduct::acCopyExecute()
{
    static const char* const texts[] = {"fName", "fEnglishName", "fSpec", "fColor", "fUnitsName", "fLevel"};
    static const char* const numbers[] = {"fRetailPrice", "fPrePrice", "fWholePrice", "fRefPrice",
                                          "fMinNum",      "fMaxNum",   "fMinSum",     "fMaxSum"};
    static const char* const flags[] = {"fStatus", "fIsPackage"};
    // Values are read before append moves to the new row; with an empty or closed list the copy
    // gets empty texts, default decimals and false flags.
    const bool source = QBaseInfo->isActive() && !QBaseInfo->isEmpty();
    auto field = [this](const char* name) -> db::Field& { return QBaseInfo->fieldByName(QLatin1String(name)); };
    QList<QString> textValues;
    QList<db::Decimal> numberValues;
    QList<bool> flagValues;
    for (const char* f : texts)
        textValues << (source ? field(f).asString() : QString());
    for (const char* f : numbers)
        numberValues << (source ? field(f).asDecimal() : db::Decimal());
    // The copied flags overwrite the true defaults set on insert; fields outside these lists, such
    // as fCode, fbarcode and fxs, are not copied.
    for (const char* f : flags)
        flagValues << (source && field(f).asBoolean());
    const QString notes = source ? field("fNotes").asString() : QString();

    // The code, the category (id and code together) and the defaults come from the tree's node.
    QBaseInfo->append();
    for (int i = 0; i < int(std::size(texts)); ++i)
        field(texts[i]).setAsString(textValues[i]);
    for (int i = 0; i < int(std::size(numbers)); ++i)
        field(numbers[i]).setAsDecimal(numberValues[i]);
    for (int i = 0; i < int(std::size(flags)); ++i)
        field(flags[i]).setAsBoolean(flagValues[i]);
    field("fNotes").setAsString(notes);
}

// --- save ----------------------------------------------------------------------------------

void TfrmBaseProduct::acSaveExecute()
{
    // An existing product is saved with its lines and picture in one transaction; a new product
    // cannot have lines or a picture yet.
    if (!isEditing())
        return;
    if (editingExisting())
        saveExistingProduct();
    else
        TfrmBaseInfoBase::acSaveExecute();  // a new product writes its row only
}

void TfrmBaseProduct::QBaseInfoAfterPost()
{
    TfrmBaseInfoBase::QBaseInfoAfterPost();
    // The part list offers what was saved from its next use on: the part box opening, a copy,
    // the bill of materials shown for another product. (The saved product's own lines never
    // show it, so the list is not read while the save runs.)
    FPartsStale = true;
}

void TfrmBaseProduct::QBaseInfoBeforeDelete()
{
    // Runs the frame's checks first, then removes the product's lines, picture and technics rows
    // by its id.
    TfrmBaseInfoBase::QBaseInfoBeforeDelete();
    const QVariantMap id{{QStringLiteral("id"), QBaseInfo->fieldByName(QStringLiteral("fID")).value()}};
    db::Connection* c = connection();
    c->execute(QStringLiteral("delete from tBOM where fParentID = :id"), id);
    c->execute(QStringLiteral("delete from tProductImage where fProductID = :id"), id);
    c->execute(QStringLiteral("delete from tProductTechnics where fProductID = :id"), id);
}

// The part list matters only while the BOM tab is current.
bool TfrmBaseProduct::partsShown() const { return PageControl1->currentWidget() == TabSheet3; }

void TfrmBaseProduct::ensureParts()
{
    // Opens the list the first time and requeries it when a post made it stale; the flag is
    // cleared before reading.
    if (QProducts->isActive() && !FPartsStale)
        return;
    FPartsStale = false;
    if (QProducts->isActive())
        QProducts->requery();
    else
        QProducts->open();
}

void TfrmBaseProduct::checkBomLines()
{
    // A negative row means every line has a part; otherwise the BOM tab is shown on that line and
    // the save is aborted with a message.
    const int row = masterdata::firstLineWithoutPart(*QBOM);
    if (row < 0)
        return;
    PageControl1->setCurrentWidget(TabSheet3);
    QBOM->moveTo(row);
    const QString text = QStringLiteral("子件不能为空，请选择子件或删除该行！");
    qCInfo(lcMasterdata).noquote() << objectName() << "refused:" << text;
    os::showMessage(text);
    throw db::Abort();
}

void TfrmBaseProduct::saveExistingProduct()
{
    // Everything is checked before anything is written.
    widgets::updateRecord(dsBaseInfo);
    widgets::updateRecord(dsBOM);
    checkRequiredFields();
    // Posts a line being edited into the cache, so checkBomLines sees every line.
    QBOM->checkBrowseMode();
    checkBomLines();
    // When settleUnknownWrite returns true the save ends here and nothing more is written.
    if (settleUnknownWrite())
        return;

    WaitCursor wait;
    bool productPosted = false;
    bool picturePosted = false;
    try {
        // The product row, a picture being edited and the cached lines are written together;
        // without the commit nothing of them stays.
        db::Transaction transaction(*connection());
        postEdit();
        productPosted = true;
        if (QProductImage->isEditing()) {
            QProductImage->post();
            picturePosted = true;
        }
        QBOM->writeUpdates();
        transaction.commit();
        // If the commit throws, the cache still holds the lines, ready for the next save.
        QBOM->commitUpdates();  // marked written only once the transaction committed
    } catch (const std::exception& e) {
        // Rolled back (the transaction has left its scope), so the database holds none of it
        // (or, its commit's outcome not known, the next save learns it first): the input goes
        // back on screen, ready to save again; the lines stay held.
        const QVariantList written = productPosted ? QBaseInfo->currentValues() : QVariantList();
        if (productPosted)
            QBaseInfo->reopenLastPost();
        const bool unknown = holdUnknownWrite(e, written);
        if (picturePosted)
            QProductImage->reopenLastPost();
        // An os::Abort passes on unchanged, with no second message.
        if (dynamic_cast<const os::Abort*>(&e))
            throw;  // refused or already reported by the frame
        // An unknown outcome or a duplicate part already reported ends silently; any other error
        // is logged and shown.
        if (unknown || reportPartStoredTwice(e))
            throw db::Abort();
        const QString text = QStringLiteral("存盘失败！\r\n") + os::errorText(e);
        qCWarning(lcMasterdata).noquote() << objectName() << text;
        os::showErrorDialog(text);
        throw db::Abort();
    }
}

void TfrmBaseProduct::savedMeanwhile(const QVariant& key)
{
    // The lines and the picture were stored with the row.
    QBOM->commitUpdates();
    if (QProductImage->isEditing())
        QProductImage->cancel();
    TfrmBaseInfoBase::savedMeanwhile(key);  // both read again with the row
}

// --- bill of materials ---------------------------------------------------------------------

void TfrmBaseProduct::QBOMBeforeInsert()
{
    // No line without a product that is open and saved.
    if (!QBaseInfo->isActive() || QBaseInfo->fieldByName(QStringLiteral("fID")).isNull())
        throw db::Abort();
}

void TfrmBaseProduct::QBOMAfterInsert()
{
    // A new line belongs to the current product with a quantity of 1.
    QBOM->fieldByName(QStringLiteral("fParentID")).setAsInteger(productId());
    QBOM->fieldByName(QStringLiteral("fQty")).setAsDecimal(db::Decimal::fromInt(1));
}

void TfrmBaseProduct::QBOMfPartIDValidate(db::Field& field, const QVariant& value)
{
    // An empty part is let through here; checkBomLines refuses it at save.
    const QVariant part = field.convert(value);
    if (part.isNull())
        return;
    // The part is checked against the current product and the lines' parts, passing the current
    // line's number; any result but Ok shows its message and aborts, so the value is not taken.
    const masterdata::BomPartCheck check = masterdata::checkBomPart(*connection(), productId(), part.toLongLong(),
                                                                    masterdata::bomParts(*QBOM, QBOM->recNo()));
    if (check == masterdata::BomPartCheck::Ok)
        return;
    const QString text = masterdata::bomCheckMessage(check);
    qCInfo(lcMasterdata).noquote() << objectName() << "refused part" << part.toLongLong() << text;
    os::showErrorDialog(text);
    throw db::Abort();
}

// Runs the line's before- and after-insert handlers.
void TfrmBaseProduct::acAddLineExecute() { QBOM->append(); }

void TfrmBaseProduct::acDelLineExecute()
{
    // Removes only when there is a line, or one being inserted.
    if (QBOM->isActive() && (QBOM->isEditing() || !QBOM->isEmpty()))
        QBOM->remove();
}

void TfrmBaseProduct::saveBomLines()
{
    // Writes the lines alone in their own transaction, after the same line checks as the product
    // save.
    widgets::updateRecord(dsBOM);
    QBOM->checkBrowseMode();
    checkBomLines();
    WaitCursor wait;
    try {
        db::Transaction transaction(*connection());
        QBOM->writeUpdates();
        transaction.commit();
        QBOM->commitUpdates();
    } catch (const os::Abort&) {
        throw;
    } catch (const std::exception& e) {
        // A duplicate part is shown by reportPartStoredTwice; any other failure becomes an
        // os::Error carrying its text.
        if (reportPartStoredTwice(e))
            throw db::Abort();  // the cache keeps the changes
        const QString text = QStringLiteral("存盘失败！\r\n") + os::errorText(e);
        qCWarning(lcMasterdata).noquote() << objectName() << text;
        throw os::Error(text);  // the cache keeps the changes
    }
}

bool TfrmBaseProduct::reportPartStoredTwice(const std::exception& e)
{
    // Only a database error that is a unique violation on tBOM's fPartID, for this connection's
    // provider, counts; it is shown on the BOM tab and true tells the caller to abort silently.
    const auto* error = dynamic_cast<const db::DatabaseError*>(&e);
    if (!error || !db::sql::isUniqueViolation(connection()->provider(), *error, QStringLiteral("tBOM"), QStringLiteral("fPartID")))
        return false;
    const QString text = masterdata::bomCheckMessage(masterdata::BomPartCheck::Exists);
    qCInfo(lcMasterdata).noquote() << objectName() << "refused by the database:" << text;
    PageControl1->setCurrentWidget(TabSheet3);
    os::showErrorDialog(text);
    return true;
}

void TfrmBaseProduct::acSaveLineExecute() { saveBomLines(); }

void TfrmBaseProduct::acCancelLineExecute()
{
    // After confirmation (OK is the default) every cached line change since the last write is
    // dropped.
    if (os::messageBox(QStringLiteral("您确定要取消BOM的修改吗?"), kNotice, os::Icon::Warning, os::Ok | os::Cancel, os::Ok)
        == os::Ok)
        QBOM->cancelUpdates();
}

void TfrmBaseProduct::acCopyBomExecute()
{
    // The part list is read first, so refused parts can be named.
    ensureParts();
    if (!frmProductFilter)
        frmProductFilter = new TfrmProductFilter(this);
    frmProductFilter->ShowModal();
    // The dialog is made once and reused; a SelectedID of zero or below means nothing was chosen.
    if (SelectedID <= 0)
        return;
    const QList<masterdata::BomLine> lines = masterdata::readBomLines(*QCopyBOM, SelectedID);
    // The source product's lines are offered to this product's cache; the refused ones come back
    // with their reasons.
    const auto refused = masterdata::appendBomLines(*QBOM, *connection(), productId(), lines);
    if (refused.isEmpty())
        return;
    // The refused parts are named together, each with its reason.
    const int id = QProducts->fieldIndex(QStringLiteral("fID"));
    const int code = QProducts->fieldIndex(QStringLiteral("fCode"));
    const int name = QProducts->fieldIndex(QStringLiteral("fName"));
    QStringList names;
    for (const auto& [line, check] : refused) {
        // A part not found in QProducts is named by its id alone; part 15 with code "A01" and name
        // "Bolt" reads "A01 Bolt：" followed by its reason.
        QString part = QString::number(line.partId);
        for (int r = 0; r < QProducts->recordCount(); ++r)
            if (QProducts->valueAt(r, id).toLongLong() == line.partId) {
                part = QProducts->valueAt(r, code).toString() + QLatin1Char(' ') + QProducts->valueAt(r, name).toString();
                break;
            }
        names << part + QStringLiteral("：") + masterdata::bomCheckMessage(check);
    }
    const QString text = QStringLiteral("以下子件未复制：\n") + names.join(QLatin1Char('\n'));
    qCInfo(lcMasterdata).noquote() << objectName() << text;
    os::messageBox(text, kNotice, os::Icon::Warning, os::Ok);
}

// --- picture -------------------------------------------------------------------------------

void TfrmBaseProduct::dsProductImageDataChange()
{
    // 另存 is enabled only when fImage holds bytes that QImageReader recognizes as a picture; no row
    // or empty bytes leave it disabled.
    QByteArray bytes;
    if (QProductImage->isActive() && !QProductImage->isEmpty())
        bytes = QProductImage->fieldByName(QStringLiteral("fImage")).asBytes();
    bool readable = false;
    if (!bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        readable = QImageReader(&buffer).canRead();
    }
    btPicSaveAs->setEnabled(readable);
}

void TfrmBaseProduct::QProductImageAfterInsert()
{
    // The picture row belongs to the current product.
    QProductImage->fieldByName(QStringLiteral("fProductID")).setAsInteger(productId());
}

void TfrmBaseProduct::btSelectPicClick()
{
    const QString path = os::getOpenFileName(this, QStringLiteral("图片文件(*.jpg; *.jpeg; *.png)|*.jpg;*.jpeg;*.png"),
                                             QStringLiteral("选择图片"));
    if (path.isEmpty())
        return;
    // Read before the row is touched: a file that holds no picture changes nothing.
    const QByteArray bytes = masterdata::pictureFileBytes(path);
    // Appends when there is no picture row, edits the existing one otherwise, and leaves a row
    // already in edit as it is.
    if (QProductImage->isEmpty() && !QProductImage->isEditing())
        QProductImage->append();
    else if (!QProductImage->isEditing())
        QProductImage->edit();
    QProductImage->fieldByName(QStringLiteral("fImage")).setAsBytes(bytes);
}

void TfrmBaseProduct::btDeletePicClick()
{
    // Nothing to delete when the query is closed or holds no row and none is being inserted.
    if (!QProductImage->isActive() || (QProductImage->isEmpty() && !QProductImage->isEditing()))
        return;
    if (os::messageBox(QStringLiteral("您确定要删除当前图片吗?"), kNotice, os::Icon::Warning, os::Ok | os::Cancel, os::Ok)
        != os::Ok)
        return;
    if (QProductImage->state() == db::DataSetState::Insert) {
        QProductImage->cancel();  // never saved: nothing to delete
        return;
    }
    // A saved picture is deleted at once in its own transaction, not with the product's save; if
    // remove throws, the transaction leaves its scope uncommitted.
    db::Transaction transaction(*connection());
    QProductImage->remove();
    transaction.commit();
}

void TfrmBaseProduct::btPicSaveAsClick()
{
    // The proposed file name is the product's trimmed code.
    const QString proposed = QBaseInfo->isActive() ? QBaseInfo->fieldByName(QStringLiteral("fCode")).asString().trimmed() : QString();
    QString path = os::getSaveFileName(this, QStringLiteral("图片文件(*.jpg)|*.jpg"), QStringLiteral("保存图片"), proposed);
    if (path.isEmpty())
        return;
    // A name with no suffix gets ".jpg", so "A01" becomes "A01.jpg".
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".jpg");
    if (QFileInfo::exists(path)
        && os::messageBox(QStringLiteral("文件已经存在，是否覆盖？"), kNotice, os::Icon::Warning, os::Ok | os::Cancel, os::Ok)
               != os::Ok)
        return;
    // A failure to write is logged and shown here and does not propagate.
    try {
        masterdata::savePictureFile(QProductImage->fieldByName(QStringLiteral("fImage")).asBytes(), path);
    } catch (const std::exception& e) {
        qCWarning(lcMasterdata).noquote() << objectName() << "保存文件失败！" << os::errorText(e);
        os::showErrorDialog(QStringLiteral("保存文件失败！"));
    }
}
