#pragma once
#include "platform/db/connection.h"
#include "platform/db/field.h"
#include "platform/db/rowstore.h"
#include "platform/db/sql.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace db {

class DataSource;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// What an error handler tells the dataset to do with the failure.
enum class DataAction { Fail, Abort };

// A dataset: a select with named parameters, its rows held in memory, a current row,
// states, events and (optionally) cached updates.
//
// Rules the windows rely on:
// - a write (post, remove, execSQL, applyUpdates) made while no transaction is open on the
//   connection runs in a db::Transaction of its own; when it or its commit fails, nothing of it
//   is stored and the dataset stays as before it (an edit or insert still editing its values);
// - when the answer to that own transaction's COMMIT is lost and the server cannot tell whether
//   it committed (CommitUnknown), the dataset stays as after a failed write and describes the
//   write to the connection's writes of unknown outcome (subject "dataset <table>"). Every write
//   outside a transaction (post, remove, execSQL, applyUpdates) first learns every outcome left
//   unknown on the database (Connection::learnUnknownWrites): still unknown, it throws
//   CommitUnknown again and writes nothing. A write of this table found not committed is
//   forgotten. Found committed, and the same write is asked again (the same row in the same
//   edit, insert or browse, the same statement and parameters, the same held changes): it is
//   not repeated, and the dataset ends as after it: a posted edit or insert is left and the rows
//   read again, the stored row current where its key (or, without a known key, its written
//   values) finds it; a removed row is taken out; held changes are marked written; execSQL
//   returns 0. An insert found committed whose row was changed since is written as an edit of
//   the stored row. Any other write goes on;
// - edit() on an empty dataset appends a new row;
// - remove() while a new row is being entered discards that row;
// - setSQL() on an open dataset closes it first, dropping an unsaved edit.
// Events are single handlers; a before-handler stops the operation by throwing db::Abort.
class Query : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(Query&)>;
    using ErrorHandler = std::function<void(Query&, const DatabaseError&, DataAction&)>;

    explicit Query(Connection* connection = nullptr, QObject* parent = nullptr);
    ~Query() override;

    Connection* connection() const { return connection_; }
    void setConnection(Connection* connection) { connection_ = connection; }

    // --- statement and parameters -------------------------------------------------------
    QString sql() const { return sql_; }
    void setSQL(const QString& sql);
    QStringList paramNames() const;                  // as written in the statement
    bool hasParam(const QString& name) const;        // case-insensitive
    QVariant param(const QString& name) const;
    void setParam(const QString& name, const QVariant& value);  // unknown name: os::Error

    // Writes go to this table (default: the one table of "select ... from T"); key fields
    // default to the table's primary key, else every column's original value.
    QString updateTable() const;
    void setUpdateTable(const QString& table) { updateTable_ = table; }
    QStringList keyFields() const;
    void setKeyFields(const QStringList& fields) { keyFields_ = fields; }
    // Declares the kind of a column computed in SQL (before open).
    void declareField(const QString& name, const ColumnType& type);

    // A field made before the first open (to set its format and handlers early); it is bound
    // to the column of that name when the dataset opens.
    Field* defineField(const QString& name);

    // --- calculated and looked-up fields (declared before open) --------------------------
    Field* addCalcField(const QString& name, const ColumnType& type);
    Field* addLookupField(const QString& name, const ColumnType& type, const QStringList& keyFields,
                          Query* lookupDataSet, const QStringList& lookupKeyFields,
                          const QString& lookupResultField, int maxGbkBytes = 0);

    // --- opening ---------------------------------------------------------------------
    void open();
    void close();
    void requery();   // open again with the same statement and parameters, keeping no edit
    void refresh() { requery(); }
    bool isActive() const { return state_ != DataSetState::Inactive; }
    // Runs the statement as a command (insert, update, delete); returns rows affected.
    int execSQL();

    // --- state ----------------------------------------------------------------------
    DataSetState state() const { return state_; }
    bool isEditing() const { return state_ == DataSetState::Edit || state_ == DataSetState::Insert; }
    bool modified() const { return modified_; }

    // --- navigation -----------------------------------------------------------------
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const { return current_; }  // 0-based current row, -1 when empty
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    // Moves to the first row whose fields equal the values (texts compared without case);
    // returns false and stays when none.
    bool locate(const QStringList& fields, const QVariantList& values);
    bool locate(const QString& field, const QVariant& value) { return locate(QStringList{field}, {value}); }

    // --- editing --------------------------------------------------------------------
    void append();  // new row at the end
    void insert();  // new row before the current one
    void edit();
    void post();
    void cancel();
    void remove();  // deletes the current row
    // After a post whose transaction did not commit: the posted row goes back to the edit or
    // insert it was in, with the values as they stood before the write (the stored row as
    // before the post); nothing is read or written. False, and nothing done, when the dataset
    // has changed since that post, or holds its updates (cached updates).
    bool reopenLastPost();
    // The storage values of the current row: the edit buffer while editing; empty when none.
    QVariantList currentValues() const;
    QVariantList rowValues(int row) const;  // storage values of a held row
    // While editing: the database holds stored as the current row (an insert committed, or an
    // edit committed with other values than those now typed). The row becomes an edit of
    // stored, keyed by it, with the values typed kept: the next post writes them over it.
    void restateCurrent(const QVariantList& stored);
    // Cached updates: the rows the database holds for this dataset once the held changes
    // written by writeUpdates() are committed (what commitUpdates() would show).
    QList<QVariantList> rowsAsWritten() const;
    // Cached updates: the database holds stored for this dataset. Every row now held is
    // written anew by the next writeUpdates(), after stored is deleted.
    void restateUpdates(const QList<QVariantList>& stored);
    // Posts a pending edit if there is one (modified or not).
    void checkBrowseMode();

    // --- cached updates -------------------------------------------------------------
    bool cachedUpdates() const { return cachedUpdates_; }
    void setCachedUpdates(bool on);
    bool updatesPending() const;
    // Writes every held change in order (deletes, then changed and new rows in row order);
    // on failure nothing is marked written and the error propagates.
    void applyUpdates();
    // applyUpdates() in two steps, for a write inside a transaction: writeUpdates() writes the
    // changes and keeps them held (errors propagate); commitUpdates(), once that transaction
    // committed, marks them written. Changes whose transaction rolled back stay held and are
    // written again by the next writeUpdates().
    void writeUpdates();
    void commitUpdates();
    void cancelUpdates();

    // --- master/detail --------------------------------------------------------------
    // The detail's parameters named like fields of the master's current row are filled from
    // it, and the detail is read again whenever the master moves, opens or posts.
    DataSource* masterSource() const;
    void setMasterSource(DataSource* master);

    // --- fields ---------------------------------------------------------------------
    int fieldCount() const { return int(fields_.size()); }
    Field* field(int index) const { return fields_[size_t(index)].get(); }
    Field* findField(const QString& name) const;  // case-insensitive; nullptr when none
    Field& fieldByName(const QString& name) const;  // throws os::Error when none
    Field& operator[](const QString& name) const { return fieldByName(name); }
    int fieldIndex(const QString& name) const;      // -1 when none

    // Values of any row, without moving (the edit buffer for the row being edited).
    QVariant valueAt(int row, int fieldIndex) const;
    QString displayTextAt(int row, int fieldIndex) const;
    // The same values typed, for loops over many rows (sums): stored cells are read in place.
    // integerAt gives a Decimal field's scaled integer; a Null reads as 0.
    bool isNullAt(int row, int fieldIndex) const;
    qint64 integerAt(int row, int fieldIndex) const;
    double realAt(int row, int fieldIndex) const;
    // Over every row, as those reads give them: the non-Null values of a field, and the sum of
    // an integral field (intSum, scaled for Decimal) or a Double one (realSum); others give 0.
    void totalAt(int fieldIndex, qint64& count, qint64& intSum, double& realSum) const;

    // Data sources linked to this dataset (kept up to date by DataSource).
    const QList<DataSource*>& dataSources() const { return sources_; }

    // Suspends the notifications of linked controls (and detail re-reads) while looping.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }

    // --- events ---------------------------------------------------------------------
    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    Handler beforeInsert, afterInsert, onNewRecord;
    Handler beforeEdit, afterEdit, beforePost, afterPost;
    Handler beforeCancel, afterCancel, beforeDelete, afterDelete;
    Handler beforeScroll, afterScroll, onCalcFields;
    ErrorHandler onPostError, onDeleteError;

Q_SIGNALS:
    void stateChanged();
    void rowsReset();                   // opened, closed or read again
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);           // values of a stored row changed
    void currentChanged(int row);       // the cursor moved
    void fieldChanged(int fieldIndex);  // a field of the current row changed while editing

private:
    friend class Field;
    friend class DataSource;

    enum class Move { First, Last, Next, Prior, To };
    void doMove(int row, bool bof, bool eof);
    void dropRows();  // inactive with no rows, the edit and cached deletes given up (no close events)
    void beginNewRow(int row);
    void writeInsert(QVariantList& values);
    void writeUpdate(const QVariantList& original, QVariantList& values);
    void writeDelete(const QVariantList& original);
    QString whereClause(const QVariantList& original, QVariantMap& params) const;
    void buildFields(const QStringList& names, const QList<QMetaType>& types, const QVariantList& firstRow);
    void calculateRow(int row);
    void calculateBuffer();
    enum class CalcTarget { None, Row, Buffer };
    void calculate(CalcTarget target, int row);
    QVariant cell(const Field& f) const;  // storage value of the current row
    QVariant lookupValue(const Field& f, int row) const;
    bool storedCell(const Field& f, int row) const;
    void setFieldValue(Field& f, const QVariant& value);
    void masterChanged();
    void notifyState();
    void notifyData();
    void notifyRecord(int fieldIndex);
    void notifyCurrent();
    void fire(const Handler& h) { if (h) h(*this); }
    Connection& conn() const;
    const TableInfo* tableInfo() const;
    void requireActive() const;

    QPointer<Connection> connection_;
    QString sql_;
    sql::ParsedStatement parsed_;
    QVariantMap params_;  // key: lower-case name
    QString updateTable_;
    QStringList keyFields_;
    QHash<QString, ColumnType> declared_;  // lower-case name

    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<std::unique_ptr<Field>> defined_;  // made by defineField before the first open
    QHash<QString, int> fieldIndex_;       // lower-case name -> index
    int dataFieldCount_ = 0;               // columns of the result (calc/lookup fields follow)
    struct Declared { QString name; ColumnType type; Field::Kind kind; QStringList keys;
                      QPointer<Query> lookup; QStringList lookupKeys; QString result; int gbk; };
    std::vector<Declared> extraFields_;

    RowStore store_;
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    DataSetState state_ = DataSetState::Inactive;
    QVariantList buffer_;                  // the row being edited or inserted (storage values)
    CalcTarget calcTarget_ = CalcTarget::None;
    int calcRow_ = -1;
    struct DeletedRow { QVariantList original; int position; };
    std::vector<DeletedRow> deleted_;      // cached deletes
    std::vector<std::pair<int, QVariantList>> written_;  // written by writeUpdates(), not yet marked
    bool modified_ = false;
    bool cachedUpdates_ = false;
    struct PostedRow {
        int row = -1;
        bool inserting = false;
        bool modified = false;
        QVariantList typed;   // the edit buffer before the write
        QVariantList before;  // the stored row before the post
        RowStore::RowStatus status = RowStore::RowStatus::Unchanged;
        quint64 generation = 0;
    };
    std::optional<PostedRow> lastPost_;    // for reopenLastPost()
    // A write in a transaction of its own whose commit's outcome is not known.
    enum class WriteKind { Post, Remove, ExecSQL, Apply };
    struct PendingWrite {
        qint64 transaction = 0;
        WriteKind kind = WriteKind::Post;
        bool inserting = false;   // Post
        QVariantList values{};    // Post: the values posted; Remove: the row removed
        QVariantList original{};  // Post of an edit: the stored row
        QVariantList written{};   // Post: the row as written (numbered, defaults filled in)
        QString sql{};            // ExecSQL
        QVariantMap params{};     // ExecSQL
        quint64 generation = 0;   // Apply
    };
    qint64 insertLeftUnknown_ = 0;   // the transaction of an insert of unknown outcome still being entered
    QString pendingSubject() const;  // how its writes of unknown outcome are named
    // Describes a write whose own transaction's commit ended in CommitUnknown.
    void keepPending(const CommitUnknown& e, PendingWrite write);
    // Before a write of kind outside a transaction: learns every outcome left unknown. The
    // learned write of this table when it committed and is the same write (the caller then
    // writes nothing and leaves the dataset as after it); an insert it committed whose row was
    // changed since is restated as an edit of it. Throws CommitUnknown while an outcome is not
    // known. values and original: the row being posted (and its stored row) or removed.
    std::optional<PendingWrite> settlePendingWrite(WriteKind kind, const QVariantList& values = {},
                                                   const QVariantList& original = {});
    bool samePendingWrite(const PendingWrite& w, WriteKind kind, const QVariantList& values, const QVariantList& original) const;
    bool sameValues(const QVariantList& a, const QVariantList& b) const;  // of the table's columns
    // A committed post of unknown outcome: the edit left, the rows read again, the row found.
    void showPostedRow(const PendingWrite& posted);

    QPointer<DataSource> master_;
    QList<DataSource*> sources_;
    int disableCount_ = 0;
    // Rows of this dataset by the values of some of its fields, for the lookup fields of others
    // (all that look up by the same fields share one), rebuilt when the rows change.
    struct KeyIndex {
        quint64 generation = 0;
        bool built = false;
        bool integral = false;          // one key field holding integers: by value
        QHash<qint64, int> byInteger;
        int nullRow = -1;               // integral: the first row whose key is Null
        QHash<QString, int> byText;     // otherwise: by the keys' texts, lower-cased
        int find(const QVariantList& keys) const;  // the first matching row, or -1
    };
    const KeyIndex* keyIndex(const QStringList& keyFields) const;  // nullptr: a field is missing
    mutable QHash<QStringList, KeyIndex> keyIndexes_;
    quint64 generation_ = 0;  // bumped whenever rows change, for lookup indexes of others
};

}  // namespace db
