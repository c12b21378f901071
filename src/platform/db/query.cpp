/*
 * Implements a dataset over one SQL statement. open() runs the statement through RowReader into a
 * RowStore of typed columns, and buildFields() binds Field objects to those columns; reads go
 * through cell() or valueAt(), which choose between the edit buffer, the row under calculation and
 * the stored row. Edits are made in buffer_ after edit(), append() or insert(). post() writes them
 * straight to the updatable table, or, with cached updates, keeps them in the store until
 * applyUpdates(). A write whose commit outcome is unknown is handed to the connection and settled
 * before the same write is tried again. generation_ is raised whenever rows are read, posted,
 * removed or restored, which invalidates lookup indexes and the undo that reopenLastPost() keeps.
 */
#include "platform/db/query.h"

#include "platform/db/datasource.h"
#include "platform/db/log.h"
#include "platform/db/rowreader.h"
#include "platform/db/sql.h"
#include "platform/db/transaction.h"
#include "platform/os/text.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace db {

namespace {

// Runs a dataset's write in the transaction open on the connection, or else in one of its own,
// committed before it returns (rolled back when the write or its commit fails).
template <class Write>
void writeInTransaction(Connection& connection, Write&& write)
{
    // Inside a caller's transaction the write neither commits nor rolls back by itself; the
    // caller's commit decides for it.
    if (connection.inTransaction()) {
        write();
        return;
    }
    Transaction own(connection);
    write();
    own.commit();
}

// Decimal shares the Integer column kind because its values are stored as 64-bit units, and
// Boolean is stored as 0 or 1. totalAt() relies on this to sum all three as integers.
RowStore::ColumnKind storeKind(FieldType t)
{
    switch (t) {
    case FieldType::Integer:
    case FieldType::Boolean:
    case FieldType::Decimal: return RowStore::ColumnKind::Integer;
    case FieldType::Double: return RowStore::ColumnKind::Real;
    case FieldType::String:
    case FieldType::Date:
    case FieldType::DateTime: return RowStore::ColumnKind::Text;
    default: return RowStore::ColumnKind::Variant;
    }
}

// The first row's value decides when it is not Null; otherwise the driver's declared type does. A
// column the schema does not describe whose first value is the integer 3 becomes Integer. Decimal
// never results here, and unknown kinds stay Unknown and get a Variant column.
FieldType typeOfValue(const QVariant& v, QMetaType declared)
{
    const int id = (v.isValid() && !v.isNull()) ? v.typeId() : declared.id();
    switch (id) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float: return FieldType::Double;
    case QMetaType::QString: return FieldType::String;
    case QMetaType::QByteArray: return FieldType::Blob;
    default: return FieldType::Unknown;
    }
}

// Null and invalid values count as the same. A Null never equals any value, so empty text and Null
// differ.
bool sameStorage(const QVariant& a, const QVariant& b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    return a == b;
}

}  // namespace

// connection may be null; conn() then throws at the first use that needs it.
Query::Query(Connection* connection, QObject* parent) : QObject(parent), connection_(connection) {}

Query::~Query()
{
    // DataSources bound to this dataset lose their pointer to it, so none keeps pointing at the
    // destroyed object.
    for (DataSource* ds : sources_)
        ds->dataSet_ = nullptr;
}

Connection& Query::conn() const
{
    if (!connection_)
        throw os::Error(QStringLiteral("数据集 %1 没有连接").arg(objectName()));
    return *connection_;
}

void Query::requireActive() const
{
    if (state_ == DataSetState::Inactive)
        throw os::Error(QStringLiteral("数据集 %1 未打开，不能执行此操作").arg(objectName()));
}

// --- statement and parameters -----------------------------------------------------------

void Query::setSQL(const QString& sql)
{
    // A new statement closes the dataset, because its fields and rows belong to the old statement.
    // Parameters keep their values only where the new statement names them again, matched without
    // case. With {id: 5, name: x} and a new statement using :ID, only id = 5 is kept; new names
    // start as invalid (Null) values.
    if (isActive())
        close();
    sql_ = sql;
    parsed_ = sql::parse(sql);
    QVariantMap kept;
    for (const QString& name : parsed_.paramNames)
        kept.insert(name.toLower(), params_.value(name.toLower()));
    params_ = kept;
}

QStringList Query::paramNames() const { return parsed_.paramNames; }

bool Query::hasParam(const QString& name) const { return params_.contains(name.toLower()); }

QVariant Query::param(const QString& name) const { return params_.value(name.toLower()); }

// params_ holds only the names of the parsed statement, so a name the statement does not use is
// refused instead of being kept silently.
void Query::setParam(const QString& name, const QVariant& value)
{
    if (!hasParam(name))
        throw os::Error(QStringLiteral("数据集 %1 没有参数 %2").arg(objectName(), name));
    params_.insert(name.toLower(), value);
}

QString Query::updateTable() const
{
    // An explicitly set table wins; otherwise the table is derived from the statement text on each
    // call.
    return updateTable_.isEmpty() ? sql::updatableTable(sql_) : updateTable_;
}

const TableInfo* Query::tableInfo() const
{
    const QString t = updateTable();
    return t.isEmpty() || !connection_ ? nullptr : connection_->schema().table(t);
}

QStringList Query::keyFields() const
{
    if (!keyFields_.isEmpty())
        return keyFields_;
    if (const TableInfo* t = tableInfo()) {
        const QStringList pk = t->primaryKey();
        bool all = !pk.isEmpty();
        for (const QString& k : pk)
            all = all && findField(k);
        if (all)
            return pk;
    }
    return {};
}

// buildFields() looks the declared type up by lower-cased name, and it takes precedence over the
// schema.
void Query::declareField(const QString& name, const ColumnType& type) { declared_.insert(name.toLower(), type); }

// An existing field of that name is returned as it is. A new one has no column yet (column -1), so
// its reads give Null until an open binds it; buildFields() then reuses this same object by name.
Field* Query::defineField(const QString& name)
{
    if (Field* f = findField(name))
        return f;
    auto f = std::make_unique<Field>();
    f->query_ = this;
    f->name_ = name;
    f->defined_ = true;
    f->index_ = int(fields_.size());
    fieldIndex_.insert(name.toLower(), f->index_);
    fields_.push_back(std::move(f));
    return fields_.back().get();
}

Field* Query::addCalcField(const QString& name, const ColumnType& type)
{
    // Kept in extraFields_ so each open rebuilds it after the data fields; the object returned
    // here is the one later openings reuse.
    extraFields_.push_back({name, type, Field::Kind::Calculated, {}, nullptr, {}, {}, 0});
    return defineField(name);
}

Field* Query::addLookupField(const QString& name, const ColumnType& type, const QStringList& keyFields,
                             Query* lookupDataSet, const QStringList& lookupKeyFields,
                             const QString& lookupResultField, int maxGbkBytes)
{
    // Same as addCalcField, with the look-up path kept for buildFields() to copy onto the field.
    extraFields_.push_back({name, type, Field::Kind::Lookup, keyFields, lookupDataSet, lookupKeyFields,
                            lookupResultField, maxGbkBytes});
    return defineField(name);
}

// --- fields ------------------------------------------------------------------------------

void Query::buildFields(const QStringList& names, const QList<QMetaType>& types, const QVariantList& firstRow)
{
    // Field objects live as long as the dataset: a field of the same name keeps its object
    // (with its format and handlers) across openings; others are retired, not deleted.
    std::vector<std::unique_ptr<Field>> old = std::move(fields_);
    fields_.clear();
    fieldIndex_.clear();
    // take() moves a matching old object out and leaves nullptr behind, so one object serves at
    // most one name. A name not seen before gets a fresh object.
    auto take = [&old](const QString& name) -> std::unique_ptr<Field> {
        for (auto& f : old)
            if (f && f->name_.compare(name, Qt::CaseInsensitive) == 0)
                return std::move(f);
        auto f = std::make_unique<Field>();
        f->name_ = name;
        return f;
    };
    const QStringList tables = sql::referencedTables(sql_);
    const Schema* schema = connection_ ? &connection_->schema() : nullptr;
    const TableInfo* updatable = tableInfo();
    std::vector<RowStore::ColumnKind> kinds;
    auto add = [&](std::unique_ptr<Field> f) {
        f->query_ = this;
        f->index_ = int(fields_.size());
        fieldIndex_.insert(f->name_.toLower(), f->index_);
        fields_.push_back(std::move(f));
    };
    // PostgreSQL folds the names of a result to lower case: a column of a table gets back the
    // name the schema gives it, as on SQLite.
    const bool foldedNames = connection_ && connection_->provider() == Provider::PostgreSQL;
    for (int i = 0; i < names.size(); ++i) {
        QString name = names[i];
        ColumnType type;
        const auto decl = declared_.constFind(names[i].toLower());
        // A declared type comes first. Otherwise the first referenced table with a column of this
        // name gives the type: in a join of two tables that both have id, the table listed first
        // by referencedTables wins.
        if (decl != declared_.constEnd()) {
            type = *decl;
        } else if (schema) {
            for (const QString& t : tables)
                if (const TableInfo* info = schema->table(t))
                    if (const ColumnInfo* c = info->column(names[i])) {
                        type = c->type;
                        if (foldedNames)
                            name = c->name;
                        break;
                    }
        }
        auto f = take(name);
        f->name_ = name;
        f->kind_ = Field::Kind::Data;
        // A type still unknown is guessed from the first row or from the driver's declared type.
        if (type.type == FieldType::Unknown)
            type.type = typeOfValue(firstRow.value(i), types.value(i));
        f->type_ = type;
        // Only columns of the updatable table are written by post() and used in where clauses.
        f->inTable_ = updatable && updatable->column(names[i]);
        f->column_ = int(kinds.size());
        kinds.push_back(storeKind(type.type));
        add(std::move(f));
    }
    // Data fields occupy indexes 0 to dataFieldCount_-1 and the first store columns. Calculated
    // fields follow with store columns of their own. Lookup fields get none, because they are
    // computed on each read.
    dataFieldCount_ = int(fields_.size());
    for (const Declared& d : extraFields_) {
        auto f = take(d.name);
        f->name_ = d.name;
        f->kind_ = d.kind;
        f->type_ = d.type;
        f->inTable_ = false;
        if (d.kind == Field::Kind::Calculated) {
            f->column_ = int(kinds.size());
            kinds.push_back(storeKind(d.type.type));
        } else {
            f->column_ = -1;
            f->lookupDataSet_ = d.lookup;
            f->keyFields_ = d.keys;
            f->lookupKeyFields_ = d.lookupKeys;
            f->lookupResultField_ = d.result;
            f->maxGbkBytes_ = d.gbk;
        }
        add(std::move(f));
    }
    for (auto& f : old)
        if (f) {
            // Objects no longer named are kept alive in defined_, so pointers held by callers stay
            // valid. Column -1 makes their reads Null, and findField no longer finds them.
            f->column_ = -1;
            f->kind_ = Field::Kind::Data;
            defined_.push_back(std::move(f));  // retired: reads give Null
        }
    // The store is rebuilt with one column kind per data and calculated field, which drops the
    // earlier rows.
    store_.reset(kinds);
}

Field* Query::findField(const QString& name) const
{
    const auto it = fieldIndex_.constFind(name.toLower());
    // Lookup ignores case because the keys of fieldIndex_ are lower-cased.
    return it == fieldIndex_.constEnd() ? nullptr : fields_[size_t(*it)].get();
}

Field& Query::fieldByName(const QString& name) const
{
    if (Field* f = findField(name))
        return *f;
    throw os::Error(QStringLiteral("%1: 找不到字段 '%2'").arg(objectName(), name));
}

int Query::fieldIndex(const QString& name) const { return fieldIndex_.value(name.toLower(), -1); }

QVariant Query::cell(const Field& f) const
{
    // Lookups are computed on every read. They use the row under calculation while a
    // calculated-fields handler runs on a stored row, and the current row otherwise.
    if (f.kind_ == Field::Kind::Lookup) {
        if (calcTarget_ == CalcTarget::Row)
            return lookupValue(f, calcRow_);
        return lookupValue(f, current_);
    }
    if (f.column_ < 0)
        return {};
    // The order matters. A handler on a stored row reads that row; a handler on the buffer, or any
    // open edit, reads buffer_; only after that comes the stored current row. With no current row
    // the result is Null.
    if (calcTarget_ == CalcTarget::Row)
        return store_.value(calcRow_, f.column_);
    if (calcTarget_ == CalcTarget::Buffer || isEditing())
        return buffer_.value(f.column_);
    if (current_ < 0 || current_ >= store_.rowCount())
        return {};
    return store_.value(current_, f.column_);
}

QVariant Query::valueAt(int row, int fieldIndex) const
{
    const Field& f = *fields_[size_t(fieldIndex)];
    // While the current row is being edited it shows the buffer, so a grid sees typed values
    // before post().
    if (row == current_ && isEditing())
        return f.kind_ == Field::Kind::Lookup ? lookupValue(f, -1) : buffer_.value(f.column_);
    if (f.kind_ == Field::Kind::Lookup)
        return lookupValue(f, row);
    if (f.column_ < 0 || row < 0 || row >= store_.rowCount())
        return {};
    return store_.value(row, f.column_);
}

// Whether valueAt(row) of the field is a cell of the store (not the edit buffer, a look-up
// or outside the rows).
bool Query::storedCell(const Field& f, int row) const
{
    // Cells for which this returns true can be read from the typed store without building a
    // QVariant.
    return f.kind_ != Field::Kind::Lookup && f.column_ >= 0 && row >= 0 && row < store_.rowCount()
           && !(row == current_ && isEditing());
}

bool Query::isNullAt(int row, int fieldIndex) const
{
    const Field& f = *fields_[size_t(fieldIndex)];
    if (storedCell(f, row))
        return store_.isNull(row, f.column_);
    const QVariant v = valueAt(row, fieldIndex);
    return !v.isValid() || v.isNull();
}

qint64 Query::integerAt(int row, int fieldIndex) const
{
    const Field& f = *fields_[size_t(fieldIndex)];
    // Stored cells are read from the typed column directly. Other cells go through the QVariant,
    // where Null reads 0.
    return storedCell(f, row) ? store_.integer(row, f.column_) : valueAt(row, fieldIndex).toLongLong();
}

double Query::realAt(int row, int fieldIndex) const
{
    const Field& f = *fields_[size_t(fieldIndex)];
    return storedCell(f, row) ? store_.real(row, f.column_) : valueAt(row, fieldIndex).toDouble();
}

// count receives the number of non-Null cells. intSum adds Integer, Boolean and Decimal values as
// stored integers, so Decimal sums are in units: 1.50 and 2.25 at scale 2 give 375. realSum adds
// Double values.
void Query::totalAt(int fieldIndex, qint64& count, qint64& intSum, double& realSum) const
{
    const Field& f = *fields_[size_t(fieldIndex)];
    const FieldType t = f.type_.type;
    const bool integral = t == FieldType::Integer || t == FieldType::Decimal || t == FieldType::Boolean;
    auto add = [&](int row) {
        if (isNullAt(row, fieldIndex))
            return;
        ++count;
        if (integral)
            intSum += integerAt(row, fieldIndex);
        else if (t == FieldType::Double)
            realSum += realAt(row, fieldIndex);
    };
    const int n = recordCount();
    const RowStore::ColumnKind kind = f.column_ >= 0 ? store_.kind(f.column_) : RowStore::ColumnKind::Variant;
    // The store's running totals are used only when the column kind matches the field type.
    // Lookups and mismatched columns are summed row by row.
    const bool typed = integral ? kind == RowStore::ColumnKind::Integer
                                : t == FieldType::Double ? kind == RowStore::ColumnKind::Real : kind != RowStore::ColumnKind::Variant;
    if (f.kind_ == Field::Kind::Lookup || !typed) {
        count = intSum = 0;
        realSum = 0;
        for (int r = 0; r < n; ++r)
            add(r);
        return;
    }
    store_.total(f.column_, count, intSum, realSum);  // a Text column is only counted
    if (current_ >= 0 && current_ < n && isEditing()) {  // the row being edited reads from the buffer
        // The stored cell's share is taken back out and add() counts the buffer instead. A stored
        // 100 edited to 120 thus changes intSum by +20.
        if (!store_.isNull(current_, f.column_)) {
            --count;
            intSum -= kind == RowStore::ColumnKind::Integer ? store_.integer(current_, f.column_) : 0;
            realSum -= kind == RowStore::ColumnKind::Real ? store_.real(current_, f.column_) : 0;
        }
        add(current_);
    }
}

QString Query::displayTextAt(int row, int fieldIndex) const
{
    return fields_[size_t(fieldIndex)]->formatValue(valueAt(row, fieldIndex));
}

namespace {

// The key lookups compare: the values' texts without regard to case.
QString lookupText(const QVariantList& values)
{
    // Each value is followed by the 0x1f separator, so ("a","bc") and ("ab","c") give different
    // keys.
    QString k;
    for (const QVariant& v : values)
        k += v.toString().toLower() + QChar(0x1f);
    return k;
}

}  // namespace

int Query::KeyIndex::find(const QVariantList& keys) const
{
    // Several keys, or a single key whose values were not all integers, are found by their joined
    // lower-cased texts.
    if (!integral)
        return byText.value(lookupText(keys), -1);
    // By value, as the texts would compare: a Null or empty key finds the first Null; a text
    // finds the number it spells exactly.
    const QVariant& v = keys.first();
    // Integer keys match by value, and text must spell the number exactly. "42" finds 42, but
    // "042" finds nothing because QString::number gives "42", and "4.2" finds nothing because it
    // does not parse.
    qint64 n = 0;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        n = v.toLongLong();
    } else {
        const QString t = v.toString().toLower();
        if (t.isEmpty())
            return nullRow;
        bool ok = false;
        n = t.toLongLong(&ok);
        if (!ok || QString::number(n) != t)
            return -1;
    }
    return byInteger.value(n, -1);
}

const Query::KeyIndex* Query::keyIndex(const QStringList& keyFields) const
{
    // One index per list of key fields is kept in keyIndexes_ and reused until generation_
    // changes.
    KeyIndex& index = keyIndexes_[keyFields];
    if (index.built && index.generation == generation_)
        return &index;
    // The index is reset before building, so a failed build leaves built false and is tried again
    // on the next call.
    index = KeyIndex();
    QList<int> cols;
    for (const QString& k : keyFields)
        cols << fieldIndex(k);
    if (cols.isEmpty() || cols.contains(-1))
        return nullptr;
    const int n = recordCount();
    // One integer key (ids) is indexed by value; the first matching row wins.
    index.integral = cols.size() == 1;
    if (index.integral) {
        index.byInteger.reserve(n);
        // Rows are visited from last to first, so an earlier row overwrites a later one with the
        // same key. The loop stops at the first value that is neither LongLong nor Int, and the
        // text index is built instead.
        for (int r = n - 1; r >= 0 && index.integral; --r) {
            const QVariant v = valueAt(r, cols.first());
            if (!v.isValid())
                index.nullRow = r;
            else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                index.byInteger.insert(v.toLongLong(), r);
            else
                index.integral = false;
        }
    }
    if (!index.integral) {
        index.byInteger.clear();
        index.nullRow = -1;
        index.byText.reserve(n);
        // The text index follows the same rule: visiting from the end lets the first matching row
        // win.
        for (int r = n - 1; r >= 0; --r) {
            QVariantList vals;
            for (int c : cols)
                vals << valueAt(r, c);
            index.byText.insert(lookupText(vals), r);
        }
    }
    index.generation = generation_;
    index.built = true;
    return &index;
}

// Row -1 means the edit buffer.
QVariant Query::lookupValue(const Field& f, int row) const
{
    // A missing or closed lookup dataset gives Null rather than an error.
    Query* lookup = f.lookupDataSet_;
    if (!lookup || !lookup->isActive())
        return {};
    const KeyIndex* index = lookup->keyIndex(f.lookupKeyFields_);
    if (!index)
        return {};
    QVariantList keys;
    for (const QString& k : f.keyFields_) {
        const Field* kf = findField(k);
        if (!kf)
            return {};
        // Key values come from the buffer for row -1, from cell() for the current row (the buffer
        // while editing), and from the stored row otherwise.
        keys << (row < 0 ? buffer_.value(kf->column_) : (row == current_ ? cell(*kf) : valueAt(row, kf->index_)));
    }
    const int hit = index->find(keys);
    if (hit < 0)
        return {};
    const int rc = lookup->fieldIndex(f.lookupResultField_);
    if (rc < 0)
        return {};
    QVariant v = lookup->valueAt(hit, rc);
    // A text result is cut by os::gbkLeft to at most maxGbkBytes_ bytes of its GBK encoding.
    if (f.maxGbkBytes_ > 0 && v.typeId() == QMetaType::QString)
        v = os::gbkLeft(v.toString(), f.maxGbkBytes_);
    return v;
}

void Query::setFieldValue(Field& f, const QVariant& value)
{
    if (f.kind_ == Field::Kind::Lookup)
        throw os::Error(QStringLiteral("字段 '%1' 不能修改").arg(f.name_));
    // While onCalcFields runs, only calculated fields may be set. Their converted value goes
    // straight into the row or buffer being calculated, with no validation, notification or
    // recalculation.
    if (calcTarget_ != CalcTarget::None) {
        if (f.kind_ != Field::Kind::Calculated)
            throw os::Error(QStringLiteral("计算字段事件中不能修改字段 '%1'").arg(f.name_));
        if (calcTarget_ == CalcTarget::Row)
            store_.setValue(calcRow_, f.column_, f.convert(value));
        else
            buffer_[f.column_] = f.convert(value);
        return;
    }
    if (!isEditing())
        throw os::Error(QStringLiteral("数据集 %1 不在编辑或插入状态").arg(objectName()));
    if (f.readOnly_)
        throw os::Error(QStringLiteral("字段 '%1' 不能修改").arg(f.name_));
    // convert() runs before onValidate, so a value that cannot be stored is refused first. The
    // handler still receives the value as passed, not the converted one, and nothing is stored if
    // it throws.
    const QVariant stored = f.convert(value);
    if (f.onValidate)
        f.onValidate(f, value);
    buffer_[f.column_] = stored;
    modified_ = true;
    // Calculated fields are recomputed from the new buffer before any listener is told.
    calculateBuffer();
    Q_EMIT fieldChanged(f.index_);
    notifyRecord(f.index_);
    // Fields looked up through this one show the new key's values.
    for (const auto& other : fields_)
        if (other->kind_ == Field::Kind::Lookup && other->keyFields_.contains(f.name_, Qt::CaseInsensitive))
            notifyRecord(other->index_);
    // onChange runs last, after every notification; an exception from it leaves the value stored.
    if (f.onChange)
        f.onChange(f);
}

void Query::calculateRow(int row)
{
    calculate(CalcTarget::Row, row);
}

void Query::calculateBuffer()
{
    calculate(CalcTarget::Buffer, -1);
}

// Runs the calculated-fields handler on one stored row or on the edit buffer.
void Query::calculate(CalcTarget target, int row)
{
    // Nothing is done without a handler, or when no fields follow the data fields.
    if (!onCalcFields || dataFieldCount_ == fieldCount())
        return;
    calcTarget_ = target;
    calcRow_ = row;
    // calcTarget_ is reset even when the handler throws, so later reads through cell() are not
    // left pointing at the calculated row.
    try {
        onCalcFields(*this);
    } catch (...) {
        calcTarget_ = CalcTarget::None;
        throw;
    }
    calcTarget_ = CalcTarget::None;
}

// --- opening -----------------------------------------------------------------------------

void Query::open()
{
    // Opening an active dataset does nothing; requery() reads it again.
    if (isActive())
        return;
    fire(beforeOpen);
    // A detail dataset takes each parameter from the field of the same name in the master's
    // current row, exact for Decimal fields through paramValue(). A closed master leaves the
    // parameters as they were.
    if (master_ && master_->dataSet()) {
        Query* m = master_->dataSet();
        for (const QString& name : parsed_.paramNames)
            if (Field* f = m->isActive() ? m->findField(name) : nullptr)
                params_.insert(name.toLower(), f->paramValue());
    }
    const std::unique_ptr<RowReader> reader = RowReader::run(conn(), sql_, params_);
    const QSqlRecord& record = reader->record();
    QStringList names;
    QList<QMetaType> types;
    for (int i = 0; i < record.count(); ++i) {
        names << record.fieldName(i);
        types << record.field(i).metaType();
    }
    // Field types may be guessed from the first row, so that row is read before the store is
    // filled.
    buildFields(names, types, reader->firstRow());
    deleted_.clear();
    try {
        reader->readInto(store_);
    } catch (...) {
        dropRows();  // no half-read rows: the dataset stays closed
        throw;
    }

    // Raised after the rows are in, so lookup indexes over this dataset are rebuilt on their next
    // use.
    ++generation_;
    // Calculated fields are filled for every row once, at open.
    if (onCalcFields && dataFieldCount_ < fieldCount())
        for (int r = 0; r < store_.rowCount(); ++r)
            calculateRow(r);
    current_ = store_.rowCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = store_.rowCount() == 0;
    state_ = DataSetState::Browse;
    modified_ = false;
    Q_EMIT rowsReset();
    Q_EMIT stateChanged();
    notifyState();
    notifyData();
    fire(afterOpen);
    // afterScroll fires only when there is a current row.
    if (!isEmpty())
        fire(afterScroll);
}

void Query::close()
{
    if (!isActive())
        return;
    fire(beforeClose);
    dropRows();
    fire(afterClose);
}

void Query::dropRows()
{
    // Shared by close() and a failed open(). The store keeps its column count, but every column
    // becomes a Variant column and no rows remain.
    state_ = DataSetState::Inactive;
    buffer_.clear();
    modified_ = false;
    store_.reset(std::vector<RowStore::ColumnKind>(size_t(store_.columnCount()), RowStore::ColumnKind::Variant));
    deleted_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    ++generation_;
    Q_EMIT rowsReset();
    Q_EMIT stateChanged();
    notifyState();
    notifyData();
}

void Query::requery()
{
    // Pending edits are discarded, not posted, before reading again. Setting Inactive directly
    // lets open() run without beforeClose and afterClose, and buildFields() keeps the field
    // objects whose names return.
    const bool wasActive = isActive();
    if (isEditing())
        cancel();
    if (wasActive) {
        // Close without the close events (the dataset is read again, not closed).
        state_ = DataSetState::Inactive;
    }
    open();
}

int Query::execSQL()
{
    // Two runs count as the same write when their statement text and parameter values match
    // (samePendingWrite).
    if (settlePendingWrite(WriteKind::ExecSQL))
        return 0;  // run and committed before; the rows it changed are not known
    int rows = 0;
    try {
        writeInTransaction(conn(), [&] { rows = sql::exec(conn(), sql_, params_, true).numRowsAffected(); });
    } catch (const CommitUnknown& e) {
        // The statement and parameters are kept with the connection, so a later execSQL() can tell
        // whether it is the same write.
        keepPending(e, {.kind = WriteKind::ExecSQL, .sql = sql_, .params = params_});
        throw;
    }
    return rows;
}

// --- writes of unknown outcome -------------------------------------------------------------

QString Query::pendingSubject() const
{
    // The subject is the lower-cased table name, so every dataset over the same table uses the
    // same subject.
    return QStringLiteral("dataset ") + updateTable().toLower();
}

void Query::keepPending(const CommitUnknown& e, PendingWrite write)
{
    write.transaction = e.transactionId();
    qCWarning(lcDb) << "dataset" << objectName() << "keeps its write of transaction" << write.transaction
                    << "whose commit's outcome is not known";
    conn().describeUnknownWrite(write.transaction, pendingSubject(), std::move(write));
}

bool Query::sameValues(const QVariantList& a, const QVariantList& b) const
{
    // Only data fields that are columns of the updatable table count. Calculated values and
    // columns outside the table may differ.
    for (int i = 0; i < dataFieldCount_; ++i) {
        const Field& f = *fields_[size_t(i)];
        if (f.inTable_ && !sameStorage(a.value(f.column_), b.value(f.column_)))
            return false;
    }
    return true;
}

bool Query::samePendingWrite(const PendingWrite& w, WriteKind kind, const QVariantList& values,
                             const QVariantList& original) const
{
    // A post is the same only in the same mode, with equal values and, for an edit, the same
    // original row. An apply is the same only if generation_ has not moved since the failed apply.
    if (w.kind != kind)
        return false;
    switch (kind) {
    case WriteKind::Post:
        return w.inserting == (state_ == DataSetState::Insert) && sameValues(w.values, values)
               && (w.inserting || sameValues(w.original, original));
    case WriteKind::Remove: return sameValues(w.values, values);
    case WriteKind::ExecSQL: return w.sql == sql_ && w.params == params_;
    case WriteKind::Apply: return w.generation == generation_;
    }
    return false;
}

std::optional<Query::PendingWrite> Query::settlePendingWrite(WriteKind kind, const QVariantList& values,
                                                               const QVariantList& original)
{
    if (conn().inTransaction())
        return std::nullopt;  // learned when that transaction began; its writer settles its own
    // The connection is asked to resolve unknown outcomes first. The resolved writes for this
    // subject are then taken off its list, so each is settled once.
    conn().learnUnknownWrites();
    std::optional<PendingWrite> done;
    for (const LearnedWrite& learned : conn().takeLearnedWrites(pendingSubject())) {
        const auto* w = std::any_cast<PendingWrite>(&learned.write.detail);
        if (!w)
            continue;
        // A write that did not commit is dropped, and the write asked for now runs as new.
        if (!learned.committed) {
            qCInfo(lcDb) << "dataset" << objectName() << "write of transaction" << w->transaction << "was not stored";
            continue;
        }
        const bool same = samePendingWrite(*w, kind, values, original);
        qCInfo(lcDb) << "dataset" << objectName() << "write of transaction" << w->transaction << "was stored;"
                     << (same ? "not written again" : "the write asked now runs");
        // Of several committed matches, the last one taken is returned. When the committed write
        // is the insert this row left unknown and the row has changed since, restateCurrent()
        // turns the insert into an edit of the stored row, so the post goes out as an update.
        if (same) {
            done = *w;
        } else if (w->kind == WriteKind::Post && w->inserting && w->transaction == insertLeftUnknown_
                   && state_ == DataSetState::Insert && !w->written.isEmpty()) {
            // The row of that insert, changed since: stored, so the change goes over it.
            restateCurrent(w->written);
        }
    }
    return done;
}

void Query::showPostedRow(const PendingWrite& posted)
{
    // The edit is dropped and the data is read again, so the dataset shows what the committed
    // write stored rather than what the buffer held.
    cancel();
    requery();
    // By the key when the posted row holds it, else by the values written (an autonumbered key).
    QStringList names;
    QVariantList values;
    for (const QString& k : keyFields()) {
        const Field& f = fieldByName(k);
        const QVariant v = posted.values.value(f.column_);
        // A key column left Null in the posted values (an autonumber) gives up the key path.
        if (!v.isValid() || v.isNull()) {
            names.clear();
            break;
        }
        names << f.name_;
        values << v;
    }
    if (names.isEmpty()) {
        values.clear();
        const TableInfo* info = tableInfo();
        for (int i = 0; i < dataFieldCount_; ++i) {
            const Field& f = *fields_[size_t(i)];
            const QVariant v = posted.values.value(f.column_);
            const ColumnInfo* c = info ? info->column(f.name_) : nullptr;
            // Autonumbered columns, whose values the database chose, are skipped. Decimal is
            // skipped because locate() converts each value, and that reads stored units as a whole
            // number: 150 units (1.50 at scale 2) would be sought as 15000.
            if (!f.inTable_ || !v.isValid() || v.isNull() || (c && c->autoIncrement)
                || f.dataType() == FieldType::Decimal || f.dataType() == FieldType::Double || f.dataType() == FieldType::Blob)
                continue;
            names << f.name_;
            values << v;
        }
    }
    if (!names.isEmpty() && !locate(names, values))
        qCWarning(lcDb) << "dataset" << objectName() << "did not find the row stored by its write";
}

// --- navigation --------------------------------------------------------------------------

int Query::recordCount() const { return isActive() ? store_.rowCount() : 0; }

void Query::doMove(int row, bool bof, bool eof)
{
    // A pending edit is posted first. If that post or beforeScroll throws, the position does not
    // change.
    checkBrowseMode();
    fire(beforeScroll);
    // currentChanged and the DataSource notices go out only when the row really changes;
    // afterScroll fires either way.
    const bool moved = row != current_;
    current_ = row;
    bof_ = bof;
    eof_ = eof;
    if (moved) {
        Q_EMIT currentChanged(current_);
        notifyCurrent();
    }
    fire(afterScroll);
}

void Query::first()
{
    requireActive();
    doMove(isEmpty() ? -1 : 0, true, isEmpty());
}

void Query::last()
{
    requireActive();
    doMove(recordCount() - 1, isEmpty(), true);
}

void Query::next()
{
    requireActive();
    checkBrowseMode();
    // At the last row, or with no rows (current_ -1), next() only sets eof_ and fires no scroll
    // events.
    if (current_ >= recordCount() - 1) {
        eof_ = true;
        return;
    }
    doMove(current_ + 1, false, false);
}

void Query::prior()
{
    requireActive();
    checkBrowseMode();
    // In the same way, prior() at the first row only sets bof_.
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    doMove(current_ - 1, false, false);
}

void Query::moveTo(int row)
{
    requireActive();
    // A row outside the range is ignored without an error.
    if (row < 0 || row >= recordCount())
        return;
    doMove(row, false, false);
}

bool Query::locate(const QStringList& names, const QVariantList& values)
{
    requireActive();
    checkBrowseMode();
    QList<const Field*> fs;
    QVariantList wanted;
    for (int i = 0; i < names.size(); ++i) {
        const Field& f = fieldByName(names[i]);
        fs << &f;
        // The wanted values are first converted to each field's stored form, so "1.5" for a
        // Decimal(10,2) field is sought as 150 units.
        wanted << f.convert(values.value(i));
    }
    for (int r = 0; r < recordCount(); ++r) {
        bool match = true;
        for (int i = 0; i < fs.size() && match; ++i) {
            const QVariant have = valueAt(r, fs[i]->index_);
            // Texts compare without case, so "ab" finds "AB". Other values must be equal in
            // storage form, and Null matches only Null.
            if (have.typeId() == QMetaType::QString && wanted[i].typeId() == QMetaType::QString)
                match = have.toString().compare(wanted[i].toString(), Qt::CaseInsensitive) == 0;
            else
                match = sameStorage(have, wanted[i]);
        }
        if (match) {
            doMove(r, false, false);
            return true;
        }
    }
    return false;
}

// --- editing -----------------------------------------------------------------------------

void Query::beginNewRow(int row)
{
    // The row is inserted blank into the store and mirrored in buffer_ before onNewRecord runs, so
    // the handler can set default values with setValue() in Insert state.
    requireActive();
    checkBrowseMode();
    fire(beforeInsert);
    fire(beforeScroll);
    QVariantList blank;
    for (int c = 0; c < store_.columnCount(); ++c)
        blank << QVariant();
    Q_EMIT rowAboutToBeInserted(row);
    store_.insertRow(row, blank);
    Q_EMIT rowInserted(row);
    current_ = row;
    bof_ = eof_ = false;
    buffer_ = blank;
    state_ = DataSetState::Insert;
    try {
        fire(onNewRecord);
    } catch (...) {
        // The new row is given up when its set-up fails.
        state_ = DataSetState::Browse;
        Q_EMIT rowAboutToBeRemoved(row);
        store_.removeRow(row);
        Q_EMIT rowRemoved(row);
        current_ = qMin(row, recordCount() - 1);
        throw;
    }
    calculateBuffer();
    // Values set by onNewRecord do not count as modifications.
    modified_ = false;
    Q_EMIT stateChanged();
    Q_EMIT currentChanged(current_);
    notifyState();
    notifyCurrent();
    fire(afterInsert);
    fire(afterScroll);
}

// On an inactive dataset beginNewRow() throws at requireActive().
void Query::append() { beginNewRow(isActive() ? recordCount() : 0); }

void Query::insert() { beginNewRow(current_ < 0 ? 0 : current_); }

void Query::edit()
{
    requireActive();
    if (isEditing())
        return;
    // Editing an empty dataset appends a row instead.
    if (isEmpty()) {
        append();
        return;
    }
    fire(beforeEdit);
    // The buffer starts as a copy of the stored row, and the store stays untouched until post().
    buffer_ = store_.row(current_);
    state_ = DataSetState::Edit;
    modified_ = false;
    Q_EMIT stateChanged();
    notifyState();
    fire(afterEdit);
}

void Query::post()
{
    if (!isEditing())
        return;
    // Bound controls are first asked to push any pending input into the buffer, before beforePost
    // and the recalculation.
    for (DataSource* ds : sources_)
        Q_EMIT ds->updateRecord();
    fire(beforePost);
    calculateBuffer();
    if (!cachedUpdates_) {
        const QVariantList stored = state_ == DataSetState::Insert ? QVariantList() : store_.row(current_);
        // A post whose same write already committed under an unknown outcome is not written again.
        // Instead the dataset is read anew and moves to that row.
        if (const std::optional<PendingWrite> done = settlePendingWrite(WriteKind::Post, buffer_, stored)) {
            showPostedRow(*done);
            return;
        }
    }
    const bool inserting = state_ == DataSetState::Insert;
    PostedRow posted;
    // Snapshot for reopenLastPost(): the row, the mode, the modified flag, the typed buffer, and
    // the stored row and status as they were before this post.
    if (!cachedUpdates_)
        posted = {current_, inserting, modified_, buffer_, store_.row(current_), store_.status(current_), 0};
    lastPost_.reset();
    if (!cachedUpdates_) {
        // The values as written (numbered, defaults filled in) count once committed.
        QVariantList written = buffer_;
        // written receives the autonumber and the defaults. buffer_ takes it only after the write
        // succeeds, so a failure leaves the typed values in place for another try.
        try {
            if (inserting)
                writeInsert(written);
            else
                writeUpdate(store_.row(current_), written);
            buffer_ = std::move(written);
            insertLeftUnknown_ = 0;
        } catch (const DatabaseError& e) {
            // For an unknown commit, the write is kept pending with both the typed and the written
            // values. An insert also remembers its transaction, so a later settle can recognise
            // this row.
            if (const auto* unknown = dynamic_cast<const CommitUnknown*>(&e)) {
                keepPending(*unknown, {.kind = WriteKind::Post,
                                       .inserting = inserting,
                                       .values = buffer_,
                                       .original = inserting ? QVariantList() : store_.row(current_),
                                       .written = written});
                insertLeftUnknown_ = inserting ? unknown->transactionId() : 0;
            }
            // onPostError may change Fail to Abort. Either way the dataset stays in edit or insert
            // state.
            DataAction action = DataAction::Fail;
            if (onPostError)
                onPostError(*this, e, action);
            if (action == DataAction::Abort)
                throw Abort();
            throw;
        }
    } else if (!inserting && store_.status(current_) == RowStore::RowStatus::Unchanged) {
        // Under cached updates, the first change of an unchanged row keeps its original for
        // whereClause() and cancelUpdates(); an inserted row keeps its Inserted status.
        store_.keepOriginal(current_);
        store_.setStatus(current_, RowStore::RowStatus::Modified);
    }
    store_.setRow(current_, buffer_);
    // Without cached updates the row is in the database now, so it counts as unchanged.
    if (!cachedUpdates_)
        store_.setStatus(current_, RowStore::RowStatus::Unchanged);
    state_ = DataSetState::Browse;
    modified_ = false;
    buffer_.clear();
    ++generation_;
    // lastPost_ is stamped with the new generation_, so any later change of rows makes it
    // unusable.
    if (!cachedUpdates_) {
        posted.generation = generation_;
        lastPost_ = std::move(posted);
    }
    Q_EMIT rowChanged(current_);
    Q_EMIT stateChanged();
    notifyState();
    notifyRecord(-1);
    fire(afterPost);
}

bool Query::reopenLastPost()
{
    // lastPost_ is cleared in every case, so a post can be reopened at most once.
    const std::optional<PostedRow> posted = std::exchange(lastPost_, std::nullopt);
    // Reopening works only straight after the post: no rows changed since, the same row is current
    // and no edit is open.
    if (!posted || posted->generation != generation_ || posted->row != current_ || state_ != DataSetState::Browse)
        return false;
    // Only the dataset's own state is restored; nothing is written to the database here.
    store_.setRow(posted->row, posted->before);
    store_.setStatus(posted->row, posted->status);
    buffer_ = posted->typed;
    state_ = posted->inserting ? DataSetState::Insert : DataSetState::Edit;
    modified_ = posted->modified;
    ++generation_;
    Q_EMIT rowChanged(current_);
    Q_EMIT stateChanged();
    notifyState();
    notifyRecord(-1);
    return true;
}

QVariantList Query::currentValues() const
{
    if (isEditing())
        return buffer_;
    return current_ >= 0 && current_ < store_.rowCount() ? store_.row(current_) : QVariantList();
}

void Query::restateCurrent(const QVariantList& stored)
{
    // Turns an insert whose row has since been stored into an edit of that stored row. Outside
    // editing it does nothing.
    if (!isEditing())
        return;
    // The store takes the values as written, so writeUpdate() compares the buffer with what the
    // database holds.
    store_.setRow(current_, stored);
    store_.setStatus(current_, RowStore::RowStatus::Unchanged);
    // The key the write gave the row (a number) goes with the typed values.
    for (const QString& k : keyFields()) {
        const Field* f = findField(k);
        if (f && f->column_ >= 0 && f->column_ < buffer_.size() && (buffer_[f->column_].isNull() || !buffer_[f->column_].isValid()))
            buffer_[f->column_] = stored.value(f->column_);
    }
    // Typed values over the stored row: every column the typing holds is written.
    state_ = DataSetState::Edit;
    // modified_ is set so the next post() writes an update. insertLeftUnknown_ and lastPost_ are
    // dropped because the insert is settled.
    modified_ = true;
    insertLeftUnknown_ = 0;
    lastPost_.reset();
    ++generation_;
    Q_EMIT rowChanged(current_);
    Q_EMIT stateChanged();
    notifyState();
}

QVariantList Query::rowValues(int row) const
{
    return row >= 0 && row < store_.rowCount() ? store_.row(row) : QVariantList();
}

QList<QVariantList> Query::rowsAsWritten() const
{
    // Rows that writeUpdates() wrote show those values (autonumbers, defaults) before
    // commitUpdates() puts them in the store; other rows show the store.
    QList<QVariantList> rows;
    QHash<int, const QVariantList*> numbered;
    for (const auto& [row, values] : written_)
        numbered.insert(row, &values);
    for (int r = 0; r < store_.rowCount(); ++r)
        rows.append(numbered.contains(r) ? *numbered.value(r) : store_.row(r));
    return rows;
}

void Query::restateUpdates(const QList<QVariantList>& stored)
{
    // Works only under cached updates. The rows given are queued for deletion at the end, and
    // every row held now becomes Inserted with no original, so the next applyUpdates() deletes
    // those rows and writes all current rows as new.
    if (!cachedUpdates_)
        return;
    checkBrowseMode();
    written_.clear();
    deleted_.clear();
    for (const QVariantList& row : stored)
        deleted_.push_back({row, store_.rowCount()});
    for (int r = 0; r < store_.rowCount(); ++r) {
        store_.dropOriginal(r);
        store_.setStatus(r, RowStore::RowStatus::Inserted);
    }
    ++generation_;
}

void Query::cancel()
{
    if (!isEditing())
        return;
    fire(beforeCancel);
    insertLeftUnknown_ = 0;
    const bool inserting = state_ == DataSetState::Insert;
    state_ = DataSetState::Browse;
    modified_ = false;
    buffer_.clear();
    // A cancelled insert removes its row. The current row becomes the one after it, or the last
    // row, or -1 when none remain.
    if (inserting) {
        const int row = current_;
        Q_EMIT rowAboutToBeRemoved(row);
        store_.removeRow(row);
        Q_EMIT rowRemoved(row);
        current_ = qMin(row, recordCount() - 1);
        if (isEmpty())
            bof_ = eof_ = true;
        Q_EMIT currentChanged(current_);
        notifyCurrent();
    } else {
        Q_EMIT rowChanged(current_);
        notifyRecord(-1);
    }
    Q_EMIT stateChanged();
    notifyState();
    fire(afterCancel);
}

void Query::remove()
{
    requireActive();
    // A row being inserted is only cancelled; nothing reaches the database.
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (isEmpty())
        throw os::Error(QStringLiteral("数据集 %1 没有记录，不能删除").arg(objectName()));
    // Pending edits of the row are discarded before the row is removed.
    if (state_ == DataSetState::Edit)
        cancel();
    const int row = current_;
    const RowStore::RowStatus status = store_.status(row);
    // Under cached updates, a changed row is matched in the database by its original values, not
    // its edited ones.
    const QVariantList original = store_.original(row) ? *store_.original(row) : store_.row(row);
    // Removed by a write of unknown outcome that committed: only taken out here.
    const bool removed = !cachedUpdates_ && settlePendingWrite(WriteKind::Remove, original);
    // beforeDelete fires only when the row is really deleted now.
    if (!removed)
        fire(beforeDelete);
    if (removed) {
        qCInfo(lcDb) << "dataset" << objectName() << "row already removed by its earlier write";
    } else if (!cachedUpdates_) {
        try {
            writeDelete(original);
        } catch (const DatabaseError& e) {
            if (const auto* unknown = dynamic_cast<const CommitUnknown*>(&e))
                keepPending(*unknown, {.kind = WriteKind::Remove, .values = original});
            // As in post(), onDeleteError may turn the failure into Abort, and the row stays in
            // place.
            DataAction action = DataAction::Fail;
            if (onDeleteError)
                onDeleteError(*this, e, action);
            if (action == DataAction::Abort)
                throw Abort();
            throw;
        }
    } else if (status != RowStore::RowStatus::Inserted) {
        // Under cached updates, a row inserted since the last apply is simply dropped. Any other
        // row is queued with its position for applyUpdates() and cancelUpdates().
        deleted_.push_back({original, row});
    }
    Q_EMIT rowAboutToBeRemoved(row);
    store_.removeRow(row);
    Q_EMIT rowRemoved(row);
    ++generation_;
    current_ = qMin(row, recordCount() - 1);
    bof_ = eof_ = isEmpty();
    Q_EMIT currentChanged(current_);
    notifyCurrent();
    notifyData();
    fire(afterDelete);
    fire(afterScroll);
}

void Query::checkBrowseMode()
{
    // Posting may throw, and that then stops the navigation or edit that called this.
    if (isEditing())
        post();
}

// --- writing -----------------------------------------------------------------------------

QString Query::whereClause(const QVariantList& original, QVariantMap& params) const
{
    // Without key fields, every non-Blob column of the table is matched, using null-safe equality
    // so that Null cells match too.
    QStringList keys = keyFields();
    const bool byAllColumns = keys.isEmpty();
    if (byAllColumns)
        for (int i = 0; i < dataFieldCount_; ++i)
            if (fields_[size_t(i)]->inTable_ && fields_[size_t(i)]->dataType() != FieldType::Blob)
                keys << fields_[size_t(i)]->name_;
    if (keys.isEmpty())
        throw os::Error(QStringLiteral("数据集 %1 无法确定要更新的行").arg(objectName()));
    QStringList terms;
    for (int i = 0; i < keys.size(); ++i) {
        const Field& f = fieldByName(keys[i]);
        // The parameters k0, k1 … cannot clash with v0, v1 …, which name the values written.
        const QString p = QStringLiteral("k%1").arg(i);
        const QVariant v = original.value(f.column_);
        if (byAllColumns)
            terms << sql::nullSafeEquals(conn().provider(), f.name_, QLatin1Char(':') + p);
        else
            terms << f.name_ + QStringLiteral(" = :") + p;
        params.insert(p, v);
    }
    if (!byAllColumns)
        return terms.join(QStringLiteral(" and "));
    // Rows alike in every column (a table without a key) are told apart by the database's own
    // row address: one of them is written, as one is shown.
    const QString address = conn().provider() == Provider::SQLite ? QStringLiteral("rowid") : QStringLiteral("ctid");
    // With two identical rows in table t on SQLite this reads "rowid = (select rowid from t where
    // … limit 1)", so only one of them is updated or deleted.
    return QStringLiteral("%1 = (select %1 from %2 where %3 limit 1)")
        .arg(address, updateTable(), terms.join(QStringLiteral(" and ")));
}

void Query::writeInsert(QVariantList& values)
{
    const QString table = updateTable();
    const TableInfo* info = tableInfo();
    if (!info)
        throw os::Error(QStringLiteral("数据集 %1 不可更新").arg(objectName()));
    QStringList cols, marks;
    QVariantMap params;
    const Field* autoField = nullptr;
    for (int i = 0; i < dataFieldCount_; ++i) {
        const Field& f = *fields_[size_t(i)];
        if (!f.inTable_)
            continue;
        const ColumnInfo* c = info->column(f.name_);
        // An autonumbered column is left to the database and read back into values through
        // RETURNING.
        if (c->autoIncrement) {
            autoField = &f;
            continue;  // the database numbers it
        }
        const QVariant v = values.value(f.column_);
        if (!v.isValid() || v.isNull())
            continue;  // the column's default applies
        const QString p = QStringLiteral("v%1").arg(i);
        cols << f.name_;
        marks << QLatin1Char(':') + p;
        params.insert(p, v);
    }
    // With no column to write, the row is inserted with default values only.
    QString statement = cols.isEmpty()
        ? QStringLiteral("insert into %1 default values").arg(table)
        : QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(QStringLiteral(", ")),
                                                               marks.join(QStringLiteral(", ")));
    if (autoField)
        statement += QStringLiteral(" returning ") + autoField->name_;
    writeInTransaction(conn(), [&] {
        QSqlQuery q = sql::exec(conn(), statement, params);
        if (autoField) {
            if (!q.next())
                throw conn().recordError(QStringLiteral("数据库没有返回新行的编号（%1）。").arg(autoField->name_), QString());
            values[autoField->column_] = q.value(0).toLongLong();
        }
    });
    // Columns left empty now hold their defaults.
    for (int i = 0; i < dataFieldCount_; ++i) {
        const Field& f = *fields_[size_t(i)];
        if (!f.inTable_)
            continue;
        const ColumnInfo* c = info->column(f.name_);
        QVariant& v = values[f.column_];
        if ((!v.isValid() || v.isNull()) && c->defaultValue.isValid())
            v = c->defaultValue;
    }
}

void Query::writeUpdate(const QVariantList& original, QVariantList& values)
{
    const TableInfo* info = tableInfo();
    if (!info)
        throw os::Error(QStringLiteral("数据集 %1 不可更新").arg(objectName()));
    QStringList sets;
    QVariantMap params;
    for (int i = 0; i < dataFieldCount_; ++i) {
        const Field& f = *fields_[size_t(i)];
        // Only columns whose stored form changed are set; if nothing changed, no statement is run
        // at all.
        if (!f.inTable_ || sameStorage(original.value(f.column_), values.value(f.column_)))
            continue;
        const QString p = QStringLiteral("v%1").arg(i);
        sets << f.name_ + QStringLiteral(" = :") + p;
        params.insert(p, values.value(f.column_));
    }
    if (sets.isEmpty())
        return;
    const QString where = whereClause(original, params);
    writeInTransaction(conn(), [&] {
        QSqlQuery q = sql::exec(conn(), QStringLiteral("update %1 set %2 where %3")
                                            .arg(updateTable(), sets.join(QStringLiteral(", ")), where),
                                params);
        // Zero rows means the where clause found nothing: the row was changed or removed elsewhere
        // since it was read.
        if (q.numRowsAffected() == 0)
            throw conn().recordError(QStringLiteral("找不到要更新的行，数据可能已被他人修改或删除。"), QString());
    });
    // A Null written to a column that refuses Null was stored as the column's default.
    for (int i = 0; i < dataFieldCount_; ++i) {
        const Field& f = *fields_[size_t(i)];
        QVariant& v = values[f.column_];
        if (f.inTable_ && (!v.isValid() || v.isNull())) {
            const ColumnInfo* c = info->column(f.name_);
            if (c->notNull && c->defaultValue.isValid())
                v = c->defaultValue;
        }
    }
}

void Query::writeDelete(const QVariantList& original)
{
    if (!tableInfo())
        throw os::Error(QStringLiteral("数据集 %1 不可更新").arg(objectName()));
    QVariantMap params;
    const QString where = whereClause(original, params);
    writeInTransaction(conn(), [&] {
        QSqlQuery q = sql::exec(conn(), QStringLiteral("delete from %1 where %2").arg(updateTable(), where), params);
        if (q.numRowsAffected() == 0)
            throw conn().recordError(QStringLiteral("找不到要删除的行，数据可能已被他人修改或删除。"), QString());
    });
}

// --- cached updates ----------------------------------------------------------------------

void Query::setCachedUpdates(bool on)
{
    if (on == cachedUpdates_)
        return;
    // Switching cached updates off discards the changes not yet applied.
    if (!on && updatesPending())
        cancelUpdates();
    cachedUpdates_ = on;
}

bool Query::updatesPending() const
{
    // Updates are pending when deletions are queued, when a modified edit is open under cached
    // updates, or when any row is not marked Unchanged.
    if (!deleted_.empty() || (cachedUpdates_ && isEditing() && modified_))
        return true;
    for (int r = 0; r < store_.rowCount(); ++r)
        if (store_.status(r) != RowStore::RowStatus::Unchanged)
            return true;
    return false;
}

void Query::applyUpdates()
{
    checkBrowseMode();
    // If the same batch (generation_ unchanged) already committed under an unknown outcome, it is
    // not written again and is only marked done.
    if (updatesPending() && !settlePendingWrite(WriteKind::Apply)) {
        try {
            // All deletions, updates and inserts run in one transaction (the caller's, if one is
            // open), so they are stored together or not at all.
            writeInTransaction(conn(), [this] { writeUpdates(); });
        } catch (const CommitUnknown& e) {
            keepPending(e, {.kind = WriteKind::Apply, .generation = generation_});
            throw;
        }
    }
    // commitUpdates() is reached only when writing succeeded or was settled; a failure leaves
    // every row status in place for another try.
    commitUpdates();
}

void Query::writeUpdates()
{
    checkBrowseMode();
    written_.clear();
    // Deletions go first, then updates and inserts in row order.
    for (const DeletedRow& d : deleted_)
        writeDelete(d.original);
    std::vector<std::pair<int, QVariantList>> numbered;
    for (int r = 0; r < store_.rowCount(); ++r) {
        switch (store_.status(r)) {
        case RowStore::RowStatus::Modified: {
            QVariantList values = store_.row(r);
            writeUpdate(*store_.original(r), values);
            // The store is not touched here. The values as written wait in written_, so a failed
            // transaction leaves the dataset as it was.
            numbered.emplace_back(r, values);
            break;
        }
        case RowStore::RowStatus::Inserted: {
            QVariantList values = store_.row(r);
            writeInsert(values);
            numbered.emplace_back(r, values);
            break;
        }
        case RowStore::RowStatus::Unchanged:
            break;
        }
    }
    written_ = std::move(numbered);
}

void Query::commitUpdates()
{
    // Everything was written: only now mark it so.
    for (auto& [row, values] : written_) {
        // Rows past the end of the store are skipped.
        if (row >= store_.rowCount())
            continue;
        store_.setRow(row, values);
        Q_EMIT rowChanged(row);
    }
    written_.clear();
    for (int r = 0; r < store_.rowCount(); ++r) {
        store_.setStatus(r, RowStore::RowStatus::Unchanged);
        store_.dropOriginal(r);
    }
    deleted_.clear();
    ++generation_;
}

void Query::cancelUpdates()
{
    if (isEditing())
        cancel();
    // Walks backwards so that removing an inserted row does not shift rows not yet visited.
    for (int r = store_.rowCount() - 1; r >= 0; --r) {
        if (store_.status(r) == RowStore::RowStatus::Inserted) {
            store_.removeRow(r);
        } else if (store_.status(r) == RowStore::RowStatus::Modified) {
            store_.setRow(r, *store_.original(r));
            store_.setStatus(r, RowStore::RowStatus::Unchanged);
            store_.dropOriginal(r);
        }
    }
    // Deleted rows go back in reverse order at their recorded positions, clamped to the end.
    // Deleting row 2 twice restores the second row at 2 and then the first at 2, which puts them
    // back in their first order.
    for (auto it = deleted_.rbegin(); it != deleted_.rend(); ++it) {
        const int at = qMin(it->position, store_.rowCount());
        store_.insertRow(at, it->original);
        store_.setStatus(at, RowStore::RowStatus::Unchanged);
    }
    deleted_.clear();
    ++generation_;
    // The current row is clamped into the remaining rows, or is -1 if none remain.
    current_ = store_.rowCount() > 0 ? qBound(0, current_, store_.rowCount() - 1) : -1;
    bof_ = eof_ = store_.rowCount() == 0;
    Q_EMIT rowsReset();
    notifyData();
}

// --- master/detail -----------------------------------------------------------------------

DataSource* Query::masterSource() const { return master_; }

void Query::setMasterSource(DataSource* master)
{
    if (master_ == master)
        return;
    if (master_)
        disconnect(master_, nullptr, this, nullptr);
    master_ = master;
    if (!master)
        return;
    connect(master, &DataSource::currentChanged, this, &Query::masterChanged);
    connect(master, &DataSource::dataChanged, this, &Query::masterChanged);
    connect(master, &DataSource::recordChanged, this, [this](int) { masterChanged(); });
    // Parameters are taken from the master at once, which may open this dataset.
    masterChanged();
}

void Query::masterChanged()
{
    if (!master_ || !master_->dataSet() || sql_.isEmpty())
        return;
    Query* m = master_->dataSet();
    // While the master has controls disabled, its changes are ignored here.
    if (m->controlsDisabled())
        return;
    // A closed master closes the detail.
    if (!m->isActive()) {
        close();
        return;
    }
    bool changed = !isActive();
    for (const QString& name : parsed_.paramNames) {
        Field* f = m->findField(name);
        if (!f)
            continue;
        const QVariant v = f->paramValue();
        const QVariant old = params_.value(name.toLower());
        // Values are compared as sql::toStorage gives them; the detail is read again only when one
        // differs or when it is not open.
        if (!sameStorage(sql::toStorage(v), sql::toStorage(old)))
            changed = true;
        params_.insert(name.toLower(), v);
    }
    if (!changed)
        return;
    if (isActive()) {
        if (isEditing())
            cancel();
        state_ = DataSetState::Inactive;  // read again, without the close events
    }
    open();
}

// --- notifications -----------------------------------------------------------------------

void Query::disableControls() { ++disableCount_; }

void Query::enableControls()
{
    // Calls nest: only the enable that balances the last disable sends notifications, and an
    // enable without a disable is ignored.
    if (disableCount_ == 0 || --disableCount_ > 0)
        return;
    notifyState();
    notifyData();
}

void Query::notifyState()
{
    // Every notify call is suppressed while controls are disabled; enableControls() then sends the
    // state and data notices once.
    if (disableCount_ > 0)
        return;
    for (DataSource* ds : sources_)
        Q_EMIT ds->stateChanged();
}

void Query::notifyData()
{
    if (disableCount_ > 0)
        return;
    for (DataSource* ds : sources_) {
        Q_EMIT ds->dataChanged();
        // recordChanged(-1) stands for every field of the current record.
        Q_EMIT ds->recordChanged(-1);
    }
}

void Query::notifyRecord(int fieldIndex)
{
    if (disableCount_ > 0)
        return;
    for (DataSource* ds : sources_)
        Q_EMIT ds->recordChanged(fieldIndex);
}

void Query::notifyCurrent()
{
    if (disableCount_ > 0)
        return;
    for (DataSource* ds : sources_) {
        Q_EMIT ds->currentChanged();
        Q_EMIT ds->recordChanged(-1);
    }
}

}  // namespace db
