/*
 * Implements the header-and-lines document window on top of TfrmDocumentBase. The constructor
 * makes the line query QDetail, cached and linked to the header's data source, along with the
 * toolbar, the line grid and its summary footer, and the bottom panel. It also routes four dataset
 * events to virtual handlers. While a header is entered or posted, the link is cut so the cached
 * lines are not read again; after a post or a cancel it is restored. Deleting removes the lines
 * and then the header inside one transaction, and only once the document is known to be still
 * stored.
 */
#include "documents/billbase.h"

#include "data/datamodule.h"
#include "data/global.h"
#include "documents/billnumbering.h"
#include "forms/mainframe.h"
#include "masterdata/infobase.h"
#include "platform/os/messages.h"
#include "platform/widgets/fieldlink.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmBillBase::TfrmBillBase(QWidget* parent) : TfrmDocumentBase(parent)
{
    db::Connection* conn = connection();
    QDetail = new db::Query(conn, this);
    QDetail->setObjectName(QStringLiteral("QDetail"));
    // Line edits stay in memory until writeDetails writes them inside the save's transaction;
    // cancelUpdates drops them.
    QDetail->setCachedUpdates(true);
    // Linked to dsMaster, the lines follow the current header row; cutDetailLink and
    // restoreDetailLink switch this link off and on.
    QDetail->setMasterSource(dsMaster);
    dsDetail = new db::DataSource(QDetail, this);
    dsDetail->setObjectName(QStringLiteral("dsDetail"));
    Q2 = new db::Query(conn, this);
    Q2->setObjectName(QStringLiteral("Q2"));

    // buildLayout must come before setSumFooterFields, which fills dxDGSumFooter; the footer
    // defaults fQty and rSumPrice come from the member initialisers.
    buildLayout();
    wireDatasets();
    setSumFooterFields(qtyField_, amountField_);
}

TfrmBillBase::~TfrmBillBase()
{
    // The header's signals to this window are dropped and the line query unlinked before the
    // children are destroyed, so a header change during teardown reaches neither this object nor
    // the lines.
    disconnect(dsMaster, nullptr, this, nullptr);
    QDetail->setMasterSource(nullptr);
}

// --- layout --------------------------------------------------------------------------------

void TfrmBillBase::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    using B = TfrmBillBase;
    // Wraps a member-function pointer in a callable for makeAction. The call through the pointer
    // dispatches virtually, so a descendant's override of the handler is the one that runs.
    auto bind = [this](void (B::*handler)()) { return [this, handler] { (this->*handler)(); }; };
    acAddLine = makeAction("acAddLine", QStringLiteral("增加"), QStringLiteral("增加明细"), QKeySequence(Qt::CTRL | Qt::Key_I), 18, bind(&B::acAddLineExecute));
    acDelLine = makeAction("acDelLine", QStringLiteral("删除"), QStringLiteral("删除明细"), QKeySequence(Qt::CTRL | Qt::Key_D), 19, bind(&B::acDelLineExecute));
    acCounteract = makeAction("acCounteract", QStringLiteral("冲销"), QStringLiteral("冲销"), QKeySequence(), 13, bind(&B::acCounteractExecute));

    addToolButton(acNew, "tbtNew");
    addToolButton(acModify, "tbtModify");
    addToolButton(acDelete, "tbtDelete");
    ToolBar->addSeparator();
    addNavigationButtons();
    ToolBar->addSeparator();
    addToolButton(acConfirm, "tbtConfirm");
    // The void button carries its own caption.
    tbtCounteract = addMirrorButton(acCounteract, "tbtCounteract", QStringLiteral("作废"));
    ToolBar->addSeparator();
    addToolButton(acAddLine, "tbtAddLine");
    addToolButton(acDelLine, "tbtDelLine");
    ToolBar->addSeparator();
    addClosingButtons();
    root->addWidget(ToolBar);

    // Header panel: the void labels follow "*已审核*".
    auto makeStatus = [this](const char* name, const QString& text) {
        // The status labels start hidden; dsMasterStateChange shows them only while the document
        // is voided.
        auto* l = new QLabel(text, pnlTop);
        l->setObjectName(QLatin1String(name));
        l->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        l->hide();
        pnlTopStatus->addWidget(l);
        return l;
    };
    lblCancel = makeStatus("lblCancel", QStringLiteral("*已冲销*"));
    // Starts without text; dsMasterStateChange fills it from fCancelNO and fBeCancel.
    lblCancelInfo = makeStatus("lblCancelInfo", QString());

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
    // Read-only at first; dsMasterStateChange makes the grid writable only while the header is
    // being edited.
    wwDGDetail->setReadOnly(true);
    wwDGDetail->setFooterVisible(false);
    wwDGDetail->setGroupPanelVisible(false);
    client->addWidget(wwDGDetail, 1);
    // A second grid on the same lines, which setSumFooterFields turns into a footer showing only
    // the count and the sums.
    dxDGSumFooter = new widgets::DBGrid(pnlClient);
    dxDGSumFooter->setObjectName(QStringLiteral("dxDGSumFooter"));
    dxDGSumFooter->setDataSource(dsDetail);
    client->addWidget(dxDGSumFooter);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(pnlTop);
    Splitter1->addWidget(pnlClient);
    // Stretch factor 1 on pnlClient gives extra height to the lines rather than to the header.
    Splitter1->setStretchFactor(1, 1);
    root->addWidget(Splitter1, 1);

    // Bottom panel: date of issue; maker, audit and void details for the windows that show them.
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    auto label = [this](const char* name, const QString& text) { return headerLabel(name, text, pnlBottom); };
    auto readOnlyEdit = [this](const char* name, const QString& field) {
        widgets::DBEdit* e = headerEdit(name, field, pnlBottom);
        e->setDataReadOnly(true);
        return e;
    };
    lblDate = label("lblDate", QStringLiteral("制单日期："));
    wwPKDate = headerDate("wwPKDate", QStringLiteral("fDate"), pnlBottom);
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
    // Every bottom widget is laid out, but only the date stays visible; a window that shows the
    // maker, audit or void details shows those widgets itself.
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
    // The field names are stored and the three footer columns are replaced on each call, so a
    // descendant's call made after the constructor's replaces the defaults.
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
    // Only these four events are set here, each calling a virtual handler so that overrides apply
    // without reassigning the event.
    QMaster->beforeCancel = [this](db::Query&) { QMasterBeforeCancel(); };
    QMaster->afterCancel = [this](db::Query&) { QMasterAfterCancel(); };
    QDetail->afterInsert = [this](db::Query&) { QDetailAfterInsert(); };
    QDetail->beforePost = [this](db::Query&) { QDetailBeforePost(); };
}

// --- creation and rules --------------------------------------------------------------------

void TfrmBillBase::FormCreate()
{
    // The base runs first, then the lines are opened if they are not open yet. The enabling rule
    // then runs once, so the actions and labels match the first header shown.
    TfrmDocumentBase::FormCreate();
    if (!QDetail->isActive())
        QDetail->open();
    dsMasterStateChange();
}

void TfrmBillBase::InitRights()
{
    TfrmDocumentBase::InitRights();
    // Read after the base's InitRights, so whatever that sets in RightsGranted also governs the
    // void action.
    FCanCounteract = RightsGranted;
}

void TfrmBillBase::dsMasterStateChange()
{
    TfrmDocumentBase::dsMasterStateChange();
    const bool E = isEditing();
    const bool A = masterBool("fSubmitFlag");
    const bool V = isVoided();
    acAddLine->setEnabled(E);
    acDelLine->setEnabled(E);
    wwDGDetail->setReadOnly(!E);
    // Voiding needs the right, an audited header and no earlier void. For example, an audited
    // document with the right enables it; once fCancelFlag is set, it is disabled again.
    acCounteract->setEnabled(FCanCounteract && A && !V);
    // The same action audits or withdraws an audit, and its caption follows fSubmitFlag.
    acConfirm->setText(A ? QStringLiteral("弃审") : QStringLiteral("审核"));
    lblCancel->setVisible(V);
    lblCancel->setText(QStringLiteral("*已冲销*"));
    lblCancelInfo->setVisible(V);
    const QString cancelNo = masterValue("fCancelNO").toString().trimmed();
    // fBeCancel selects the wording. A void made by acCounteractExecute sets fBeCancel with an
    // empty fCancelNO, so the label reads "被 单 冲销".
    lblCancelInfo->setText(masterBool("fBeCancel") ? QStringLiteral("被 ") + cancelNo + QStringLiteral("单 冲销")
                                                   : QStringLiteral("冲销 ") + cancelNo + QStringLiteral("单"));
}

// --- line link -----------------------------------------------------------------------------

void TfrmBillBase::cutDetailLink() { QDetail->setMasterSource(nullptr); }

void TfrmBillBase::restoreDetailLink()
{
    QDetail->setMasterSource(dsMaster);
    // The lines are read again only when a header is open and no cached change is pending, so
    // lines not yet written are never overwritten.
    if (QMaster->isActive() && !QDetail->updatesPending())
        QDetail->requery();
}

// --- lines ---------------------------------------------------------------------------------

void TfrmBillBase::acAddLineExecute()
{
    if (!QDetail->isActive())
        QDetail->open();
    QDetail->append();
}

void TfrmBillBase::acDelLineExecute()
{
    // With no current line there is nothing to remove, and the action does nothing.
    if (QDetail->isActive() && QDetail->recordCount() > 0)
        QDetail->remove();
}

void TfrmBillBase::QDetailAfterInsert() { wwDGDetail->setCurrentColumn(0); }

void TfrmBillBase::QDetailBeforePost()
{
    // The header's fID is copied when a new line is posted, not when it is inserted, so the line
    // takes the value the header holds at that moment; edited lines keep the fID they already
    // have.
    if (QDetail->state() == db::DataSetState::Insert)
        QDetail->fieldByName(QStringLiteral("fID")).setValue(QMaster->fieldByName(QStringLiteral("fID")).value());
}

// --- new document --------------------------------------------------------------------------

void TfrmBillBase::QMasterAfterInsert()
{
    // While isRestoring() holds, neither the link is cut nor the base's after-insert step run.
    if (isRestoring())
        return;
    // Nothing re-reads the lines while the header is entered; they stay in the cache.
    cutDetailLink();
    TfrmDocumentBase::QMasterAfterInsert();
}

// --- save ----------------------------------------------------------------------------------

void TfrmBillBase::updateControls()
{
    // Input still held by a control (header edit, grid cell editor) goes in first.
    TfrmDocumentBase::updateControls();
    // The grid's pending cell edit goes into the current line before empty lines are judged.
    widgets::updateRecord(dsDetail);
    // Only the user's own save tidies the lines; an audit or a void leaves them as stored.
    if (currentWrite() == Write::Save)
        dropEmptyLines();
}

bool TfrmBillBase::isEmptyLine() const
{
    const QStringList keys = QDetail->keyFields();
    for (int i = 0; i < QDetail->fieldCount(); ++i) {
        const db::Field* f = QDetail->field(i);
        // Calculated or other non-data fields, Null fields, key fields and the fID header link
        // never make a line count as entered.
        if (f->kind() != db::Field::Kind::Data || f->isNull() || keys.contains(f->fieldName(), Qt::CaseInsensitive)
            || f->fieldName().compare(QStringLiteral("fID"), Qt::CaseInsensitive) == 0)
            continue;
        // Blank text and zero numbers count as empty, while any other type holding a value makes
        // the line entered. For example, fName "  " with fQty 0 is empty, but a line that also
        // holds a date is kept.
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
    // The line still being edited is judged first, because the loop below passes over rows in
    // edit.
    if (QDetail->isEditing() && isEmptyLine())
        QDetail->remove();  // a new line is discarded, a stored one deleted with the save
    // Walking from the last row to the first keeps removals from shifting rows not yet visited.
    for (int row = QDetail->recordCount() - 1; row >= 0; --row) {
        QDetail->moveTo(row);
        if (!QDetail->isEditing() && isEmptyLine())
            QDetail->remove();
    }
    // Afterwards the cursor goes back to the first line, unless a line is still in edit.
    if (!QDetail->isEmpty() && !QDetail->isEditing())
        QDetail->first();
}

void TfrmBillBase::acSaveExecute()
{
    TfrmDocumentBase::acSaveExecute();
    refreshAfterSave();
}

QString TfrmBillBase::issueNumber()
{
    QVariant prefix;
    // Without dmClient or a company record, the prefix stays an invalid QVariant and goes to
    // issueBillNumber unchanged.
    db::Query* company = dmClient ? dmClient->QCompanyInfo : nullptr;
    if (company) {
        if (!company->isActive())
            company->open();
        // first() is called because the cursor of this shared query may have been left on another
        // record; only the first record's fXstag is used.
        company->first();
        if (!company->isEmpty())
            prefix = company->fieldByName(QStringLiteral("fXstag")).value();
    }
    return documents::issueBillNumber(counters(), FBillTypeID, documents::PrefixSource::Company, prefix).number;
}

void TfrmBillBase::QMasterBeforePost()
{
    // The link is cut before the base numbers the header and begins the transaction, so nothing
    // the post changes on the header reads the cached lines again before they are written.
    cutDetailLink();
    TfrmDocumentBase::QMasterBeforePost();
}

void TfrmBillBase::writeDetails() { QDetail->writeUpdates(); }

void TfrmBillBase::detailsCommitted() { QDetail->commitUpdates(); }

QList<QVariantList> TfrmBillBase::detailRows() const
{
    QList<QVariantList> rows;
    if (!QDetail->isActive())
        return rows;
    // The line in edit is added from its current values in addition to the rows already held.
    for (int r = 0; r < QDetail->recordCount(); ++r)
        rows.append(QDetail->rowValues(r));
    if (QDetail->isEditing())
        rows.append(QDetail->currentValues());
    return rows;
}

QList<QVariantList> TfrmBillBase::writtenDetails() const { return QDetail->rowsAsWritten(); }

void TfrmBillBase::restateDetails(const QList<QVariantList>& lines) { QDetail->restateUpdates(lines); }

void TfrmBillBase::QMasterAfterPost()
{
    TfrmDocumentBase::QMasterAfterPost();
    // The base's after-post step runs first; restoring the link afterwards reads the lines again
    // once nothing is pending.
    restoreDetailLink();
}

// --- cancel --------------------------------------------------------------------------------

void TfrmBillBase::cancelMaster()
{
    // When the header is not in edit, the line cache is dropped and the link restored here, before
    // the base cancels.
    if (!QMaster->isEditing()) {
        QDetail->cancelUpdates();
        restoreDetailLink();
    }
    TfrmDocumentBase::cancelMaster();
}

void TfrmBillBase::QMasterBeforeCancel() { QDetail->cancelUpdates(); }

void TfrmBillBase::QMasterAfterCancel()
{
    // The rollback comes before the link is restored, so the lines read again are the stored ones.
    rollbackTransaction();
    restoreDetailLink();
}

// --- delete --------------------------------------------------------------------------------

void TfrmBillBase::acDeleteExecute()
{
    // Without a header row there is nothing to delete.
    if (!QMaster->isActive() || QMaster->recordCount() == 0)
        return;
    if (os::messageBox(QStringLiteral("您确定要删除当前单据吗?"), QStringLiteral("确认删除"), os::Icon::Warning,
                       os::Ok | os::Cancel, os::Ok) != os::Ok)
        return;
    if (!settleEditBeforeDelete() || settleUnknownWrite(Write::Delete))
        return;
    bool stored = false;
    try {
        // The server asked first: a list read again while it cannot be reached would be left empty.
        connection()->scalar(QStringLiteral("select 1"));
        // refreshMaster reports whether the current document is still stored; the query before it
        // makes an unreachable server fail here first.
        stored = refreshMaster();
    } catch (const db::DatabaseError& e) {
        errorBox(QStringLiteral("删除失败!") + GetADOErrorText(&e, connection()));
        return;
    }
    if (!stored) {
        // Gone meanwhile (deleted on another workstation): nothing else is deleted instead.
        os::showMessage(QStringLiteral("当前单据已不存在，可能已被他人删除。"));
        return;
    }
    const QVariant id = QMaster->fieldByName(QStringLiteral("fID")).value();
    connection()->clearErrors();
    // Lines and header go in one transaction, once the stored order is known to allow it.
    beginDelete();
    try {
        // The line table comes from FDetailTable, so a descendant that changes it deletes its own
        // lines by the header's fID.
        Q2->setSQL(QStringLiteral("delete from %1 where fID = :fID").arg(FDetailTable));
        Q2->setParam(QStringLiteral("fID"), id);
        Q2->execSQL();
    } catch (const db::DatabaseError& e) {
        // The error text is read from the connection before the rollback, and the message is shown
        // after it.
        const QString text = GetADOErrorText(&e, connection());
        rollbackTransaction();
        errorBox(QStringLiteral("删除失败!") + text);
        throw db::Abort();
    } catch (...) {
        rollbackTransaction();
        throw;
    }
    try {
        // The header goes through the dataset's delete, whose events the framework handles; a
        // failure there also rolls back the lines already deleted.
        QMaster->remove();
    } catch (...) {
        rollbackTransaction();
        throw;
    }
}

// --- void ----------------------------------------------------------------------------------

void TfrmBillBase::acCounteractExecute()
{
    // markAndPost asks for confirmation, sets these fields and posts. The lines are left as
    // stored, because only a save drops empty lines.
    const bool done = markAndPost(Write::Void, QStringLiteral("你确定要作废当前单据吗?"), [this] {
        QMaster->fieldByName(QStringLiteral("fCancelFlag")).setAsBoolean(true);
        QMaster->fieldByName(QStringLiteral("fCancelDate")).setAsDate(documents::today());
        QMaster->fieldByName(QStringLiteral("fCancelUser")).setAsString(OperatorName);
        QMaster->fieldByName(QStringLiteral("fCancelNO")).setAsString(QStringLiteral(""));  // the empty text, not Null
        QMaster->fieldByName(QStringLiteral("fBeCancel")).setAsBoolean(true);
    });
    // After a completed void, the header is read again so that it shows the stored values.
    if (done)
        refreshMaster();
}

// --- closing -------------------------------------------------------------------------------

void TfrmBillBase::FormClose()
{
    // TfrmBase's FormClose is the one called; after it, the main frame's toolbar is shown again
    // when a main frame exists.
    TfrmBase::FormClose();
    if (MainFrame* m = mainFrame())
        m->showToolBar();
}
