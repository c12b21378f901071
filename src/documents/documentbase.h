#pragma once
#include "forms/base.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/os/errors.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dblookupcombo.h"

#include <QGridLayout>
#include <QPair>
#include <exception>
#include <functional>
#include <memory>

class QAction;
class QHBoxLayout;
class QLabel;
class QToolBar;
class QToolButton;

// What the two document frameworks share: the header-and-lines documents (TfrmBillBase) and
// the single-record vouchers (TfrmPaymentBase). Derived classes never show this class by itself.
//
// It owns the header query QMaster (on the client connection) with its data source dsMaster
// (automatic edit off), the counter query Q_getdh, the actions both frameworks offer, the
// header panel pnlTop (title, "单号：", "*已审核*", and the grid pnlTopLayout for the concrete
// window's controls) and the common lines of the enabling rule. A framework places ToolBar and
// pnlTop in its own layout and adds its own actions with makeAction().
//
// The document's life: 新建 appends a header that takes its internal id, maker and date at once
// (QMasterAfterInsert); its first post takes the document number, both from the counters, before
// the save's transaction begins (QMasterBeforePost). Every post goes through postMaster(): a post
// that stops for any reason rolls the transaction back at once and leaves the user's input in
// the header, ready to be saved again. 取消 drops the changes and rolls back. The audit sets the
// submit fields and posts; a failure shows "操作失败！" and returns the header to browse.
//
// Several workstations: every write of a stored document (save, delete, audit, void) reads its
// stored header again inside the write's transaction. A document gone meanwhile, or audited or
// voided there, is not written: the transaction is rolled back, the window shows what is stored
// and says what happened, and the action ends with DocumentChanged.
class TfrmDocumentBase : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmDocumentBase(QWidget* parent = nullptr);
    ~TfrmDocumentBase() override;

    // What a write transaction does to a stored document.
    enum class Write { Save, Delete, Audit, Void };

    // A write refused because the stored document is gone, audited or voided meanwhile; the
    // user has been told and the window shows the stored state (passes silently as an Abort).
    class DocumentChanged : public os::Abort {
    public:
        explicit DocumentChanged(const QString& text) : text_(text) {}
        QString text() const { return text_; }

    private:
        QString text_;
    };
    // A write whose outcome is not known: the user has been told (passes silently as an Abort).
    class OutcomeUnknown : public os::Abort {};

protected:
    // --- creation and rules ---------------------------------------------------------------
    // Rights, then QMaster opened (or the enabling rule run when it is open already).
    virtual void FormCreate();
    virtual void InitRights();
    // The enabling rule's common lines; a framework adds its own after calling this.
    virtual void dsMasterStateChange();
    virtual void dsMasterDataChange() { dsMasterStateChange(); }
    // A voided document (the header-and-lines framework); audit is then disabled.
    virtual bool isVoided() const { return false; }

    // --- actions -------------------------------------------------------------------------
    virtual void acNewExecute();
    virtual void acModifyExecute();
    virtual void acDeleteExecute() = 0;
    virtual void acSaveExecute();      // posts when editing; no refresh here
    virtual void acCancelExecute();    // asks, then cancelMaster()
    virtual void acFirstExecute();
    virtual void acPriorExecute();
    virtual void acNextExecute();
    virtual void acLastExecute();
    virtual void acFindExecute() {}
    virtual void acPrintExecute() {}
    virtual void acExitExecute();
    virtual void acConfirmExecute();   // audit

    // --- dataset hooks -------------------------------------------------------------------
    virtual void QMasterAfterInsert();   // internal id, maker, date
    virtual void QMasterBeforePost();    // number (first save), transaction begun, stored header checked
    virtual void QMasterAfterPost();     // writeDetails(), committed; on failure rolled back
    virtual void QMasterBeforeCommit() {}  // inside the save's transaction, details written
    virtual void QMasterPostError(const db::DatabaseError& e, db::DataAction& action);
    virtual void QMasterBeforeDelete();  // transaction begun
    virtual void QMasterAfterDelete();   // committed
    virtual void QMasterDeleteError(const db::DatabaseError& e, db::DataAction& action);

    // The next document number of FBillTypeID (default: the counter row's prefix fcode).
    virtual QString issueNumber();
    // Written after the header row inside the save's transaction (default: nothing), and told
    // when that transaction has committed.
    virtual void writeDetails() {}
    virtual void detailsCommitted() {}
    // The details as they stand now (rows of storage values), and after writeDetails() as the
    // database holds them once committed; restateDetails(): the database holds lines, every
    // detail now held is written anew with the next save (default: no details).
    virtual QList<QVariantList> detailRows() const { return {}; }
    virtual QList<QVariantList> writtenDetails() const { return {}; }
    virtual void restateDetails(const QList<QVariantList>& lines) { Q_UNUSED(lines) }
    // Input still held by controls goes into the datasets before a post.
    virtual void updateControls();

    // --- window --------------------------------------------------------------------------
    bool FormCloseQuery() override { return ConfirmSaveChanges(); }
    virtual bool ConfirmSaveChanges();

    // --- helpers for the frameworks and the concrete windows ---------------------------
    bool isEditing() const;        // the header is in edit or insert state
    void postMaster();             // posts the header with every post step
    virtual void cancelMaster();   // drops the header's changes; rolls back
    // Header rows read again with the current document kept current: when the list's
    // statement no longer selects it (a search, its date, its supplier), the list is widened
    // to hold it. False when the document is no longer in the database.
    bool refreshMaster();
    // refreshMaster() after a committed save: when it fails the user is told that the document
    // is saved but the list could not be read again, and db::Abort is thrown; the window's next
    // action (but 取消 and 关闭) reads the list again first.
    void refreshAfterSave();
    // The list read again with id current after a write found done: when that fails the user is
    // told that the document is saved (deleted, audited, voided) but the list could not be read
    // again, and false is returned; the window's next action reads the list again first.
    bool refreshAfterWrite(const QVariant& id, Write write);
    // Reloads the header list with a statement (parameters bound by name) and applies the
    // enabling rule. Errors propagate; the list is then closed.
    void reloadMaster(const QString& sql, const QVariantMap& params = {});
    // The documents of table dated within the last 30 days (future ones too), by internal id,
    // the last one current.
    void openLastDays(const QString& table);
    // Before a delete: a header being edited is saved when it has changes, else dropped.
    // False when a new, unchanged header was dropped (nothing is left to delete).
    bool settleEditBeforeDelete();
    // Audit and void: asks question; then edit, setFields, post. False when the user declined
    // or it failed (then "操作失败！" or why the document changed was shown, and the header is
    // back to what is stored).
    bool markAndPost(Write write, const QString& question, const std::function<void()>& setFields);
    // The write being posted: Save unless an audit or a void is.
    Write currentWrite() const { return write_; }
    void closeWindow();
    // While editing: the supplier pick dialog; a chosen supplier's fID goes into field.
    void pickSupplier(const QString& field);
    QVariant masterValue(const char* field) const;
    bool masterBool(const char* field) const;
    db::Connection* connection() const { return QMaster->connection(); }
    db::Connection& counters();

    // The save's transaction, held from before-post (or before-delete) to the commit.
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();  // never throws: it runs while a failure is handled
    // Begins the transaction of a write whose failures the user reads under prefix: a database
    // that cannot begin it (the server unreachable, the write lock not had in time) is said as
    // prefix + the database's message, then db::Abort is thrown.
    void beginTransactionOr(const QString& prefix);
    // A delete's transaction: begun, and the stored document checked in it. On a refusal the
    // transaction is rolled back, the stored state shown and DocumentChanged thrown.
    void beginDelete();
    // Before a write (save, delete, audit, void): every write of unknown outcome on the database
    // is learned first (db::Connection::learnUnknownWrites). True when a write of this table's
    // documents turns out stored and is the write asked now, of the current document, with the
    // same input: the window then shows the document as after that write and nothing is
    // written. A save stored whose input was changed since becomes an edit of the stored
    // document (header and lines written over it): false, and the save goes on. Not stored, or
    // another write: false, and the write goes on; the list is read again where it may show
    // something else (a delete not stored, a save stored). Throws the silent OutcomeUnknown (the
    // user told again that the outcome is not known) while the server cannot tell.
    bool settleUnknownWrite(Write write);

    // Shows a failure in an error box (title "错误") and logs it.
    static void errorBox(const QString& text);
    // The message of a failure; a silent abort has none of its own.
    static QString messageOf(const std::exception& e);

    // A tool bar action bound to handler (run through os::guarded).
    QAction* makeAction(const char* name, const QString& caption, const QString& hint, const QKeySequence& key,
                        int image, std::function<void()> handler);
    // Adds a tool button for the action to ToolBar (caption under the image).
    void addToolButton(QAction* action, const char* buttonName);
    // The tool bar's common runs: 首张, 上张, 下张, 末张; and 保存, 取消, 打印, 查找 | 关闭.
    void addNavigationButtons();
    void addClosingButtons();
    // Adds a tool button of its own caption that triggers the action and follows its enabled
    // state (a window may still set the button's state by itself).
    QToolButton* addMirrorButton(QAction* action, const char* buttonName, const QString& caption);

    // A named query of the window on the client connection.
    db::Query* makeQuery(const char* name, const QString& sql);
    // Named controls of the header (on pnlTop unless another parent is given); the data
    // controls are bound to dsMaster.
    QLabel* headerLabel(const char* name, const QString& caption, QWidget* parent = nullptr);
    widgets::DBEdit* headerEdit(const char* name, const QString& field, QWidget* parent = nullptr);
    widgets::DBDateEdit* headerDate(const char* name, const QString& field, QWidget* parent = nullptr);
    widgets::DBComboBox* headerCombo(const char* name, const QString& field);
    widgets::DBLookupCombo* headerLookup(const char* name, const QString& field, db::Query* list, const QString& key,
                                         const QString& display, const QList<widgets::ListColumn>& columns);

    // --- components ----------------------------------------------------------------------
    QToolBar* ToolBar = nullptr;
    QObject* ALToolbar = nullptr;
    QAction* acNew = nullptr;
    QAction* acModify = nullptr;
    QAction* acDelete = nullptr;
    QAction* acSave = nullptr;
    QAction* acCancel = nullptr;
    QAction* acFirst = nullptr;
    QAction* acPrior = nullptr;
    QAction* acNext = nullptr;
    QAction* acLast = nullptr;
    QAction* acFind = nullptr;
    QAction* acPrint = nullptr;
    QAction* acExit = nullptr;
    QAction* acConfirm = nullptr;

    db::Query* QMaster = nullptr;
    db::DataSource* dsMaster = nullptr;
    db::Query* Q_getdh = nullptr;  // counters: a query on the counter connection

    QWidget* pnlTop = nullptr;
    QGridLayout* pnlTopLayout = nullptr;  // where a concrete window places its header controls
    QHBoxLayout* pnlTopStatus = nullptr;  // "单号：" row; status labels go at its end
    QLabel* lblBillCaption = nullptr;
    QLabel* lblNO = nullptr;
    widgets::DBText* dbtxtNo = nullptr;
    QLabel* lblSubmit = nullptr;

    int FBillTypeID = 0;
    QString FBaseSQL;
    bool FCanNew = false;
    bool FCanModify = false;
    bool FCanDelete = false;
    bool FCanPrint = false;
    bool FCanConfirm = false;

    // True while restoreHeader() puts a header back (its after-insert steps do not run again).
    bool isRestoring() const { return restoring_; }
    bool postWasInsert() const { return postWasInsert_; }

private:
    void buildCommonParts();
    void wireMaster();
    // After a failed write behind the header row: the header goes back to insert or edit with
    // the values it was posted with (the database holds none of them after the rollback).
    struct HeaderSnapshot {
        bool inserting = false;
        QVariant id;
        QList<QPair<QString, QVariant>> values;
    };
    HeaderSnapshot snapshotHeader(bool inserting) const;
    void restoreHeader(const HeaderSnapshot& snapshot);
    // The list with the document id current (the list widened to hold it when its statement
    // leaves it out); read anew when closed. False when id is not stored.
    bool showDocument(const QVariant& id);
    // The list read again when a refresh after a save left it closed.
    void reopenLostList();
    void failedOperation(const std::exception& e);
    // Inside the open transaction: throws DocumentChanged when the stored header of the current
    // document no longer allows write.
    void checkStoredDocument(Write write);
    // After checkStoredDocument refused: rolled back, edits dropped, stored state shown, told.
    void showRefusal(const DocumentChanged& refusal);
    void keepInList(const QVariant& id);

    std::unique_ptr<db::Transaction> transaction_;
    // The list widened to hold saved documents its own statement leaves out.
    QString listSQL_;  // the widened statement; the list's own statement is baseSQL_
    QString baseSQL_;
    QVariantMap baseParams_;
    QVariantList keptIds_;
    bool postWasInsert_ = false;
    bool retryTakenNumber_ = false;  // the save may try again when a number is taken
    bool numberTaken_ = false;       // the last post failed on a number stored meanwhile
    bool restoring_ = false;
    Write write_ = Write::Save;
    // What a write of unknown outcome did to which document: the header and lines it wrote, and
    // the input as it stood when it was said unknown (kept with the connection's writes).
    struct UnknownWrite {
        Write write = Write::Save;
        QVariant document;
        QVariantList header{};
        QList<QVariantList> lines{};
        QVariantList input{};
    };
    QString unknownSubjects() const;  // the start of every subject of this table's documents
    QString unknownSubject(const QVariant& document) const;
    QVariantList inputNow() const;  // header values and detail rows as they stand
    QVariant deleting_;          // the document of the delete under way
    // Said and kept a write that ended in CommitUnknown; throws the silent OutcomeUnknown.
    [[noreturn]] void keepUnknownWrite(const db::CommitUnknown& e, const UnknownWrite& write);
    static QString writeName(Write write);
    QVariant listLostAt_;        // the document current when a refresh after a save failed
    bool listLost_ = false;
};
