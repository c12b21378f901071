#pragma once
#include "platform/db/decimal.h"

#include <QDate>
#include <QString>
#include <functional>

namespace db {
class Connection;
}

// What the company owes its suppliers, counted by one set of rules shared by the statement of
// account (work table tdzdtemp) and the payables summary (work table bill_ysk_tmp), so that a
// supplier's figures are the same in both and one period's closing is the next one's opening:
// - a purchase order line counts when its order is not voided and its product name is not blank;
// - vouchers are payments (fPayType "0") and discounts ("1");
// - everything belongs to a supplier by the supplier's id (never by its code);
// - the period runs from its first to its last day, both included; whatever is dated before
//   the first day makes the opening balance;
// - amounts are summed exactly as stored, each column in its own scale, and converted once.
// Amounts are what the company owes: purchases raise them, payments and discounts lower them.
//
// Both rebuilds run in one transaction on the connection: they either replace the work table's
// rows completely or, on failure, leave the previous rows and throw the database error.
namespace reports {

struct Period {
    QDate first;
    QDate last;
};

// A supplier's figures for a period, exact.
struct SupplierBalance {
    db::Decimal opening;    // purchases minus vouchers before the period
    db::Decimal purchases;  // purchases in the period
    db::Decimal payments;   // payment vouchers in the period
    db::Decimal discounts;  // discount vouchers in the period
    int purchaseLines = 0;  // lines, payments and discounts counted in the period
    int paymentCount = 0;
    int discountCount = 0;
    db::Decimal closing() const { return opening + purchases - payments - discounts; }
};

SupplierBalance supplierBalance(db::Connection& connection, int supplierId, const Period& period);

// Rebuilds the statement of one supplier in tdzdtemp, rows in the order of display (id):
// opening balance "期初余额" dated the day before the first day; the period's purchase lines
// and their subtotal "小计"; unless withoutPayments, the payments and their subtotal; the
// period's discounts and their subtotal when there are any (also without payments); closing
// balance "期末余额" dated the last day. A subtotal over no rows has an empty amount.
void rebuildStatement(db::Connection& connection, int supplierId, const Period& period, bool withoutPayments);

// Rebuilds bill_ysk_tmp with one row per supplier whose name begins with namePrefix (trimmed;
// the user's own % and _ act as wildcards, a quote is a character; empty: every supplier):
// fqcje opening, fbqfs purchases, fbqsk payments and discounts, fqmje closing of the period.
// progress, when set, is told the percentage done after each step.
void rebuildPayablesSummary(db::Connection& connection, const QString& namePrefix, const Period& period,
                            const std::function<void(int)>& progress = {});

}  // namespace reports
