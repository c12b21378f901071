#pragma once
#include "forms/base.h"
#include "masterdata/codefilter.h"
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/widgets/codedtree.h"
#include "platform/widgets/dbgrid.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QAction;
class QToolBar;
class QVBoxLayout;

namespace masterdata {
class FindDialog;

// Grid columns from (field, caption, display format, width in characters), for the windows'
// layouts.
struct ColumnDef {
    const char* field;
    const char* caption;
    const char* format = nullptr;
    int width = 0;
};
QList<widgets::GridColumn> gridColumns(std::initializer_list<ColumnDef> defs);
}

// The text of a database failure, shown behind a fixed prefix ("存盘失败!", "删除失败!"):
// when the connection's error collection holds an entry, a line feed and a carriage return,
// the first entry's description, " (错误码:", its native error number and ")"; otherwise the
// failure's own message (empty when there is none).
// connection: the one whose errors are read (default: the client connection adocnClothing).
QString GetADOErrorText(const std::exception* e, const db::Connection* connection = nullptr);

namespace masterdata {
// The close question of a window editing one row of query: true when the window may close
// (not editing; "是否保存当前的修改？" answered Yes and the row saved by post, or No and the
// edit dropped); Cancel, or a save that fails (its message shown), keeps the window.
bool confirmSaveChanges(db::Query& query, const std::function<void()>& post);
// "您确定要取消修改吗?": OK drops the edit of query.
void confirmCancel(db::Query& query);
}

// The master-data frame: the base of every window that maintains the rows of one table
// (areas, product categories, suppliers, units, products). It owns the tool bar with twelve
// actions, the list QBaseInfo with its data source dsBaseInfo (which never starts an edit by
// itself), the uniqueness query QIsUnique, the find dialog, the enabling rule, the delete /
// cancel / close questions and a transaction (db::Transaction) around every post and delete.
//
// How a window plugs in (derive from TfrmBaseInfoBase, not from this class):
//   Constructor, in this order:
//     1. setObjectName("frmX"), the caption; the statement of QBaseInfo (setSQL) and fields
//        defined early (QBaseInfo->defineField(...)) for formats and handlers;
//     2. its layout on pnlClient (a layout of its own: new QHBoxLayout(pnlClient)), its data
//        controls on dsBaseInfo;
//     3. declarations:
//          addRequiredField("fCode", "...不能为空，请重新输入！")  -- pattern A, checked in the
//              order declared, before the transaction is begun;
//          setUniqueCode("T", "...编码重复，请重新输入")
//              -- pattern B on fCode of table T: every assignment of fCode is checked (one
//              among a new row's defaults when the row is saved), the row being edited
//              excluded; codes compare without blanks at either end and without regard to
//              case, and are stored trimmed; the
//              validation runs QBaseInfofCodeValidate(); a save that the database's unique
//              index refuses (the code stored meanwhile elsewhere) shows the same message;
//          setFindColumns({{"fCode", "代码"}, {"fName", "名称"}}) -- the find dialog;
//          addDeleteCheck("select 1 from T2 where fRef = :id limit 1", "...不能删除。") -- a
//              delete refused while another table uses the row;
//          watchGrid(grid) for a grid of the list -- leaving the edited row saves or drops it;
//          hideToolButton(acNew) / showAction(acFilter) as the window needs;
//     4. FormCreate() last (an override calls TfrmInfoBase::FormCreate() first).
//   Example (a units-like window):
//     TfrmBaseUnits::TfrmBaseUnits(QWidget* parent) : TfrmBaseInfoBase(parent) {
//         setObjectName("frmBaseUnits"); setWindowTitle("..."); setWindowState(Qt::WindowMaximized);
//         QBaseInfo->setSQL("Select * from tUnits");
//         buildLayout();                        // on pnlClient, controls on dsBaseInfo
//         addRequiredField("fName", "...不能为空，请重新输入！");
//         setFindColumns({{"fName", "名称"}});
//         FormCreate();
//     }
//   and in the .cpp, the window registered by its name for the main menu:
//     static const WindowRegistration reg("frmBaseUnits", [] { return frmBaseUnits = new TfrmBaseUnits; });
//   Virtual handlers a window may replace (call the frame's version where it says so):
//     dsBaseInfoStateChange()   the enabling rule; an override calls the frame's first, then
//                               sets its own flags (setEditsReadOnly() for pattern D);
//     QBaseInfoAfterInsert()    defaults of a new row and the focus (pattern E); nothing in the
//                               frame; values set here do not count as the user's changes;
//     QBaseInfoBeforePost()     the frame's step checks the required fields, then begins the
//                               transaction; an override runs its own checks (throw db::Abort
//                               after a message) and then calls the frame's step;
//     QBaseInfofCodeValidate()  the frame's step is the uniqueness check; an override runs its
//                               own check first;
//     acXxxExecute()            every action; acFilterExecute() does nothing in the frame.
//   The frame owns these events of QBaseInfo: after-insert, after-edit, before/after post,
//   before/after delete, post error, delete error. Do not reassign them; override the virtual
//   handlers. Other events (onCalcFields, other fields' handlers) are free.
//   Every post made by a window's own code goes through postEdit(), which rolls back whatever
//   stops the post.
class TfrmInfoBase : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmInfoBase(QWidget* parent = nullptr);
    ~TfrmInfoBase() override;

    // The list is in edit or insert state.
    bool isEditing() const;

    // Pattern D: every DBEdit and DBMemo lying directly on the panel (also used by the company
    // window, which is not built on this frame).
    static void setEditsReadOnly(QWidget* panel, bool readOnly);

protected:
    // --- creation and rights ----------------------------------------------------------------
    // Rights, then the list opened (or, when it is already open, the enabling rule run).
    virtual void FormCreate();
    virtual void InitRights();

    // --- enabling rule ----------------------------------------------------------------------
    // Run on every change of the list's state; the frame's rule is enableActions().
    virtual void dsBaseInfoStateChange();
    // Run when the current row moves or its data change: the frame's rule alone.
    virtual void dsBaseInfoDataChange();
    void enableActions();

    // --- actions ----------------------------------------------------------------------------
    virtual void acNewExecute();
    virtual void acModifyExecute();
    virtual void acDeleteExecute();
    virtual void acSaveExecute();
    virtual void acCancelExecute();
    virtual void acFirstExecute();
    virtual void acPriorExecute();
    virtual void acNextExecute();
    virtual void acLastExecute();
    virtual void acFindExecute();
    virtual void acFilterExecute() {}
    virtual void acExitExecute();

    // --- dataset hooks ----------------------------------------------------------------------
    virtual void QBaseInfoAfterInsert() {}
    virtual void QBaseInfoBeforePost();      // required fields, then the transaction begun
    // Committed (after a post and after a delete). A commit that fails: "存盘失败!" (or
    // "删除失败!") with the database's message, rolled back; a post's row back in edit or insert
    // with the input, a deleted row read again.
    virtual void QBaseInfoAfterPost();
    // The transaction begun, then the delete checks. A transaction that cannot begin (the
    // server unreachable) is reported as "删除失败!" (before a post: "存盘失败!").
    virtual void QBaseInfoBeforeDelete();
    // "存盘失败!" / "删除失败!" with GetADOErrorText in an error dialog, rolled back, the
    // operation then abandoned silently (the row keeps its state and input). A post refused by
    // the unique index of the code shows the duplicate message of pattern B instead.
    virtual void QBaseInfoPostError(const db::DatabaseError& e, db::DataAction& action);
    virtual void QBaseInfoDeleteError(const db::DatabaseError& e, db::DataAction& action);
    // Validation of the unique code column (pattern B).
    virtual void QBaseInfofCodeValidate(db::Field& field, const QVariant& value);

    // --- window -----------------------------------------------------------------------------
    bool FormCloseQuery() override { return ConfirmSaveChanges(); }
    // The window's close, then the main window's tool bar is shown again.
    void FormClose() override;
    // True when the window may close: not editing, or the question answered Yes with a
    // successful save (acSaveExecute(), the window's whole save) or No; Cancel keeps the window.
    bool ConfirmSaveChanges();

    // --- declarations (constructor) ---------------------------------------------------------
    void addRequiredField(const QString& field, const QString& message);
    void setUniqueCode(const QString& table, const QString& message, const QString& field = QStringLiteral("fCode"));
    // A delete of the current row is refused while sql returns a row: message in a plain box,
    // nothing deleted. Parameters :id and :code are the row's fID and fCode. Checked in the
    // order declared, before the delete question and again inside the delete's transaction,
    // so another workstation cannot slip a use in between.
    void addDeleteCheck(const QString& sql, const QString& message);
    void setFindColumns(const QList<widgets::ListColumn>& columns) { FFindColumns = columns; }
    void watchGrid(widgets::DBGrid* grid);
    // Hides an action's tool button; the action keeps its shortcut.
    void hideToolButton(QAction* action);
    // Shows an action and its tool button (acFilter is hidden in the frame).
    void showAction(QAction* action);

    // --- helpers ----------------------------------------------------------------------------
    // Posts the edited row with every post step; whatever stops the post is rolled back and
    // propagates (db::Abort after a refused check). A save or delete of this window whose
    // commit's outcome was not known is settled first (settleUnknownWrite()): a save found
    // stored, nothing is posted.
    void postEdit();
    // A save or delete whose commit's outcome is not known (db::CommitUnknown): said
    // ("存盘结果未知！", "删除结果未知！") and described to the connection's writes of unknown
    // outcome, with the row as written (read by the caller before the row went back to its
    // edit) and the input now on screen. False for any other failure.
    bool holdUnknownWrite(const std::exception& e, const QVariantList& written);
    // Before every save (also a post by a move to another row) or delete: every write of
    // unknown outcome on the database is learned first. True when a save of this table's rows
    // turns out stored and the row still being edited is the one it wrote, unchanged: the
    // window then shows the stored row (savedMeanwhile()) and nothing is to be written. That
    // row changed since: it becomes an edit of the stored row (false; the save writes the
    // change over it). A delete found not stored, or a save stored of a row no longer edited:
    // the list is read again. Throws db::Abort (said) while an outcome is still not known.
    bool settleUnknownWrite();
    // The edited row dropped and the stored one (by fID) shown: a save left unknown was stored.
    // A window that writes more than the row with it marks that written too.
    virtual void savedMeanwhile(const QVariant& key);
    // Pattern A: reports the first declared required field that is empty (a zero-length text)
    // with its message in a plain box and throws db::Abort. The unique code is first trimmed
    // (blanks at either end removed; a code of blanks is then empty).
    void checkRequiredFields();
    // The delete checks for the current saved row (none for a new row); the first that finds
    // a use is refused (refuse()).
    void checkDeletable();
    // An operation refused by a check: a transaction begun for it is rolled back first (no
    // write lock is held while the user reads), then the message in a plain box, logged, and
    // db::Abort thrown.
    [[noreturn]] void refuse(const QString& message);
    // True when QIsUnique, with the parameter set to the value without blanks at either end,
    // returns no row other than the row being edited.
    bool IsUnique(const QString& paramName, const QVariant& value);
    // Pattern C: the list becomes FBaseSQL + a condition on a code column, and is opened.
    // CodePrefix keeps the rows whose column begins with code; CodeTree keeps the rows whose
    // column is code or begins with code followed by "-" (a node and its descendants in a
    // tree whose child codes carry a dash). Values are bound; wildcards in code are literal.
    using CodeMatch = masterdata::CodeMatch;
    void filterByCode(const QString& column, const QString& code, CodeMatch match);
    // The list replaced by a statement with its parameters, and opened.
    void setListStatement(const QString& sql, const QVariantMap& params = {});
    // Leaving the edited row: flushes the controls, saves a changed row (false when the save
    // is refused and the row stays) and drops an unchanged one.
    bool leaveRow();
    db::Connection* connection() const { return QBaseInfo->connection(); }
    // An action of the window without a tool button: caption, hint, shortcut (live on the
    // window), the picture of ToolButtonImages at image, handler run through os::guarded.
    QAction* newAction(const char* name, const QString& caption, const QString& hint, const QKeySequence& key,
                       int image, std::function<void()> handler);

    // --- components -------------------------------------------------------------------------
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
    QAction* acFilter = nullptr;
    QAction* acExit = nullptr;
    db::Query* QBaseInfo = nullptr;
    db::DataSource* dsBaseInfo = nullptr;
    db::Query* QIsUnique = nullptr;
    QPointer<masterdata::FindDialog> wwLookupDlg;
    QWidget* pnlClient = nullptr;   // below the tool bar: the window's own layout

    QString FBaseSQL;
    bool FCanNew = false;
    bool FCanModify = false;
    bool FCanDelete = false;
    QList<widgets::ListColumn> FFindColumns;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    QAction* makeAction(const char* name, const char* button, const QString& caption, const QKeySequence& key,
                        int image, void (TfrmInfoBase::*handler)());
    void wireDataset();
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    void reportFailure(const QString& prefix, const std::exception& e);

    struct Required {
        QString field;
        QString message;
    };
    QList<Required> FRequired;
    struct DeleteCheck {
        QString sql;
        QString message;
    };
    QList<DeleteCheck> FDeleteChecks;
    QString FUniqueMessage;
    QString FUniqueTable;
    QString FUniqueField;
    bool FCodeUnchecked = false;            // the code holds a new row's default, not yet checked
    QHash<QAction*, QAction*> FToolSlots;   // action -> its tool button's place on the bar
    std::optional<db::Transaction> FTransaction;
    bool FDeleting = false;                 // the transaction is a delete's, not a post's
    bool FRowChanged = false;               // the user changed the edited row
    bool FSettingDefaults = false;
    // A write of unknown outcome: a delete or a save (its key, the row written, the input).
    struct UnknownWrite {
        bool deleting = false;
        QVariant key;
        QVariantList written;
        QVariantList input;
    };
    qint64 FUnknownRow = 0;                 // the transaction of the save whose row is still edited
    QString unknownSubject() const;
    static QString unknownPrefix(bool deleting);  // "存盘结果未知！" or "删除结果未知！"
    QList<QPointer<widgets::DBGrid>> FGrids;
};
