/*
 * Shows the single company row of tCompanyInfo in a grid of data-bound boxes and offers edit,
 * save, cancel and exit. The window's own query feeds the boxes through dsCompanyInfo, and its
 * stateChanged signal drives dsCompanyInfoStateChange. That handler switches the buttons and the
 * read-only state of Panel1. After a successful post, the shared company query in dmClient is
 * requeried. The query and data source must exist before buildLayout, because every box binds to
 * dsCompanyInfo, and FormCreate runs last.
 */
#include "masterdata/basecompanyinfo.h"

#include "data/datamodule.h"
#include "data/global.h"
#include "forms/mainframe.h"
#include "masterdata/infobase.h"
#include "platform/os/guarded.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

static const WindowRegistration reg("frmBaseCompanyInfo", [] { return frmBaseCompanyInfo = new TfrmBaseCompanyInfo; });

TfrmBaseCompanyInfo::TfrmBaseCompanyInfo(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmBaseCompanyInfo"));
    setWindowTitle(QStringLiteral("企业资料管理"));
    QCompanyInfo = new db::Query(dmClient ? dmClient->adocnClothing : nullptr, this);
    QCompanyInfo->setObjectName(QStringLiteral("QCompanyInfo"));
    QCompanyInfo->setSQL(QStringLiteral("Select * from tCompanyInfo"));
    // Hooked before FormCreate opens the query, so every save made from this window refreshes the
    // shared row.
    QCompanyInfo->afterPost = [this](db::Query&) { QCompanyInfoAfterPost(); };
    // A failed save goes on to the default error report (the row stays in edit), logged.
    failureLog_ = std::make_unique<masterdata::WriteFailureLog>(QCompanyInfo, objectName());
    dsCompanyInfo = new db::DataSource(QCompanyInfo, this);
    dsCompanyInfo->setObjectName(QStringLiteral("dsCompanyInfo"));
    // With AutoEdit off, typing does not start an edit; the row goes into edit only through 编辑
    // (btModifyClick).
    dsCompanyInfo->setAutoEdit(false);
    buildLayout();
    // Connected after buildLayout so that the buttons the handler switches already exist;
    // FormCreate also calls the handler once directly to set the opening state.
    connect(dsCompanyInfo, &db::DataSource::stateChanged, this, [this] { os::guarded([this] { dsCompanyInfoStateChange(); }); });
    FormCreate();
}

TfrmBaseCompanyInfo::~TfrmBaseCompanyInfo()
{
    // Disconnected first, so that no state change during teardown reaches dsCompanyInfoStateChange
    // while its buttons are being deleted.
    disconnect(dsCompanyInfo, nullptr, this, nullptr);
    // The controls go before the dataset they show.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// --- layout --------------------------------------------------------------------------------

void TfrmBaseCompanyInfo::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    root->addWidget(Panel1);
    buildFields();
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    root->addWidget(Panel2);
    buildButtons();
    root->addStretch(1);
}

// Each logical row takes two grid rows, label above box: e.g. row 2, column 3 puts 法人代表 at grid
// row 4 and its box at grid row 5 in column 3.
widgets::DBEdit* TfrmBaseCompanyInfo::place(QGridLayout* grid, int row, int column, int span, const QString& label,
                                            const char* name, const char* field)
{
    auto* l = new QLabel(label, Panel1);
    grid->addWidget(l, row * 2, column, 1, span);
    auto* e = new widgets::DBEdit(Panel1);
    e->setObjectName(QLatin1String(name));
    e->setDataSource(dsCompanyInfo);
    e->setDataField(QLatin1String(field));
    grid->addWidget(e, row * 2 + 1, column, 1, span);
    l->setBuddy(e);
    return e;
}

void TfrmBaseCompanyInfo::buildFields()
{
    auto* grid = new QGridLayout(Panel1);
    grid->setVerticalSpacing(2);
    place(grid, 0, 0, 2, QStringLiteral("企业名称"), "dbedtCompanyName", "fCompanyName");
    place(grid, 0, 2, 2, QStringLiteral("英文名"), "dbedtEnglishName", "fEnglishName");
    place(grid, 1, 0, 2, QStringLiteral("地址"), "dbedtAddress", "fAddress");
    place(grid, 1, 2, 2, QStringLiteral("主页"), "dbedtHomePage", "fHomePage");
    place(grid, 2, 0, 1, QStringLiteral("电话"), "dbedtTel", "fTel");
    place(grid, 2, 1, 1, QStringLiteral("传真"), "dbedtFax", "ffax");
    place(grid, 2, 2, 1, QStringLiteral("邮编"), "dbedtPostCode", "fPostCode");
    place(grid, 2, 3, 1, QStringLiteral("法人代表"), "dbedtLawMan", "fLawMan");
    place(grid, 3, 0, 1, QStringLiteral("开户银行"), "dbedtBank", "fBank");
    place(grid, 3, 1, 1, QStringLiteral("税务号"), "dbedtTaxAccout", "fTaxAccout");
    place(grid, 3, 2, 1, QStringLiteral("本位币"), "dbedtNatureMoney", "fNatureMoney");
    place(grid, 3, 3, 1, QStringLiteral("银行帐号"), "dbedtBankAccount", "fBankAccount");
    place(grid, 4, 0, 1, QStringLiteral("税率"), "dbedtTaxRate", "fTaxRate");
    place(grid, 4, 1, 1, QStringLiteral("记价方式"), "dbedtDefaultPrice", "fDefaultPrice");
    place(grid, 4, 2, 1, QStringLiteral("单号标识"), "dbedtXstag", "fXstag");
    place(grid, 4, 3, 1, QStringLiteral("送货单行数"), "dbedtRows", "frows");
    // Four equally stretching columns, each at least 150 pixels wide, so a field spanning two
    // columns fills half the width.
    for (int c = 0; c < 4; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 150);
    }
}

void TfrmBaseCompanyInfo::buildButtons()
{
    auto* row = new QHBoxLayout(Panel2);
    row->addStretch(1);
    // One lambda serves all four buttons through a member-function pointer, and each click runs
    // through os::guarded.
    const auto button = [this, row](const char* name, const QString& caption, void (TfrmBaseCompanyInfo::*handler)()) {
        auto* b = new QPushButton(caption, Panel2);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, handler] { os::guarded([&] { (this->*handler)(); }); });
        row->addWidget(b);
        return b;
    };
    btModify = button("btModify", QStringLiteral("编辑[&M]"), &TfrmBaseCompanyInfo::btModifyClick);
    btSave = button("btSave", QStringLiteral("保存[&S]"), &TfrmBaseCompanyInfo::btSaveClick);
    btCancel = button("btCancel", QStringLiteral("取消[&C]"), &TfrmBaseCompanyInfo::btCancelClick);
    btExit = button("btExit", QStringLiteral("退出[&E]"), &TfrmBaseCompanyInfo::btExitClick);
    // Save and cancel start disabled; the handler call in FormCreate then applies the real state.
    btSave->setEnabled(false);
    btCancel->setEnabled(false);
}

// --- creation and rules --------------------------------------------------------------------

void TfrmBaseCompanyInfo::FormCreate()
{
    // Rights come first, so FCanModify is known when the opening state is applied; the query opens
    // before the handler, so isEditing describes the opened row.
    InitRights();
    QCompanyInfo->open();
    dsCompanyInfoStateChange();
}

void TfrmBaseCompanyInfo::InitRights()
{
    // Every user is granted the right here, so 编辑 is enabled whenever the row is not in edit.
    RightsGranted = true;
    FCanModify = RightsGranted;
}

void TfrmBaseCompanyInfo::dsCompanyInfoStateChange()
{
    // btSave's state carries isEditing into the other three lines. E.g. while editing, 保存 and 取消
    // are on, 编辑 is off and the boxes are writable. After a post or cancel it is the reverse, with
    // 编辑 on only when FCanModify is set.
    btSave->setEnabled(isEditing());
    btCancel->setEnabled(btSave->isEnabled());
    btModify->setEnabled(!btSave->isEnabled() && FCanModify);
    TfrmInfoBase::setEditsReadOnly(Panel1, !btSave->isEnabled());
}

// --- buttons -------------------------------------------------------------------------------

void TfrmBaseCompanyInfo::btModifyClick() { QCompanyInfo->edit(); }  // an empty table: a new row

void TfrmBaseCompanyInfo::post()
{
    Q_EMIT dsCompanyInfo->updateRecord();  // input still held by a box
    QCompanyInfo->post();
}

void TfrmBaseCompanyInfo::btSaveClick()
{
    // Outside editing there is nothing to post, so the click does nothing.
    if (isEditing())
        post();
}

void TfrmBaseCompanyInfo::btCancelClick() { masterdata::confirmCancel(*QCompanyInfo); }

void TfrmBaseCompanyInfo::btExitClick() { close(); }

void TfrmBaseCompanyInfo::QCompanyInfoAfterPost()
{
    // Only an open shared query is requeried; a closed one, or a missing data module, is left
    // alone.
    db::Query* shared = dmClient ? dmClient->QCompanyInfo : nullptr;
    if (shared && shared->isActive())
        shared->requery();
}

// --- closing -------------------------------------------------------------------------------

bool TfrmBaseCompanyInfo::ConfirmSaveChanges() { return masterdata::confirmSaveChanges(*QCompanyInfo, [this] { post(); }); }

void TfrmBaseCompanyInfo::FormClose()
{
    TfrmBase::FormClose();
    if (MainFrame* m = mainFrame())
        m->showToolBar();
}
