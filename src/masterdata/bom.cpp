/*
 * Bill-of-materials helpers over a cached tBOM dataset. checkBomPart runs two cheap local tests
 * and then the stored check pBomPartChedk; bomParts supplies the cached part ids it compares
 * against. readBomLines reads another product's saved lines, and appendBomLines copies them into
 * the cache, adding each appended part to its own list so that later lines are checked against it
 * too.
 */
#include "masterdata/bom.h"

#include "data/storedqueries.h"

namespace masterdata {

namespace {
const QString kParent = QStringLiteral("fParentID");
const QString kPart = QStringLiteral("fPartID");
const QString kQty = QStringLiteral("fQty");
}  // namespace

// Ok and any value outside the enum give an empty string.
QString bomCheckMessage(BomPartCheck result)
{
    switch (result) {
    case BomPartCheck::Ok:
        break;
    case BomPartCheck::SameAsParent:
        return QStringLiteral("不能与父件相同！");
    case BomPartCheck::Exists:
        return QStringLiteral("当前子件已经存在！");
    case BomPartCheck::Ancestor:
        return QStringLiteral("选择的子件是当前产品的父类！");
    }
    return QString();
}

BomPartCheck checkBomPart(db::Connection& connection, qint64 parentId, qint64 partId, const QList<qint64>& cachedParts)
{
    // The tests run in order: the product itself, then the unsaved lines, then the database, so a
    // part already cached is refused as Exists without a query.
    if (partId == parentId)
        return BomPartCheck::SameAsParent;
    if (cachedParts.contains(partId))
        return BomPartCheck::Exists;
    // The stored check's answer maps 1 to Exists and 2 to Ancestor; any other value counts as Ok.
    switch (data::pBomPartChedk(connection, int(parentId), int(partId))) {
    case 1:
        return BomPartCheck::Exists;
    case 2:
        return BomPartCheck::Ancestor;
    default:
        return BomPartCheck::Ok;
    }
}

QList<qint64> bomParts(const db::Query& bom, int exceptRow)
{
    QList<qint64> parts;
    const int part = bom.fieldIndex(kPart);
    if (!bom.isActive() || part < 0)
        return parts;
    // Example: rows 0, 1 and 2 holding parts 5, null and 7, with exceptRow 2, give {5}.
    for (int r = 0; r < bom.recordCount(); ++r) {
        if (r == exceptRow)
            continue;
        const QVariant v = bom.valueAt(r, part);
        if (v.isValid() && !v.isNull())
            parts << v.toLongLong();
    }
    return parts;
}

int firstLineWithoutPart(const db::Query& bom)
{
    const int part = bom.fieldIndex(kPart);
    if (!bom.isActive() || part < 0)
        return -1;
    for (int r = 0; r < bom.recordCount(); ++r) {
        const QVariant v = bom.valueAt(r, part);
        if (!v.isValid() || v.isNull())
            return r;
    }
    return -1;
}

QList<BomLine> readBomLines(db::Query& q, qint64 productId)
{
    q.setParam(QStringLiteral("ProductID"), productId);
    // The same query serves any product: the parameter is set first, then an open query is read
    // again and a closed one opened.
    if (q.isActive())
        q.requery();
    else
        q.open();
    QList<BomLine> lines;
    db::Field& part = q.fieldByName(kPart);
    db::Field& qty = q.fieldByName(kQty);
    // The loop leaves the query's cursor past the last row.
    for (q.first(); !q.eof(); q.next())
        if (!part.isNull())
            lines.append({part.asInteger(), qty.paramValue()});
    return lines;
}

QList<QPair<BomLine, BomPartCheck>> appendBomLines(db::Query& bom, db::Connection& connection, qint64 parentId,
                                                   const QList<BomLine>& lines)
{
    QList<QPair<BomLine, BomPartCheck>> refused;
    // present grows with each appended line, so lines with parts 4 and 4 append the first and
    // refuse the second as Exists.
    QList<qint64> present = bomParts(bom);
    for (const BomLine& line : lines) {
        const BomPartCheck check = checkBomPart(connection, parentId, line.partId, present);
        if (check != BomPartCheck::Ok) {
            refused.append({line, check});
            continue;
        }
        bom.append();
        try {
            bom.fieldByName(kParent).setAsInteger(parentId);
            bom.fieldByName(kPart).setAsInteger(line.partId);
            bom.fieldByName(kQty).setValue(line.qty);
            bom.post();
        } catch (...) {
            // No line without a part stays behind.
            if (bom.state() == db::DataSetState::Insert)
                bom.cancel();
            throw;
        }
        present << line.partId;
    }
    return refused;
}

}  // namespace masterdata
