/*
 * Common behaviour of the document windows: the toolbar actions, the header panel, the wiring of
 * the header dataset QMaster to virtual handlers, and the enabling rule that switches actions and
 * header edits by editing state, audit and rights. A save runs through postMaster.
 * QMasterBeforePost issues a number for a new header and opens the transaction, the post writes
 * the header, and QMasterAfterPost writes the lines, runs QMasterBeforeCommit and commits, putting
 * the unsaved header back after any failure. transaction_ is the one transaction these steps and a
 * delete share. write_ names the write under way, set by markAndPost for an audit, and is used by
 * the stored-state check and by the record of a commit whose outcome is unknown, which the next
 * write settles first. After a write the list is read again around the document, widened with kept
 * ids when its statement does not select it.
 */
#include "documents/documentbase.h"

#include "data/datamodule.h"
#include "data/global.h"
#include "documents/billnumbering.h"
#include "documents/log.h"
#include "forms/mainframe.h"
#include "forms/windowaction.h"
#include "masterdata/customerfilter.h"
#include "masterdata/infobase.h"
#include "platform/db/sql.h"
#include "platform/os/errors.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"
#include "platform/widgets/fieldlink.h"
#include "platform/widgets/toolbar.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QScopedValueRollback>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Title of the question boxes for cancelling, auditing and closing.
const QString kNotice = QStringLiteral("注意");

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
    // Whether this guard still holds its override cursor. restoreOverrideCursor pops one entry of
    // Qt's cursor stack, so the flag keeps an early restore() and the destructor from popping
    // twice, which would remove a cursor set by someone else.
    bool active = true;
};

}  // namespace

TfrmDocumentBase::TfrmDocumentBase(QWidget* parent) : TfrmBase(parent)
{
    // Without the client data module the header query has no connection. Q_getdh starts without
    // one too; counters() points it at the counter connection each time an id or number is needed.
    db::Connection* conn = dmClient ? dmClient->adocnClothing : nullptr;
    QMaster = new db::Query(conn, this);
    QMaster->setObjectName(QStringLiteral("QMaster"));
    dsMaster = new db::DataSource(QMaster, this);
    dsMaster->setObjectName(QStringLiteral("dsMaster"));
    // With auto-edit off, typing into a bound control does not by itself start an edit; editing is
    // entered through the actions.
    dsMaster->setAutoEdit(false);
    Q_getdh = new db::Query(nullptr, this);
    Q_getdh->setObjectName(QStringLiteral("Q_getdh"));

    // The actions and lblSubmit must exist before wireMaster connects the data source, because the
    // state handler it connects enables those actions and shows that label.
    buildCommonParts();
    wireMaster();
}

TfrmDocumentBase::~TfrmDocumentBase()
{
    // Nothing of the window runs while its parts are taken down.
    disconnect(dsMaster, nullptr, this, nullptr);
    // The controls go before the datasets and data sources they show.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// --- layout --------------------------------------------------------------------------------

QAction* TfrmDocumentBase::makeAction(const char* name, const QString& caption, const QString& hint,
                                      const QKeySequence& key, int image, std::function<void()> handler)
{
    // Every action but closing and dropping the input first reads a list its save left closed.
    if (qstrcmp(name, "acExit") != 0 && qstrcmp(name, "acCancel") != 0)
        handler = [this, run = std::move(handler)] {
            // A failed relist throws here, before run(), so the action never works on a list that
            // is still closed; listLost_ stays set for the next try.
            reopenLostList();
            run();
        };
    return forms::windowAction(this, ALToolbar, name, caption, hint, key, image, std::move(handler));
}

void TfrmDocumentBase::addToolButton(QAction* action, const char* buttonName)
{
    // Adds the action to the toolbar and gives the button the toolbar creates for it the given
    // object name.
    ToolBar->addAction(action);
    if (QWidget* w = ToolBar->widgetForAction(action))
        w->setObjectName(QLatin1String(buttonName));
}

db::Query* TfrmDocumentBase::makeQuery(const char* name, const QString& sql)
{
    // The query belongs to the window and uses the window's connection; it is not opened here.
    auto* q = new db::Query(connection(), this);
    q->setObjectName(QLatin1String(name));
    q->setSQL(sql);
    return q;
}

QLabel* TfrmDocumentBase::headerLabel(const char* name, const QString& caption, QWidget* parent)
{
    // Created on pnlTop unless another parent is given; placing it in pnlTopLayout is left to the
    // caller.
    auto* l = new QLabel(caption, parent ? parent : pnlTop);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

widgets::DBEdit* TfrmDocumentBase::headerEdit(const char* name, const QString& field, QWidget* parent)
{
    // Only edits whose parent is pnlTop itself are switched read-only by dsMasterStateChange,
    // which looks at its direct children only; an edit given another parent keeps whatever
    // read-only setting it has.
    auto* e = new widgets::DBEdit(parent ? parent : pnlTop);
    e->setObjectName(QLatin1String(name));
    e->setDataSource(dsMaster);
    e->setDataField(field);
    return e;
}

widgets::DBDateEdit* TfrmDocumentBase::headerDate(const char* name, const QString& field, QWidget* parent)
{
    auto* d = new widgets::DBDateEdit(parent ? parent : pnlTop);
    d->setObjectName(QLatin1String(name));
    d->setDataSource(dsMaster);
    d->setDataField(field);
    return d;
}

widgets::DBComboBox* TfrmDocumentBase::headerCombo(const char* name, const QString& field)
{
    auto* c = new widgets::DBComboBox(pnlTop);
    c->setObjectName(QLatin1String(name));
    c->setDataSource(dsMaster);
    c->setDataField(field);
    return c;
}

widgets::DBLookupCombo* TfrmDocumentBase::headerLookup(const char* name, const QString& field, db::Query* list,
                                                       const QString& key, const QString& display,
                                                       const QList<widgets::ListColumn>& columns)
{
    // A lookup combo bound to a header field. Its values come from the list query, which is
    // matched on key and shown through display and columns.
    auto* c = new widgets::DBLookupCombo(pnlTop);
    c->setObjectName(QLatin1String(name));
    c->setDataSource(dsMaster);
    c->setDataField(field);
    c->setListSource(list);
    c->setKeyField(key);
    c->setDisplayField(display);
    c->setColumns(columns);
    return c;
}

void TfrmDocumentBase::addNavigationButtons()
{
    // Navigation buttons are added in first, prior, next, last order.
    addToolButton(acFirst, "tbtFirst");
    addToolButton(acPrior, "tbtPrior");
    addToolButton(acNext, "tbtNext");
    addToolButton(acLast, "tbtLast");
}

void TfrmDocumentBase::addClosingButtons()
{
    // Save, cancel, print and find, then a separator and the exit button at the end.
    addToolButton(acSave, "tbtSave");
    addToolButton(acCancel, "tbtCancel");
    addToolButton(acPrint, "tbtPrint");
    addToolButton(acFind, "tbtFind");
    ToolBar->addSeparator();
    addToolButton(acExit, "tbtExit");
}

QToolButton* TfrmDocumentBase::addMirrorButton(QAction* action, const char* buttonName, const QString& caption)
{
    // A second toolbar button for an existing action, with its own caption. Clicking triggers the
    // action. The button's enabled state is copied from the action each time the action emits
    // changed, so it follows the enabling rule.
    auto* b = new QToolButton(ToolBar);
    b->setObjectName(QLatin1String(buttonName));
    b->setText(caption);
    b->setToolTip(action->toolTip());
    b->setIcon(action->icon());
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    ToolBar->addWidget(b);
    return b;
}

void TfrmDocumentBase::buildCommonParts()
{
    ALToolbar = new QObject(this);
    ALToolbar->setObjectName(QStringLiteral("ALToolbar"));
    using B = TfrmDocumentBase;
    // Binding through a member pointer keeps virtual dispatch, so a derived window's override (for
    // example TfrmCustomerOut::acSaveExecute) runs. The call happens only when the action fires,
    // after construction is complete.
    auto bind = [this](void (B::*handler)()) { return [this, handler] { (this->*handler)(); }; };
    acNew = makeAction("acNew", QStringLiteral("新建"), QStringLiteral("新建单据"), QKeySequence(Qt::CTRL | Qt::Key_Insert), 17, bind(&B::acNewExecute));
    acModify = makeAction("acModify", QStringLiteral("编辑"), QStringLiteral("编辑"), QKeySequence(Qt::CTRL | Qt::Key_E), 15, bind(&B::acModifyExecute));
    acDelete = makeAction("acDelete", QStringLiteral("删除"), QStringLiteral("删除单据"), QKeySequence(Qt::CTRL | Qt::Key_Delete), 16, bind(&B::acDeleteExecute));
    acSave = makeAction("acSave", QStringLiteral("保存"), QStringLiteral("保存"), QKeySequence(Qt::CTRL | Qt::Key_S), 4, bind(&B::acSaveExecute));
    acCancel = makeAction("acCancel", QStringLiteral("取消"), QStringLiteral("取消"), QKeySequence(Qt::CTRL | Qt::Key_Backspace), 5, bind(&B::acCancelExecute));
    acFirst = makeAction("acFirst", QStringLiteral("首张"), QStringLiteral("首张"), QKeySequence(Qt::Key_F2), 8, bind(&B::acFirstExecute));
    acPrior = makeAction("acPrior", QStringLiteral("上张"), QStringLiteral("上张"), QKeySequence(Qt::Key_F3), 9, bind(&B::acPriorExecute));
    acNext = makeAction("acNext", QStringLiteral("下张"), QStringLiteral("下张"), QKeySequence(Qt::Key_F4), 10, bind(&B::acNextExecute));
    acLast = makeAction("acLast", QStringLiteral("末张"), QStringLiteral("末张"), QKeySequence(Qt::Key_F5), 11, bind(&B::acLastExecute));
    acFind = makeAction("acFind", QStringLiteral("查找"), QStringLiteral("查找"), QKeySequence(Qt::CTRL | Qt::Key_F), 14, bind(&B::acFindExecute));
    acPrint = makeAction("acPrint", QStringLiteral("打印"), QStringLiteral("打印"), QKeySequence(Qt::CTRL | Qt::Key_P), 1, bind(&B::acPrintExecute));
    acExit = makeAction("acExit", QStringLiteral("关闭"), QStringLiteral("关闭"), QKeySequence(Qt::CTRL | Qt::Key_Q), 20, bind(&B::acExitExecute));
    acConfirm = makeAction("acConfirm", QStringLiteral("审核"), QStringLiteral("审核"), QKeySequence(), 12, bind(&B::acConfirmExecute));

    ToolBar = new widgets::ToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar->setMovable(false);
    ToolBar->setIconSize(QSize(16, 16));

    // Header panel: title, the number with the status labels, the concrete window's grid.
    pnlTop = new QWidget(this);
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
    pnlTopStatus = new QHBoxLayout;
    lblNO = new QLabel(QStringLiteral("单号："), pnlTop);
    lblNO->setObjectName(QStringLiteral("lblNO"));
    dbtxtNo = new widgets::DBText(pnlTop);
    dbtxtNo->setObjectName(QStringLiteral("dbtxtNo"));
    dbtxtNo->setDataSource(dsMaster);
    dbtxtNo->setDataField(QStringLiteral("fNO"));
    dbtxtNo->setMinimumWidth(140);
    // Hidden here; dsMasterStateChange shows it while the current document's fSubmitFlag is set.
    lblSubmit = new QLabel(QStringLiteral("*已审核*"), pnlTop);
    lblSubmit->setObjectName(QStringLiteral("lblSubmit"));
    lblSubmit->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    lblSubmit->hide();
    pnlTopStatus->addWidget(lblNO);
    pnlTopStatus->addWidget(dbtxtNo);
    pnlTopStatus->addStretch(1);
    pnlTopStatus->addWidget(lblSubmit);
    top->addLayout(pnlTopStatus);
    // The grid that the concrete window fills with its header fields, below the number row.
    pnlTopLayout = new QGridLayout;
    top->addLayout(pnlTopLayout);
}

void TfrmDocumentBase::wireMaster()
{
    // Each dataset event goes to a virtual handler. An exception thrown by a handler leaves
    // through the dataset call that raised the event; postMaster catches what a post throws.
    QMaster->afterInsert = [this](db::Query&) { QMasterAfterInsert(); };
    QMaster->beforePost = [this](db::Query&) { QMasterBeforePost(); };
    QMaster->afterPost = [this](db::Query&) { QMasterAfterPost(); };
    QMaster->onPostError = [this](db::Query&, const db::DatabaseError& e, db::DataAction& a) { QMasterPostError(e, a); };
    QMaster->beforeDelete = [this](db::Query&) { QMasterBeforeDelete(); };
    QMaster->afterDelete = [this](db::Query&) { QMasterAfterDelete(); };
    QMaster->onDeleteError = [this](db::Query&, const db::DatabaseError& e, db::DataAction& a) { QMasterDeleteError(e, a); };

    // These run from signals, so they go through os::guarded instead of throwing into the signal
    // emission. The three data signals all call the same handler.
    auto rule = [this] { os::guarded([this] { dsMasterStateChange(); }); };
    auto data = [this] { os::guarded([this] { dsMasterDataChange(); }); };
    connect(dsMaster, &db::DataSource::stateChanged, this, rule);
    connect(dsMaster, &db::DataSource::dataChanged, this, data);
    connect(dsMaster, &db::DataSource::currentChanged, this, data);
    connect(dsMaster, &db::DataSource::recordChanged, this, data);
}

// --- creation and rules --------------------------------------------------------------------

void TfrmDocumentBase::FormCreate()
{
    // Rights are set before the rule runs, because the rule reads the FCan flags. A list already
    // opened, for example by a derived window, only gets the rule applied.
    InitRights();
    if (QMaster->isActive())
        dsMasterStateChange();
    else
        QMaster->open();
}

void TfrmDocumentBase::InitRights()
{
    // Every right is granted here; the FCan flags are what the enabling rule reads.
    RightsGranted = true;
    FCanNew = RightsGranted;
    FCanModify = RightsGranted;
    FCanDelete = RightsGranted;
    FCanPrint = RightsGranted;
    FCanConfirm = RightsGranted;
}

bool TfrmDocumentBase::isEditing() const { return QMaster->isEditing(); }

QVariant TfrmDocumentBase::masterValue(const char* field) const
{
    // Returns an invalid QVariant when the list is closed or empty, the field is missing or the
    // value is null, so callers test isValid() instead of checking each case.
    if (!QMaster->isActive() || QMaster->recordCount() == 0)
        return QVariant();
    db::Field* f = QMaster->findField(QLatin1String(field));
    return f && !f->isNull() ? f->value() : QVariant();
}

bool TfrmDocumentBase::masterBool(const char* field) const
{
    const QVariant v = masterValue(field);
    // A missing or null value counts as false.
    return v.isValid() && !v.isNull() && v.toBool();
}

void TfrmDocumentBase::dsMasterStateChange()
{
    // E: the header is being inserted or edited; A: the current document is audited. For an
    // audited document that is not being edited: save, cancel, modify, delete and confirm are off,
    // new and find are on, and the red label shows.
    const bool E = isEditing();
    const bool A = masterBool("fSubmitFlag");
    acSave->setEnabled(E);
    acNew->setEnabled(FCanNew && !E);
    acModify->setEnabled(FCanModify && !E && !A);
    acCancel->setEnabled(E);
    // Delete depends only on the right and the audit, not on editing.
    acDelete->setEnabled(FCanDelete && !A);
    acPrint->setEnabled(FCanPrint);
    const QVariant id = masterValue("fID");
    // Confirm also needs a stored document (a non-null fID) that is not voided and not open for
    // editing.
    acConfirm->setEnabled(FCanConfirm && !A && id.isValid() && !id.isNull() && !isVoided() && !E);
    acFind->setEnabled(!E);
    lblSubmit->setVisible(A);
    // Header read-only rule: the data edits and memos placed directly on the header panel;
    // date boxes keep their own setting.
    for (QWidget* w : pnlTop->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<widgets::DBDateEdit*>(w))
            continue;
        if (auto* edit = qobject_cast<widgets::DBEdit*>(w))
            edit->setDataReadOnly(!E);
        else if (auto* memo = qobject_cast<widgets::DBMemo*>(w))
            memo->setDataReadOnly(!E);
    }
    const bool active = QMaster->isActive();
    // On the first record bof() is true, so first and prior are off while last and next stay on if
    // the list is not at eof. All four are off while editing.
    acFirst->setEnabled(active && !QMaster->bof() && !E);
    acLast->setEnabled(active && !QMaster->eof() && !E);
    acPrior->setEnabled(acFirst->isEnabled() && !E);
    acNext->setEnabled(acLast->isEnabled() && !E);
}

// --- messages ------------------------------------------------------------------------------

void TfrmDocumentBase::errorBox(const QString& text)
{
    // Logs the text, then shows it in a modal error box.
    qCWarning(lcDocuments).noquote() << text;
    os::messageBox(text, QStringLiteral("错误"), os::Icon::Critical, os::Ok);
}

QString TfrmDocumentBase::messageOf(const std::exception& e)
{
    // An abort carries no message of its own, so it gets a fixed text; everything else goes
    // through os::errorText.
    if (dynamic_cast<const os::Abort*>(&e))
        return QStringLiteral("操作被中止。");
    return os::errorText(e);
}

// --- transactions --------------------------------------------------------------------------

void TfrmDocumentBase::beginTransaction()
{
    // Opens a transaction only when none is open. beginDelete opens one and the following
    // QMasterBeforeDelete then reuses it, so a single transaction covers the whole delete.
    if (!transaction_)
        transaction_ = std::make_unique<db::Transaction>(*connection());
}

void TfrmDocumentBase::beginTransactionOr(const QString& prefix)
{
    // A failure to begin is shown with the caller's prefix and turned into db::Abort, so the
    // caller stops without showing a second message.
    try {
        beginTransaction();
    } catch (const db::DatabaseError& e) {
        errorBox(prefix + GetADOErrorText(&e, connection()));
        throw db::Abort();
    }
}

void TfrmDocumentBase::commitTransaction()
{
    // A no-op when no transaction is open.
    if (!transaction_)
        return;
    transaction_->commit();  // on failure the guard stays, and the caller's rollback ends it
    transaction_.reset();
}

void TfrmDocumentBase::rollbackTransaction()
{
    // The guard rolls back and logs a failed rollback; the failure being handled stays the one shown.
    transaction_.reset();
}

db::Connection& TfrmDocumentBase::counters()
{
    // Ids and numbers are issued through documents::counterConnection for the window's connection,
    // which Q_getdh is pointed at on every call; without a connection an os::Error is thrown.
    if (!connection())
        throw os::Error(QStringLiteral("单据窗口没有数据库连接。"));
    Q_getdh->setConnection(&documents::counterConnection(*connection()));
    return *Q_getdh->connection();
}

// Reads the list again and moves back to the current document's fID.
bool TfrmDocumentBase::refreshMaster() { return showDocument(masterValue("fID")); }

void TfrmDocumentBase::refreshAfterSave()
{
    // Said already when the save found done could not read the list; what follows stops alike.
    if (listLost_ || !refreshAfterWrite(masterValue("fID"), Write::Save))
        throw db::Abort();
}

bool TfrmDocumentBase::refreshAfterWrite(const QVariant& id, Write write)
{
    // Returns false when rereading fails. The id is remembered so the next action reopens the list
    // at that document, and the rule runs because the list may now be closed. The box names the
    // finished write; for Write::Save it says "保存" instead of writeName's "存盘".
    try {
        showDocument(id);
        return true;
    } catch (const std::exception& e) {
        listLost_ = true;
        listLostAt_ = id;
        dsMasterStateChange();
        const QString done = write == Write::Save ? QStringLiteral("保存") : writeName(write);
        errorBox(QStringLiteral("单据已%1，但单据列表没有能重新读取：\r\n").arg(done) + messageOf(e)
                 + QStringLiteral("\r\n下次操作时会重新读取单据列表。"));
        return false;
    }
}

void TfrmDocumentBase::reopenLostList()
{
    if (!listLost_)
        return;
    // An open list is left alone: it is read again only when the failed reread left it closed.
    if (!QMaster->isActive())
        showDocument(listLostAt_);  // a failure propagates: the next action tries again
    // Cleared only after a successful reopen; if showDocument throws, the flag stays set and the
    // next action tries again.
    listLost_ = false;
}

bool TfrmDocumentBase::showDocument(const QVariant& id)
{
    // After the requery the document is located by fID. An invalid id only refreshes the list and
    // the rule, and the method returns false.
    QMaster->requery();
    bool found = id.isValid() && QMaster->locate(QStringLiteral("fID"), id);
    // A document that exists in the table but is not selected by the list's statement, for example
    // one just saved outside a search's conditions, is added to the list by keepInList and located
    // again.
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

void TfrmDocumentBase::keepInList(const QVariant& id)
{
    // If QMaster's statement is not the one this method last built, a new list was loaded: its
    // statement and parameters become the base and the kept ids start over. Otherwise the id is
    // added to the ids kept so far.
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
    // Two kept ids give "... or fID in (:kept_0,:kept_1) order by fID". The base statement is the
    // subquery "listed", and its parameters are bound again by name next to kept_N.
    listSQL_ = QStringLiteral("select * from %1 where fID in (select fID from (%2) listed) or fID in (%3) order by fID")
                   .arg(table, baseSQL_, kept.join(QLatin1Char(',')));
    QMaster->close();
    QMaster->setSQL(listSQL_);
    // The update table is set again after the statement change, so posts still go to the same
    // table.
    QMaster->setUpdateTable(table);
    for (auto it = baseParams_.cbegin(); it != baseParams_.cend(); ++it)
        QMaster->setParam(it.key(), it.value());
    for (int i = 0; i < keptIds_.size(); ++i)
        QMaster->setParam(QStringLiteral("kept_%1").arg(i), keptIds_[i]);
    QMaster->open();
}

// Closes the list and opens it with the new statement, binding the given parameters by name.
void TfrmDocumentBase::reloadMaster(const QString& sql, const QVariantMap& params)
{
    QMaster->close();
    QMaster->setSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        QMaster->setParam(it.key(), it.value());
    try {
        QMaster->open();
    } catch (...) {
        // The rule also runs when opening fails, so the buttons match the closed list before the
        // error propagates.
        dsMasterStateChange();
        throw;
    }
    dsMasterStateChange();
}

void TfrmDocumentBase::openLastDays(const QString& table)
{
    // Documents dated in the 30 days before documents::today(), in fid order. The list moves to
    // the last one (highest fid) when there is any.
    reloadMaster(QStringLiteral("select * from %1  where fdate>=:d1 order by fid ").arg(table),
                 {{QStringLiteral("d1"), documents::today().addDays(-30)}});
    if (!QMaster->isEmpty())
        QMaster->last();
}

// --- actions -------------------------------------------------------------------------------

void TfrmDocumentBase::acNewExecute() { QMaster->append(); }

// Puts the current header into edit mode.
void TfrmDocumentBase::acModifyExecute() { QMaster->edit(); }

void TfrmDocumentBase::acFirstExecute()
{
    QMaster->first();
    // The move may reach bof or eof, which the navigation buttons depend on, so the rule runs
    // again.
    dsMasterStateChange();
}

void TfrmDocumentBase::acPriorExecute()
{
    QMaster->prior();
    dsMasterStateChange();
}

void TfrmDocumentBase::acNextExecute()
{
    QMaster->next();
    dsMasterStateChange();
}

void TfrmDocumentBase::acLastExecute()
{
    QMaster->last();
    dsMasterStateChange();
}

void TfrmDocumentBase::acExitExecute() { closeWindow(); }

void TfrmDocumentBase::closeWindow()
{
    // Inside an MDI area the sub-window frame is closed; otherwise the widget itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void TfrmDocumentBase::pickSupplier(const QString& field)
{
    // Only while the header is being edited. The filter dialog is created once with this window as
    // parent and reused. A SelectedID above zero after the dialog is written to the field;
    // otherwise the field keeps its value.
    if (!isEditing())
        return;
    if (!frmCustomerFilter)
        frmCustomerFilter = new TfrmCustomerFilter(this);
    frmCustomerFilter->ShowModal();
    if (SelectedID > 0)
        QMaster->fieldByName(field).setAsInteger(SelectedID);
}

// --- new document --------------------------------------------------------------------------

void TfrmDocumentBase::QMasterAfterInsert()
{
    // restoreHeader appends a row and then sets the snapshot's fID itself; issuing a new id here
    // would take a number for nothing.
    if (restoring_)
        return;
    qint64 id = 0;
    try {
        // The internal id comes from the counters for the bill type. On failure the new row is
        // cancelled, the box shown and the insert aborted.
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

void TfrmDocumentBase::updateControls() { widgets::updateRecord(dsMaster); }

QString TfrmDocumentBase::writeName(Write write)
{
    switch (write) {
    case Write::Save: return QStringLiteral("存盘");
    case Write::Delete: return QStringLiteral("删除");
    case Write::Audit: return QStringLiteral("审核");
    case Write::Void: return QStringLiteral("作废");
    }
    // Reached only for a value outside the enum; gives an empty name.
    return QString();
}

QString TfrmDocumentBase::unknownSubjects() const
{
    // The subject prefix shared by every document of the table, for example "document tsellout "
    // for TSellOut; unknownSubject appends widgets::keyText of the document's id.
    return QStringLiteral("document %1 ").arg(QMaster->updateTable().toLower());
}

QString TfrmDocumentBase::unknownSubject(const QVariant& document) const
{
    return unknownSubjects() + widgets::keyText(document);
}

QVariantList TfrmDocumentBase::inputNow() const
{
    // The header's current values followed by one entry per line row. settleUnknownWrite compares
    // this with the input stored with an unknown write to tell whether anything changed since.
    QVariantList input = QMaster->currentValues();
    for (const QVariantList& row : detailRows())
        input.append(QVariant(row));
    return input;
}

void TfrmDocumentBase::keepUnknownWrite(const db::CommitUnknown& e, const UnknownWrite& write)
{
    // Stores the write with the input at the moment of failure under the transaction's id, so a
    // later learnUnknownWrites can tell whether it was committed. It always ends by throwing
    // OutcomeUnknown after the box.
    UnknownWrite kept = write;
    kept.input = inputNow();
    connection()->describeUnknownWrite(e.transactionId(), unknownSubject(write.document), kept);
    qCWarning(lcDocuments) << writeName(write.write) << "of document" << write.document << "left unknown in transaction"
                           << e.transactionId();
    errorBox(writeName(write.write) + QStringLiteral("结果未知！\r\n") + e.text());
    throw OutcomeUnknown();
}

bool TfrmDocumentBase::settleUnknownWrite(Write write)
{
    // Returns true only when an earlier write of unknown outcome turned out to be stored and is
    // exactly the write asked now; the caller then does nothing more. Example: the save of
    // document 42 ended unknown, the user presses save again without changes, the connection
    // learns it was committed, and the input matches: the edit is cancelled, 42 is shown as
    // stored, and no second post happens.
    const QVariant current = QMaster->isActive() ? masterValue("fID") : QVariant();
    try {
        connection()->learnUnknownWrites();
    } catch (const db::CommitUnknown& e) {
        // Said as the write of this document left unknown, or else as the write asked now.
        const std::optional<db::UnknownWrite> kept = connection()->unknownWrite(unknownSubject(current));
        const auto* mine = kept ? std::any_cast<UnknownWrite>(&kept->detail) : nullptr;
        errorBox(writeName(mine ? mine->write : write) + QStringLiteral("结果未知！\r\n") + e.text());
        throw OutcomeUnknown();
    }
    bool relist = false;
    std::optional<UnknownWrite> done;
    for (const db::LearnedWrite& learned : connection()->takeLearnedWrites(unknownSubjects())) {
        const auto* w = std::any_cast<UnknownWrite>(&learned.write.detail);
        if (!w)
            continue;
        qCInfo(lcDocuments) << "the" << writeName(w->write) << "of document" << w->document << "left unknown was"
                            << (learned.committed ? "stored" : "not stored");
        // A write that was not stored changes nothing, except that an unstored delete means the
        // document still exists and has to be listed again.
        if (!learned.committed) {
            relist = relist || w->write == Write::Delete;  // the document not deleted is listed again
            continue;
        }
        // A stored write of another kind or document, or a save while nothing is being edited,
        // only requires the list to show what is stored now.
        if (w->write != write || w->document != current || (write == Write::Save && !isEditing())) {
            relist = true;  // what is stored now is shown
            continue;
        }
        if (write != Write::Save || w->input == inputNow()) {
            done = *w;
            continue;
        }
        // Stored, and changed since: the change is written over what was stored.
        qCInfo(lcDocuments) << "document" << current << "changed since; the change is saved over it";
        QMaster->restateCurrent(w->header);
        restateDetails(w->lines);
    }
    if (!done) {
        // The list is reread only when not editing, so input being typed is not lost; false lets
        // the caller go on with its write.
        if (relist && !isEditing())
            refreshAfterWrite(current, write);
        return false;
    }
    // Done as it was asked: the window shows the stored document as after that write.
    if (write == Write::Save)
        detailsCommitted();
    if (isEditing())
        cancelMaster();
    // After a delete there is no document to move to, so the list is reread without an id.
    refreshAfterWrite(write == Write::Delete ? QVariant() : current, write);
    return true;
}

void TfrmDocumentBase::postMaster()
{
    // A pending write of unknown outcome is settled first; if it already did what is asked,
    // nothing is posted.
    if (settleUnknownWrite(write_))
        return;
    // A new document whose number a unique index refuses (another workstation stored it
    // meanwhile) is posted again with the next free numbers, a few times at most.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        numberTaken_ = false;
        // On the fifth attempt retryTakenNumber_ is false, so QMasterPostError reports the taken
        // number as a normal failure. Each new attempt goes through QMasterBeforePost again and
        // issues a fresh number for the header still in insert.
        retryTakenNumber_ = attempt < kAttempts;
        try {
            updateControls();
            QMaster->post();
            return;
        } catch (const DocumentChanged& refusal) {
            // The refusal is shown, the edit cancelled and the stored document read again before
            // the exception goes on to the caller.
            showRefusal(refusal);
            throw;
        } catch (...) {
            // Whatever stopped the post, no transaction stays open behind it.
            rollbackTransaction();
            // numberTaken_ is set only by QMasterPostError's retry case; any other failure is
            // rethrown after the rollback.
            if (!numberTaken_)
                throw;
        }
        qCInfo(lcDocuments) << "number taken meanwhile, posting again with the next one";
    }
}

void TfrmDocumentBase::acSaveExecute()
{
    // Only an edit in progress is saved.
    if (isEditing())
        postMaster();
}

QString TfrmDocumentBase::issueNumber()
{
    // The next bill number for the bill type, with its prefix taken from the counter.
    return documents::issueBillNumber(counters(), FBillTypeID, documents::PrefixSource::Counter).number;
}

void TfrmDocumentBase::QMasterBeforePost()
{
    // Remembered for QMasterPostError's retry and for the snapshot in QMasterAfterPost.
    postWasInsert_ = QMaster->state() == db::DataSetState::Insert;
    if (postWasInsert_) {
        // A new header gets its number before the transaction begins; a failure is shown and the
        // post aborted.
        try {
            QMaster->fieldByName(QStringLiteral("fNO")).setAsString(issueNumber());
        } catch (const std::exception& e) {
            errorBox(QStringLiteral("取单据号失败！\r\n") + messageOf(e));
            throw db::Abort();
        }
    }
    connection()->clearErrors();
    beginTransactionOr(QStringLiteral("存盘失败!"));
    // An edit of a stored document is checked, inside the transaction, against what is stored now,
    // in case someone else deleted, audited or voided it.
    if (!postWasInsert_)
        checkStoredDocument(write_);
}

void TfrmDocumentBase::QMasterPostError(const db::DatabaseError& e, db::DataAction& action)
{
    const auto taken = [&](const char* column) {
        return db::sql::isUniqueViolation(connection()->provider(), e, QMaster->updateTable(), QLatin1String(column));
    };
    // A new header whose fNO or fHandWorkNO hits a unique index is rolled back and aborted without
    // a box, and numberTaken_ tells postMaster to post again.
    if (postWasInsert_ && retryTakenNumber_ && (taken("fNO") || taken("fHandWorkNO"))) {
        rollbackTransaction();
        numberTaken_ = true;
        action = db::DataAction::Abort;
        return;
    }
    // The error text is taken from the connection before the rollback.
    const QString text = GetADOErrorText(&e, connection());
    rollbackTransaction();
    errorBox(QStringLiteral("存盘失败!") + text);
    action = db::DataAction::Abort;
}

TfrmDocumentBase::HeaderSnapshot TfrmDocumentBase::snapshotHeader(bool inserting) const
{
    HeaderSnapshot s;
    s.inserting = inserting;
    s.id = QMaster->fieldByName(QStringLiteral("fID")).value();
    // Only fields of kind Data are kept, each with its parameter value, together with the fID and
    // whether the post was an insert.
    for (int i = 0; i < QMaster->fieldCount(); ++i) {
        const db::Field* f = QMaster->field(i);
        if (f->kind() == db::Field::Kind::Data)
            s.values.append({f->fieldName(), f->paramValue()});
    }
    return s;
}

void TfrmDocumentBase::restoreHeader(const HeaderSnapshot& s)
{
    // restoring_ makes QMasterAfterInsert skip issuing an id; Reset clears it however the method
    // is left.
    restoring_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{restoring_};
    // The posted row back in its insert or edit, without reading (the server may be unreachable).
    if (QMaster->reopenLastPost())
        return;
    // The list is read again and the row reopened by append or locate and edit; a document that is
    // no longer there is left alone.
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
        // A value that cannot be set is logged and skipped, so the other fields are still
        // restored.
        try {
            f->setValue(value);
        } catch (const std::exception& e) {
            qCWarning(lcDocuments).noquote() << "value of" << name << "not restored:" << os::errorText(e);
        }
        f->setReadOnly(readOnly);
        f->onValidate = std::move(validate);
        f->onChange = std::move(change);
    }
}

void TfrmDocumentBase::QMasterAfterPost()
{
    // The snapshot and the header values are taken right after the header row was posted, before
    // lines or commit can fail.
    const HeaderSnapshot snapshot = snapshotHeader(postWasInsert_);
    UnknownWrite written{write_, snapshot.id, QMaster->currentValues()};
    try {
        // Lines, the derived window's QMasterBeforeCommit and the commit run in the transaction
        // opened in QMasterBeforePost; detailsCommitted follows only a successful commit.
        writeDetails();
        written.lines = writtenDetails();
        QMasterBeforeCommit();
        commitTransaction();
        detailsCommitted();
    } catch (const std::exception& e) {
        // An os::Abort means the failing step has already said why, so no second box is shown.
        const bool silent = dynamic_cast<const os::Abort*>(&e) != nullptr;
        const auto* unknown = dynamic_cast<const db::CommitUnknown*>(&e);
        const QString text = messageOf(e);
        // Header and what belongs to it go back together; the user's input stays for the next
        // save, which first learns whether a save of unknown outcome was stored.
        rollbackTransaction();
        restoreHeader(snapshot);
        // keepUnknownWrite throws OutcomeUnknown itself, so for an unknown commit neither the box
        // below nor the Abort is reached.
        if (unknown)
            keepUnknownWrite(*unknown, written);
        if (!silent)
            errorBox(QStringLiteral("存盘失败！\r\n") + text);
        throw db::Abort();
    }
}

// --- changed elsewhere ---------------------------------------------------------------------

void TfrmDocumentBase::checkStoredDocument(Write write)
{
    // A table without fCancelFlag uses "1 = 0", so its documents never count as voided.
    const QString table = QMaster->updateTable();
    const bool voidable = QMaster->findField(QStringLiteral("fCancelFlag")) != nullptr;
    // 2: voided, 1: audited, 0: neither; no row: gone.
    const QVariant stored = connection()->scalar(
        QStringLiteral("select case when %1 then 2 when coalesce(fSubmitFlag, 0) <> 0 then 1 else 0 end "
                       "from %2 where fID = :id")
            .arg(voidable ? QStringLiteral("coalesce(fCancelFlag, 0) <> 0") : QStringLiteral("1 = 0"), table),
        {{QStringLiteral("id"), masterValue("fID")}});
    // No row means the document was deleted meanwhile.
    if (!stored.isValid() || stored.isNull())
        throw DocumentChanged(QStringLiteral("当前单据已不存在，可能已被他人删除。"));
    const int state = stored.toInt();
    const bool voided = state == 2;
    const bool audited = state >= 1;
    // Voiding needs the audit; every other write needs a document neither audited nor voided.
    if (!voided && (!audited || write == Write::Void))
        return;
    const QString done = voided ? QStringLiteral("作废") : QStringLiteral("审核");
    QString action;
    switch (write) {
    case Write::Save: action = QStringLiteral("修改"); break;
    case Write::Delete: action = QStringLiteral("删除"); break;
    case Write::Audit: action = voided ? QStringLiteral("审核") : QStringLiteral("再审核"); break;
    case Write::Void: action = QStringLiteral("再作废"); break;
    }
    throw DocumentChanged(QStringLiteral("该单据已被他人%1，不能%2。").arg(done, action));
}

void TfrmDocumentBase::showRefusal(const DocumentChanged& refusal)
{
    // The transaction goes first; then the edit is dropped and the stored document shown. A
    // failure to reread is only logged, so the refusal itself is still shown.
    rollbackTransaction();
    try {
        if (isEditing())
            cancelMaster();
        refreshMaster();
    } catch (const std::exception& e) {
        qCWarning(lcDocuments).noquote() << "stored document not shown again:" << os::errorText(e);
    }
    qCWarning(lcDocuments).noquote() << refusal.text();
    // The box shows the normal cursor, also inside an audit's wait.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    os::showMessage(refusal.text());
    QApplication::restoreOverrideCursor();
}

void TfrmDocumentBase::beginDelete()
{
    // The transaction is opened here so the stored-state check runs inside it and
    // QMasterBeforeDelete reuses it.
    beginTransactionOr(QStringLiteral("删除失败!"));
    try {
        checkStoredDocument(Write::Delete);
    } catch (const DocumentChanged& refusal) {
        showRefusal(refusal);
        throw;
    }
}

// --- cancel --------------------------------------------------------------------------------

void TfrmDocumentBase::acCancelExecute()
{
    // Asks first, with OK as the default; anything other than OK keeps the edit.
    if (os::messageBox(QStringLiteral("您确定要取消修改吗?"), kNotice, os::Icon::Warning, os::Ok | os::Cancel, os::Ok) != os::Ok)
        return;
    cancelMaster();
}

void TfrmDocumentBase::cancelMaster()
{
    // Cancels the edit if there is one, then drops any transaction left open, such as one begun by
    // a post that was aborted.
    if (QMaster->isEditing())
        QMaster->cancel();
    rollbackTransaction();
}

// --- delete --------------------------------------------------------------------------------

bool TfrmDocumentBase::settleEditBeforeDelete()
{
    // Returns whether a delete may go on. A changed header is saved first, and a failing save
    // throws out of here.
    if (!isEditing())
        return true;
    if (QMaster->modified()) {
        postMaster();
        return true;
    }
    // An unchanged new header just disappears; no other document is deleted instead.
    const bool inserting = QMaster->state() == db::DataSetState::Insert;
    cancelMaster();
    // An unchanged new header is cancelled and false is returned, because after the cancel the
    // current row would be another document.
    return !inserting;
}

void TfrmDocumentBase::QMasterBeforeDelete()
{
    // The id is remembered before the row goes, for the record of a delete whose commit outcome is
    // unknown.
    deleting_ = masterValue("fID");
    beginTransaction();
}

void TfrmDocumentBase::QMasterAfterDelete()
{
    // Only an unknown outcome is caught here; other commit failures propagate with the transaction
    // still held.
    try {
        commitTransaction();
    } catch (const db::CommitUnknown& e) {
        rollbackTransaction();
        keepUnknownWrite(e, {Write::Delete, deleting_});
    }
}

void TfrmDocumentBase::QMasterDeleteError(const db::DatabaseError& e, db::DataAction& action)
{
    // Shows the database error, rolls back and aborts the delete.
    const QString text = GetADOErrorText(&e, connection());
    rollbackTransaction();
    errorBox(QStringLiteral("删除失败!") + text);
    action = db::DataAction::Abort;
}

// --- audit ---------------------------------------------------------------------------------

void TfrmDocumentBase::failedOperation(const std::exception& e)
{
    // The header goes back to what the database holds; nothing stays open.
    try {
        // A failure while cancelling is only logged, so the transaction is still rolled back and
        // the original error shown.
        if (isEditing())
            cancelMaster();
    } catch (const std::exception& cancelError) {
        qCWarning(lcDocuments).noquote() << "cancel after a failed operation:" << os::errorText(cancelError);
    }
    rollbackTransaction();
    errorBox(QStringLiteral("操作失败！\r\n") + messageOf(e));
}

bool TfrmDocumentBase::markAndPost(Write write, const QString& question, const std::function<void()>& setFields)
{
    // Returns true when the write was posted or an earlier write of unknown outcome had already
    // done it; false when refused, cancelled or failed.
    if (os::messageBox(question, kNotice, os::Icon::Warning, os::Ok | os::Cancel, os::Ok) != os::Ok)
        return false;
    WaitCursor cursor;
    // write_ holds this write until the method returns, so the stored-state check and any
    // unknown-outcome record name it, then it goes back to its previous value.
    QScopedValueRollback<Write> writing(write_, write);
    try {
        if (settleUnknownWrite(write))
            return true;
        QMaster->edit();
        setFields();
        postMaster();
    } catch (const DocumentChanged&) {
        // postMaster has already shown the refusal and the stored document.
        return false;  // said, and the stored state shown
    } catch (const OutcomeUnknown&) {
        // Said; the header shows what is stored here until the outcome is learned.
        try {
            if (isEditing())
                cancelMaster();
        } catch (const std::exception& cancelError) {
            qCWarning(lcDocuments).noquote() << "cancel after a write of unknown outcome:" << os::errorText(cancelError);
        }
        return false;
    } catch (const std::exception& e) {
        // The wait cursor is removed before failedOperation shows its box.
        cursor.restore();
        failedOperation(e);
        return false;
    }
    return true;
}

void TfrmDocumentBase::acConfirmExecute()
{
    // Auditing sets fSubmitFlag, today's date and the operator's name, then posts.
    markAndPost(Write::Audit, QStringLiteral("你确定要审核当前单据吗?"), [this] {
        QMaster->fieldByName(QStringLiteral("fSubmitFlag")).setAsBoolean(true);
        QMaster->fieldByName(QStringLiteral("fSubmitDate")).setAsDate(documents::today());
        QMaster->fieldByName(QStringLiteral("fSubmitUser")).setAsString(OperatorName);
    });
}

// --- closing -------------------------------------------------------------------------------

bool TfrmDocumentBase::ConfirmSaveChanges()
{
    // Returns whether the window may close. Yes saves and No cancels, each returning true once the
    // edit has ended; Cancel returns false. A failing save throws out of this method instead of
    // returning.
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
