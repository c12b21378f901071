/*
 * Payment voucher window for tPayCustomer, built on TfrmPaymentBase. It creates the lookup queries
 * and master fields, lays out the header controls, adds a design button, and opens its lists
 * before FormCreate. FormCreate loads the last 30 days of vouchers and moves to the newest. A
 * search shows the shared lookup dialog and appends its where text and bound values to FBaseSQL.
 * Printing binds QMaster as rpt_master and loads a template next to the executable; the calculated
 * type name and a company name read before each open feed that template.
 */
#include "documents/paymentcustomer.h"

#include "data/datamodule.h"
#include "data/global.h"
#include "documents/billnumbering.h"
#include "documents/lookuppaymentcustomer.h"
#include "forms/mainframe.h"
#include "platform/os/errors.h"
#include "platform/os/guarded.h"
#include "platform/os/text.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dblookupcombo.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

// The factory stores the new window in frmPaymentCustomer, and FormClose clears it again.
static const WindowRegistration reg("frmPaymentCustomer", [] { return frmPaymentCustomer = new TfrmPaymentCustomer; });

TfrmPaymentCustomer::TfrmPaymentCustomer(QWidget* parent) : TfrmPaymentBase(parent)
{
    setObjectName(QStringLiteral("frmPaymentCustomer"));
    setWindowTitle(QStringLiteral("付款单"));
    lblBillCaption->setText(QStringLiteral("付款单"));
    // FBillTypeID and FBaseSQL are set here and set again in FormCreate.
    FBillTypeID = documents::PaymentVoucher;
    FBaseSQL = QStringLiteral("Select * from tPayCustomer where fid<>0");

    // The datasets come first because buildHeader binds lookups to QCustomer and QSeller.
    createDatasets();
    buildHeader();

    // "设计" after the framework's buttons, outside the enabling rule.
    ToolButton2 = new QToolButton(ToolBar);
    ToolButton2->setObjectName(QStringLiteral("ToolButton2"));
    ToolButton2->setText(QStringLiteral("设计"));
    ToolButton2->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ToolButton2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolButton2->setAutoRaise(true);
    connect(ToolButton2, &QToolButton::clicked, this, [this] { os::guarded([this] { ToolButton2Click(); }); });
    ToolBar->addWidget(ToolButton2);

    // The lists the voucher looks values up in; a failure here opens no window.
    for (db::Query* q : {QCustomer, QSeller})
        q->open();
    // FormCreate comes last, so every control and list it uses already exists.
    FormCreate();
}

TfrmPaymentCustomer::~TfrmPaymentCustomer() = default;

// --- datasets ------------------------------------------------------------------------------

void TfrmPaymentCustomer::createDatasets()
{
    QCustomer = makeQuery("QCustomer", QStringLiteral("select a.fid,a.fCode,a.fName from tCustomer a\norder by a.fCode"));
    QSeller = makeQuery("QSeller", QStringLiteral("select fID,fCode,fName from  tseller"));
    QCashier = makeQuery("QCashier", QStringLiteral("select fID,fCode,fName from vCashier\norder by fCode"));

    QMaster->setSQL(QStringLiteral("Select * from tPayCustomer\norder by fid"));
    const db::ColumnType text50{db::FieldType::String, 0, 50};
    // Maps fCustomerID to QCustomer's fid and shows fCode; the name field below uses the same key.
    QMaster->addLookupField(QStringLiteral("sCustomerCode"), text50, {QStringLiteral("fCustomerID")}, QCustomer,
                            {QStringLiteral("fid")}, QStringLiteral("fCode"), 50);
    QMaster->addLookupField(QStringLiteral("sCustomerName"), text50, {QStringLiteral("fCustomerID")}, QCustomer,
                            {QStringLiteral("fid")}, QStringLiteral("fName"), 50);
    // For the template: the type's name and the company's name.
    QMaster->addCalcField(QStringLiteral("sPayTypeName"), text50);
    QMaster->addCalcField(QStringLiteral("sCompanyName"), text50);
    // The company name is cached by beforeOpen, so computing each record's fields runs no query.
    QMaster->onCalcFields = [this](db::Query&) { QMasterCalcFields(); };
    QMaster->beforeOpen = [this](db::Query&) { readCompanyName(); };
    QMaster->defineField(QStringLiteral("fSum"))->setDisplayFormat(QStringLiteral("0.00"));
    // The validation hook clears fPaySum whenever the type is not 0.
    QMaster->defineField(QStringLiteral("fPayType"))->onValidate = [this](db::Field&, const QVariant& v) {
        QMasterfPayTypeValidate(v);
    };
}

void TfrmPaymentCustomer::QMasterCalcFields()
{
    // After trimming, "1" gives the discount caption; any other value, including empty, gives the
    // payment caption.
    const QString type = QMaster->fieldByName(QStringLiteral("fPayType")).asString().trimmed();
    QMaster->fieldByName(QStringLiteral("sPayTypeName"))
        .setAsString(type == QLatin1String("1") ? QStringLiteral("折扣单") : QStringLiteral("付款单"));
    QMaster->fieldByName(QStringLiteral("sCompanyName")).setAsString(companyName_);
}

// --- layout --------------------------------------------------------------------------------

void TfrmPaymentCustomer::buildHeader()
{
    lblPayType = headerLabel("lblPayType", QStringLiteral("付款类型："));
    wwDBCBPayType = headerCombo("wwDBCBPayType", QStringLiteral("fPayType"));
    // The item data are the texts "0" and "1", matching the stored fPayType.
    wwDBCBPayType->addItem(QStringLiteral("付款单"), QStringLiteral("0"));
    wwDBCBPayType->addItem(QStringLiteral("折扣单"), QStringLiteral("1"));

    lblCustomer = headerLabel("lblCustomer", QStringLiteral("供应商："));
    wwDBLookupCombo1 = headerLookup("wwDBLookupCombo1", QStringLiteral("fCustomerID"), QCustomer, QStringLiteral("fid"),
                                    QStringLiteral("fCode"),
                                    {{QStringLiteral("fCode"), QStringLiteral("编码"), 10}, {QStringLiteral("fName"), QStringLiteral("名称"), 30}});
    // With no free text and no clearing, a supplier must be picked from the list.
    wwDBLookupCombo1->setFreeText(false);
    wwDBLookupCombo1->setAllowClear(false);
    connect(wwDBLookupCombo1, &widgets::DBLookupCombo::doubleClicked, this,
            [this] { os::guarded([this] { wwDBLookupCombo1DblClick(); }); });
    dbedtCustomerName = headerEdit("dbedtCustomerName", QStringLiteral("sCustomerName"));

    lblSeller = headerLabel("lblSeller", QStringLiteral("业 务 员："));
    // Both the key and the display column are fName, so Fseller stores the name; the code goes
    // into Fsellercode in dblk_ywyCloseUp.
    dblk_ywy = headerLookup("dblk_ywy", QStringLiteral("Fseller"), QSeller, QStringLiteral("fName"), QStringLiteral("fName"),
                            {{QStringLiteral("fName"), QStringLiteral("姓名"), 16}, {QStringLiteral("fCode"), QStringLiteral("编号"), 8}});
    dblk_ywy->setFreeText(false);
    dblk_ywy->setAllowClear(true);
    connect(dblk_ywy, &widgets::DBLookupCombo::closedUp, this, [this] { os::guarded([this] { dblk_ywyCloseUp(); }); });

    lblPayMode = headerLabel("lblPayMode", QStringLiteral("付款方式："));
    wwDBCBPayMode = headerCombo("wwDBCBPayMode", QStringLiteral("fPayMode"));
    // The box is editable, so a mode that is not in the list can be typed.
    wwDBCBPayMode->setEditable(true);
    wwDBCBPayMode->addItems({QStringLiteral("现金"), QStringLiteral("银行承兑"), QStringLiteral("商业承兑"), QStringLiteral("汇票"),
                             QStringLiteral("电汇"), QStringLiteral("支票"), QStringLiteral("其他")});

    lblPaySource = headerLabel("lblPaySource", QStringLiteral("票据号码："));
    dbedtPaySource = headerEdit("dbedtPaySource", QStringLiteral("fPaySource"));

    lblSum = headerLabel("lblSum", QStringLiteral("金额："));
    dbedtSum = new widgets::DBCurrencyEdit(pnlTop);
    dbedtSum->setObjectName(QStringLiteral("dbedtSum"));
    dbedtSum->setDataSource(dsMaster);
    dbedtSum->setDataField(QStringLiteral("fSum"));

    lblRemarks = headerLabel("lblRemarks", QStringLiteral("备　　注："));
    dbmRemarks = new widgets::DBMemo(pnlTop);
    dbmRemarks->setObjectName(QStringLiteral("dbmRemarks"));
    dbmRemarks->setDataSource(dsMaster);
    dbmRemarks->setDataField(QStringLiteral("fRemarks"));
    dbmRemarks->setMaximumHeight(72);

    // The date of issue may change while the voucher is edited.
    wwPKDate->setDataReadOnly(false);

    QGridLayout* g = pnlTopLayout;
    // A label goes at column col*2 and its box at col*2+1. span widens the box; the remarks use
    // span 3 to cover columns 1 to 3.
    auto put = [g](int row, int col, QWidget* l, QWidget* box, int span = 1) {
        g->addWidget(l, row, col * 2);
        g->addWidget(box, row, col * 2 + 1, 1, span);
    };
    put(0, 0, lblPayType, wwDBCBPayType);
    put(1, 0, lblCustomer, wwDBLookupCombo1);
    // The customer name takes columns 2 and 3 of the customer row.
    g->addWidget(dbedtCustomerName, 1, 2, 1, 2);
    put(2, 0, lblSeller, dblk_ywy);
    put(2, 1, lblPayMode, wwDBCBPayMode);
    put(3, 0, lblPaySource, dbedtPaySource);
    put(3, 1, lblSum, dbedtSum);
    put(4, 0, lblRemarks, dbmRemarks, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

// --- opening -------------------------------------------------------------------------------

void TfrmPaymentCustomer::FormCreate()
{
    FBillTypeID = documents::PaymentVoucher;
    FBaseSQL = QStringLiteral("Select * from tPayCustomer where fid<>0");
    // The vouchers of the last 30 days are read before the framework opens the list, so the
    // whole voucher table is never read only to be replaced.
    openLastDays(QStringLiteral("tPayCustomer"));
    TfrmPaymentBase::FormCreate();
    if (!QCashier->isActive())
        QCashier->open();
    // The list is ordered by fid, so the last row is the newest voucher.
    if (!QMaster->isEmpty())
        QMaster->last();
    // Called explicitly so the audit fields and read-only states match the current record when the
    // window opens.
    dsMasterStateChange();
}

void TfrmPaymentCustomer::showVouchers(const QString& sql, const QVariantMap& params) { reloadMaster(sql, params); }

QString TfrmPaymentCustomer::templatePath()
{
    return os::joinPath(QCoreApplication::applicationDirPath(), QStringLiteral("report\\fkd.rmf"));
}

void TfrmPaymentCustomer::FormClose()
{
    TfrmPaymentBase::FormClose();
    // The global is cleared only when it points to this window. The lookup dialog was created with
    // this window as owner, so its pointer is dropped too, and the next window creates its own.
    if (frmPaymentCustomer == this)
        frmPaymentCustomer = nullptr;
    frmLookupPaymentCustomer = nullptr;
    if (MainFrame* m = mainFrame())
        m->showToolBar();
}

// --- voucher -------------------------------------------------------------------------------

void TfrmPaymentCustomer::QMasterBeforePost()
{
    // Checked before a number is taken or a transaction begun; the input stays.
    if (QMaster->fieldByName(QStringLiteral("fCustomerID")).isNull())
        throw os::Error(QStringLiteral("请指定客户！"));
    TfrmPaymentBase::QMasterBeforePost();
}

void TfrmPaymentCustomer::QMasterfPayTypeValidate(const QVariant& value)
{
    // For example "1" becomes 1 and clears fPaySum to a default Decimal. " 0", or text that is not
    // a number, gives 0 and leaves it.
    if (value.toString().trimmed().toInt() != 0)
        QMaster->fieldByName(QStringLiteral("fPaySum")).setAsDecimal(db::Decimal());
}

void TfrmPaymentCustomer::wwDBLookupCombo1DblClick() { pickSupplier(QStringLiteral("fCustomerID")); }

void TfrmPaymentCustomer::dblk_ywyCloseUp()
{
    // The code changes only while editing; closing the list while browsing changes nothing.
    if (!isEditing())
        return;
    db::Field& code = QMaster->fieldByName(QStringLiteral("Fsellercode"));
    // The code is taken from QSeller's current row; empty text or an empty list clears it.
    if (!dblk_ywy->text().isEmpty() && QSeller->isActive() && !QSeller->isEmpty())
        code.setAsString(QSeller->fieldByName(QStringLiteral("fCode")).asString());
    else
        code.setAsString(QString());
}

void TfrmPaymentCustomer::dsMasterDataChange()
{
    TfrmPaymentBase::dsMasterDataChange();
    // The delete button is enabled again after every data change, whatever the base set.
    tbtDelete->setEnabled(true);
}

// --- search --------------------------------------------------------------------------------

void TfrmPaymentCustomer::acFindExecute()
{
    // The dialog is created once per window and kept, so its criteria survive between searches.
    if (!frmLookupPaymentCustomer)
        frmLookupPaymentCustomer = new TfrmLookupPaymentCustomer(this);
    if (frmLookupPaymentCustomer->ShowModal() != mrOk)
        return;
    // In order of internal id, so that first and last mean the oldest and the newest.
    showVouchers(FBaseSQL + frmLookupPaymentCustomer->where() + QStringLiteral(" order by fid"),
                 frmLookupPaymentCustomer->whereParams());
}

// --- delete --------------------------------------------------------------------------------

void TfrmPaymentCustomer::acDeleteExecute()
{
    // The list is refreshed only when a voucher was actually deleted.
    if (deleteCurrent())
        refreshMaster();
}

// --- printing ------------------------------------------------------------------------------

void TfrmPaymentCustomer::readCompanyName()
{
    // The name is cleared first, so a missing company row leaves it empty.
    companyName_.clear();
    db::Query* company = dmClient ? dmClient->QCompanyInfo : nullptr;
    if (!company)
        return;
    // An open company query is requeried, so the name is current at every master open.
    if (company->isActive())
        company->requery();
    else
        company->open();
    company->first();
    if (!company->isEmpty())
        companyName_ = company->fieldByName(QStringLiteral("fCompanyName")).asString();
}

void TfrmPaymentCustomer::prepareReport()
{
    // The dataset is bound before the template is loaded.
    grpt.setDataSet(QStringLiteral("rpt_master"), QMaster);
    grpt.loadFromFile(templatePath());
}

void TfrmPaymentCustomer::acPrintExecute()
{
    prepareReport();
    grpt.showPreview(this);
}

void TfrmPaymentCustomer::ToolButton2Click()
{
    prepareReport();
    // The designer opens the same template file that printing uses.
    grpt.design(this, templatePath());
}
