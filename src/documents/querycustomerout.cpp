/*
 * Builds the read-only order viewer on top of the order window. The constructor hides and disables
 * the editing actions, and dsMasterStateChange disables them again after the base class has set
 * its own state. openOrder reloads the header and the lines for one id. FormClose runs only the
 * framework's close, drops a search dialog parented inside this viewer and clears the global
 * pointer.
 */
#include "documents/querycustomerout.h"

#include "documents/lookupcustomerout.h"
#include "forms/mainframe.h"

#include <QAction>
#include <QMdiSubWindow>

TfrmQueryCustomerOut::TfrmQueryCustomerOut(QObject* owner) : TfrmCustomerOut(nullptr)
{
    setObjectName(QStringLiteral("frmQueryCustomerOut"));
    setWindowTitle(QStringLiteral("送货单查询"));

    Edit1 = new QLineEdit(pnlTop);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->hide();

    for (QAction* a : deadActions()) {
        a->setVisible(false);
        a->setEnabled(false);
    }
    // Runs the state update once at construction, so the editing actions end up disabled whatever
    // the base class's state logic would enable.
    dsMasterStateChange();

    if (owner) {
        // Destroyed with its owner, whether or not it was closed before.
        connect(owner, &QObject::destroyed, this, [this] {
            // Marks the close as agreed, so it is not queried first while the owner goes away.
            setCloseAgreed(true);
            if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
                sub->close();
                delete sub;
            } else {
                close();
                delete this;
            }
        });
    }
}

TfrmQueryCustomerOut::~TfrmQueryCustomerOut() = default;

QList<QAction*> TfrmQueryCustomerOut::deadActions() const
{
    return {acNew, acModify, acDelete, acSave, acCancel, acAddLine, acDelLine};
}

void TfrmQueryCustomerOut::dsMasterStateChange()
{
    TfrmCustomerOut::dsMasterStateChange();
    for (QAction* a : deadActions())
        a->setEnabled(false);
}

void TfrmQueryCustomerOut::openOrder(const QString& id)
{
    const QString text = id.trimmed();
    bool isNumber = false;
    // The text is trimmed first, so " 42 " binds 42, while "A7" leaves isNumber false.
    const qint64 number = text.toLongLong(&isNumber);
    QMaster->close();
    QMaster->setSQL(QStringLiteral("Select * from tsellout where fID = :id"));
    // An id that is no number matches no order.
    QMaster->setParam(QStringLiteral("id"), isNumber ? QVariant(number) : QVariant(-1));
    QMaster->open();
    // The lines query is reopened only after the header has been reopened on the new order.
    QDetail->close();
    QDetail->open();
    Edit1->setText(id);
    dsMasterStateChange();
}

void TfrmQueryCustomerOut::FormClose()
{
    // The framework's close (not the order window's: frmCustomerOut stays as it is).
    TfrmBillBase::FormClose();
    // A search dialog this viewer owns goes with it.
    if (TfrmLookupCustomerOut* dialog = frmLookupCustomerOut) {
        // Walks up the dialog's parent chain. Only a dialog inside this viewer is forgotten; one
        // that belongs to the order window keeps the global pointer.
        for (QWidget* w = dialog->parentWidget(); w; w = w->parentWidget())
            if (w == this) {
                frmLookupCustomerOut = nullptr;
                break;
            }
    }
    if (MainFrame* m = mainFrame())
        m->showToolBar();
    if (frmQueryCustomerOut == this)
        frmQueryCustomerOut = nullptr;
}
