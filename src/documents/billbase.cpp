#include "documents/billbase.h"

#include "data/datamodule.h"
#include "data/global.h"
#include "documents/billnumbering.h"
#include "documents/log.h"
#include "forms/mainframe.h"
#include "masterdata/infobase.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kError = QStringLiteral("错误");
const QString kNotice = QStringLiteral("注意");

void errorBox(const QString& text) { os::messageBox(text, kError, os::Icon::Critical, os::Ok); }

// The message of a failure; a silent abort has none of its own.
QString messageOf(const std::exception& e)
{
    if (dynamic_cast<const os::Abort*>(&e))
        return QStringLiteral("操作被中止。");
    return os::errorText(e);
}

// Restores the normal cursor however the block is left.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    void restore()
    {
        if (active) {
            QApplication::restoreOverrideCursor();
            active = false;
        }
    }
    bool active = true;
};

}  // namespace

TfrmBillBase::TfrmBillBase(QWidget* parent) : TfrmBase(parent)
{
    db::Connection* conn = dmClient ? dmClient->adocnClothing : nullptr;
    QMaster = new db::Query(conn, this);
    QMaster->setObjectName(QStringLiteral("QMaster"));
    dsMaster = new db::DataSource(QMaster, this);
    dsMaster->setObjectName(QStringLiteral("dsMaster"));
    dsMaster->setAutoEdit(false);
    QDetail = new db::Query(conn, this);
    QDetail->setObjectName(QStringLiteral("QDetail"));
    QDetail->setCachedUpdates(true);
    QDetail->setMasterSource(dsMaster);
    dsDetail = new db::DataSource(QDetail, this);
    dsDetail->setObjectName(QStringLiteral("dsDetail"));
    Q_getdh = new db::Query(nullptr, this);
    Q_getdh->setObjectName(QStringLiteral("Q_getdh"));
    Q2 = new db::Query(conn, this);
    Q2->setObjectName(QStringLiteral("Q2"));

    buildLayout();
    wireDatasets();
    setSumFooterFields(qtyField_, amountField_);
}

TfrmBillBase::~TfrmBillBase()
{
    // Nothing of the window runs while its parts are taken down.
    disconnect(dsMaster, nullptr, this, nullptr);
    QDetail->setMasterSource(nullptr);
    // The controls go before the datasets and data sources they show.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// --- layout --------------------------------------------------------------------------------

QIcon TfrmBillBase::picture(int index, int fallback) const
{
    if (MainFrame* m = mainFrame()) {
        const QIcon icon = m->toolButtonImage(index);
        if (!icon.isNull())
            return icon;
    }
    return style()->standardIcon(QStyle::StandardPixmap(fallback));
}

QAction* TfrmBillBase::makeAction(const char* name, const QString& caption, const QString& hint,
                                  const QKeySequence& key, int image, void (TfrmBillBase::*handler)())
{
    static const QHash<int, int> fallback{
        {17, QStyle::SP_FileIcon},          {15, QStyle::SP_FileDialogDetailedView},
        {16, QStyle::SP_TrashIcon},         {4, QStyle::SP_DialogSaveButton},
        {5, QStyle::SP_DialogCancelButton}, {8, QStyle::SP_MediaSkipBackward},
        {9, QStyle::SP_MediaSeekBackward},  {10, QStyle::SP_MediaSeekForward},
        {11, QStyle::SP_MediaSkipForward},  {14, QStyle::SP_FileDialogContentsView},
        {1, QStyle::SP_FileDialogListView}, {20, QStyle::SP_DialogCloseButton},
        {18, QStyle::SP_ArrowDown},         {19, QStyle::SP_ArrowUp},
        {12, QStyle::SP_DialogApplyButton}, {13, QStyle::SP_DialogDiscardButton},
    };
    auto* a = new QAction(caption, ALToolbar);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    if (!key.isEmpty())
        a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    a->setIcon(picture(image, fallback.value(image, QStyle::SP_FileIcon)));
    addAction(a);
    connect(a, &QAction::triggered, this, [this, handler] { os::guarded([&] { (this->*handler)(); }); });
    return a;
}

void TfrmBillBase::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    ALToolbar = new QObject(this);
    ALToolbar->setObjectName(QStringLiteral("ALToolbar"));
    using B = TfrmBillBase;
    acNew = makeAction("acNew", QStringLiteral("新建"), QStringLiteral("新建单据"), QKeySequence(Qt::CTRL | Qt::Key_Insert), 17, &B::acNewExecute);
    acModify = makeAction("acModify", QStringLiteral("编辑"), QStringLiteral("编辑"), QKeySequence(Qt::CTRL | Qt::Key_E), 15, &B::acModifyExecute);
    acDelete = makeAction("acDelete", QStringLiteral("删除"), QStringLiteral("删除单据"), QKeySequence(Qt::CTRL | Qt::Key_Delete), 16, &B::acDeleteExecute);
    acSave = makeAction("acSave", QStringLiteral("保存"), QStringLiteral("保存"), QKeySequence(Qt::CTRL | Qt::Key_S), 4, &B::acSaveExecute);
    acCancel = makeAction("acCancel", QStringLiteral("取消"), QStringLiteral("取消"), QKeySequence(Qt::CTRL | Qt::Key_Backspace), 5, &B::acCancelExecute);
    acFirst = makeAction("acFirst", QStringLiteral("首张"), QStringLiteral("首张"), QKeySequence(Qt::Key_F2), 8, &B::acFirstExecute);
    acPrior = makeAction("acPrior", QStringLiteral("上张"), QStringLiteral("上张"), QKeySequence(Qt::Key_F3), 9, &B::acPriorExecute);
    acNext = makeAction("acNext", QStringLiteral("下张"), QStringLiteral("下张"), QKeySequence(Qt::Key_F4), 10, &B::acNextExecute);
    acLast = makeAction("acLast", QStringLiteral("末张"), QStringLiteral("末张"), QKeySequence(Qt::Key_F5), 11, &B::acLastExecute);
    acFind = makeAction("acFind", QStringLiteral("查找"), QStringLiteral("查找"), QKeySequence(Qt::CTRL | Qt::Key_F), 14, &B::acFindExecute);
    acPrint = makeAction("acPrint", QStringLiteral("打印"), QStringLiteral("打印"), QKeySequence(Qt::CTRL | Qt::Key_P), 1, &B::acPrintExecute);
    acExit = makeAction("acExit", QStringLiteral("关闭"), QStringLiteral("关闭"), QKeySequence(Qt::CTRL | Qt::Key_Q), 20, &B::acExitExecute);
    acAddLine = makeAction("acAddLine", QStringLiteral("增加"), QStringLiteral("增加明细"), QKeySequence(Qt::CTRL | Qt::Key_I), 18, &B::acAddLineExecute);
    acDelLine = makeAction("acDelLine", QStringLiteral("删除"), QStringLiteral("删除明细"), QKeySequence(Qt::CTRL | Qt::Key_D), 19, &B::acDelLineExecute);
    acConfirm = makeAction("acConfirm", QStringLiteral("审核"), QStringLiteral("审核"), QKeySequence(), 12, &B::acConfirmExecute);
    acCounteract = makeAction("acCounteract", QStringLiteral("冲销"), QStringLiteral("冲销"), QKeySequence(), 13, &B::acCounteractExecute);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar->setMovable(false);
    ToolBar->setIconSize(QSize(16, 16));
    auto add = [this](QAction* a, const char* name) {
        ToolBar->addAction(a);
        ToolBar->widgetForAction(a)->setObjectName(QLatin1String(name));
    };
    add(acNew, "tbtNew");
    add(acModify, "tbtModify");
    add(acDelete, "tbtDelete");
    ToolBar->addSeparator();
    add(acFirst, "tbtFirst");
    add(acPrior, "tbtPrior");
    add(acNext, "tbtNext");
    add(acLast, "tbtLast");
    ToolBar->addSeparator();
    add(acConfirm, "tbtConfirm");
    // The void button carries its own caption; it mirrors the action's state.
    tbtCounteract = new QToolButton(ToolBar);
    tbtCounteract->setObjectName(QStringLiteral("tbtCounteract"));
    tbtCounteract->setText(QStringLiteral("作废"));
    tbtCounteract->setToolTip(acCounteract->toolTip());
    tbtCounteract->setIcon(acCounteract->icon());
    tbtCounteract->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbtCounteract->setAutoRaise(true);
    connect(tbtCounteract, &QToolButton::clicked, acCounteract, &QAction::trigger);
    connect(acCounteract, &QAction::changed, tbtCounteract, [this] { tbtCounteract->setEnabled(acCounteract->isEnabled()); });
    ToolBar->addWidget(tbtCounteract);
    ToolBar->addSeparator();
    add(acAddLine, "tbtAddLine");
    add(acDelLine, "tbtDelLine");
    ToolBar->addSeparator();
    add(acSave, "tbtSave");
    add(acCancel, "tbtCancel");
    add(acPrint, "tbtPrint");
    add(acFind, "tbtFind");
    ToolBar->addSeparator();
    add(acExit, "tbtExit");
    root->addWidget(ToolBar);

    // Header panel.
    pnlTop = new QWidget;
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QVBoxLayout(pnlTop);
    lblBillCaption = new QLabel(pnlTop);
    lblBillCaption->setObjectName(QStringLiteral("lblBillCaption"));
    lblBillCaption->setAlignment(Qt::AlignCenter);
    QFont captionFont = lblBillCaption->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.8);
    captionFont.setBold(true);
    lblBillCaption->setFont(captionFont);
    top->addWidget(lblBillCaption);
    auto* status = new QHBoxLayout;
    lblNO = new QLabel(QStringLiteral("单号："), pnlTop);
    lblNO->setObjectName(QStringLiteral("lblNO"));
    dbtxtNo = new widgets::DBText(pnlTop);
    dbtxtNo->setObjectName(QStringLiteral("dbtxtNo"));
    dbtxtNo->setDataSource(dsMaster);
    dbtxtNo->setDataField(QStringLiteral("fNO"));
    dbtxtNo->setMinimumWidth(140);
    auto makeStatus = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, pnlTop);
        l->setObjectName(QLatin1String(name));
        l->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        l->hide();
        return l;
    };
    lblSubmit = makeStatus("lblSubmit", QStringLiteral("*已审核*"));
    lblCancel = makeStatus("lblCancel", QStringLiteral("*已冲销*"));
    lblCancelInfo = makeStatus("lblCancelInfo", QString());
    status->addWidget(lblNO);
    status->addWidget(dbtxtNo);
    status->addStretch(1);
    status->addWidget(lblSubmit);
    status->addWidget(lblCancel);
    status->addWidget(lblCancelInfo);
    top->addLayout(status);
    pnlTopLayout = new QGridLayout;
    top->addLayout(pnlTopLayout);

    // Lines and their footer.
    pnlClient = new QWidget;
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    auto* client = new QVBoxLayout(pnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    wwDGDetail = new widgets::DBGrid(pnlClient);
    wwDGDetail->setObjectName(QStringLiteral("wwDGDetail"));
    wwDGDetail->setDataSource(dsDetail);
    wwDGDetail->setAllowAppend(true);
    wwDGDetail->setReadOnly(true);
    wwDGDetail->setFooterVisible(false);
    wwDGDetail->setGroupPanelVisible(false);
    client->addWidget(wwDGDetail, 1);
    dxDGSumFooter = new widgets::DBGrid(pnlClient);
    dxDGSumFooter->setObjectName(QStringLiteral("dxDGSumFooter"));
    dxDGSumFooter->setDataSource(dsDetail);
    client->addWidget(dxDGSumFooter);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(pnlTop);
    Splitter1->addWidget(pnlClient);
    Splitter1->setStretchFactor(1, 1);
    root->addWidget(Splitter1, 1);

    // Bottom panel: date of issue; maker, audit and void details for the windows that show them.
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, pnlBottom);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto readOnlyEdit = [this](const char* name, const QString& field) {
        auto* e = new widgets::DBEdit(pnlBottom);
        e->setObjectName(QLatin1String(name));
        e->setDataSource(dsMaster);
        e->setDataField(field);
        e->setDataReadOnly(true);
        return e;
    };
    lblDate = label("lblDate", QStringLiteral("制单日期："));
    wwPKDate = new widgets::DBDateEdit(pnlBottom);
    wwPKDate->setObjectName(QStringLiteral("wwPKDate"));
    wwPKDate->setDataSource(dsMaster);
    wwPKDate->setDataField(QStringLiteral("fDate"));
    lblMaker = label("lblMaker", QStringLiteral("制 单 人："));
    dbedtMaker = readOnlyEdit("dbedtMaker", QStringLiteral("fMaker"));
    lblSubmitDate = label("lblSubmitDate", QStringLiteral("审核日期："));
    dbedtSubmitDate = readOnlyEdit("dbedtSubmitDate", QStringLiteral("fSubmitDate"));
    lblSubmitUser = label("lblSubmitUser", QStringLiteral("审 核 人："));
    dbedtSubmitUser = readOnlyEdit("dbedtSubmitUser", QStringLiteral("fSubmitUser"));
    lblCancelDate = label("lblCancelDate", QStringLiteral("冲销日期："));
    dbedtCancelDate = readOnlyEdit("dbedtCancelDate", QStringLiteral("fCancelDate"));
    lblCancelUser = label("lblCancelUser", QStringLiteral("冲 销 人："));
    dbedtCancelUser = readOnlyEdit("dbedtCancelUser", QStringLiteral("fCancelUser"));
    for (QWidget* w : {static_cast<QWidget*>(lblDate), static_cast<QWidget*>(wwPKDate), static_cast<QWidget*>(lblMaker),
                       static_cast<QWidget*>(dbedtMaker), static_cast<QWidget*>(lblSubmitDate),
                       static_cast<QWidget*>(dbedtSubmitDate), static_cast<QWidget*>(lblSubmitUser),
                       static_cast<QWidget*>(dbedtSubmitUser), static_cast<QWidget*>(lblCancelDate),
                       static_cast<QWidget*>(dbedtCancelDate), static_cast<QWidget*>(lblCancelUser),
                       static_cast<QWidget*>(dbedtCancelUser)})
        bottom->addWidget(w);
    bottom->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(lblMaker), static_cast<QWidget*>(dbedtMaker),
                       static_cast<QWidget*>(lblSubmitDate), static_cast<QWidget*>(dbedtSubmitDate),
                       static_cast<QWidget*>(lblSubmitUser), static_cast<QWidget*>(dbedtSubmitUser),
                       static_cast<QWidget*>(lblCancelDate), static_cast<QWidget*>(dbedtCancelDate),
                       static_cast<QWidget*>(lblCancelUser), static_cast<QWidget*>(dbedtCancelUser)})
        w->hide();
    root->addWidget(pnlBottom);
}

void TfrmBillBase::setSumFooterFields(const QString& qtyField, const QString& amountField)
{
    qtyField_ = qtyField;
    amountField_ = amountField;
    widgets::GridColumn count;
    count.fieldName = QStringLiteral("fID");
    count.summary = widgets::SummaryKind::Count;
    count.summaryFormat = QStringLiteral("合计：");
    widgets::GridColumn qty;
    qty.fieldName = qtyField;
    qty.summary = widgets::SummaryKind::Sum;
    widgets::GridColumn amount;
    amount.fieldName = amountField;
    amount.summary = widgets::SummaryKind::Sum;
    amount.summaryFormat = QStringLiteral("0.00");
    dxDGSumFooter->setColumns({count, qty, amount});
    dxDGSumFooter->setFooterOnly(true);
}

void TfrmBillBase::wireDatasets()
{
    QMaster->afterInsert = [this](db::Query&) { QMasterAfterInsert(); };
    QMaster->beforePost = [this](db::Query&) { QMasterBeforePost(); };
    QMaster->afterPost = [this](db::Query&) { QMasterAfterPost(); };
    QMaster->onPostError = [this](db::Query&, const db::DatabaseError& e, db::DataAction& a) { QMasterPostError(e, a); };
    QMaster->beforeCancel = [this](db::Query&) { QMasterBeforeCancel(); };
    QMaster->afterCancel = [this](db::Query&) { QMasterAfterCancel(); };
    QMaster->beforeDelete = [this](db::Query&) { QMasterBeforeDelete(); };
    QMaster->afterDelete = [this](db::Query&) { QMasterAfterDelete(); };
    QMaster->onDeleteError = [this](db::Query&, const db::DatabaseError& e, db::DataAction& a) { QMasterDeleteError(e, a); };
    QDetail->afterInsert = [this](db::Query&) { QDetailAfterInsert(); };
    QDetail->beforePost = [this](db::Query&) { QDetailBeforePost(); };

    auto rule = [this] { os::guarded([this] { dsMasterStateChange(); }); };
    auto data = [this] { os::guarded([this] { dsMasterDataChange(); }); };
    connect(dsMaster, &db::DataSource::stateChanged, this, rule);
    connect(dsMaster, &db::DataSource::dataChanged, this, data);
    connect(dsMaster, &db::DataSource::currentChanged, this, data);
    connect(dsMaster, &db::DataSource::recordChanged, this, data);
}

// --- creation and rules --------------------------------------------------------------------

void TfrmBillBase::FormCreate()
{
    InitRights();
    if (QMaster->isActive())
        dsMasterStateChange();
    else
        QMaster->open();
    if (!QDetail->isActive())
        QDetail->open();
    dsMasterStateChange();
}

void TfrmBillBase::InitRights()
{
    RightsGranted = true;
    FCanNew = RightsGranted;
    FCanModify = RightsGranted;
    FCanDelete = RightsGranted;
    FCanPrint = RightsGranted;
    FCanConfirm = RightsGranted;
    FCanCounteract = RightsGranted;
}

bool TfrmBillBase::isEditing() const { return QMaster->isEditing(); }

QVariant TfrmBillBase::masterValue(const char* field) const
{
    if (!QMaster->isActive() || QMaster->recordCount() == 0)
        return QVariant();
    db::Field* f = QMaster->findField(QLatin1String(field));
    return f && !f->isNull() ? f->value() : QVariant();
}

bool TfrmBillBase::masterBool(const char* field) const
{
    const QVariant v = masterValue(field);
    return v.isValid() && !v.isNull() && v.toBool();
}

void TfrmBillBase::dsMasterStateChange()
{
    const bool E = isEditing();
    const bool A = masterBool("fSubmitFlag");
    const bool V = masterBool("fCancelFlag");
    acSave->setEnabled(E);
    acNew->setEnabled(FCanNew && !E);
    acModify->setEnabled(FCanModify && !E && !A);
    acCancel->setEnabled(E);
    acDelete->setEnabled(FCanDelete && !A);
    acPrint->setEnabled(FCanPrint);
    acAddLine->setEnabled(E);
    acDelLine->setEnabled(E);
    wwDGDetail->setReadOnly(!E);
    const QVariant id = masterValue("fID");
    acConfirm->setEnabled(FCanConfirm && !A && id.isValid() && !id.isNull() && !V && !E);
    acCounteract->setEnabled(FCanCounteract && A && !V);
    acFind->setEnabled(!E);
    acConfirm->setText(A ? QStringLiteral("弃审") : QStringLiteral("审核"));
    lblSubmit->setVisible(A);
    lblCancel->setVisible(V);
    lblCancel->setText(QStringLiteral("*已冲销*"));
    lblCancelInfo->setVisible(V);
    const QString cancelNo = masterValue("fCancelNO").toString().trimmed();
    lblCancelInfo->setText(masterBool("fBeCancel") ? QStringLiteral("被 ") + cancelNo + QStringLiteral("单 冲销")
                                                   : QStringLiteral("冲销 ") + cancelNo + QStringLiteral("单"));
    // Header read-only rule: the data edits and memos placed directly on the header panel.
    for (QWidget* w : pnlTop->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* edit = qobject_cast<widgets::DBEdit*>(w))
            edit->setDataReadOnly(!E);
        else if (auto* memo = qobject_cast<widgets::DBMemo*>(w))
            memo->setDataReadOnly(!E);
    }
    const bool active = QMaster->isActive();
    acFirst->setEnabled(active && !QMaster->bof() && !E);
    acLast->setEnabled(active && !QMaster->eof() && !E);
    acPrior->setEnabled(acFirst->isEnabled() && !E);
    acNext->setEnabled(acLast->isEnabled() && !E);
}

// --- transactions --------------------------------------------------------------------------

void TfrmBillBase::beginTransaction()
{
    if (!transaction_)
        transaction_.emplace(*connection());
}

void TfrmBillBase::commitTransaction()
{
    if (!transaction_)
        return;
    transaction_->commit();
    transaction_.reset();
}

void TfrmBillBase::rollbackTransaction()
{
    // The guard rolls back as it goes and logs a rollback that fails.
    transaction_.reset();
}

db::Connection& TfrmBillBase::counters()
{
    if (!connection())
        throw os::Error(QStringLiteral("单据窗口没有数据库连接。"));
    Q_getdh->setConnection(&documents::counterConnection(*connection()));
    return *Q_getdh->connection();
}

// --- line link -----------------------------------------------------------------------------

void TfrmBillBase::cutDetailLink() { QDetail->setMasterSource(nullptr); }

void TfrmBillBase::restoreDetailLink()
{
    QDetail->setMasterSource(dsMaster);
    if (QMaster->isActive() && !QDetail->updatesPending())
        QDetail->requery();
}

bool TfrmBillBase::refreshMaster()
{
    const QVariant id = masterValue("fID");
    QMaster->requery();
    bool found = id.isValid() && QMaster->locate(QStringLiteral("fID"), id);
    if (!found && id.isValid()) {
        const QString table = QMaster->updateTable();
        if (connection()->scalar(QStringLiteral("select count(*) from %1 where fID = :id").arg(table),
                                 {{QStringLiteral("id"), id}})
                .toInt()
            > 0) {
            keepInList(id);
            found = QMaster->locate(QStringLiteral("fID"), id);
        }
    }
    dsMasterStateChange();
    return found;
}

void TfrmBillBase::keepInList(const QVariant& id)
{
    if (QMaster->sql() != listSQL_) {
        // A new list statement (a search, the window's own list): start from it.
        baseSQL_ = QMaster->sql();
        baseParams_.clear();
        for (const QString& name : QMaster->paramNames())
            baseParams_.insert(name, QMaster->param(name));
        keptIds_.clear();
    }
    keptIds_ << id;
    QStringList kept;
    for (int i = 0; i < keptIds_.size(); ++i)
        kept << QStringLiteral(":kept_%1").arg(i);
    const QString table = QMaster->updateTable();
    listSQL_ = QStringLiteral("select * from %1 where fID in (select fID from (%2) listed) or fID in (%3) order by fID")
                   .arg(table, baseSQL_, kept.join(QLatin1Char(',')));
    QMaster->close();
    QMaster->setSQL(listSQL_);
    QMaster->setUpdateTable(table);
    for (auto it = baseParams_.cbegin(); it != baseParams_.cend(); ++it)
        QMaster->setParam(it.key(), it.value());
    for (int i = 0; i < keptIds_.size(); ++i)
        QMaster->setParam(QStringLiteral("kept_%1").arg(i), keptIds_[i]);
    QMaster->open();
}

// --- actions -------------------------------------------------------------------------------

void TfrmBillBase::acNewExecute() { QMaster->append(); }

void TfrmBillBase::acModifyExecute() { QMaster->edit(); }

void TfrmBillBase::acFirstExecute()
{
    QMaster->first();
    dsMasterStateChange();
}

void TfrmBillBase::acPriorExecute()
{
    QMaster->prior();
    dsMasterStateChange();
}

void TfrmBillBase::acNextExecute()
{
    QMaster->next();
    dsMasterStateChange();
}

void TfrmBillBase::acLastExecute()
{
    QMaster->last();
    dsMasterStateChange();
}

void TfrmBillBase::acExitExecute() { closeWindow(); }

void TfrmBillBase::closeWindow()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void TfrmBillBase::acAddLineExecute()
{
    if (!QDetail->isActive())
        QDetail->open();
    QDetail->append();
}

void TfrmBillBase::acDelLineExecute()
{
    if (QDetail->isActive() && QDetail->recordCount() > 0)
        QDetail->remove();
}

void TfrmBillBase::QDetailAfterInsert() { wwDGDetail->setCurrentColumn(0); }

void TfrmBillBase::QDetailBeforePost()
{
    if (QDetail->state() == db::DataSetState::Insert)
        QDetail->fieldByName(QStringLiteral("fID")).setValue(QMaster->fieldByName(QStringLiteral("fID")).value());
}

// --- new document --------------------------------------------------------------------------

void TfrmBillBase::QMasterAfterInsert()
{
    if (restoring_)
        return;
    // Nothing re-reads the lines while the header is entered; they stay in the cache.
    cutDetailLink();
    qint64 id = 0;
    try {
        id = documents::issueInternalId(counters(), FBillTypeID);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("新增单据失败！\r\n") + messageOf(e);
        QMaster->cancel();  // no header without an id is left behind
        errorBox(text);
        throw db::Abort();
    }
    QMaster->fieldByName(QStringLiteral("fID")).setAsInteger(id);
    QMaster->fieldByName(QStringLiteral("fMaker")).setAsString(OperatorName);
    QMaster->fieldByName(QStringLiteral("fDate")).setAsDate(documents::today());
}

// --- save ----------------------------------------------------------------------------------

void TfrmBillBase::postMaster()
{
    try {
        // Input still held by a control (header edit, grid cell editor) goes in first.
        widgets::updateRecord(dsMaster);
        widgets::updateRecord(dsDetail);
        dropEmptyLines();
        QMaster->post();
    } catch (...) {
        // Whatever stopped the post, no transaction stays open behind it.
        rollbackTransaction();
        throw;
    }
}

bool TfrmBillBase::isEmptyLine() const
{
    const QStringList keys = QDetail->keyFields();
    for (int i = 0; i < QDetail->fieldCount(); ++i) {
        const db::Field* f = QDetail->field(i);
        if (f->kind() != db::Field::Kind::Data || f->isNull() || keys.contains(f->fieldName(), Qt::CaseInsensitive)
            || f->fieldName().compare(QStringLiteral("fID"), Qt::CaseInsensitive) == 0)
            continue;
        switch (f->dataType()) {
        case db::FieldType::String:
            if (!f->asString().trimmed().isEmpty())
                return false;
            break;
        case db::FieldType::Integer:
        case db::FieldType::Decimal:
        case db::FieldType::Double:
            if (f->asFloat() != 0)
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

void TfrmBillBase::dropEmptyLines()
{
    if (!QDetail->isActive())
        return;
    if (QDetail->isEditing() && isEmptyLine())
        QDetail->remove();  // a new line is discarded, a stored one deleted with the save
    for (int row = QDetail->recordCount() - 1; row >= 0; --row) {
        QDetail->moveTo(row);
        if (!QDetail->isEditing() && isEmptyLine())
            QDetail->remove();
    }
    if (!QDetail->isEmpty() && !QDetail->isEditing())
        QDetail->first();
}

void TfrmBillBase::acSaveExecute()
{
    if (isEditing())
        postMaster();
    refreshMaster();
}

void TfrmBillBase::QMasterBeforePost()
{
    postWasInsert_ = QMaster->state() == db::DataSetState::Insert;
    if (postWasInsert_) {
        try {
            QVariant prefix;
            db::Query* company = dmClient ? dmClient->QCompanyInfo : nullptr;
            if (company) {
                if (!company->isActive())
                    company->open();
                company->first();
                if (!company->isEmpty())
                    prefix = company->fieldByName(QStringLiteral("fXstag")).value();
            }
            const documents::IssuedNumber issued =
                documents::issueBillNumber(counters(), FBillTypeID, documents::PrefixSource::Company, prefix);
            QMaster->fieldByName(QStringLiteral("fNO")).setAsString(issued.number);
        } catch (const std::exception& e) {
            errorBox(QStringLiteral("取单据号失败！\r\n") + messageOf(e));
            throw db::Abort();
        }
    }
    cutDetailLink();
    connection()->clearErrors();
    beginTransaction();
}

void TfrmBillBase::QMasterPostError(const db::DatabaseError& e, db::DataAction& action)
{
    const QString text = GetADOErrorText(&e, connection());
    rollbackTransaction();
    errorBox(QStringLiteral("存盘失败!") + text);
    action = db::DataAction::Abort;
}

TfrmBillBase::HeaderSnapshot TfrmBillBase::snapshotHeader(bool inserting) const
{
    HeaderSnapshot s;
    s.inserting = inserting;
    s.id = QMaster->fieldByName(QStringLiteral("fID")).value();
    for (int i = 0; i < QMaster->fieldCount(); ++i) {
        const db::Field* f = QMaster->field(i);
        if (f->kind() == db::Field::Kind::Data)
            s.values.append({f->fieldName(), f->paramValue()});
    }
    return s;
}

void TfrmBillBase::restoreHeader(const HeaderSnapshot& s)
{
    restoring_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{restoring_};
    QMaster->requery();
    if (s.inserting) {
        QMaster->append();
    } else {
        if (!QMaster->locate(QStringLiteral("fID"), s.id))
            return;  // gone meanwhile: nothing to edit
        QMaster->edit();
    }
    for (const auto& [name, value] : s.values) {
        db::Field* f = QMaster->findField(name);
        if (!f || f->kind() != db::Field::Kind::Data)
            continue;
        // The values were accepted once: set them back without the field checks.
        auto validate = std::exchange(f->onValidate, nullptr);
        auto change = std::exchange(f->onChange, nullptr);
        const bool readOnly = f->isReadOnly();
        f->setReadOnly(false);
        try {
            f->setValue(value);
        } catch (const std::exception& e) {
            qCWarning(lcDocuments) << "header value not restored:" << name << e.what();
        }
        f->setReadOnly(readOnly);
        f->onValidate = std::move(validate);
        f->onChange = std::move(change);
    }
}

void TfrmBillBase::QMasterAfterPost()
{
    const HeaderSnapshot snapshot = snapshotHeader(postWasInsert_);
    try {
        // The lines stay held until the commit: a rolled-back save writes them again.
        QDetail->writeUpdates();
        QMasterBeforeCommit();
        commitTransaction();
        QDetail->commitUpdates();
    } catch (const std::exception& e) {
        const bool silent = dynamic_cast<const os::Abort*>(&e) != nullptr;
        const QString text = messageOf(e);
        // Header and lines go back together; the user's input stays for the next save.
        rollbackTransaction();
        restoreHeader(snapshot);
        if (!silent)
            errorBox(QStringLiteral("存盘失败！\r\n") + text);
        throw db::Abort();
    }
    restoreDetailLink();
}

// --- cancel --------------------------------------------------------------------------------

void TfrmBillBase::acCancelExecute()
{
    if (os::messageBox(QStringLiteral("您确定要取消修改吗?"), kNotice, os::Icon::Warning, os::Ok | os::Cancel, os::Ok) != os::Ok)
        return;
    cancelMaster();
}

void TfrmBillBase::cancelMaster()
{
    if (QMaster->isEditing()) {
        QMaster->cancel();
    } else {
        QDetail->cancelUpdates();
        restoreDetailLink();
        rollbackTransaction();
    }
}

void TfrmBillBase::QMasterBeforeCancel() { QDetail->cancelUpdates(); }

void TfrmBillBase::QMasterAfterCancel()
{
    rollbackTransaction();
    restoreDetailLink();
}

// --- delete --------------------------------------------------------------------------------

void TfrmBillBase::acDeleteExecute()
{
    if (!QMaster->isActive() || QMaster->recordCount() == 0)
        return;
    if (os::messageBox(QStringLiteral("您确定要删除当前单据吗?"), QStringLiteral("确认删除"), os::Icon::Warning,
                       os::Ok | os::Cancel, os::Ok) != os::Ok)
        return;
    if (isEditing()) {
        if (QMaster->modified()) {
            postMaster();
        } else {
            // An unchanged new header just disappears; no other document is deleted instead.
            const bool inserting = QMaster->state() == db::DataSetState::Insert;
            cancelMaster();
            if (inserting)
                return;
        }
    }
    if (!refreshMaster()) {
        // Gone meanwhile (deleted on another workstation): nothing else is deleted instead.
        os::showMessage(QStringLiteral("当前单据已不存在，可能已被他人删除。"));
        return;
    }
    const QVariant id = QMaster->fieldByName(QStringLiteral("fID")).value();
    connection()->clearErrors();
    // Lines and header go in one transaction.
    beginTransaction();
    try {
        Q2->setSQL(QStringLiteral("delete from %1 where fID = :fID").arg(FDetailTable));
        Q2->setParam(QStringLiteral("fID"), id);
        Q2->execSQL();
    } catch (const db::DatabaseError& e) {
        const QString text = GetADOErrorText(&e, connection());
        rollbackTransaction();
        errorBox(QStringLiteral("删除失败!") + text);
        throw db::Abort();
    } catch (...) {
        rollbackTransaction();
        throw;
    }
    try {
        QMaster->remove();
    } catch (...) {
        rollbackTransaction();
        throw;
    }
}

void TfrmBillBase::QMasterBeforeDelete() { beginTransaction(); }

void TfrmBillBase::QMasterAfterDelete() { commitTransaction(); }

void TfrmBillBase::QMasterDeleteError(const db::DatabaseError& e, db::DataAction& action)
{
    const QString text = GetADOErrorText(&e, connection());
    rollbackTransaction();
    errorBox(QStringLiteral("删除失败!") + text);
    action = db::DataAction::Abort;
}

// --- audit and void ------------------------------------------------------------------------

void TfrmBillBase::failedOperation(const std::exception& e)
{
    // The header goes back to what the database holds; nothing stays open.
    try {
        if (isEditing())
            cancelMaster();
    } catch (const std::exception& failure) {
        qCWarning(lcDocuments) << "cancel after a failed operation:" << failure.what();
    }
    rollbackTransaction();
    errorBox(QStringLiteral("操作失败！\r\n") + messageOf(e));
}

void TfrmBillBase::acConfirmExecute()
{
    if (os::messageBox(QStringLiteral("你确定要审核当前单据吗?"), kNotice, os::Icon::Warning, os::Ok | os::Cancel, os::Ok)
        != os::Ok)
        return;
    WaitCursor cursor;
    try {
        QMaster->edit();
        QMaster->fieldByName(QStringLiteral("fSubmitFlag")).setAsBoolean(true);
        QMaster->fieldByName(QStringLiteral("fSubmitDate")).setAsDate(documents::today());
        QMaster->fieldByName(QStringLiteral("fSubmitUser")).setAsString(OperatorName);
        postMaster();
    } catch (const std::exception& e) {
        cursor.restore();
        failedOperation(e);
    }
}

void TfrmBillBase::acCounteractExecute()
{
    if (os::messageBox(QStringLiteral("你确定要作废当前单据吗?"), kNotice, os::Icon::Warning, os::Ok | os::Cancel, os::Ok)
        != os::Ok)
        return;
    WaitCursor cursor;
    try {
        QMaster->edit();
        QMaster->fieldByName(QStringLiteral("fCancelFlag")).setAsBoolean(true);
        QMaster->fieldByName(QStringLiteral("fCancelDate")).setAsDate(documents::today());
        QMaster->fieldByName(QStringLiteral("fCancelUser")).setAsString(OperatorName);
        QMaster->fieldByName(QStringLiteral("fCancelNO")).setAsString(QStringLiteral(""));  // the empty text, not Null
        QMaster->fieldByName(QStringLiteral("fBeCancel")).setAsBoolean(true);
        postMaster();
    } catch (const std::exception& e) {
        cursor.restore();
        failedOperation(e);
        return;
    }
    refreshMaster();
}

// --- closing -------------------------------------------------------------------------------

bool TfrmBillBase::ConfirmSaveChanges()
{
    if (!isEditing())
        return true;
    const int answer = os::messageBox(QStringLiteral("是否保存当前的修改？"), kNotice, os::Icon::Warning,
                                      os::Yes | os::No | os::Cancel, os::Yes);
    if (answer == os::Yes) {
        postMaster();
        return !isEditing();
    }
    if (answer == os::No) {
        cancelMaster();
        return !isEditing();
    }
    return false;
}

void TfrmBillBase::FormClose()
{
    TfrmBase::FormClose();
    if (MainFrame* m = mainFrame())
        m->showToolBar();
}
