#pragma once
#include "platform/db/connection.h"

namespace data {

// Brings the product code of the order lines (tSellOutSub.fProductCode) of a database made by an
// earlier build to the current rule: when the database keeps that column and its triggers differ
// from the schema's (or some are missing), replaces them with the schema's and computes every
// line's code again, all in one transaction; two workstations opening at once do it once. A
// database whose triggers are current costs one read of the catalogue; one without the column
// is left as it is. Throws DatabaseError when the database refuses (nothing is then changed).
void updateLineProducts(db::Connection& connection);

}  // namespace data
