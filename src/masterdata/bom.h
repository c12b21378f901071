#pragma once
#include "platform/db/connection.h"
#include "platform/db/query.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// Bill-of-materials rules over the cached lines of one product (a dataset of tBOM rows with
// fParentID, fPartID, fQty): the check of a part, the copy of another product's lines, and
// what must hold before the lines are written.
namespace masterdata {

enum class BomPartCheck { Ok, SameAsParent, Exists, Ancestor };

// The message of a refused part ("不能与父件相同！", ...); empty for Ok.
QString bomCheckMessage(BomPartCheck result);

// Checks partId as a part of parentId: the product itself; a part already among the product's
// lines, saved (the stored check) or in cachedParts (the other lines as they stand unsaved);
// a product whose bill of materials holds the product at any depth.
BomPartCheck checkBomPart(db::Connection& connection, qint64 parentId, qint64 partId,
                          const QList<qint64>& cachedParts);

// The parts of the lines of bom, the row exceptRow left out (lines without a part skipped).
QList<qint64> bomParts(const db::Query& bom, int exceptRow = -1);

// The first line of bom without a part (-1 when every line has one).
int firstLineWithoutPart(const db::Query& bom);

struct BomLine {
    qint64 partId = 0;
    QVariant qty;
};

// The saved lines of a product through copyBom ("Select fPartID,fQty from tBOM where
// fParentID=:ProductID"), read again for productId, in the order it returns them; lines
// without a part are left out.
QList<BomLine> readBomLines(db::Query& copyBom, qint64 productId);

// Appends a cached line (fParentID, fPartID, fQty) to bom for every source line whose part
// passes checkBomPart against the lines already there and those appended before it; returns
// the refused ones with the reason. A refused part appends nothing.
QList<QPair<BomLine, BomPartCheck>> appendBomLines(db::Query& bom, db::Connection& connection, qint64 parentId,
                                                   const QList<BomLine>& lines);

}  // namespace masterdata
