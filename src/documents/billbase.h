#pragma once
#include "forms/base.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"

#include <QGridLayout>
#include <QPointer>
#include <QVariantList>
#include <exception>
#include <optional>

class QAction;
class QLabel;
class QSplitter;
class QToolBar;
class QToolButton;

// Base of the documents made of one header row and any number of lines: tool bar and
// actions, header query QMaster with its lines QDetail (cached until the save), the line grid
// with its summary footer, status labels, the enabling rule, numbering, save, cancel, delete,
// audit and void.
//
// A concrete window, in its constructor:
//   - sets the statements of QMaster ("select * from tsellout ...") and QDetail
//     ("select * from tSellOutSub where fID=:fID"), defines fields and formats on them;
//   - sets FBillTypeID, the caption (lblBillCaption), its header controls on pnlTop (the header
//     read-only rule covers the DBEdit/DBMemo placed directly on it), the line columns of
//     wwDGDetail and, with setSumFooterFields(), the quantity and amount fields of the footer;
//   - ends with FormCreate() (its own override calls TfrmBillBase::FormCreate() first).
// It replaces any virtual handler below; one that needs the framework's step calls the
// framework's handler first. The framework owns these dataset events: on QMaster after-insert,
// before/after post, post error, before/after cancel, before/after delete, delete error; on
// QDetail after-insert and before-post (override the virtual handlers, do not reassign the
// events). Other events (QDetail->beforeInsert, onCalcFields, field handlers) are free.
//
// Saving: every post of the header goes through postMaster() (the save action, the close
// question, audit, void, delete), which rolls back whatever stopped it; a descendant's own
// save step calls TfrmBillBase::acSaveExecute() or postMaster(). Numbering and the transaction
// are begun in QMasterBeforePost(): a descendant's checks that must run before the numbering
// go before its call of the framework's handler. QMasterBeforeCommit() runs inside the save's
// transaction once header and lines are written, so what a descendant writes there commits
// (or is lost) with the document. After a save or a delete's own save the saved document is
// the current one, also when the list's statement does not select it.
class TfrmBillBase : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmBillBase(QWidget* parent = nullptr);
    ~TfrmBillBase() override;

    // The footer's quantity and amount fields (default fQty and rSumPrice).
    void setSumFooterFields(const QString& qtyField, const QString& amountField);
    // The line table that a document delete empties (default tSellOutSub).
    QString detailTable() const { return FDetailTable; }

protected:
    // --- creation and rules ---------------------------------------------------------------
    virtual void FormCreate();
    virtual void InitRights();
    // The enabling rule (run on every state and data change of the header).
    virtual void dsMasterStateChange();
    virtual void dsMasterDataChange() { dsMasterStateChange(); }

    // --- actions -------------------------------------------------------------------------
    virtual void acNewExecute();
    virtual void acModifyExecute();
    virtual void acDeleteExecute();
    virtual void acSaveExecute();
    virtual void acCancelExecute();
    virtual void acFirstExecute();
    virtual void acPriorExecute();
    virtual void acNextExecute();
    virtual void acLastExecute();
    virtual void acFindExecute() {}
    virtual void acPrintExecute() {}
    virtual void acExitExecute();
    virtual void acAddLineExecute();
    virtual void acDelLineExecute();
    virtual void acConfirmExecute();
    virtual void acCounteractExecute();

    // --- dataset hooks -------------------------------------------------------------------
    virtual void QMasterAfterInsert();   // internal id, maker, date; the line link is cut
    virtual void QMasterBeforePost();    // number (first save), link cut, transaction begun
    virtual void QMasterAfterPost();     // lines written, committed, link restored
    virtual void QMasterBeforeCommit() {}  // inside the save's transaction, lines written
    virtual void QMasterPostError(const db::DatabaseError& e, db::DataAction& action);
    virtual void QMasterBeforeCancel();  // line cache dropped
    virtual void QMasterAfterCancel();   // link restored, transaction rolled back
    virtual void QMasterBeforeDelete();  // transaction begun
    virtual void QMasterAfterDelete();   // committed
    virtual void QMasterDeleteError(const db::DatabaseError& e, db::DataAction& action);
    virtual void QDetailAfterInsert();
    virtual void QDetailBeforePost();

    // --- window --------------------------------------------------------------------------
    bool FormCloseQuery() override { return ConfirmSaveChanges(); }
    void FormClose() override;
    virtual bool ConfirmSaveChanges();

    // Helpers for descendants.
    bool isEditing() const;                // the header is in edit or insert state
    void postMaster();                     // posts the header with every post step
    // Lines with nothing entered (every field but the key and the header link Null, blank or
    // zero) are dropped, the one being entered included; postMaster() does it before posting.
    void dropEmptyLines();
    virtual bool isEmptyLine() const;      // the current line of QDetail
    void cancelMaster();                   // drops the header's changes and the line cache
    void cutDetailLink();
    void restoreDetailLink();              // lines read again for the current header
    // Header rows read again with the current document kept current: when the list's
    // statement no longer selects it (a search, its date, its supplier), the list is widened
    // to hold it. False when the document is no longer in the database.
    bool refreshMaster();
    void closeWindow();
    // Rolls back the save's or delete's transaction, if one is open; never throws. A handler
    // that reports a failure rolls back first: no message box waits while the write lock is
    // held.
    void rollbackTransaction();

    // --- components ----------------------------------------------------------------------
    QToolBar* ToolBar;
    QObject* ALToolbar;
    QAction* acNew;
    QAction* acModify;
    QAction* acDelete;
    QAction* acSave;
    QAction* acCancel;
    QAction* acFirst;
    QAction* acPrior;
    QAction* acNext;
    QAction* acLast;
    QAction* acFind;
    QAction* acPrint;
    QAction* acExit;
    QAction* acAddLine;
    QAction* acDelLine;
    QAction* acConfirm;
    QAction* acCounteract;
    QToolButton* tbtCounteract;  // shows "作废"

    db::Query* QMaster;
    db::DataSource* dsMaster;
    db::Query* QDetail;
    db::DataSource* dsDetail;
    db::Query* Q_getdh;  // counters: a query on the counter connection
    db::Query* Q2;       // line delete

    QWidget* pnlTop;
    QGridLayout* pnlTopLayout;  // where a concrete window places its header controls
    QLabel* lblBillCaption;
    QLabel* lblNO;
    widgets::DBText* dbtxtNo;
    QLabel* lblSubmit;
    QLabel* lblCancel;
    QLabel* lblCancelInfo;
    QSplitter* Splitter1;
    QWidget* pnlClient;
    widgets::DBGrid* wwDGDetail;
    widgets::DBGrid* dxDGSumFooter;
    QWidget* pnlBottom;
    QLabel* lblDate;
    widgets::DBDateEdit* wwPKDate;
    QLabel* lblMaker;
    widgets::DBEdit* dbedtMaker;
    QLabel* lblSubmitDate;
    widgets::DBEdit* dbedtSubmitDate;
    QLabel* lblSubmitUser;
    widgets::DBEdit* dbedtSubmitUser;
    QLabel* lblCancelDate;
    widgets::DBEdit* dbedtCancelDate;
    QLabel* lblCancelUser;
    widgets::DBEdit* dbedtCancelUser;

    int FBillTypeID = 0;
    QString FBaseSQL;
    QString FDetailTable = QStringLiteral("tSellOutSub");
    bool FCanNew = false;
    bool FCanModify = false;
    bool FCanDelete = false;
    bool FCanPrint = false;
    bool FCanConfirm = false;
    bool FCanCounteract = false;

private:
    void buildLayout();
    QAction* makeAction(const char* name, const QString& caption, const QString& hint, const QKeySequence& key,
                        int image, void (TfrmBillBase::*handler)());
    void wireDatasets();
    bool masterBool(const char* field) const;
    QVariant masterValue(const char* field) const;
    void beginTransaction();   // the save's or delete's transaction (a savepoint when nested)
    void commitTransaction();
    void keepInList(const QVariant& id);
    // After a failed write of the lines: the header goes back to insert or edit with the
    // values it was posted with (the database holds none of them after the rollback).
    struct HeaderSnapshot {
        bool inserting = false;
        QVariant id;
        QList<QPair<QString, QVariant>> values;
    };
    HeaderSnapshot snapshotHeader(bool inserting) const;
    void restoreHeader(const HeaderSnapshot& snapshot);
    void failedOperation(const std::exception& e);
    db::Connection* connection() const { return QMaster->connection(); }
    db::Connection& counters();
    QIcon picture(int index, int fallback) const;

    std::optional<db::Transaction> transaction_;
    // The list widened to hold saved documents its own statement leaves out.
    QString listSQL_;      // the widened statement; the list's own statement is baseSQL_
    QString baseSQL_;
    QVariantMap baseParams_;
    QVariantList keptIds_;
    bool postWasInsert_ = false;
    bool restoring_ = false;
    QString qtyField_ = QStringLiteral("fQty");
    QString amountField_ = QStringLiteral("rSumPrice");
};
