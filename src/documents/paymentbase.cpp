/*
 * Base window for single-row vouchers. It builds the tool bar over the header panel and adds a
 * read-only footer with maker, date, audit date and auditor. dsMasterStateChange shows the audit
 * fields only when fSubmitFlag is set, and locks maker and auditor again after the framework has
 * applied its own rules. QMasterAfterInsert fills in a new voucher's defaults. deleteCurrent runs
 * the sequence confirm, settle edit, then delete inside a transaction.
 */
#include "documents/paymentbase.h"

#include "platform/os/messages.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmPaymentBase::TfrmPaymentBase(QWidget* parent) : TfrmDocumentBase(parent) { buildLayout(); }

void TfrmPaymentBase::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    addToolButton(acNew, "tbtNew");
    addToolButton(acModify, "tbtModify");
    // The delete button follows its action's state, but a window may set it by itself.
    tbtDelete = addMirrorButton(acDelete, "tbtDelete", acDelete->text());
    ToolBar->addSeparator();
    addNavigationButtons();
    ToolBar->addSeparator();
    addToolButton(acConfirm, "tbtConfirm");
    ToolBar->addSeparator();
    addClosingButtons();
    root->addWidget(ToolBar);
    root->addWidget(pnlTop, 1);

    // Maker, date and audit, under the concrete window's controls.
    auto readOnlyEdit = [this](const char* name, const QString& field) {
        widgets::DBEdit* e = headerEdit(name, field);
        e->setDataReadOnly(true);
        return e;
    };
    auto readOnlyDate = [this](const char* name, const QString& field) {
        widgets::DBDateEdit* d = headerDate(name, field);
        d->setDataReadOnly(true);
        return d;
    };
    lblMaker = headerLabel("lblMaker", QStringLiteral("制 单 人："));
    wwDBEdtMaker = readOnlyEdit("wwDBEdtMaker", QStringLiteral("fMaker"));
    lblDate = headerLabel("lblDate", QStringLiteral("制单日期："));
    wwPKDate = readOnlyDate("wwPKDate", QStringLiteral("fDate"));
    lblSubmitDate = headerLabel("lblSubmitDate", QStringLiteral("审核日期："));
    wwPKSubmitDate = readOnlyDate("wwPKSubmitDate", QStringLiteral("fSubmitDate"));
    lblSubmitUser = headerLabel("lblSubmitUser", QStringLiteral("审 核 人："));
    wwDBEdtSubmitUser = readOnlyEdit("wwDBEdtSubmitUser", QStringLiteral("fSubmitUser"));
    auto* footer = new QGridLayout;
    footer->addWidget(lblMaker, 0, 0);
    footer->addWidget(wwDBEdtMaker, 0, 1);
    footer->addWidget(lblDate, 0, 2);
    footer->addWidget(wwPKDate, 0, 3);
    footer->addWidget(lblSubmitDate, 1, 0);
    footer->addWidget(wwPKSubmitDate, 1, 1);
    footer->addWidget(lblSubmitUser, 1, 2);
    footer->addWidget(wwDBEdtSubmitUser, 1, 3);
    footer->setColumnStretch(1, 1);
    footer->setColumnStretch(3, 1);
    // The panel's layout is used as a QVBoxLayout. The footer goes after the window's own
    // controls, and the stretch pushes everything to the top.
    auto* top = qobject_cast<QVBoxLayout*>(pnlTop->layout());
    top->addLayout(footer);
    top->addStretch(1);
    // These start hidden; dsMasterStateChange shows them for an audited voucher.
    for (QWidget* w : std::initializer_list<QWidget*>{lblSubmitDate, wwPKSubmitDate, lblSubmitUser, wwDBEdtSubmitUser})
        w->hide();
}

void TfrmPaymentBase::dsMasterStateChange()
{
    // The base runs first, so the lines below override any read-only state it set.
    TfrmDocumentBase::dsMasterStateChange();
    const bool A = masterBool("fSubmitFlag");
    for (QWidget* w : std::initializer_list<QWidget*>{lblSubmitDate, wwPKSubmitDate, lblSubmitUser, wwDBEdtSubmitUser})
        w->setVisible(A);
    // Set by the system, never typed: the header read-only rule does not open them.
    wwDBEdtMaker->setDataReadOnly(true);
    wwDBEdtSubmitUser->setDataReadOnly(true);
}

void TfrmPaymentBase::QMasterAfterInsert()
{
    TfrmDocumentBase::QMasterAfterInsert();
    // While a record is being restored the defaults are skipped, so it keeps its stored values.
    if (isRestoring())
        return;
    QMaster->fieldByName(QStringLiteral("fPayType")).setAsInteger(0);
    QMaster->fieldByName(QStringLiteral("fUseRemain")).setAsBoolean(false);
}

bool TfrmPaymentBase::deleteCurrent()
{
    // With no active list or no record there is nothing to delete, and false is returned without
    // asking.
    if (!QMaster->isActive() || QMaster->recordCount() == 0)
        return false;
    if (os::messageBox(QStringLiteral("您确定要删除当前单据吗?"), QStringLiteral("确认删除"), os::Icon::Warning,
                       os::Ok | os::Cancel, os::Ok) != os::Ok)
        return false;
    // A false result stops here, before any transaction is begun.
    if (!settleEditBeforeDelete())
        return false;
    // A true result from settleUnknownWrite ends the method with true, without this method
    // deleting anything.
    if (settleUnknownWrite(Write::Delete))
        return true;
    connection()->clearErrors();
    beginDelete();
    try {
        // On any exception the transaction is rolled back and the exception is rethrown to the
        // caller.
        QMaster->remove();  // in the transaction begun; after-delete commits it
    } catch (...) {
        rollbackTransaction();
        throw;
    }
    return true;
}

// The result is ignored: the base does not refresh after a delete.
void TfrmPaymentBase::acDeleteExecute() { deleteCurrent(); }
