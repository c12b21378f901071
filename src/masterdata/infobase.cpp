/*
 * Implements the common master-data window: a toolbar of actions over one list query (QBaseInfo),
 * the rule that enables them, and the path of saves and deletes. A post or delete first runs
 * beforePost or beforeDelete, which check required fields, the unique code or the delete checks
 * and open a transaction held in FTransaction. afterPost and afterDelete then commit it; a failing
 * commit either reopens the post or rereads the list. A commit whose outcome is unknown is
 * recorded on the connection and settled before the next write, and grids given to watchGrid save
 * or drop an edited row before it is left.
 */
#include "masterdata/infobase.h"

#include "data/datamodule.h"
#include "data/global.h"
#include "forms/mainframe.h"
#include "forms/windowaction.h"
#include "masterdata/codefilter.h"
#include "masterdata/finddialog.h"
#include "masterdata/log.h"
#include "platform/db/sql.h"
#include "platform/os/errors.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/toolbar.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// Uses the connection's first error entry (the default connection when none is given): its
// description plus a native code. The code is printed as a number when it parses as one (" 42 "
// becomes 42) and as 0 when blank. Without entries, the exception's own text is used.
QString GetADOErrorText(const std::exception* e, const db::Connection* connection)
{
    if (!connection && dmClient)
        connection = dmClient->adocnClothing;
    if (connection && !connection->errors().isEmpty()) {
        const db::ErrorEntry& first = connection->errors().first();
        bool numeric = false;
        const qint64 code = first.nativeError.trimmed().toLongLong(&numeric);
        const QString native = numeric ? QString::number(code)
                                       : (first.nativeError.trimmed().isEmpty() ? QStringLiteral("0") : first.nativeError.trimmed());
        return QStringLiteral("\n\r") + first.description + QStringLiteral(" (错误码:") + native + QStringLiteral(")");
    }
    return e ? os::errorText(*e) : QString();
}

namespace {

const QString kNotice = QStringLiteral("注意");

}  // namespace

// Each ColumnDef becomes one grid column; a null format leaves the display format unset.
QList<widgets::GridColumn> masterdata::gridColumns(std::initializer_list<ColumnDef> defs)
{
    QList<widgets::GridColumn> columns;
    for (const ColumnDef& s : defs) {
        widgets::GridColumn c;
        c.fieldName = QString::fromUtf8(s.field);
        c.caption = QString::fromUtf8(s.caption);
        if (s.format)
            c.displayFormat = QString::fromUtf8(s.format);
        c.widthChars = s.width;
        columns << c;
    }
    return columns;
}

TfrmInfoBase::TfrmInfoBase(QWidget* parent) : TfrmBase(parent)
{
    db::Connection* conn = dmClient ? dmClient->adocnClothing : nullptr;
    QBaseInfo = new db::Query(conn, this);
    QBaseInfo->setObjectName(QStringLiteral("QBaseInfo"));
    dsBaseInfo = new db::DataSource(QBaseInfo, this);
    dsBaseInfo->setObjectName(QStringLiteral("dsBaseInfo"));
    dsBaseInfo->setAutoEdit(false);
    QIsUnique = new db::Query(conn, this);
    QIsUnique->setObjectName(QStringLiteral("QIsUnique"));
    buildLayout();
    wireDataset();
}

TfrmInfoBase::~TfrmInfoBase()
{
    // Nothing of the window runs while its parts are taken down.
    disconnect(dsBaseInfo, nullptr, this, nullptr);
    disconnect(QBaseInfo, nullptr, this, nullptr);
    // Any transaction still open is rolled back before the children are deleted.
    FTransaction.reset();
    // The controls go before the datasets and data sources they show.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// --- layout --------------------------------------------------------------------------------

QAction* TfrmInfoBase::newAction(const char* name, const QString& caption, const QString& hint, const QKeySequence& key,
                                 int image, std::function<void()> handler)
{
    // Added to the window: the shortcut works while the tool button is hidden.
    return forms::windowAction(this, ALToolbar, name, caption, hint, key, image, std::move(handler));
}

QAction* TfrmInfoBase::makeAction(const char* name, const char* button, const QString& caption,
                                  const QKeySequence& key, int image, void (TfrmInfoBase::*handler)())
{
    // The caption also serves as the hint. The call goes through the member pointer, so a virtual
    // handler runs the window's override.
    QAction* a = newAction(name, caption, caption, key, image, [this, handler] { (this->*handler)(); });
    auto* b = new QToolButton(ToolBar);
    b->setObjectName(QLatin1String(button));
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    // FToolSlots maps each action to the toolbar's widget action holding its button, which
    // hideToolButton and showAction toggle apart from the action itself.
    FToolSlots.insert(a, ToolBar->addWidget(b));
    return a;
}

void TfrmInfoBase::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    ToolBar = new widgets::ToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ALToolbar = new QObject(this);
    ALToolbar->setObjectName(QStringLiteral("ALToolbar"));

    using F = TfrmInfoBase;
    const auto ctrl = [](int key) { return QKeySequence(Qt::CTRL | key); };
    acNew = makeAction("acNew", "tbtNew", QStringLiteral("新增"), ctrl(Qt::Key_Insert), 17, &F::acNewExecute);
    acModify = makeAction("acModify", "tbtModify", QStringLiteral("编辑"), ctrl(Qt::Key_E), 15, &F::acModifyExecute);
    acDelete = makeAction("acDelete", "tbtDelete", QStringLiteral("删除"), ctrl(Qt::Key_Delete), 16, &F::acDeleteExecute);
    ToolBar->addSeparator();
    acFirst = makeAction("acFirst", "tbtFirst", QStringLiteral("首条"), QKeySequence(Qt::Key_F2), 8, &F::acFirstExecute);
    acPrior = makeAction("acPrior", "tbtPrior", QStringLiteral("上条"), QKeySequence(Qt::Key_F3), 9, &F::acPriorExecute);
    acNext = makeAction("acNext", "tbtNext", QStringLiteral("下条"), QKeySequence(Qt::Key_F4), 10, &F::acNextExecute);
    acLast = makeAction("acLast", "tbtLast", QStringLiteral("末条"), QKeySequence(Qt::Key_F5), 11, &F::acLastExecute);
    ToolBar->addSeparator();
    acSave = makeAction("acSave", "tbtSave", QStringLiteral("保存"), ctrl(Qt::Key_S), 4, &F::acSaveExecute);
    acCancel = makeAction("acCancel", "tbtCancel", QStringLiteral("取消"), ctrl(Qt::Key_Backspace), 5, &F::acCancelExecute);
    acFind = makeAction("acFind", "tbtFind", QStringLiteral("查找"), ctrl(Qt::Key_F), 14, &F::acFindExecute);
    acFilter = makeAction("acFilter", "tbtFilter", QStringLiteral("过滤"), QKeySequence(), 24, &F::acFilterExecute);
    ToolBar->addSeparator();
    acExit = makeAction("acExit", "tbtExit", QStringLiteral("关闭"), ctrl(Qt::Key_Q), 20, &F::acExitExecute);
    // Hidden in the frame and without effect until a window shows it.
    acFilter->setVisible(false);
    FToolSlots.value(acFilter)->setVisible(false);
    root->addWidget(ToolBar);

    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    root->addWidget(pnlClient, 1);
}

void TfrmInfoBase::hideToolButton(QAction* action)
{
    if (QAction* slot = FToolSlots.value(action))
        slot->setVisible(false);
}

void TfrmInfoBase::showAction(QAction* action)
{
    action->setVisible(true);
    if (QAction* slot = FToolSlots.value(action))
        slot->setVisible(true);
}

void TfrmInfoBase::wireDataset()
{
    // FRowChanged and FCodeUnchecked start cleared for each new or edited row. FSettingDefaults is
    // true only while QBaseInfoAfterInsert fills defaults, so those field changes neither mark the
    // row changed nor run the unique check.
    QBaseInfo->afterInsert = [this](db::Query&) {
        FRowChanged = false;
        FCodeUnchecked = false;
        QScopedValueRollback defaults(FSettingDefaults, true);
        QBaseInfoAfterInsert();
    };
    QBaseInfo->afterEdit = [this](db::Query&) {
        FRowChanged = false;
        FCodeUnchecked = false;
    };
    QBaseInfo->beforePost = [this](db::Query&) { QBaseInfoBeforePost(); };
    QBaseInfo->afterPost = [this](db::Query&) { QBaseInfoAfterPost(); };
    QBaseInfo->beforeDelete = [this](db::Query&) { QBaseInfoBeforeDelete(); };
    QBaseInfo->afterDelete = [this](db::Query&) { QBaseInfoAfterPost(); };
    QBaseInfo->onPostError = [this](db::Query&, const db::DatabaseError& e, db::DataAction& a) { QBaseInfoPostError(e, a); };
    QBaseInfo->onDeleteError = [this](db::Query&, const db::DatabaseError& e, db::DataAction& a) { QBaseInfoDeleteError(e, a); };
    // Input dropped or saved: the row of a save left unknown is no longer edited.
    connect(QBaseInfo, &db::Query::stateChanged, this, [this] {
        if (!QBaseInfo->isEditing())
            FUnknownRow = 0;
    });
    connect(QBaseInfo, &db::Query::fieldChanged, this, [this] {
        if (!FSettingDefaults)
            FRowChanged = true;
    });
    connect(dsBaseInfo, &db::DataSource::stateChanged, this, [this] { os::guarded([this] { dsBaseInfoStateChange(); }); });
    connect(dsBaseInfo, &db::DataSource::dataChanged, this, [this] { os::guarded([this] { dsBaseInfoDataChange(); }); });
    connect(dsBaseInfo, &db::DataSource::currentChanged, this, [this] { os::guarded([this] { dsBaseInfoDataChange(); }); });
}

// --- creation and rules --------------------------------------------------------------------

void TfrmInfoBase::FormCreate()
{
    InitRights();
    if (QBaseInfo->isActive())
        enableActions();
    else
        QBaseInfo->open();  // its change of state runs the window's full rule
}

void TfrmInfoBase::InitRights()
{
    // Every right is granted here; FCanNew, FCanModify and FCanDelete feed enableActions.
    RightsGranted = true;
    FCanNew = RightsGranted;
    FCanModify = RightsGranted;
    FCanDelete = RightsGranted;
}

bool TfrmInfoBase::isEditing() const { return QBaseInfo->isEditing(); }

void TfrmInfoBase::dsBaseInfoStateChange() { enableActions(); }

void TfrmInfoBase::dsBaseInfoDataChange() { enableActions(); }

void TfrmInfoBase::enableActions()
{
    const bool editing = isEditing();
    const bool active = QBaseInfo->isActive();
    // Save and Cancel are on only while a row is edited, and New, Modify, Find and Filter only
    // while none is. Delete follows its right alone.
    acSave->setEnabled(editing);
    acNew->setEnabled(FCanNew && !acSave->isEnabled());
    acModify->setEnabled(FCanModify && !acSave->isEnabled());
    acCancel->setEnabled(acSave->isEnabled());
    acDelete->setEnabled(FCanDelete);
    acFind->setEnabled(!acSave->isEnabled());
    acFilter->setEnabled(!acSave->isEnabled());
    // First and Prior need an active list not at bof, and Last and Next need one not at eof, none
    // of them while editing. For example, after First sets bof, First and Prior turn off.
    acFirst->setEnabled(active && !QBaseInfo->bof() && !editing);
    acLast->setEnabled(active && !QBaseInfo->eof() && !editing);
    acPrior->setEnabled(acFirst->isEnabled() && !editing);
    acNext->setEnabled(acLast->isEnabled() && !editing);
    acExit->setEnabled(true);
}

// --- actions -------------------------------------------------------------------------------

void TfrmInfoBase::acNewExecute() { QBaseInfo->append(); }

void TfrmInfoBase::acModifyExecute() { QBaseInfo->edit(); }  // an empty list starts a new row

void TfrmInfoBase::acDeleteExecute()
{
    // There is nothing to delete in a closed or empty list.
    if (!QBaseInfo->isActive() || QBaseInfo->isEmpty())
        return;
    // A write left unknown is learned first (a save found stored shows the stored row, which
    // is then the one deleted).
    settleUnknownWrite();
    // Settling may have reread the list and left it empty.
    if (QBaseInfo->isEmpty())
        return;
    // The delete checks run before the question so that a refused row is never confirmed. They run
    // again in QBaseInfoBeforeDelete inside the transaction.
    checkDeletable();
    if (os::messageBox(QStringLiteral("您确定要删除当前记录吗?"), kNotice, os::Icon::Warning, os::Ok | os::Cancel, os::Ok) != os::Ok)
        return;
    try {
        QBaseInfo->remove();  // a new row is only discarded
    } catch (...) {
        // A failure after beforeDelete opened the transaction rolls it back before the exception
        // goes on.
        rollbackTransaction();
        throw;
    }
}

void TfrmInfoBase::acSaveExecute()
{
    if (isEditing())
        postEdit();
}

void TfrmInfoBase::acCancelExecute() { masterdata::confirmCancel(*QBaseInfo); }

void TfrmInfoBase::acFirstExecute()
{
    QBaseInfo->first();
    enableActions();
}

void TfrmInfoBase::acPriorExecute()
{
    QBaseInfo->prior();
    enableActions();  // a move that finds no earlier row sets the flag without a notification
}

void TfrmInfoBase::acNextExecute()
{
    QBaseInfo->next();
    enableActions();
}

void TfrmInfoBase::acLastExecute()
{
    QBaseInfo->last();
    enableActions();
}

void TfrmInfoBase::acFindExecute()
{
    if (!QBaseInfo->isActive())
        return;
    // The dialog reads QBaseInfo and returns a dataset row, or -1 when cancelled; it is freed with
    // deleteLater once it has returned.
    wwLookupDlg = new masterdata::FindDialog(QBaseInfo, FFindColumns, this);
    const int row = wwLookupDlg->choose();
    if (wwLookupDlg)
        wwLookupDlg->deleteLater();
    if (row >= 0)
        QBaseInfo->moveTo(row);
}

void TfrmInfoBase::acExitExecute() { close(); }

// --- posts, deletes and their transaction --------------------------------------------------

void TfrmInfoBase::beginTransaction()
{
    FTransaction.reset();  // a transaction left by an earlier failure is rolled back first
    FTransaction.emplace(*connection());
}

void TfrmInfoBase::commitTransaction()
{
    if (!FTransaction)
        return;
    // FTransaction is cleared only after the commit succeeds; a throwing commit leaves it for
    // rollbackTransaction or the next beginTransaction.
    FTransaction->commit();
    FTransaction.reset();
}

void TfrmInfoBase::rollbackTransaction() { FTransaction.reset(); }  // the guard rolls back

void TfrmInfoBase::postEdit()
{
    // A save already found stored ends here, because savedMeanwhile has dropped the edit and shown
    // the stored row.
    if (settleUnknownWrite())
        return;
    try {
        QBaseInfo->post();
    } catch (...) {
        // Any failure in the post rolls back the transaction opened by beforePost, then
        // propagates.
        rollbackTransaction();
        throw;
    }
}

QString TfrmInfoBase::unknownSubject() const
{
    // The key under which this window's unknown writes are kept on the connection; an update table
    // tArea gives "form tarea".
    return QStringLiteral("form ") + QBaseInfo->updateTable().toLower();
}

bool TfrmInfoBase::holdUnknownWrite(const std::exception& e, const QVariantList& written)
{
    // Only a commit of unknown outcome is held; any other failure returns false for the caller to
    // report.
    const auto* unknown = dynamic_cast<const db::CommitUnknown*>(&e);
    if (!unknown)
        return false;
    const db::Field* key = QBaseInfo->findField(QStringLiteral("fID"));
    // Keeps whether it was a delete, the row key taken from the written values (none for a
    // delete), the values written, and the current input, so that settleUnknownWrite can compare
    // them later.
    UnknownWrite kept{FDeleting, QVariant(), written, QBaseInfo->currentValues()};
    if (!FDeleting && key)
        kept.key = written.value(key->column());
    connection()->describeUnknownWrite(unknown->transactionId(), unknownSubject(), kept);
    // FUnknownRow keeps the transaction only while a save still holds the edited row. It is
    // cleared when the query leaves editing, as wired in wireDataset.
    FUnknownRow = FDeleting || !isEditing() ? 0 : unknown->transactionId();
    const QString text = unknownPrefix(FDeleting) + GetADOErrorText(&e, connection());
    qCWarning(lcMasterdata).noquote() << objectName() << text;
    rollbackTransaction();
    os::showErrorDialog(text);
    return true;
}

QString TfrmInfoBase::unknownPrefix(bool deleting)
{
    return deleting ? QStringLiteral("删除结果未知！") : QStringLiteral("存盘结果未知！");
}

bool TfrmInfoBase::settleUnknownWrite()
{
    if (connection()->inTransaction())
        return false;  // learned when that transaction began
    try {
        connection()->learnUnknownWrites();
    } catch (const db::CommitUnknown& e) {
        const std::optional<db::UnknownWrite> kept = connection()->unknownWrite(unknownSubject());
        const auto* mine = kept ? std::any_cast<UnknownWrite>(&kept->detail) : nullptr;
        const QString text = unknownPrefix(mine && mine->deleting) + QStringLiteral("\r\n") + e.text();
        qCWarning(lcMasterdata).noquote() << objectName() << text;
        os::showErrorDialog(text);
        throw db::Abort();
    }
    bool reread = false;
    std::optional<QVariant> savedKey;
    // For each learned write of this window, a delete or an unstored save needs at most a reread,
    // and a stored save of another row needs a reread. A stored save of the edited row either
    // matches the input, so the edit ends as saved, or is restated so that the new input is
    // written over it.
    for (const db::LearnedWrite& learned : connection()->takeLearnedWrites(unknownSubject())) {
        const auto* w = std::any_cast<UnknownWrite>(&learned.write.detail);
        if (!w)
            continue;
        qCInfo(lcMasterdata) << objectName() << "the" << (w->deleting ? "delete" : "save") << "left unknown was"
                             << (learned.committed ? "stored" : "not stored");
        if (w->deleting || !learned.committed) {
            reread = reread || (w->deleting && !learned.committed);  // the row not deleted is listed again
            continue;
        }
        if (!isEditing() || FUnknownRow != learned.write.transaction) {
            reread = true;  // the row stored is listed
            continue;
        }
        // Unchanged input means the pending post would repeat the stored save, so savedMeanwhile
        // drops it.
        if (QBaseInfo->currentValues() == w->input) {
            savedKey = w->key;
            continue;
        }
        // The same row, changed since: the change is written over the row stored.
        qCInfo(lcMasterdata) << objectName() << "row" << w->key << "changed since; the change is saved over it";
        QBaseInfo->restateCurrent(w->written);
    }
    // Returning true tells the caller its post is already done.
    if (savedKey) {
        savedMeanwhile(*savedKey);
        return true;
    }
    // While editing, no reread is made, which would drop the input.
    if (reread && !isEditing()) {
        // The current row stays current.
        const db::Field* key = QBaseInfo->findField(QStringLiteral("fID"));
        const QVariant current = key && !QBaseInfo->isEmpty() ? key->value() : QVariant();
        QBaseInfo->requery();
        if (current.isValid() && !current.isNull())
            QBaseInfo->locate(QStringLiteral("fID"), current);
        enableActions();
    }
    return false;
}

void TfrmInfoBase::savedMeanwhile(const QVariant& key)
{
    // The pending edit is dropped and the list reread, so the stored row shows and, found by its
    // key, becomes current.
    QBaseInfo->cancel();
    QBaseInfo->requery();
    if (key.isValid() && !key.isNull())
        QBaseInfo->locate(QStringLiteral("fID"), key);
    enableActions();
}

void TfrmInfoBase::checkRequiredFields()
{
    // The unique code is handled before the required fields. A code with outer spaces is trimmed,
    // which runs its validation; a code only prefilled as a default is validated now.
    if (!FUniqueField.isEmpty()) {
        db::Field& code = QBaseInfo->fieldByName(FUniqueField);
        const QString text = code.asString();
        // For example, " A01 " is stored as "A01".
        if (text.trimmed() != text)
            code.setAsString(text.trimmed());  // validated again: a duplicate stops the post here
        else if (FCodeUnchecked)
            QBaseInfofCodeValidate(code, code.value());
    }
    // The first empty required field stops the post with its message. A field holding only spaces
    // counts as filled.
    for (const Required& r : FRequired)
        if (QBaseInfo->fieldByName(r.field).asString().isEmpty()) {
            qCInfo(lcMasterdata).noquote() << objectName() << "refused:" << r.message;
            os::showMessage(r.message);
            throw db::Abort();
        }
}

void TfrmInfoBase::QBaseInfoBeforePost()
{
    // Cleared here so that a commit failure in QBaseInfoAfterPost is treated as a failed save.
    FDeleting = false;
    // Also a post by a move to another row learns first what a save left unknown.
    if (settleUnknownWrite())
        throw db::Abort();  // shown as saved
    try {
        // The checks run before the transaction opens. A database error in either is reported and
        // turned into db::Abort, which stops the post.
        checkRequiredFields();
        beginTransaction();
    } catch (const db::DatabaseError& e) {
        reportFailure(QStringLiteral("存盘失败!"), e);
        throw db::Abort();
    }
}

void TfrmInfoBase::QBaseInfoAfterPost()
{
    try {
        commitTransaction();
    } catch (const std::exception& e) {
        // The database holds nothing of the change (or, its outcome not known, the next write
        // learns it first): a post goes back to the edit or insert with the input, ready to be
        // saved again; a deleted row is read again (one of unknown outcome stays out of the list
        // until then: the server may not be reachable to read it).
        const QVariantList written = FDeleting ? QVariantList() : QBaseInfo->currentValues();
        // reopenLastPost returns the dataset to the edit or insert just posted. When it cannot, or
        // for a delete of known outcome, the list is reread.
        const bool reopened = !FDeleting && QBaseInfo->reopenLastPost();
        // An unknown outcome shows its own message, so reportFailure runs only for a known
        // failure.
        const bool unknown = holdUnknownWrite(e, written);
        if (!unknown)
            reportFailure(FDeleting ? QStringLiteral("删除失败!") : QStringLiteral("存盘失败!"), e);
        if (FDeleting ? !unknown : !reopened)
            QBaseInfo->requery();
        throw db::Abort();
    }
}

void TfrmInfoBase::QBaseInfoBeforeDelete()
{
    // Marks the write as a delete for the commit handling in QBaseInfoAfterPost, which afterDelete
    // also runs.
    FDeleting = true;
    try {
        beginTransaction();
    } catch (const db::DatabaseError& e) {
        reportFailure(QStringLiteral("删除失败!"), e);
        throw db::Abort();
    }
    // Checked inside the transaction, so a row that gained users after the question is still
    // refused; refuse rolls the transaction back.
    checkDeletable();
}

void TfrmInfoBase::addDeleteCheck(const QString& sql, const QString& message) { FDeleteChecks.append({sql, message}); }

void TfrmInfoBase::checkDeletable()
{
    // New rows and windows without checks skip them. Every check gets :id (fID) and :code (fCode,
    // empty when absent), and any value it returns refuses the delete with that check's message.
    if (FDeleteChecks.isEmpty() || QBaseInfo->state() == db::DataSetState::Insert)
        return;
    const db::Field* key = QBaseInfo->findField(QStringLiteral("fID"));
    const db::Field* code = QBaseInfo->findField(QStringLiteral("fCode"));
    if (!key || key->isNull())
        return;
    const QVariantMap params{{QStringLiteral("id"), key->value()}, {QStringLiteral("code"), code ? code->asString() : QString()}};
    for (const DeleteCheck& c : FDeleteChecks)
        if (connection()->scalar(c.sql, params).isValid())
            refuse(c.message);
}

void TfrmInfoBase::refuse(const QString& message)
{
    rollbackTransaction();
    qCInfo(lcMasterdata).noquote() << objectName() << "refused:" << message;
    os::showMessage(message);
    throw db::Abort();
}

void TfrmInfoBase::reportFailure(const QString& prefix, const std::exception& e)
{
    const QString text = prefix + GetADOErrorText(&e, connection());
    qCWarning(lcMasterdata).noquote() << objectName() << text;
    // Rolled back before the dialog is shown: no write lock is held while the user reads it.
    rollbackTransaction();
    os::showErrorDialog(text);
}

void TfrmInfoBase::QBaseInfoPostError(const db::DatabaseError& e, db::DataAction& action)
{
    // A violation of the configured unique index gets the window's own duplicate message instead
    // of the database text.
    if (!FUniqueTable.isEmpty() && db::sql::isUniqueViolation(connection()->provider(), e, FUniqueTable, FUniqueField)) {
        // The code was stored elsewhere after it was checked here: the check's own message.
        rollbackTransaction();
        qCInfo(lcMasterdata).noquote() << objectName() << "refused by the database:" << FUniqueMessage
                                       << QBaseInfo->fieldByName(FUniqueField).asString();
        os::showMessage(FUniqueMessage);
    } else {
        reportFailure(QStringLiteral("存盘失败!"), e);
    }
    action = db::DataAction::Abort;
}

void TfrmInfoBase::QBaseInfoDeleteError(const db::DatabaseError& e, db::DataAction& action)
{
    reportFailure(QStringLiteral("删除失败!"), e);
    action = db::DataAction::Abort;
}

// --- required fields and unique code -------------------------------------------------------

void TfrmInfoBase::addRequiredField(const QString& field, const QString& message) { FRequired.append({field, message}); }

void TfrmInfoBase::setUniqueCode(const QString& table, const QString& message, const QString& field)
{
    // As the unique index compares (and may serve the look-up).
    QIsUnique->setSQL(QStringLiteral("select fID from %1 where upper(trim(%2)) = upper(:Code) and trim(%2) <> ''").arg(table, field));
    FUniqueMessage = message;
    FUniqueTable = table;
    FUniqueField = field;
    // Every change of the field runs the unique check through the virtual validate handler, which
    // derived windows extend.
    QBaseInfo->defineField(field)->onValidate = [this](db::Field& f, const QVariant& v) { QBaseInfofCodeValidate(f, v); };
}

void TfrmInfoBase::QBaseInfofCodeValidate(db::Field&, const QVariant& value)
{
    // A code prefilled among a new row's defaults, to be completed, is checked when saved.
    FCodeUnchecked = FSettingDefaults;
    // The value is accepted when no message is set, while defaults are filled, or when no other
    // row holds the code.
    if (FUniqueMessage.isEmpty() || FSettingDefaults || IsUnique(QStringLiteral("Code"), value))
        return;
    qCInfo(lcMasterdata).noquote() << objectName() << "refused:" << FUniqueMessage << value.toString();
    os::showMessage(FUniqueMessage);
    throw db::Abort();
}

bool TfrmInfoBase::IsUnique(const QString& paramName, const QVariant& value)
{
    // A null value looks up an empty string, which the trim(...) <> '' clause never matches.
    QIsUnique->setParam(paramName, value.isNull() ? QString() : value.toString().trimmed());
    if (QIsUnique->isActive())
        QIsUnique->requery();
    else
        QIsUnique->open();
    // The row being edited may keep its own code.
    QString self;
    // In Insert, self stays empty, so any match is a duplicate. In Edit, only a match with another
    // fID counts; editing row 7 whose code is found only in row 7 is unique.
    if (QBaseInfo->state() == db::DataSetState::Edit)
        if (const db::Field* key = QBaseInfo->findField(QStringLiteral("fID")))
            self = widgets::keyText(key->value());
    for (int r = 0; r < QIsUnique->recordCount(); ++r)
        if (self.isEmpty() || widgets::keyText(QIsUnique->valueAt(r, 0)) != self)
            return false;
    return true;
}

// --- filters and panels --------------------------------------------------------------------

void TfrmInfoBase::filterByCode(const QString& column, const QString& code, CodeMatch match)
{
    QVariantMap params;
    // For example, CodeTree on fAreaCode with code "01" appends where (fAreaCode = :tree or
    // fAreaCode like :tree_below escape '\') to FBaseSQL.
    const QString where = QStringLiteral(" where ") + masterdata::codeCondition(column, code, match, params);
    setListStatement(FBaseSQL + where, params);
}

void TfrmInfoBase::setListStatement(const QString& sql, const QVariantMap& params)
{
    QBaseInfo->setSQL(sql);  // closes the list: an unsaved edit is dropped
    for (auto it = params.begin(); it != params.end(); ++it)
        QBaseInfo->setParam(it.key(), it.value());
    QBaseInfo->open();
}

void TfrmInfoBase::setEditsReadOnly(QWidget* panel, bool readOnly)
{
    // Only direct children of the panel that are a DBEdit or a DBMemo change; nested ones keep
    // their state.
    for (QWidget* w : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* edit = qobject_cast<widgets::DBEdit*>(w))
            edit->setDataReadOnly(readOnly);
        else if (auto* memo = qobject_cast<widgets::DBMemo*>(w))
            memo->setDataReadOnly(readOnly);
    }
}

// --- leaving the edited row through a grid -------------------------------------------------

void TfrmInfoBase::watchGrid(widgets::DBGrid* grid)
{
    FGrids << grid;
    // Keys reach the view and mouse presses reach its viewport, so both are filtered.
    grid->view()->installEventFilter(this);
    grid->view()->viewport()->installEventFilter(this);
}

bool TfrmInfoBase::leaveRow()
{
    if (!isEditing())
        return true;
    bool flushed = false;
    // updateRecord makes the controls write pending text into the fields; if that throws (a
    // validation refusing it, say), the row is not left.
    os::guarded([&] {
        Q_EMIT dsBaseInfo->updateRecord();  // input still held by a control
        flushed = true;
    });
    if (!flushed)
        return false;
    // Only a row whose fields changed is saved; one opened without changes is dropped, so entering
    // edit alone never writes.
    if (FRowChanged) {
        os::guarded([this] { postEdit(); });
        // The post succeeded only if the dataset left editing.
        return !isEditing();
    }
    QBaseInfo->cancel();
    return true;
}

bool TfrmInfoBase::eventFilter(QObject* watched, QEvent* event)
{
    // The base window filters the whole application's events: only the watched grids count.
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
                       || event->type() == QEvent::KeyPress;
    // Only presses and keys while a row is edited are checked.
    if (press && !FGrids.isEmpty() && QBaseInfo && isEditing()) {
        for (const QPointer<widgets::DBGrid>& grid : FGrids) {
            if (!grid)
                continue;
            QTreeView* view = grid->view();
            bool leaving = false;
            if (watched == view->viewport() && event->type() != QEvent::KeyPress) {
                const auto* m = static_cast<QMouseEvent*>(event);
                const int row = grid->model()->datasetRow(view->indexAt(m->position().toPoint()));
                // A click on another dataset row leaves the row; one on the current row or on
                // empty space does not.
                leaving = row >= 0 && row != QBaseInfo->recNo();
            } else if (watched == view && event->type() == QEvent::KeyPress) {
                switch (static_cast<QKeyEvent*>(event)->key()) {
                case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
                case Qt::Key_Home: case Qt::Key_End:
                    // Navigation keys count as leaving even at the edge of the list, where the row
                    // would not change.
                    leaving = true;
                    break;
                default:
                    break;
                }
            }
            if (leaving && !leaveRow())
                return true;  // the refused row stays current and in edit
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

// --- closing -------------------------------------------------------------------------------

bool masterdata::confirmSaveChanges(db::Query& query, const std::function<void()>& post)
{
    if (!query.isEditing())
        return true;
    // Yes runs the given save, and the caller may go on only if the query then left editing. No
    // drops the input, and Cancel returns false.
    const int answer = os::messageBox(QStringLiteral("是否保存当前的修改？"), kNotice, os::Icon::Warning,
                                      os::Yes | os::No | os::Cancel, os::Yes);
    if (answer == os::Yes) {
        os::guarded(post);
        return !query.isEditing();
    }
    if (answer == os::No) {
        query.cancel();
        return !query.isEditing();
    }
    return false;
}

void masterdata::confirmCancel(db::Query& query)
{
    // Only Ok drops the input; Cancel keeps the edit.
    if (os::messageBox(QStringLiteral("您确定要取消修改吗?"), kNotice, os::Icon::Warning, os::Ok | os::Cancel, os::Ok) == os::Ok)
        query.cancel();
}

bool TfrmInfoBase::ConfirmSaveChanges()
{
    return masterdata::confirmSaveChanges(*QBaseInfo, [this] { acSaveExecute(); });  // the window's whole save
}

void TfrmInfoBase::FormClose()
{
    TfrmBase::FormClose();
    // The main frame's toolbar is shown again once the window has closed.
    if (MainFrame* m = mainFrame())
        m->showToolBar();
}
