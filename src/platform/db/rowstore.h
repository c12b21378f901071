#pragma once
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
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

    // Loading: append one cell at a time, row by row. Inline: called for every cell of a load.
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
    void appendText(int column, const QString& v)
    {
        Column& c = columns_[size_t(column)];
        if (c.kind != ColumnKind::Text)
            return appendVariant(column, v);
        c.textIds.push_back(textId(c, v));
    }
    void appendNull(int column);
    void appendVariant(int column, const QVariant& v);  // converts to the column's kind
    void finishRow();  // after every column of a new row was appended

    QVariant value(int row, int column) const;  // Null as an invalid QVariant
    bool isNull(int row, int column) const;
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
        uint32_t lastId = 0;            // the value stored last: neighbouring rows often repeat it
        std::vector<QVariant> variants;
        std::vector<bool> nulls;        // Integer and Real columns; empty while the column has no Null
        bool isNullAt(size_t row) const { return !nulls.empty() && nulls[row]; }
    };
    uint32_t textId(Column& c, const QString& v)
    {
        return c.lastId != 0 && sameText(c.dict[c.lastId], v) ? c.lastId : findOrAddText(c, v);
    }
    uint32_t findOrAddText(Column& c, const QString& v);
    static bool sameText(const QString& a, const QString& b)
    {
        const qsizetype n = a.size();
        if (n != b.size())
            return false;
        const QChar* x = a.constData();
        const QChar* y = b.constData();
        for (qsizetype i = 0; i < n; ++i)
            if (x[i] != y[i])
                return false;
        return true;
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
