#pragma once
#include "platform/db/connection.h"
#include "platform/db/query.h"

#include <QString>

namespace data {

// Bill-of-materials check before a component is added to a product:
// 1 when the component already is a saved line of the product's bill of materials;
// 2 when the component is an ancestor of the product (its bill of materials, at any depth,
//   holds the product), so adding it would make a cycle;
// 0 when it may be added.
int pBomPartChedk(db::Connection& connection, int parentId, int partId);

// Parameters of the delivery statistics; texts are trimmed, an empty text filters nothing.
struct RptCpshtjParams {
    QString ddh;       // supplier's order number of the line (prefix)
    QString tag1;      // document type: "2" (or empty) purchase orders; any other type has no rows
    QString fKH;       // supplier code (exact)
    QString fshch;     // delivery vehicle number (prefix)
    QString fcpcode;   // product code (exact; the product found by the line's texts)
    QString fcpname;   // product name (prefix)
    QString fspec;     // size (prefix)
    QString fywy;      // salesman name (exact)
    QString startday;  // first day "yyyy-MM-dd", included
    QString endday;    // last day "yyyy-MM-dd", included
};

// Delivery statistics: one row per supplier, product (name, size, colour, unit) and unit price
// over the lines of the orders dated in the period that are not voided; quantity and amount
// summed. Columns fresid (lowest line id of the row, its key), 客户名称, 品名, 规格, 颜色, 单位,
// 数量, 单价, 金额. Texts alike but for case fall in one row, spelt as on one of its lines (on
// SQLite the lowest). Rows in order of supplier code and name, product texts, unit price and
// supplier id. Sets the query's statement and parameters and opens it.
// Throws os::Error for a period date that is not a date.
void openRptCpshtj(db::Query& query, const RptCpshtjParams& params);

// The statement openRptCpshtj runs for these filters: a condition (and a parameter of the same
// name) for each filter that is set; :startday and :endday always.
QString rptCpshtjSql(const RptCpshtjParams& params = {});

}  // namespace data
