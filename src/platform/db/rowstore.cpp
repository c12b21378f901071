/*
 * Stores a dataset column by column: each column keeps one typed vector for its kind, Integer and
 * Real columns add a Null flag vector only once a Null arrives, and Text columns map each cell to
 * an id in a per-column dictionary found through an open-addressed hash table. Loading appends
 * cells column by column and row by row. Text cells are held back in pending buffers and resolved
 * in batches by storePending, which runs every kTextBatch rows from finishRow and finally from
 * finishLoading. After loading, insertCell, setCell and removeRow edit rows in place. keepOriginal
 * copies a row's values as read into originals_ so that cached updates can compare or restore
 * them.
 */
#include "platform/db/rowstore.h"

namespace db {

void RowStore::reset(const std::vector<ColumnKind>& kinds)
{
    // Clearing before resizing gives every column a freshly default-constructed Column, so no
    // dictionary, slot table, pending buffer or lastId survives from the previous layout.
    columns_.clear();
    columns_.resize(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        columns_[i].kind = kinds[i];
        if (kinds[i] == ColumnKind::Text) {
            // The empty entry puts real texts at id 1 and up, so textIds can use 0 for Null and
            // lastId 0 can mean that nothing was stored yet.
            columns_[i].dict.emplace_back();  // id 0 stands for Null
        }
    }
    status_.clear();
    originalIndex_.clear();
    originals_.clear();
    rows_ = 0;
}

// FNV-1a over the UTF-16 code units: cheap for the short texts of business rows.
uint32_t RowStore::hashText(QStringView s)
{
    uint64_t h = 1469598103934665603ULL;
    const char16_t* p = s.utf16();
    for (qsizetype i = 0, n = s.size(); i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ULL;
    }
    // Folds the 64-bit state to 32 bits by XORing its halves, because a slot keeps only 32 bits of
    // hash beside the id.
    return uint32_t(h ^ (h >> 32));
}

uint32_t RowStore::findOrAddText(Column& c, QStringView v, uint32_t h)
{
    // The table is created on first use with 64 slots and only ever doubles, so its size stays a
    // power of two and the mask can replace a modulo.
    if (c.slots.empty())
        c.slots.assign(64, 0);
    size_t mask = c.slots.size() - 1;
    // Linear probing starts at the hash's low bits and walks forward, wrapping through the mask,
    // until it finds the matching text or an empty slot; a used slot is never 0 because every
    // stored id is at least 1.
    size_t i = h & mask;
    // A slot holds the entry's hash and id together: a probe reads one place in memory.
    while (const uint64_t slot = c.slots[i]) {
        const uint32_t id = uint32_t(slot);
        // The stored hash is compared first, so most mismatches cost no string compare; setting
        // lastId lets the next lookup of the same text skip the probe.
        if (uint32_t(slot >> 32) == h && sameText(c.dict[id], v))
            return c.lastId = id;
        i = (i + 1) & mask;
    }
    // Not found: the probe stopped on an empty slot, which becomes the new entry's home, and the
    // entry's id is the next dict index.
    const uint32_t id = uint32_t(c.dict.size());
    c.dict.push_back(v.toString());
    c.slots[i] = (uint64_t(h) << 32) | id;
    // With 64 slots, adding the 32nd text makes dict.size() 33 (the Null entry counts), 66 > 64,
    // so the table doubles to 128 slots.
    if (c.dict.size() * 2 > c.slots.size()) {  // keep the table at most half full
        std::vector<uint64_t> grown(c.slots.size() * 2, 0);
        mask = grown.size() - 1;
        // Rehashing uses the hash kept in each slot's high half, so no text is hashed again; ids
        // do not change, so dict and textIds need no update.
        for (const uint64_t slot : c.slots) {
            if (!slot)
                continue;
            size_t j = (slot >> 32) & mask;
            while (grown[j])
                j = (j + 1) & mask;
            grown[j] = slot;
        }
        c.slots.swap(grown);
    }
    return c.lastId = id;
}

void RowStore::appendNull(int column)
{
    Column& c = columns_[size_t(column)];
    // The flag vector is created on the first Null and back-filled with false for the rows already
    // stored, which keeps nulls as long as the value vector.
    auto flagNull = [&c](size_t rowsBefore) {
        if (c.nulls.empty())
            c.nulls.assign(rowsBefore, false);
        c.nulls.push_back(true);
    };
    switch (c.kind) {
    case ColumnKind::Integer:
        flagNull(c.ints.size());
        c.ints.push_back(0);
        break;
    case ColumnKind::Real:
        flagNull(c.reals.size());
        c.reals.push_back(0.0);
        break;
    case ColumnKind::Text:
        c.pendingIds.push_back(0);  // stored by finishLoading()
        // Clearing previousHeld stops the next text from being marked as a repeat of a held-back
        // text that is no longer the previous cell; that repeat would resolve to this Null's id 0.
        c.previousHeld = false;
        break;
    case ColumnKind::Variant:
        // A default QVariant is invalid, which isNull and value report as Null.
        c.variants.emplace_back();
        break;
    }
}

void RowStore::appendVariant(int column, const QVariant& v)
{
    // Row -1 makes insertCell append. A text cell appended this way goes through appendText and is
    // held back like any other text.
    insertCell(-1, column, v);
}

void RowStore::finishLoading()
{
    // Only Text columns ever get pending ids, so the emptiness check skips every other column.
    for (Column& c : columns_)
        if (!c.pendingIds.empty())
            storePending(c);
}

// Looks the held-back texts up in passes over the batch: each pass asks for the memory that the
// next one reads (the slot, then the entry, then its characters), so a batch waits for memory
// about once instead of once per text.
void RowStore::storePending(Column& c)
{
    // n counts only the texts whose characters were held back (the kUnresolved entries);
    // pendingIds can be longer, because repeats, Nulls and lastId matches carry no characters.
    const size_t n = c.pendingEnds.size();
    std::vector<uint32_t> hashes(n);
    auto text = [&c](size_t k) {
        // pendingEnds holds each text's end offset, so text k runs from the previous end (0 for
        // the first) to its own; for example, ends {3, 3, 8} give lengths 3, 0 and 5.
        const uint32_t begin = k == 0 ? 0 : c.pendingEnds[k - 1];
        return QStringView(c.pendingChars.data() + begin, qsizetype(c.pendingEnds[k] - begin));
    };
    if (c.slots.empty())
        c.slots.assign(64, 0);
    // The mask is taken once here. findOrAddText can grow the table only in the final loop, and
    // the prefetch passes that use this mask run before that loop.
    const size_t mask = c.slots.size() - 1;
    for (size_t k = 0; k < n; ++k) {
        hashes[k] = hashText(text(k));
        // Pass 1 hashes every text and asks for its home slot.
        __builtin_prefetch(&c.slots[hashes[k] & mask]);
    }
    // Pass 2 asks for the dict entry where the home slot already holds the same hash, and pass 3
    // asks for that entry's characters; only home slots are checked, so entries further along a
    // probe chain are not prefetched.
    for (size_t k = 0; k < n; ++k)
        if (const uint64_t slot = c.slots[hashes[k] & mask]; slot && uint32_t(slot >> 32) == hashes[k])
            __builtin_prefetch(&c.dict[uint32_t(slot)]);
    for (size_t k = 0; k < n; ++k)
        if (const uint64_t slot = c.slots[hashes[k] & mask]; slot && uint32_t(slot >> 32) == hashes[k])
            __builtin_prefetch(c.dict[uint32_t(slot)].constData());
    // k walks the unresolved texts in the order in which appendText wrote their characters.
    size_t k = 0;
    uint32_t previous = 0;
    for (uint32_t id : c.pendingIds) {
        // kRepeat takes the id just stored for the previous cell. Any other id below kUnresolved
        // (0 for Null, or a lastId that appendText already matched) is stored as it is.
        if (id == kRepeat) {
            id = previous;
        } else if (id == kUnresolved) {
            const QStringView v = text(k);
            // Checking lastId first skips the probe for a text that recurs right after a Null,
            // where appendText could not mark it as a repeat.
            id = c.lastId != 0 && sameText(c.dict[c.lastId], v) ? c.lastId : findOrAddText(c, v, hashes[k]);
            ++k;
        }
        c.textIds.push_back(id);
        previous = id;
    }
    // Emptying the buffers starts the next batch. previousHeld is cleared because previousBegin
    // would otherwise point into the emptied pendingChars.
    c.pendingIds.clear();
    c.pendingChars.clear();
    c.pendingEnds.clear();
    c.previousHeld = false;
}

// Inserts a cell at row (or appends when row < 0), converting to the column's kind.
void RowStore::insertCell(int row, int column, const QVariant& v)
{
    Column& c = columns_[size_t(column)];
    // Both an invalid QVariant and a valid but null one count as Null.
    const bool null = !v.isValid() || v.isNull();
    // put appends when row < 0 and otherwise inserts before row, shifting the later cells down.
    auto put = [row](auto& vec, auto value) {
        if (row < 0)
            vec.push_back(value);
        else
            vec.insert(vec.begin() + row, value);
    };
    // The Null flags exist from a column's first Null on.
    auto putNull = [&](size_t rowsBefore) {
        if (c.nulls.empty()) {
            // While a column has no flags, a non-Null cell adds none, so nulls stays empty for a
            // column without Nulls.
            if (!null)
                return;
            // rowsBefore is read before the value is put, so the back-fill covers exactly the
            // existing rows and put then places the new flag at row.
            c.nulls.assign(rowsBefore, false);
        }
        put(c.nulls, null);
    };
    switch (c.kind) {
    case ColumnKind::Integer:
        putNull(c.ints.size());
        put(c.ints, null ? qint64(0) : v.toLongLong());
        break;
    case ColumnKind::Real:
        putNull(c.reals.size());
        put(c.reals, null ? 0.0 : v.toDouble());
        break;
    case ColumnKind::Text:
        // Pending ids can only extend the end of the column, so a text inserted at a row is
        // resolved at once through textId; an appended text takes the held-back path.
        if (row >= 0)
            put(c.textIds, null ? uint32_t(0) : textId(c, v.toString()));
        else if (null) {
            c.pendingIds.push_back(0);  // stored by finishLoading()
            c.previousHeld = false;
        }
        else
            appendText(column, v.toString());
        break;
    case ColumnKind::Variant:
        put(c.variants, null ? QVariant() : v);
        break;
    }
}

void RowStore::setCell(int row, int column, const QVariant& v)
{
    Column& c = columns_[size_t(column)];
    const bool null = !v.isValid() || v.isNull();
    const size_t r = size_t(row);
    // Uses the same lazy scheme as insertCell, except that the flag at r is overwritten; rows is
    // the value vector's length, which already includes r.
    auto setNull = [&](size_t rows) {
        if (c.nulls.empty()) {
            if (!null)
                return;
            c.nulls.assign(rows, false);
        }
        c.nulls[r] = null;
    };
    switch (c.kind) {
    case ColumnKind::Integer:
        c.ints[r] = null ? 0 : v.toLongLong();
        setNull(c.ints.size());
        break;
    case ColumnKind::Real:
        c.reals[r] = null ? 0.0 : v.toDouble();
        setNull(c.reals.size());
        break;
    case ColumnKind::Text:
        // The text is resolved immediately, and the dict entry of the replaced text is left in
        // place.
        c.textIds[r] = null ? 0 : textId(c, v.toString());
        break;
    case ColumnKind::Variant:
        c.variants[r] = null ? QVariant() : v;
        break;
    }
}

bool RowStore::isNull(int row, int column) const
{
    const Column& c = columns_[size_t(column)];
    const size_t r = size_t(row);
    switch (c.kind) {
    case ColumnKind::Integer:
    case ColumnKind::Real:
        return c.isNullAt(r);
    case ColumnKind::Text:
        // Id 0 is the empty dict entry reserved for Null.
        return c.textIds[r] == 0;
    case ColumnKind::Variant:
        return !c.variants[r].isValid() || c.variants[r].isNull();
    }
    return true;
}

void RowStore::total(int column, qint64& count, qint64& intSum, double& realSum) const
{
    const Column& c = columns_[size_t(column)];
    count = 0;
    intSum = 0;
    realSum = 0;
    // For example, an Integer column holding 5, Null, 7 gives count 2 and intSum 12, while realSum
    // stays 0.
    const size_t n = size_t(rows_);
    auto sum = [&](const auto& cells, auto& into) {
        for (size_t r = 0; r < n; ++r)
            if (!c.isNullAt(r)) {
                ++count;
                into += cells[r];
            }
    };
    switch (c.kind) {
    case ColumnKind::Integer: sum(c.ints, intSum); break;
    case ColumnKind::Real: sum(c.reals, realSum); break;
    case ColumnKind::Text:
        for (size_t r = 0; r < n; ++r)
            count += c.textIds[r] != 0;
        break;
    case ColumnKind::Variant:
        for (size_t r = 0; r < n; ++r)
            count += !isNull(int(r), column);
        break;
    }
}

QVariant RowStore::value(int row, int column) const
{
    const Column& c = columns_[size_t(column)];
    const size_t r = size_t(row);
    switch (c.kind) {
    case ColumnKind::Integer:
        // A Null Integer or Real cell still holds 0 in the value vector, so the flag decides.
        return c.isNullAt(r) ? QVariant() : QVariant(c.ints[r]);
    case ColumnKind::Real:
        return c.isNullAt(r) ? QVariant() : QVariant(c.reals[r]);
    case ColumnKind::Text:
        return c.textIds[r] == 0 ? QVariant() : QVariant(c.dict[c.textIds[r]]);
    case ColumnKind::Variant:
        return c.variants[r];
    }
    return {};
}

qint64 RowStore::integer(int row, int column) const
{
    const Column& c = columns_[size_t(column)];
    // The fast path returns the stored 0 for a Null Integer cell. Other kinds convert through
    // value, where Null becomes an invalid QVariant that converts to 0.
    return c.kind == ColumnKind::Integer ? c.ints[size_t(row)] : value(row, column).toLongLong();
}

double RowStore::real(int row, int column) const
{
    const Column& c = columns_[size_t(column)];
    if (c.kind == ColumnKind::Real)
        return c.reals[size_t(row)];
    // Integer cells are widened directly instead of going through a QVariant.
    if (c.kind == ColumnKind::Integer)
        return double(c.ints[size_t(row)]);
    return value(row, column).toDouble();
}

QString RowStore::text(int row, int column) const
{
    const Column& c = columns_[size_t(column)];
    // A Null Text cell has id 0 and yields the empty dict entry, an empty string.
    return c.kind == ColumnKind::Text ? c.dict[c.textIds[size_t(row)]] : value(row, column).toString();
}

QVariantList RowStore::row(int row) const
{
    QVariantList values;
    values.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        values << value(row, c);
    return values;
}

void RowStore::setRow(int row, const QVariantList& values)
{
    // Extra values are ignored, and columns without a value keep their cells.
    for (int c = 0; c < columnCount() && c < values.size(); ++c)
        setCell(row, c, values[c]);
}

void RowStore::insertRow(int row, const QVariantList& values)
{
    // Columns past the end of values get an invalid QVariant, that is Null.
    for (int c = 0; c < columnCount(); ++c)
        insertCell(row, c, c < values.size() ? values[c] : QVariant());
    // A new row has no original: keepOriginal refuses Inserted rows, and original() returns
    // nullptr for index -1.
    status_.insert(status_.begin() + row, RowStatus::Inserted);
    originalIndex_.insert(originalIndex_.begin() + row, -1);
    ++rows_;
}

void RowStore::removeRow(int row)
{
    const size_t r = size_t(row);
    for (Column& c : columns_) {
        switch (c.kind) {
        case ColumnKind::Integer:
            c.ints.erase(c.ints.begin() + row);
            // The flag vector is erased only if it exists, which keeps its length equal to the
            // value vector's.
            if (!c.nulls.empty())
                c.nulls.erase(c.nulls.begin() + row);
            break;
        case ColumnKind::Real:
            c.reals.erase(c.reals.begin() + row);
            if (!c.nulls.empty())
                c.nulls.erase(c.nulls.begin() + row);
            break;
        case ColumnKind::Text:
            c.textIds.erase(c.textIds.begin() + row);
            break;
        case ColumnKind::Variant:
            c.variants.erase(c.variants.begin() + row);
            break;
        }
    }
    status_.erase(status_.begin() + row);
    originalIndex_.erase(originalIndex_.begin() + row);
    Q_UNUSED(r);
    --rows_;
}

void RowStore::addColumn(ColumnKind kind)
{
    Column c;
    c.kind = kind;
    const size_t n = size_t(rows_);
    switch (kind) {
    // A new column is Null in every row. Integer and Real columns get a flag vector already filled
    // with true, because a missing flag vector would mean that no cell is Null.
    case ColumnKind::Integer: c.ints.assign(n, 0); c.nulls.assign(n, true); break;
    case ColumnKind::Real: c.reals.assign(n, 0.0); c.nulls.assign(n, true); break;
    // Text columns reserve id 0 for Null, as reset does.
    case ColumnKind::Text: c.dict.emplace_back(); c.textIds.assign(n, 0); break;
    case ColumnKind::Variant: c.variants.assign(n, QVariant()); break;
    }
    columns_.push_back(std::move(c));
}

const QVariantList* RowStore::original(int row) const
{
    const int i = originalIndex_[size_t(row)];
    return i < 0 ? nullptr : &originals_[size_t(i)];
}

void RowStore::keepOriginal(int row)
{
    // Only the first change of a stored row keeps a copy, so later edits never overwrite the
    // values as read; Inserted rows have nothing to go back to.
    if (originalIndex_[size_t(row)] >= 0 || status_[size_t(row)] == RowStatus::Inserted)
        return;
    originalIndex_[size_t(row)] = int32_t(originals_.size());
    // this-> is needed because the parameter named row hides the member function row().
    originals_.push_back(this->row(row));
}

void RowStore::dropOriginal(int row)
{
    originalIndex_[size_t(row)] = -1;  // the kept copy stays in originals_ until reset
}

size_t RowStore::memoryUsage() const
{
    // Estimates from capacities: one byte per RowStatus, 4 per index and text id, 8 per qint64,
    // double and slot, and one bit per Null flag; each dict string counts as 24 bytes plus 2 bytes
    // per UTF-16 unit of capacity.
    size_t bytes = status_.capacity() + originalIndex_.capacity() * 4;
    for (const Column& c : columns_) {
        bytes += c.ints.capacity() * 8 + c.reals.capacity() * 8 + c.textIds.capacity() * 4
                 + c.variants.capacity() * sizeof(QVariant) + c.nulls.capacity() / 8;
        for (const QString& s : c.dict)
            bytes += 24 + size_t(s.capacity()) * 2;
        bytes += c.slots.capacity() * 8;
    }
    return bytes;
}

}  // namespace db
