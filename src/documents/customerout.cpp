/*
 * Runs the purchase-order window on top of TfrmBillBase. The header QMaster reads tsellout and the
 * lines QDetail read tSellOutSub. Supplier, warehouse and product texts are shown through lookup
 * fields fed by the lists built in createDatasets. On a line, a quantity change looks up a price
 * and then recomputes the amount from quantity × unit price. Saving runs as a chain.
 * QMasterBeforePost issues a manual number for a new order. QMasterBeforeCommit, while
 * chainRunning_ is set, registers the products and updates the price list from the lines.
 * acSaveExecute reports any failure of that step and then prints through grpt. Errors reach the
 * user through errorBox followed by db::Abort.
 */
#include "documents/customerout.h"

#include "data/datamodule.h"
#include "data/global.h"
#include "documents/billnumbering.h"
#include "documents/log.h"
#include "documents/ordersavechain.h"
#include "forms/mainframe.h"
#include "masterdata/customerfilter.h"
#include "masterdata/infobase.h"
#include "masterdata/productfilter.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"
#include "platform/os/text.h"
#include "platform/widgets/fieldlink.h"

#if __has_include("documents/lookupcustomerout.h")
#include "documents/lookupcustomerout.h"
// Decides whether acFindExecute opens the order search window and whether FormClose clears its
// global pointer.
#define HAVE_ORDER_SEARCH 1
#endif

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTreeView>

// The factory stores the new window in the global frmCustomerOut; FormClose clears that pointer
// again when it is this window.
static const WindowRegistration reg("frmCustomerOut", [] { return frmCustomerOut = new TfrmCustomerOut; });

namespace {

// A string column type whose size is the third member.
db::ColumnType text(int size) { return {db::FieldType::String, 0, size}; }

// A null field yields an empty string instead of converting the null.
QString trimmedText(const db::Field& f) { return f.isNull() ? QString() : f.asString().trimmed(); }

// A product attribute counts when it holds text: blank texts are stored as ''.
bool hasValue(const db::Field& f) { return !trimmedText(f).isEmpty(); }

}  // namespace

TfrmCustomerOut::TfrmCustomerOut(QWidget* parent) : TfrmBillBase(parent)
{
    setObjectName(QStringLiteral("frmCustomerOut"));
    setWindowTitle(QStringLiteral("采购单"));
    setWindowState(Qt::WindowMaximized);
    lblBillCaption->setText(QStringLiteral("采购单"));
    FBillTypeID = documents::PurchaseOrder;

    // Datasets come first because the header widgets and grid columns bind to these queries and
    // sources. FormCreate runs last, once everything exists.
    createDatasets();
    buildHeader();
    buildLines();
    setSumFooterFields(QStringLiteral("fQty"), QStringLiteral("fMoney"));
    // Unlike the framework, this window shows the maker.
    lblMaker->show();
    dbedtMaker->show();

    // The lists that the header and the lines look values up in; a failure here opens no window.
    // The product list (tens of thousands of rows) waits until the user drops it down; the
    // products of the lines follow the order.
    for (db::Query* q : {QCustomer, QStorage, QSellOrder})
        q->open();
    // On failure, FormCreate reports the error and schedules the window's closing instead of
    // finishing the setup.
    FormCreate();
}

TfrmCustomerOut::~TfrmCustomerOut() = default;

// --- datasets ------------------------------------------------------------------------------

void TfrmCustomerOut::createDatasets()
{
    // QCustomer feeds both the supplier combo and the header lookup fields, so it must stay open
    // while orders are shown.
    QCustomer = makeQuery("QCustomer", QStringLiteral("Select fID,fCode,fName,faddress,ftel ,fRelation,ffullname from tCustomer\norder by fcode,fname"));
    dsCustomer = new db::DataSource(QCustomer, this);
    dsCustomer->setObjectName(QStringLiteral("dsCustomer"));
    QProducts = makeQuery("QProducts", QStringLiteral("select * from tproduct"));
    // Only the products used by the current order. The line lookup fields read from this small set
    // rather than from the full QProducts list.
    QLineProducts = makeQuery("QLineProducts", QStringLiteral(
        "select fID, fCode, fName, fSpec, fColor, fUnitsName, fPrePrice from tProduct\n"
        "where fID in (select fResID from tSellOutSub where fID = :fID)"));
    // The :fID parameter follows the current header row through dsMaster, so the set changes with
    // the order shown.
    QLineProducts->setMasterSource(dsMaster);
    QStorage = makeQuery("QStorage", QStringLiteral("select fId,fCode,fName from tStorage Order by fCode"));
    QSellOrder = makeQuery("QSellOrder", QStringLiteral("Select fID,fNO,fCustomerID from vSOWorking"));
    QStorageManager = makeQuery("QStorageManager", QStringLiteral("select fID,fCode,fName from vStorageManager"));
    Qseller = makeQuery("Qseller", QStringLiteral("Select fcode,fname from tseller order by fcode"));
    QSHCH = makeQuery("QSHCH", QStringLiteral("Select * FROM VIEW_SHCH ORDER BY FSHCH"));
    Qwlgs = makeQuery("Qwlgs", QStringLiteral("Select * FROM VIEW_wlgs ORDER BY fwlgs"));
    qunits = makeQuery("qunits", QStringLiteral("select * from tunits order by fid"));
    Qcp = makeQuery("Qcp", QStringLiteral("select * from view_cpinfo  order by fname"));
    qcpmc = makeQuery("qcpmc", QStringLiteral("select * from view_cpname  order by fname"));
    qcpgg = makeQuery("qcpgg", QStringLiteral("select * from view_cpgg  order by fspec"));
    qcpys = makeQuery("qcpys", QStringLiteral("select * from view_cpys  order by fcolor"));
    QAccountC = makeQuery("QAccountC", QStringLiteral("Select fPaySum,fRemain\nfrom tAccountC where fCustomerID=:CustomerID"));
    // Q1 and Q_getMAXDH start without SQL; dblk_cpDblClick gives Q1 its statement before opening
    // it.
    Q1 = makeQuery("Q1", QString());
    Q_getMAXDH = makeQuery("Q_getMAXDH", QString());
    qjgb = makeQuery("qjgb", QStringLiteral("select * from tkhbj where id=0"));

    // Header: the orders, with the supplier's, warehouse's and sales order's texts looked up.
    QMaster->setSQL(QStringLiteral("Select * from tsellout"));
    const QStringList customer{QStringLiteral("fCustomerID")};
    const QStringList id{QStringLiteral("fID")};
    struct Looked { const char* name; const char* result; int width; };
    // slxr and sRelation both resolve to fRelation, so two widgets can show the same contact.
    for (const Looked& l : {Looked{"sCustomerCode", "fCode", 10}, Looked{"sCustomerName", "fName", 50},
                            Looked{"Sfullname", "ffullname", 20}, Looked{"stel", "ftel", 20},
                            Looked{"Sadd", "faddress", 50}, Looked{"slxr", "fRelation", 20},
                            Looked{"sRelation", "fRelation", 20}})
        QMaster->addLookupField(QLatin1String(l.name), text(l.width), customer, QCustomer, id, QLatin1String(l.result), l.width);
    QMaster->addLookupField(QStringLiteral("sOutDepotName"), text(30), {QStringLiteral("fOutDepot")}, QStorage,
                            {QStringLiteral("fId")}, QStringLiteral("fName"), 30);
    QMaster->addLookupField(QStringLiteral("sSONO"), text(50), {QStringLiteral("fSOID")}, QSellOrder, id,
                            QStringLiteral("fNO"), 50);
    db::Field* customerId = QMaster->defineField(QStringLiteral("fCustomerID"));
    // Fires before fCustomerID takes the new value, so the account figures are refreshed from the
    // incoming id.
    customerId->onValidate = [this](db::Field&, const QVariant& v) { QMasterfCustomerIDValidate(v); };
    QMaster->defineField(QStringLiteral("fwlfy"))->setDisplayFormat(QStringLiteral("0.00"));

    // Lines.
    QDetail->setSQL(QStringLiteral("select * from tSellOutSub where fID=:fID order by id"));
    QDetail->defineField(QStringLiteral("fUnitPrice"))->setDisplayFormat(QStringLiteral("0.0000"));
    QDetail->defineField(QStringLiteral("fMoney"))->setDisplayFormat(QStringLiteral("0.0000"));
    // When the quantity is validated, the field does not yet hold the new value. pendingQty_
    // carries the converted value (at the field's scale) so computeAmount uses the new quantity.
    // The Reset guard clears the flag when the lambda exits, even if QDetailfQtyValidate throws,
    // so later calls read the stored field again.
    QDetail->defineField(QStringLiteral("fQty"))->onValidate = [this](db::Field& f, const QVariant& v) {
        const QVariant stored = f.convert(v);
        pendingQty_ = stored.isNull() ? db::Decimal() : db::Decimal(stored.toLongLong(), f.scale());
        hasPendingQty_ = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{hasPendingQty_};
        QDetailfQtyValidate();
    };
    QDetail->defineField(QStringLiteral("fUnitPrice"))->onChange = [this](db::Field&) { QDetailfUnitPriceChange(); };
    // A floating-point display total filled in QDetailCalcFields, separate from the decimal fMoney
    // that is saved.
    QDetail->addCalcField(QStringLiteral("rSumPrice"), {db::FieldType::Double, 0, 0})->setDisplayFormat(QStringLiteral("0.00"));
    const QStringList resId{QStringLiteral("fResID")};
    struct Product { const char* name; const char* result; db::ColumnType type; };
    // All product texts come from QLineProducts by fResID, so they show only for products that
    // belong to the current order.
    for (const Product& p : {Product{"sCode", "fCode", text(50)}, Product{"sName", "fName", text(50)},
                             Product{"sSpec", "fSpec", text(50)}, Product{"sColor", "fColor", text(50)},
                             Product{"sUnitsName", "fUnitsName", text(50)},
                             Product{"spreprice", "fPrePrice", {db::FieldType::Decimal, 2, 0}}})
        QDetail->addLookupField(QLatin1String(p.name), p.type, resId, QLineProducts, id, QLatin1String(p.result));
    QDetail->onCalcFields = [this](db::Query&) { QDetailCalcFields(); };
    QDetail->beforeInsert = [this](db::Query&) { QDetailBeforeInsert(); };
}

// --- layout --------------------------------------------------------------------------------

void TfrmCustomerOut::buildHeader()
{
    lblCustomerCode = headerLabel("lblCustomerCode", QStringLiteral("供应商编号："));
    // The supplier box takes no free text and cannot be cleared. Its key is fID and it shows
    // fCode.
    wwDBLookupCombo2 = headerLookup("wwDBLookupCombo2", QStringLiteral("fCustomerID"), QCustomer, QStringLiteral("fID"),
                                    QStringLiteral("fCode"),
                                    {{QStringLiteral("fCode"), QStringLiteral("编码"), 10}, {QStringLiteral("fName"), QStringLiteral("名称"), 30}});
    wwDBLookupCombo2->setFreeText(false);
    wwDBLookupCombo2->setAllowClear(false);
    wwDBLookupCombo2->setDropOnType(false);
    connect(wwDBLookupCombo2, &widgets::DBLookupCombo::doubleClicked, this,
            [this] { os::guarded([this] { wwDBLookupCombo2DblClick(); }); });

    lblCustomerName = headerLabel("lblCustomerName", QStringLiteral("供应商名称："));
    dbedtCustomerName = headerEdit("dbedtCustomerName", QStringLiteral("sCustomerName"));
    lblTel = headerLabel("lblTel", QStringLiteral("联系电话："));
    // dbedtTel and dbedtTel2 are bound to the same lookup field stel.
    dbedtTel = headerEdit("dbedtTel", QStringLiteral("stel"));
    lblHandWorkNO = headerLabel("lblHandWorkNO", QStringLiteral("手工单号："));
    dbedtHandWorkNO = headerEdit("dbedtHandWorkNO", QStringLiteral("fHandWorkNO"));
    lblAdd = headerLabel("lblAdd", QStringLiteral("地址："));
    dbedtAdd = headerEdit("dbedtAdd", QStringLiteral("Sadd"));
    lblLxr = headerLabel("lblLxr", QStringLiteral("收货人："));
    dbedtLxr = headerEdit("dbedtLxr", QStringLiteral("slxr"));
    lblTel2 = headerLabel("lblTel2", QStringLiteral("联系电话："));
    dbedtTel2 = headerEdit("dbedtTel2", QStringLiteral("stel"));

    lblWlgs = headerLabel("lblWlgs", QStringLiteral("物流公司："));
    // Free text is allowed, so a logistics company that is not in the list can still be typed in.
    DBLK_WLGS = headerLookup("DBLK_WLGS", QStringLiteral("fwlgs"), Qwlgs, QStringLiteral("fwlgs"), QStringLiteral("fwlgs"),
                             {{QStringLiteral("fwlgs"), QString(), 30}});
    DBLK_WLGS->setFreeText(true);
    DBLK_WLGS->setAllowClear(true);
    DBLK_WLGS->setDropOnType(true);
    lblWldh = headerLabel("lblWldh", QStringLiteral("物流单号："));
    dbedtWldh = headerEdit("dbedtWldh", QStringLiteral("fwldh"));
    lblWlfy = headerLabel("lblWlfy", QStringLiteral("运费："));
    dbedtWlfy = new widgets::DBCurrencyEdit(pnlTop);
    dbedtWlfy->setObjectName(QStringLiteral("dbedtWlfy"));
    dbedtWlfy->setDataSource(dsMaster);
    dbedtWlfy->setDataField(QStringLiteral("fwlfy"));

    lblSeller = headerLabel("lblSeller", QStringLiteral("业务员："));
    // Keyed and shown by fname. DBLK_SELLERCloseUp then copies the picked name into fseller.
    DBLK_SELLER = headerLookup("DBLK_SELLER", QStringLiteral("fsellercode"), Qseller, QStringLiteral("fname"),
                               QStringLiteral("fname"),
                               {{QStringLiteral("fcode"), QStringLiteral("编号"), 8}, {QStringLiteral("fname"), QStringLiteral("姓名"), 16}});
    DBLK_SELLER->setFreeText(false);
    DBLK_SELLER->setAllowClear(true);
    connect(DBLK_SELLER, &widgets::DBLookupCombo::closedUp, this, [this] { os::guarded([this] { DBLK_SELLERCloseUp(); }); });
    dbedtSeller = headerEdit("dbedtSeller", QStringLiteral("fseller"));

    lblShch = headerLabel("lblShch", QStringLiteral("送货车号："));
    DBLK_SHCH = headerLookup("DBLK_SHCH", QStringLiteral("fShch"), QSHCH, QStringLiteral("fShch"), QStringLiteral("fShch"),
                             {{QStringLiteral("fShch"), QString(), 20}});
    DBLK_SHCH->setFreeText(true);
    DBLK_SHCH->setAllowClear(true);

    lblRemarks = headerLabel("lblRemarks", QStringLiteral("备　　注："));
    dbmRemarks = new widgets::DBMemo(pnlTop);
    dbmRemarks->setObjectName(QStringLiteral("dbmRemarks"));
    dbmRemarks->setDataSource(dsMaster);
    dbmRemarks->setDataField(QStringLiteral("fRemarks"));
    dbmRemarks->setMaximumHeight(48);

    // Kept hidden: the warehouse, the account figures, the framework's product code picker.
    lblStorage = headerLabel("lblStorage", QStringLiteral("出货仓库："));
    // These widgets are created and bound even though they are hidden.
    wwDBLKStorage = headerLookup("wwDBLKStorage", QStringLiteral("fOutDepot"), QStorage, QStringLiteral("fId"),
                                 QStringLiteral("fName"), {{QStringLiteral("fName"), QString(), 20}, {QStringLiteral("fCode"), QString(), 8}});
    lblPaySum = headerLabel("lblPaySum", QStringLiteral("应 收 款："));
    lblRemain = headerLabel("lblRemain", QStringLiteral("可用余额："));
    wwDBLKProductCode = new widgets::DBLookupCombo(pnlTop);
    wwDBLKProductCode->setObjectName(QStringLiteral("wwDBLKProductCode"));
    for (QWidget* w : std::initializer_list<QWidget*>{lblStorage, wwDBLKStorage, lblPaySum, lblRemain, wwDBLKProductCode})
        w->hide();

    CheckBox1 = new QCheckBox(QStringLiteral("预览"), pnlTop);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(false);
    // Every button runs its handler through os::guarded and does not become the dialog's default
    // button.
    auto button = [this](const char* name, const QString& caption, void (TfrmCustomerOut::*handler)()) {
        auto* b = new QPushButton(caption, pnlTop);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { os::guarded([&] { (this->*handler)(); }); });
        return b;
    };
    Button1 = button("Button1", QStringLiteral("打印模板设计"), &TfrmCustomerOut::Button1Click);
    Button2 = button("Button2", QStringLiteral("更新价格表"), &TfrmCustomerOut::Button2Click);
    Button3 = button("Button3", QStringLiteral("取价格"), &TfrmCustomerOut::Button3Click);
    Button4 = button("Button4", QStringLiteral("保存"), &TfrmCustomerOut::Button4Click);
    // Hidden, but their handlers can still be called directly, as Button3Click is from
    // QDetailfQtyValidate.
    for (QPushButton* b : {Button2, Button3, Button4})
        b->hide();

    // Four rows of label/box pairs.
    QGridLayout* g = pnlTopLayout;
    // Each pair takes two grid columns: the label in the even column, the box in the odd column
    // next to it, with span widening the box only.
    auto put = [g](int row, int col, QWidget* l, QWidget* box, int span = 1) {
        g->addWidget(l, row, col * 2);
        g->addWidget(box, row, col * 2 + 1, 1, span);
    };
    put(0, 0, lblCustomerCode, wwDBLookupCombo2);
    put(0, 1, lblCustomerName, dbedtCustomerName);
    put(0, 2, lblTel, dbedtTel);
    put(0, 3, lblHandWorkNO, dbedtHandWorkNO);
    // The manual number is a full name of up to 20 GBK bytes and eight digits: show it whole.
    dbedtHandWorkNO->setMinimumWidth(dbedtHandWorkNO->fontMetrics().horizontalAdvance(
                                         QStringLiteral("苏州机械制造有限公司26120001")) + 12);
    put(1, 0, lblAdd, dbedtAdd, 3);
    put(1, 2, lblLxr, dbedtLxr);
    put(1, 3, lblTel2, dbedtTel2);
    put(2, 0, lblWlgs, DBLK_WLGS);
    put(2, 1, lblWldh, dbedtWldh);
    put(2, 2, lblWlfy, dbedtWlfy);
    put(2, 3, lblShch, DBLK_SHCH);
    put(3, 0, lblSeller, DBLK_SELLER);
    // Placed in a box column with no label of its own, beside the seller combo.
    g->addWidget(dbedtSeller, 3, 2);
    put(3, 2, lblRemarks, dbmRemarks, 3);
    auto* tools = new QHBoxLayout;
    tools->addWidget(CheckBox1);
    tools->addWidget(Button1);
    tools->addStretch(1);
    g->addLayout(tools, 4, 0, 1, 8);
    // Only the box columns (1, 3, 5, 7) stretch; label columns keep their natural width.
    for (int c = 1; c < 8; c += 2)
        g->setColumnStretch(c, 1);
}

void TfrmCustomerOut::buildLines()
{
    auto column = [](const char* field, const QString& caption, int width, widgets::EditorKind editor) {
        widgets::GridColumn c;
        c.fieldName = QLatin1String(field);
        c.caption = caption;
        c.widthChars = width;
        c.editor = editor;
        return c;
    };
    // The lookup lists in the grid show and store the same field (key equals display) and accept
    // free text, so a value need not exist in the list.
    auto lookup = [&column](const char* field, const QString& caption, int width, db::Query* list, const QString& key,
                            bool dropOnType) {
        widgets::GridColumn c = column(field, caption, width, widgets::EditorKind::Lookup);
        c.lookupList = list;
        c.lookupKeyField = key;
        c.lookupDisplayField = key;
        c.lookupColumns = {{key, QString(), width}};
        c.lookupDropOnType = dropOnType;
        c.lookupFreeText = true;
        return c;
    };
    widgets::GridColumn name = lookup("FNAME", QStringLiteral("产品名称"), 24, QProducts, QStringLiteral("fname"), false);
    name.lookupColumns = {{QStringLiteral("fname"), QStringLiteral("名称"), 20},
                          {QStringLiteral("fspec"), QStringLiteral("规格"), 14},
                          {QStringLiteral("fcolor"), QStringLiteral("颜色"), 8},
                          {QStringLiteral("fUnitsName"), QStringLiteral("单位"), 6}};
    // Runs for each name editor the grid creates, and keeps the latest one in dblk_cp. canDropDown
    // opens the large product list only on first drop-down and refuses the drop if the open
    // failed.
    name.setupLookup = [this](widgets::DBLookupCombo* box) {
        box->setObjectName(QStringLiteral("dblk_cp"));
        dblk_cp = box;
        box->canDropDown = [this] {
            if (!QProducts->isActive())
                os::guarded([this] { QProducts->open(); });
            return QProducts->isActive();
        };
        // Captures box by value; the handler checks whether a product row was actually picked
        // before copying anything.
        connect(box, &widgets::DBLookupCombo::closedUp, this, [this, box] { os::guarded([&] { dblk_cpCloseUp(box); }); });
        // The pick dialog runs once the double-click has been handled: its event loop closes
        // and deletes this editor, which must not be inside its own event handler then.
        connect(box, &widgets::DBLookupCombo::doubleClicked, this,
                [this, editor = QPointer<widgets::DBLookupCombo>(box)] { os::guarded([&] { dblk_cpDblClick(editor); }); },
                Qt::QueuedConnection);
    };
    widgets::GridColumn qty = column("fQty", QStringLiteral("数量"), 10, widgets::EditorKind::Number);
    widgets::GridColumn price = column("fUnitPrice", QStringLiteral("单价"), 10, widgets::EditorKind::Number);
    price.displayFormat = QStringLiteral("0.0000");
    widgets::GridColumn money = column("fMoney", QStringLiteral("金额"), 12, widgets::EditorKind::Number);
    money.displayFormat = QStringLiteral("0.0000");
    wwDGDetail->setColumns({name,
                            lookup("FSPEC", QStringLiteral("规格型号"), 16, qcpgg, QStringLiteral("fspec"), true),
                            lookup("FCOLOR", QStringLiteral("颜色"), 8, qcpys, QStringLiteral("fcolor"), true),
                            lookup("FUNITS", QStringLiteral("单位"), 6, qunits, QStringLiteral("fName"), true),
                            qty, price, money,
                            column("fddh", QStringLiteral("订单号"), 14, widgets::EditorKind::Text),
                            column("fnotes", QStringLiteral("备注"), 20, widgets::EditorKind::Text)});
}

// --- opening -------------------------------------------------------------------------------

void TfrmCustomerOut::openOrRequery(db::Query* q)
{
    // Requery on an open query re-reads its current parameters; a closed query is opened instead.
    if (q->isActive())
        q->requery();
    else
        q->open();
}

void TfrmCustomerOut::openLists()
{
    // Lists that are already open are not re-read, except Qwlgs, which is re-read every time.
    for (db::Query* q : {QStorage, QStorageManager, Qseller, QSHCH, qunits, Qcp, qcpmc, qcpgg, qcpys})
        if (!q->isActive())
            q->open();
    openOrRequery(Qwlgs);
}

void TfrmCustomerOut::FormCreate()
{
    // The lists and the orders of the last 30 days are read before the framework opens the
    // header, so the whole order table is never read only to be replaced.
    bool failed = false;
    try {
        openLists();
        openLastDays(QStringLiteral("tsellout"));
    } catch (const std::exception& e) {
        failed = true;
        errorBox(QStringLiteral("连接数据表失败!\r\n") + os::errorText(e));
    }
    // Set again here, after the lists are open and before the base FormCreate, which runs on
    // either path.
    FBillTypeID = documents::PurchaseOrder;
    if (failed) {
        // On failure the window still sets up its rights and button states. The close is deferred
        // to the event loop because FormCreate runs from the constructor.
        InitRights();
        dsMasterStateChange();
        QTimer::singleShot(0, this, [this] { closeWindow(); });
        return;
    }
    TfrmBillBase::FormCreate();
    // Shows the newest of the loaded orders.
    if (!QMaster->isEmpty())
        QMaster->last();
    dsMasterStateChange();
}

void TfrmCustomerOut::showOrders(const QString& sql, const QVariantMap& params) { reloadMaster(sql, params); }

QString TfrmCustomerOut::templatePath()
{
    return os::joinPath(QCoreApplication::applicationDirPath(), QStringLiteral("report\\shd.rmf"));
}

// --- window --------------------------------------------------------------------------------

void TfrmCustomerOut::FormClose()
{
    // The global pointers are cleared so that later calls create new windows instead of reaching
    // this closed one.
    TfrmBillBase::FormClose();
    if (frmCustomerOut == this)
        frmCustomerOut = nullptr;
#ifdef HAVE_ORDER_SEARCH
    frmLookupCustomerOut = nullptr;
#endif
    if (MainFrame* m = mainFrame())
        m->showToolBar();
}

bool TfrmCustomerOut::FormKeyPress(QWidget* control, int key)
{
    // Only keys typed in the line grid or its cell editors are handled here. Returning false lets
    // the key continue on.
    if (control && (control == wwDGDetail || wwDGDetail->isAncestorOf(control)))
        return wwDGDetailKeyPress(key);
    return false;
}

bool TfrmCustomerOut::wwDGDetailKeyPress(int key)
{
    // Enter in the order-number column, the column after the amount, commits the cell editor first
    // so that computeAmount reads the edited values.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !wwDGDetail->isReadOnly()
        && wwDGDetail->currentColumn() == wwDGDetail->columnOf(QStringLiteral("fddh"))) {
        wwDGDetail->commitEditor();
        computeAmount();
    }
    return false;  // the grid moves to the next cell by itself
}

// --- actions -------------------------------------------------------------------------------

void TfrmCustomerOut::acNewExecute()
{
    // Refreshes the vehicle and product lists for the new order, so entries added since the window
    // opened can be picked.
    TfrmBillBase::acNewExecute();
    openOrRequery(QSHCH);
    openOrRequery(Qcp);
}

void TfrmCustomerOut::acExitExecute()
{
    TfrmBillBase::acExitExecute();
    if (MainFrame* m = mainFrame())
        m->showToolBar();
}

void TfrmCustomerOut::acFindExecute()
{
#ifdef HAVE_ORDER_SEARCH
    if (!frmLookupCustomerOut)
        frmLookupCustomerOut = new TfrmLookupCustomerOut(this);
    frmLookupCustomerOut->show();
    frmLookupCustomerOut->raise();
    frmLookupCustomerOut->activateWindow();
#endif
}

// --- header --------------------------------------------------------------------------------

void TfrmCustomerOut::QMasterAfterInsert()
{
    TfrmBillBase::QMasterAfterInsert();
    // Defaults for every new order: the out type and the warehouse id.
    QMaster->fieldByName(QStringLiteral("fOutType")).setAsString(QStringLiteral("1"));
    QMaster->fieldByName(QStringLiteral("fOutDepot")).setAsInteger(31);
}

void TfrmCustomerOut::QMasterfCustomerIDValidate(const QVariant& customerId)
{
    // An invalid id is passed as a null parameter. If the query finds no row, both figures are set
    // to an empty decimal.
    QAccountC->setParam(QStringLiteral("CustomerID"), customerId.isValid() ? customerId : QVariant());
    openOrRequery(QAccountC);
    const bool found = !QAccountC->isEmpty();
    QAccountC->first();
    QMaster->fieldByName(QStringLiteral("fPaySum"))
        .setAsDecimal(found ? QAccountC->fieldByName(QStringLiteral("fPaySum")).asDecimal() : db::Decimal());
    QMaster->fieldByName(QStringLiteral("fRemain"))
        .setAsDecimal(found ? QAccountC->fieldByName(QStringLiteral("fRemain")).asDecimal() : db::Decimal());
}

void TfrmCustomerOut::wwDBLookupCombo2DblClick() { pickSupplier(QStringLiteral("fCustomerID")); }

void TfrmCustomerOut::DBLK_SELLERCloseUp()
{
    if (!isEditing())
        return;
    db::Field& seller = QMaster->fieldByName(QStringLiteral("fseller"));
    // Relies on Qseller's current row being the one just picked. An empty box, or an empty list,
    // clears fseller.
    if (!DBLK_SELLER->text().isEmpty() && Qseller->isActive() && !Qseller->isEmpty())
        seller.setAsString(Qseller->fieldByName(QStringLiteral("fname")).asString());
    else
        seller.setAsString(QString());
}

void TfrmCustomerOut::QMasterBeforePost()
{
    // Checked before the base class runs, so an order without a supplier is stopped before
    // anything else is done for the post.
    if (QMaster->fieldByName(QStringLiteral("fCustomerID")).isNull()) {
        errorBox(QStringLiteral("请指定客户！"));
        throw db::Abort();
    }
    // The state is read before the base call.
    const bool inserting = QMaster->state() == db::DataSetState::Insert;
    TfrmBillBase::QMasterBeforePost();
    if (!inserting)
        return;
    // Counted and checked inside the save's transaction: a number in use is never issued again.
    try {
        const QString number = documents::nextManualNumber(
            *QMaster->connection(), QMaster->fieldByName(QStringLiteral("fCustomerID")).asInteger(),
            QMaster->fieldByName(QStringLiteral("Sfullname")).asString(), documents::today());
        QMaster->fieldByName(QStringLiteral("fHandWorkNO")).setAsString(number);
    } catch (const db::Abort&) {
        throw;
    } catch (const std::exception& e) {
        // The error text is taken before the rollback, and the message is shown after the
        // transaction has ended.
        const QString text = os::errorText(e);
        rollbackTransaction();
        errorBox(QStringLiteral("取手工单号失败！\r\n") + text);
        throw db::Abort();
    }
}

// --- lines ---------------------------------------------------------------------------------

void TfrmCustomerOut::QDetailBeforeInsert()
{
    // The maximum number of lines per order comes from the company record's frows. Example: with
    // frows 10 and ten lines already present, an eleventh line is refused; a missing record or an
    // empty frows stops every insert.
    db::Query* company = dmClient ? dmClient->QCompanyInfo : nullptr;
    if (!company)
        throw os::Error(QStringLiteral("没有公司资料，不能增加明细。"));
    if (!company->isActive())
        company->open();
    company->first();
    if (company->isEmpty() || company->fieldByName(QStringLiteral("frows")).isNull())
        throw os::Error(QStringLiteral("公司资料中没有设置每张最多开单数，不能增加明细。"));
    const qint64 rows = company->fieldByName(QStringLiteral("frows")).asInteger();
    if (QDetail->recordCount() >= rows) {
        errorBox(QStringLiteral("超过每张最多开单数！"));
        throw db::Abort();
    }
}

void TfrmCustomerOut::QDetailfQtyValidate()
{
    // Looking up the price may overwrite fUnitPrice. computeAmount then runs again so the amount
    // follows the new quantity even when no price was found.
    Button3Click();
    // The amount follows the quantity also when no price was found.
    computeAmount();
}

void TfrmCustomerOut::Button3Click()
{
    // Works only while a line is being edited, so opening or browsing an order never changes its
    // prices.
    if (!QDetail->isEditing())
        return;
    documents::OrderLine line;
    line.name = trimmedText(QDetail->fieldByName(QStringLiteral("FNAME")));
    line.specText = trimmedText(QDetail->fieldByName(QStringLiteral("FSPEC")));
    line.color = trimmedText(QDetail->fieldByName(QStringLiteral("FCOLOR")));
    line.units = trimmedText(QDetail->fieldByName(QStringLiteral("FUNITS")));
    const QString code = QMaster->isActive()
                             ? documents::supplierCode(*QDetail->connection(), QMaster->fieldByName(QStringLiteral("fCustomerID")).value())
                             : QString();
    // With no price found, the unit price the user entered stays as it is.
    const std::optional<QVariant> price = documents::lookUpPrice(*QDetail->connection(), code, line);
    if (!price)
        return;
    QDetail->fieldByName(QStringLiteral("fUnitPrice")).setValue(*price);
    computeAmount();
}

void TfrmCustomerOut::QDetailfUnitPriceChange() { computeAmount(); }

void TfrmCustomerOut::computeAmount(bool posting)
{
    // While browsing, the current line is put into edit mode, provided there is one.
    if (!QDetail->isActive())
        return;
    if (!QDetail->isEditing()) {
        if (QDetail->isEmpty())
            return;
        QDetail->edit();
    }
    // During fQty validation, the quantity that is not yet stored is used; see the onValidate
    // handler in createDatasets.
    const db::Decimal qty = hasPendingQty_ ? pendingQty_ : QDetail->fieldByName(QStringLiteral("fQty")).asDecimal();
    const db::Decimal price = QDetail->fieldByName(QStringLiteral("fUnitPrice")).asDecimal();
    db::Field& money = QDetail->fieldByName(QStringLiteral("fMoney"));
    try {
        // Rounded to 4 decimals; for example 2.5 × 1.2 gives 3.0000.
        money.setAsDecimal(db::Decimal::multiply(qty, price, 4));
    } catch (const os::Error& e) {
        // During editing, an overflow only empties the amount and logs it, so typing can go on.
        // During a post it throws and the line is not saved.
        if (!posting) {
            qCInfo(lcDocuments).noquote() << "amount left empty:" << e.text();
            money.clear();
            return;
        }
        // For example, precision 18 and scale 4 allow 14 integer digits.
        const QString limit = money.precision() > 0
                                  ? QStringLiteral("整数部分最多 %1 位").arg(money.precision() - money.scale())
                                  : QStringLiteral("超出范围");
        const QString text = QStringLiteral("金额（数量 %1 × 单价 %2）超出范围：%3").arg(qty.toString(), price.toString(), limit);
        qCWarning(lcDocuments).noquote() << text;
        throw os::Error(text);
    }
}

void TfrmCustomerOut::QDetailBeforePost()
{
    TfrmBillBase::QDetailBeforePost();
    // Runs with posting true, so an amount that does not fit stops the line's post.
    computeAmount(true);
    const db::Field& preprice = QDetail->fieldByName(QStringLiteral("spreprice"));
    // fPrePrice is copied only when the line is linked to a product (fResID is set) and that
    // product has a list price.
    if (!QDetail->fieldByName(QStringLiteral("fResID")).isNull() && !preprice.isNull())
        QDetail->fieldByName(QStringLiteral("fPrePrice")).setAsDecimal(preprice.asDecimal());
}

void TfrmCustomerOut::QDetailCalcFields()
{
    // Uses floats, so this display total can differ in the last digits from the decimal fMoney.
    const double qty = QDetail->fieldByName(QStringLiteral("fQty")).asFloat();
    const double price = QDetail->fieldByName(QStringLiteral("fUnitPrice")).asFloat();
    QDetail->fieldByName(QStringLiteral("rSumPrice")).setAsFloat(qty * price);
}

void TfrmCustomerOut::dblk_cpCloseUp(widgets::DBLookupCombo* editor)
{
    // Acts only when the editor's text equals the current product row's name, that is, when a
    // product was actually picked from the list.
    if (!isEditing() || !editor || !QProducts->isActive() || QProducts->isEmpty())
        return;
    if (editor->text().trimmed() != QProducts->fieldByName(QStringLiteral("fname")).asString().trimmed())
        return;
    if (!QDetail->isEditing())
        QDetail->edit();
    // The name is always copied. Spec, colour and unit are copied only when the product holds
    // text, so values already on the line are not wiped by blank attributes.
    auto copy = [this](const char* from, const char* to, bool always) {
        const db::Field& f = QProducts->fieldByName(QLatin1String(from));
        if (always || hasValue(f))
            QDetail->fieldByName(QLatin1String(to)).setAsString(f.asString());
    };
    copy("fname", "FNAME", true);
    copy("fspec", "FSPEC", false);
    copy("fcolor", "FCOLOR", false);
    copy("fUnitsName", "FUNITS", false);
}

void TfrmCustomerOut::dblk_cpDblClick(widgets::DBLookupCombo* box)
{
    if (!isEditing())
        return;
    // The dialog's event loop may close and delete the editor.
    const QPointer<widgets::DBLookupCombo> editor(box);
    if (!frmProductFilter)
        frmProductFilter = new TfrmProductFilter(this);
    frmProductFilter->ShowModal();
    // SelectedID is set by the filter dialog; a value of 0 or less means nothing was chosen.
    if (SelectedID <= 0)
        return;
    if (!QDetail->isEditing())
        QDetail->edit();
    // The SQL is set each time because Q1 starts without a statement.
    Q1->close();
    Q1->setSQL(QStringLiteral("select * from tproduct where fID = :id"));
    Q1->setParam(QStringLiteral("id"), SelectedID);
    Q1->open();
    if (Q1->isEmpty())
        return;
    struct Pair { const char* from; const char* to; };
    for (const Pair& p : {Pair{"fname", "FNAME"}, Pair{"fspec", "FSPEC"}, Pair{"fcolor", "FCOLOR"}, Pair{"funitsname", "FUNITS"}}) {
        const db::Field& f = Q1->fieldByName(QLatin1String(p.from));
        if (hasValue(f))
            QDetail->fieldByName(QLatin1String(p.to)).setAsString(f.asString());
    }
    // The open name editor shows the picked name and writes it back unchanged.
    if (editor)
        editor->setValue(QDetail->fieldByName(QStringLiteral("FNAME")).asString());
}

// --- save chain ----------------------------------------------------------------------------

void TfrmCustomerOut::acSaveExecute()
{
    // 1 to 3. The order, its products and its prices commit together (QMasterBeforeCommit);
    // a failure of the order itself is reported by the framework and stops here.
    teachFailure_.clear();
    productsRegistered_ = false;
    {
        // chainRunning_ is true only while the base save runs, and QScopedValueRollback restores
        // it even if the save throws. Save errors from the base class propagate, so nothing below
        // them, printing included, runs then.
        QScopedValueRollback<bool> chain(chainRunning_, true);
        // Without pending edits, the base save posts nothing and QMasterBeforeCommit does not run,
        // so the products and prices are taught here directly.
        const bool posting = isEditing();
        TfrmBillBase::acSaveExecute();
        if (!posting)
            teachFailure_ = teachFromOrder();
    }
    // Throws db::Abort on a teaching failure, so the order is not printed.
    reportTeaching(teachFailure_);
    // 4. Printing.
    acPrintExecute();
}

void TfrmCustomerOut::QMasterBeforeCommit()
{
    // Only during the save chain; Button2 and Button4 call teachFromOrder directly.
    TfrmBillBase::QMasterBeforeCommit();
    // A failed teaching step is rolled back to its savepoint; the order is saved all the same.
    if (chainRunning_)
        teachFailure_ = teachFromOrder();
}

void TfrmCustomerOut::Button4Click() { reportTeaching(teachFromOrder()); }

void TfrmCustomerOut::Button2Click() { reportTeaching(teachFromOrder()); }

void TfrmCustomerOut::reportTeaching(const QString& failure)
{
    // The product picker offers the products registered just now.
    if (productsRegistered_ && QProducts->isActive())
        QProducts->requery();
    if (failure.isEmpty())
        return;
    errorBox(QStringLiteral("登记产品和更新价格表失败！") + failure);
    throw db::Abort();
}

QString TfrmCustomerOut::teachFromOrder()
{
    // Returns an empty string both on success and when there is nothing to teach. Any other result
    // is error text to append to the message; std::exception never leaves this method.
    if (!QMaster->isActive() || QMaster->isEmpty() || !QDetail->isActive())
        return QString();
    db::Connection& conn = *QMaster->connection();
    conn.clearErrors();
    try {
        QList<documents::OrderLine> lines;
        const int current = QDetail->recNo();
        // Controls are disabled while the current line is moved through every row, and re-enabled
        // on both the normal and the exception path.
        QDetail->disableControls();
        try {
            for (int row = 0; row < QDetail->recordCount(); ++row) {
                QDetail->moveTo(row);
                documents::OrderLine l;
                l.name = trimmedText(QDetail->fieldByName(QStringLiteral("FNAME")));
                l.specText = trimmedText(QDetail->fieldByName(QStringLiteral("FSPEC")));
                l.color = trimmedText(QDetail->fieldByName(QStringLiteral("FCOLOR")));
                l.units = trimmedText(QDetail->fieldByName(QStringLiteral("FUNITS")));
                const db::Field& price = QDetail->fieldByName(QStringLiteral("fUnitPrice"));
                // An empty unit price leaves unitPrice at its default rather than treating it as
                // zero.
                if (!price.isNull())
                    l.unitPrice = price.asDecimal();
                lines << l;
            }
            if (QDetail->recordCount() > 0)
                QDetail->moveTo(current >= 0 ? current : 0);
        } catch (...) {
            QDetail->enableControls();
            throw;
        }
        QDetail->enableControls();

        // The price list is keyed by the supplier's whole code, not the cut code shown.
        const documents::TeachResult result = documents::teachFromOrder(
            conn, documents::supplierCode(conn, QMaster->fieldByName(QStringLiteral("fCustomerID")).value()),
            QMaster->fieldByName(QStringLiteral("sCustomerName")).asString(), lines);
        // Accumulates, so one registration anywhere in the save chain is enough to requery the
        // product list.
        productsRegistered_ = productsRegistered_ || result.productsRegistered > 0;
        return QString();
    } catch (const std::exception& e) {
        const QString text = GetADOErrorText(&e, &conn);
        qCWarning(lcDocuments) << "teaching from order failed:" << text;
        // Falls back to the exception's own text, starting on a new line after the message
        // heading.
        return text.isEmpty() ? QStringLiteral("\r\n") + os::errorText(e) : text;
    }
}

// --- printing ------------------------------------------------------------------------------

void TfrmCustomerOut::prepareReport()
{
    // Without company data, the report's company dataset is set to null; otherwise it is
    // positioned on its first row.
    db::Query* company = dmClient ? dmClient->QCompanyInfo : nullptr;
    if (company) {
        if (!company->isActive())
            company->open();
        company->first();
    }
    grpt.setDataSet(QStringLiteral("rpt_master"), QMaster);
    grpt.setDataSet(QStringLiteral("Rpt_Detail"), QDetail);
    grpt.setDataSet(QStringLiteral("rmdb_COMPANY"), company);
    grpt.loadFromFile(templatePath());
}

void TfrmCustomerOut::acPrintExecute()
{
    prepareReport();
    // CheckBox1 chooses a preview instead of printing directly.
    if (CheckBox1->isChecked())
        grpt.showPreview(this);
    else
        grpt.print();
}

void TfrmCustomerOut::Button1Click()
{
    // The datasets are attached before the designer opens, so the template can be designed against
    // live fields.
    prepareReport();
    grpt.design(this, templatePath());
}
