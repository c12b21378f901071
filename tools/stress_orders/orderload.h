#pragma once
// Orders saved through the purchase order window by several processes on one database, and
// the checks that the saved data is whole. Shared by stress_orders and crash_orders.
#include "windowtools.h"

#include <QString>
#include <QStringList>

#include <QTemporaryDir>
#include <memory>

namespace orderload {

using tools::say;
// The value after `name` on the command line, or the fallback.
QString option(const QStringList& args, const QString& name, const QString& fallback);
// The folder given by --dir (made when missing), else a temporary folder kept in `tmp`.
QString workFolder(const QStringList& args, std::unique_ptr<QTemporaryDir>& tmp);

// A new database for the runs (an older one at the path is removed), with 20 suppliers and
// condb.udl beside it; returns the path of the data-link file.
QString createDatabase(const QString& path);
// The same on a PostgreSQL server ("host=... port=... user=... dbname=<database to administer
// from>"): the database purchasing_stress made anew there, condb.udl in dir.
QString createPostgresDatabase(const QString& connInfo, const QString& dir);

// The worker: saves `orders` orders of three lines through the order window (new order,
// supplier, three lines, 保存 with the whole chain and printing to a PDF), one after the other.
// Line 1 names a product of its own, lines 2 and 3 products that every worker uses, so
// registration and the price list meet on the same rows. With vouchers > 0 it also saves that
// many vouchers through the voucher window, one after each order (source "W<worker>-<n>").
// Prints "saved N" after each order and every message box it meets; returns the number of
// saves (orders and vouchers) that failed.
int runWorker(const QString& udlPath, int worker, int orders, int vouchers = 0);

// What a sound database holds after any number of saves, finished or cut off:
// integrity_check ok (SQLite); every order has its three lines; every line's product is registered once
// and priced for the order's supplier; ids, numbers, manual numbers and product codes are
// unique; with expectedOrders >= 0, exactly that many orders; with expectedVouchers >= 0, exactly
// that many vouchers, each saved once, with unique ids and numbers. Returns the problems found
// (empty when sound).
QStringList check(const QString& udlPath, qint64 expectedOrders = -1, qint64 expectedVouchers = -1);

// Counts of orders, lines, products, price rows and vouchers, for the report.
QString summary(const QString& udlPath);

}  // namespace orderload
