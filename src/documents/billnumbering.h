#pragma once
#include "platform/db/connection.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>

// Document counters (table tbilltype): internal ids and document numbers.
//
// Every value is issued by one atomic statement in a write transaction of its own, on a
// connection of its own (see counterConnection), committed at once: two workstations never receive the same value, and a
// value never rolls back with a document's save.
namespace documents {

// Document types: the rows of tbilltype.
enum BillType { PurchaseOrder = 2, PaymentVoucher = 16 };

// The computer's date as documents use it (dates of issue, audit and void; numbers).
QDate today();
// Replaces the clock (tests); an empty function restores the system clock.
void setTodayProvider(std::function<QDate()> provider);

// A connection of its own on the database of `documents`, so that a counter never becomes
// part of a transaction on `documents`. Made the first time it is asked for and opened again
// when `documents` was pointed at another database; owned by `documents`.
// Throws when `documents` is not open or the connection cannot be opened.
db::Connection& counterConnection(db::Connection& documents);

// Where a document number's prefix comes from: the company record's fXstag (purchase orders,
// passed in by the caller) or the counter row's fcode (vouchers).
enum class PrefixSource { Company, Counter };

// prefix + year (4 digits) + month (2 digits) + the sequence with at least four digits
// (a longer one is written whole); blanks at both ends are removed.
QString formatBillNumber(const QString& prefix, const QDate& date, qint64 sequence);

// The next internal id of the type (finnumber + 1). Throws os::Error naming the cause when the
// counter row is missing or its finnumber is empty; nothing is changed then.
qint64 issueInternalId(db::Connection& counters, int billType);

struct IssuedNumber {
    QString number;
    qint64 sequence = 0;
};

// The next document number of the type, dated today(): the sequence restarts at 1 when the
// month of the counter's fdate differs from the current month (the year is not compared), and
// fdate becomes today. Throws os::Error naming the cause (missing counter row, empty fdate,
// empty foutnumber in the current month, empty prefix); nothing is changed then.
IssuedNumber issueBillNumber(db::Connection& counters, int billType, PrefixSource source,
                             const QVariant& companyPrefix = QVariant());

}  // namespace documents
