#pragma once
#include "documents/documentbase.h"
#include "platform/widgets/dbgrid.h"

class QSplitter;
class QToolButton;

// Base of the documents made of one header row and any number of lines: on the shared document
// framework (TfrmDocumentBase: header query, numbering, transaction, audit, common enabling),
// it adds the lines QDetail (cached until the save), the line grid with its summary footer, the
// line actions, the void and its status labels, and the date, maker, audit and void boxes of
// the bottom panel.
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
class TfrmBillBase : public TfrmDocumentBase {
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
    void FormCreate() override;
    void InitRights() override;
    // The enabling rule (run on every state and data change of the header).
    void dsMasterStateChange() override;
    bool isVoided() const override { return masterBool("fCancelFlag"); }

    // --- actions -------------------------------------------------------------------------
    void acDeleteExecute() override;
    void acSaveExecute() override;   // post, then the rows read again
    virtual void acAddLineExecute();
    virtual void acDelLineExecute();
    virtual void acCounteractExecute();

    // --- dataset hooks -------------------------------------------------------------------
    void QMasterAfterInsert() override;   // the line link is cut; internal id, maker, date
    void QMasterBeforePost() override;    // link cut; number (first save), transaction begun
    void QMasterAfterPost() override;     // lines written, committed, link restored
    virtual void QMasterBeforeCancel();   // line cache dropped
    virtual void QMasterAfterCancel();    // link restored, transaction rolled back
    virtual void QDetailAfterInsert();
    virtual void QDetailBeforePost();
    // The company record's fXstag is the prefix of document numbers.
    QString issueNumber() override;
    // The line cache, held until the commit: a rolled-back save writes it again.
    void writeDetails() override;
    void detailsCommitted() override;
    QList<QVariantList> detailRows() const override;
    QList<QVariantList> writtenDetails() const override;
    void restateDetails(const QList<QVariantList>& lines) override;
    void updateControls() override;       // header controls and the grid's cell editor

    // --- window --------------------------------------------------------------------------
    void FormClose() override;

    // Helpers for descendants.
    void cancelMaster() override;         // drops the header's changes and the line cache
    // Lines with nothing entered (every field but the key and the header link Null, blank or
    // zero) are dropped, the one being entered included; a save does it before posting (an
    // audit or a void leaves the lines as stored).
    void dropEmptyLines();
    virtual bool isEmptyLine() const;      // the current line of QDetail
    void cutDetailLink();
    void restoreDetailLink();              // lines read again for the current header

    // --- components ----------------------------------------------------------------------
    QAction* acAddLine = nullptr;
    QAction* acDelLine = nullptr;
    QAction* acCounteract = nullptr;
    QToolButton* tbtCounteract = nullptr;  // shows "作废"

    db::Query* QDetail = nullptr;
    db::DataSource* dsDetail = nullptr;
    db::Query* Q2 = nullptr;  // line delete

    QLabel* lblCancel = nullptr;
    QLabel* lblCancelInfo = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* pnlClient = nullptr;
    widgets::DBGrid* wwDGDetail = nullptr;
    widgets::DBGrid* dxDGSumFooter = nullptr;
    QWidget* pnlBottom = nullptr;
    QLabel* lblDate = nullptr;
    widgets::DBDateEdit* wwPKDate = nullptr;
    QLabel* lblMaker = nullptr;
    widgets::DBEdit* dbedtMaker = nullptr;
    QLabel* lblSubmitDate = nullptr;
    widgets::DBEdit* dbedtSubmitDate = nullptr;
    QLabel* lblSubmitUser = nullptr;
    widgets::DBEdit* dbedtSubmitUser = nullptr;
    QLabel* lblCancelDate = nullptr;
    widgets::DBEdit* dbedtCancelDate = nullptr;
    QLabel* lblCancelUser = nullptr;
    widgets::DBEdit* dbedtCancelUser = nullptr;

    QString FDetailTable = QStringLiteral("tSellOutSub");
    bool FCanCounteract = false;

private:
    void buildLayout();
    void wireDatasets();

    QString qtyField_ = QStringLiteral("fQty");
    QString amountField_ = QStringLiteral("rSumPrice");
};
