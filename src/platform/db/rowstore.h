#pragma once
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <cstring>
#include <vector>

namespace db {

// Rows of a dataset in typed columns: integers and scaled decimals as 64-bit integers,
// doubles, texts through a per-column dictionary (one small index per cell), and anything
// else as QVariant. A million report lines fit in a few hundred megabytes.
class RowStore {
public:
    enum class ColumnKind : uint8_t { Integer, Real, Text, Variant };
    enum class RowStatus : uint8_t { Unchanged, Modified, Inserted };

    void reset(const std::vector<ColumnKind>& kinds);
    void clear() { reset({}); }
    int rowCount() const { return rows_; }
    int columnCount() const { return int(columns_.size()); }
    ColumnKind kind(int column) const { return columns_[size_t(column)].kind; }

    // Loading: append one cell at a time, row by row, then finishLoading() before the rows are
    // read. Texts are held back and looked up in the dictionary a batch of rows at a time, so
    // the memory reads of a batch overlap. Inline: called for every cell of a load.
    void appendInteger(int column, qint64 v)
    {
        Column& c = columns_[size_t(column)];
        if (c.kind != ColumnKind::Integer)
            return appendVariant(column, v);
        c.ints.push_back(v);
        if (!c.nulls.empty())
            c.nulls.push_back(false);
    }
    void appendReal(int column, double v)
    {
        Column& c = columns_[size_t(column)];
        if (c.kind != ColumnKind::Real)
            return appendVariant(column, v);
        c.reals.push_back(v);
        if (!c.nulls.empty())
            c.nulls.push_back(false);
    }
    void appendText(int column, QStringView v)
    {
        Column& c = columns_[size_t(column)];
        if (c.kind != ColumnKind::Text)
            return appendVariant(column, v.toString());
        // Neighbouring rows often repeat a text: compared with the previous cell's characters,
        // which are still in the cache (the dictionary's copy mostly is not).
        if (c.previousHeld) {
            const uint32_t end = uint32_t(c.pendingChars.size());
            if (sameText(QStringView(c.pendingChars.data() + c.previousBegin, qsizetype(end - c.previousBegin)), v)) {
                c.pendingIds.push_back(kRepeat);
                return;
            }
        } else if (c.pendingIds.empty() && c.lastId != 0 && sameText(c.dict[c.lastId], v)) {
            c.pendingIds.push_back(c.lastId);
            return;
        }
        c.pendingIds.push_back(kUnresolved);
        c.previousBegin = uint32_t(c.pendingChars.size());
        c.pendingChars.insert(c.pendingChars.end(), v.begin(), v.end());
        c.pendingEnds.push_back(uint32_t(c.pendingChars.size()));
        c.previousHeld = true;
    }
    void appendNull(int column);
    void appendVariant(int column, const QVariant& v);  // converts to the column's kind
    void finishRow()  // after every column of a new row was appended
    {
        status_.push_back(RowStatus::Unchanged);
        originalIndex_.push_back(-1);
        if (++rows_ % kTextBatch == 0)
            finishLoading();
    }
    void finishLoading();  // stores the texts held back

    QVariant value(int row, int column) const;  // Null as an invalid QVariant
    bool isNull(int row, int column) const;
    // Over every row in one pass: the non-Null cells of a column, and the sum of an Integer
    // (intSum) or Real (realSum) column; other kinds are only counted.
    void total(int column, qint64& count, qint64& intSum, double& realSum) const;
    qint64 integer(int row, int column) const;
    double real(int row, int column) const;
    QString text(int row, int column) const;

    QVariantList row(int row) const;
    void setRow(int row, const QVariantList& values);
    void setValue(int row, int column, const QVariant& v) { setCell(row, column, v); }
    void insertRow(int row, const QVariantList& values);
    void removeRow(int row);
    void addColumn(ColumnKind kind);  // a new column, Null in every row

    // Cached updates: each row's status and, for changed rows, its values as read.
    RowStatus status(int row) const { return status_[size_t(row)]; }
    void setStatus(int row, RowStatus s) { status_[size_t(row)] = s; }
    const QVariantList* original(int row) const;  // nullptr for unchanged and inserted rows
    void keepOriginal(int row);                   // before the first change of a stored row
    void dropOriginal(int row);
    size_t memoryUsage() const;

private:
    struct Column {
        ColumnKind kind = ColumnKind::Variant;
        std::vector<qint64> ints;
        std::vector<double> reals;
        std::vector<uint32_t> textIds;  // index into dict; 0 = Null
        std::vector<QString> dict;      // dict[0] unused
        std::vector<uint64_t> slots;    // open addressing: hash << 32 | dict id; 0 = empty
        // Appended texts not yet stored: an id each (kUnresolved: not yet looked up; kRepeat: the
        // previous cell's), and the characters of the unresolved ones, one after the other.
        std::vector<uint32_t> pendingIds;
        std::vector<QChar> pendingChars;
        std::vector<uint32_t> pendingEnds;
        uint32_t previousBegin = 0;     // where the last held-back text starts in pendingChars
        bool previousHeld = false;      // the previous cell is that held-back text
        uint32_t lastId = 0;            // the value stored last: neighbouring rows often repeat it
        std::vector<QVariant> variants;
        std::vector<bool> nulls;        // Integer and Real columns; empty while the column has no Null
        bool isNullAt(size_t row) const { return !nulls.empty() && nulls[row]; }
    };
    static constexpr int kTextBatch = 256;
    static constexpr uint32_t kUnresolved = 0xFFFFFFFFu;
    static constexpr uint32_t kRepeat = 0xFFFFFFFEu;
    uint32_t textId(Column& c, QStringView v)
    {
        return c.lastId != 0 && sameText(c.dict[c.lastId], v) ? c.lastId : findOrAddText(c, v, hashText(v));
    }
    uint32_t findOrAddText(Column& c, QStringView v, uint32_t hash);
    void storePending(Column& c);
    static uint32_t hashText(QStringView s);
    static bool sameText(QStringView a, QStringView b)
    {
        return a.size() == b.size()
               && (a.isEmpty() || std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0);
    }
    void setCell(int row, int column, const QVariant& v);
    void insertCell(int row, int column, const QVariant& v);

    std::vector<Column> columns_;
    std::vector<RowStatus> status_;
    std::vector<int32_t> originalIndex_;  // -1 or index into originals_
    std::vector<QVariantList> originals_;
    int rows_ = 0;
};

}  // namespace db
