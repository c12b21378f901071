/*
 * Builds a fresh database, drives the purchase order and voucher windows of one workstation
 * against it, and then inspects what was saved. createDatabase or createPostgresDatabase makes the
 * database, writes condb.udl and seeds settings and 20 suppliers through addStartingRows. Each
 * worker process calls runWorker with that data-link path; it opens its own TdmClient and windows,
 * triggers their actions, and counts a save as failed when the record stays in edit or a message
 * box appears. check and summary each open their own connection, and number turns a failing query
 * into -1, so a broken statement is reported as a problem instead of aborting.
 */
#include "orderload.h"

#include "data/database.h"
#include "data/datamodule.h"
#include "data/global.h"
#include "documents/customerout.h"
#include "platform/db/connection.h"
#include "platform/os/errors.h"
#include "platform/os/messages.h"
#include "platform/report/report.h"
#include "platform/widgets/dblookupcombo.h"
#include "pgdatabase.h"
#include "voucherentry.h"
#include "windowtools.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace orderload {

using tools::control;

namespace {

void addLine(TfrmCustomerOut* w, const QString& name, const QString& specText, const QString& price, int qty)
{
    db::Query* d = w->detailQuery();
    // Values are written after acAddLine is triggered, so they land on whichever detail row that
    // action leaves current; post then ends that row's edit.
    control<QAction>(w, "acAddLine")->trigger();
    d->fieldByName(QStringLiteral("FNAME")).setAsString(name);
    d->fieldByName(QStringLiteral("FSPEC")).setAsString(specText);
    d->fieldByName(QStringLiteral("FUNITS")).setAsString(QStringLiteral("个"));
    d->fieldByName(QStringLiteral("fUnitPrice")).setAsString(price);
    d->fieldByName(QStringLiteral("fQty")).setAsString(QString::number(qty));
    d->post();
}

// Runs a statement returning one number; -1 when it fails.
qint64 number(db::Connection& c, const QString& sql)
{
    try {
        const QVariant v = c.scalar(sql);
        // An invalid QVariant is reported as -1, the same as a thrown error; callers that compare
        // with 0 or an expected count therefore see a failed query as a problem.
        return v.isValid() ? v.toLongLong() : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

QString option(const QStringList& args, const QString& name, const QString& fallback)
{
    const int i = args.indexOf(name);
    // Only the first occurrence of name counts, and a name that ends the list with no value after
    // it gives the fallback, e.g. {"--procs"} yields the fallback.
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

QString workFolder(const QStringList& args, std::unique_ptr<QTemporaryDir>& tmp)
{
    QString dir = option(args, QStringLiteral("--dir"), QString());
    if (dir.isEmpty()) {
        // The temporary folder lives as long as the caller's tmp pointer; when that pointer is
        // destroyed the folder and the database in it are removed.
        tmp = std::make_unique<QTemporaryDir>();
        dir = tmp->path();
    }
    // Also creates a --dir that does not exist yet; the result of mkpath is ignored.
    QDir().mkpath(dir);
    return dir;
}

namespace {

// The settings and the 20 suppliers every run starts from.
void addStartingRows(const QString& udl)
{
    db::Connection c(QStringLiteral("setup"));
    c.setConnectionString(QStringLiteral("FILE NAME=") + udl);
    c.open();
    // Touches every row of tCompanyInfo, so each run starts from the same settings.
    c.execute(QStringLiteral("update tCompanyInfo set frows = 50, fXstag = 'CG'"));
    // Supplier codes are zero-padded to three digits: i = 7 gives "GYS007". runWorker picks
    // suppliers by row, and the price-row check joins orders to them by fCode.
    for (int i = 1; i <= 20; ++i)
        c.execute(QStringLiteral("insert into tCustomer (fCode, fName, fFullName) values (:c, :n, :f)"),
                  {{QStringLiteral("c"), QStringLiteral("GYS%1").arg(i, 3, 10, QLatin1Char('0'))},
                   {QStringLiteral("n"), QStringLiteral("供应商%1").arg(i)},
                   {QStringLiteral("f"), QStringLiteral("供%1").arg(i)}});
}

}  // namespace

QString createDatabase(const QString& path)
{
    // Removes the database and its WAL and shared-memory files, so no leftover journal meets the
    // new file; removing a missing file only returns false, which is ignored.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    data::createDatabase(path);
    const QString udl = QFileInfo(path).absoluteDir().filePath(QStringLiteral("condb.udl"));
    // The data link names the database by file name only, not by its full path.
    db::writeUdlFile(udl, QStringLiteral("Provider=SQLite;Data Source=") + QFileInfo(path).fileName());
    addStartingRows(udl);
    return udl;
}

QString createPostgresDatabase(const QString& connInfo, const QString& dir)
{
    // Any existing purchasing_stress database on that server is dropped first, so every run starts
    // empty.
    const db::ConnectionTarget target = tools::recreatePostgresDatabase(connInfo, QStringLiteral("purchasing_stress"));
    const QString udl = QDir(dir).filePath(QStringLiteral("condb.udl"));
    db::writeUdlFile(udl, db::initStringOf(target));
    addStartingRows(udl);
    return udl;
}

int runWorker(const QString& udlPath, int worker, int orders, int vouchers)
{
    // The print redirect points into this folder, which is removed when the function returns.
    QTemporaryDir out;
    report::Report::setPrintRedirect(QDir(out.path()).filePath(QStringLiteral("order.pdf")));
    // Installed for the whole run, it answers every message box with its default button and counts
    // it; comparing the count before and after a save catches an error box even when the save
    // otherwise ends.
    tools::PrintedMessages messages;
    messages.source = QStringLiteral("worker %1").arg(worker);
    OperatorName = QStringLiteral("压力%1").arg(worker);
    dmClient = new TdmClient(nullptr, QStringLiteral("FILE NAME=") + udlPath);
    QPointer<TfrmCustomerOut> w = new TfrmCustomerOut;
    // Null when vouchers is 0; it is only used inside i < vouchers, which then never holds.
    QPointer<TfrmPaymentCustomer> voucherWindow = vouchers > 0 ? new TfrmPaymentCustomer : nullptr;
    auto* supplier = control<widgets::DBLookupCombo>(w, "wwDBLookupCombo2");
    int failed = 0;
    const QString tag = QStringLiteral("W%1").arg(worker);
    // Round i saves voucher i first (when i < vouchers), then order i (when i < orders). With
    // orders 3 and vouchers 5, rounds 0–2 save both and rounds 3–4 only vouchers.
    for (int i = 0; i < std::max(orders, vouchers); ++i) {
        if (i < vouchers) {
            const int before = messages.count;
            // The supplier row assumes the 20 seeded suppliers: worker 2, i 5 gives (6 + 5) % 20 =
            // 11. Cancelling a failed voucher keeps the next acNew from meeting an unfinished
            // edit.
            if (!tools::enterVoucher(voucherWindow, (worker * 3 + i) % 20, i, tag) || messages.count != before) {
                ++failed;
                if (voucherWindow->masterQuery()->isEditing())
                    voucherWindow->masterQuery()->cancel();
            }
        }
        if (i >= orders)
            continue;
        const int before = messages.count;
        control<QAction>(w, "acNew")->trigger();
        // Worker 1, i 0 picks row 7 of a 20-row list; the offset of 7 per worker spreads the
        // workers over different suppliers.
        supplier->choose((worker * 7 + i) % supplier->listSource()->recordCount());
        // The first line's name holds worker and i, so every order registers a product of its own;
        // price runs "1.5" to "9.5" and quantity 1 to 4, e.g. i 10 gives "2.5" and 3.
        addLine(w, QStringLiteral("W%1-%2-新品").arg(worker).arg(i), QStringLiteral("规格%1").arg(i % 5),
                QString::number(1 + i % 9) + QStringLiteral(".5"), 1 + i % 4);
        // 25 names with 3 specs, shared by all workers, priced by worker (worker 1 gives "3"), so
        // workers save the same products at different prices.
        addLine(w, QStringLiteral("共用件%1").arg(i % 25), QStringLiteral("S%1").arg(i % 3),
                QString::number(2 + worker), 2);
        // An empty spec exercises the coalesce matching in check.
        addLine(w, QStringLiteral("常用件%1").arg((i + worker) % 40), QString(), QStringLiteral("3.25"), 3);
        control<QAction>(w, "acSave")->trigger();
        // Lets events posted during the save run before the state is inspected.
        QCoreApplication::processEvents();
        if (w->masterQuery()->isEditing() || messages.count != before) {
            ++failed;
            // The failed order is dropped so that the next one starts clean.
            w->setCloseAgreed(true);
            if (w->masterQuery()->isEditing())
                w->masterQuery()->cancel();
        }
        // Printed even after a failed save; main drops lines starting with "saved " from its
        // report.
        say(QStringLiteral("saved %1").arg(i + 1));
    }
    w->setCloseAgreed(true);
    w->close();
    if (voucherWindow) {
        voucherWindow->setCloseAgreed(true);
        voucherWindow->close();
    }
    // Runs deletions queued by closing the windows; a window deleted that way leaves its QPointer
    // null, making the delete below a no-op.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete w;
    delete voucherWindow;
    delete dmClient;
    // main caps this at 255 for the exit status and adds the statuses of all workers.
    return failed;
}

QStringList check(const QString& udlPath, qint64 expectedOrders, qint64 expectedVouchers)
{
    QStringList problems;
    db::Connection c(QStringLiteral("orderload-check"));
    c.setConnectionString(QStringLiteral("FILE NAME=") + udlPath);
    try {
        c.open();
    } catch (const std::exception& e) {
        // When the database cannot be opened, this is the only problem returned and no query runs.
        return {QStringLiteral("cannot open %1: %2").arg(udlPath, os::errorText(e))};
    }
    {
        {
            if (c.provider() == db::Provider::SQLite) {
                QSqlQuery q(c.database());
                QStringList integrity;
                if (q.exec(QStringLiteral("PRAGMA integrity_check")))
                    while (q.next())
                        integrity << q.value(0).toString();
                // A sound file returns exactly one row, "ok"; any other rows, or a failed exec
                // that leaves the list empty, count as a problem.
                if (integrity != QStringList{QStringLiteral("ok")})
                    problems << QStringLiteral("integrity_check: ") + integrity.join(QStringLiteral("; "));
            }
            // Matches a line to a product, and below to a price row, on name, spec, colour and
            // unit. coalesce makes NULL and empty text equal, because in SQL NULL = NULL is not
            // true and lines without a spec would never match.
            const QString line = QStringLiteral("coalesce(l.FNAME,'') = coalesce(p.fName,'') and coalesce(l.FSPEC,'') = coalesce(p.fSpec,'') "
                                                "and coalesce(l.FCOLOR,'') = coalesce(p.fColor,'') and coalesce(l.FUNITS,'') = coalesce(p.fUnitsName,'')");
            const QString priced = QStringLiteral("coalesce(l.FNAME,'') = coalesce(k.fname,'') and coalesce(l.FSPEC,'') = coalesce(k.fspec,'') "
                                                  "and coalesce(l.FCOLOR,'') = coalesce(k.fcolor,'') and coalesce(l.FUNITS,'') = coalesce(k.funits,'')");
            // Every query returns a count that must be 0. The id checks compare against the
            // counters in tbilltype rows 2 and 16.
            const struct {
                const char* what;
                QString sql;
            } checks[] = {
                {"orders without three lines",
                 QStringLiteral("select count(*) from tsellout o where (select count(*) from tSellOutSub l where l.fID = o.fID) <> 3")},
                {"lines without an order",
                 QStringLiteral("select count(*) from tSellOutSub l where not exists (select 1 from tsellout o where o.fID = l.fID)")},
                {"lines whose product is not registered",
                 QStringLiteral("select count(*) from tSellOutSub l where not exists (select 1 from tProduct p where %1)").arg(line)},
                {"lines without a price row of their supplier",
                 QStringLiteral("select count(*) from tSellOutSub l join tsellout o on o.fID = l.fID join tCustomer c on c.fID = o.fCustomerID "
                                "where not exists (select 1 from tkhbj k where k.fkhcode = c.fCode and %1)")
                     .arg(priced)},
                {"products registered twice",
                 QStringLiteral("select count(*) from (select 1 from tProduct group by fName, fSpec, fColor, fUnitsName having count(*) > 1) t")},
                {"price rows held twice",
                 QStringLiteral("select count(*) from (select 1 from tkhbj group by fkhcode, fname, fspec, fcolor, funits having count(*) > 1) t")},
                {"document numbers used twice",
                 QStringLiteral("select count(*) from (select 1 from tsellout group by fNO having count(*) > 1) t")},
                {"manual numbers used twice",
                 QStringLiteral("select count(*) from (select 1 from tsellout group by fHandWorkNO having count(*) > 1) t")},
                {"orders without a number or manual number",
                 QStringLiteral("select count(*) from tsellout where coalesce(fNO, '') = '' or coalesce(fHandWorkNO, '') = ''")},
                {"product codes used twice",
                 QStringLiteral("select count(*) from (select 1 from tProduct group by fCode having count(*) > 1) t")},
                {"internal ids beyond the counter",
                 QStringLiteral("select count(*) from tsellout where fID > (select finnumber from tbilltype where fID = 2)")},
                {"voucher ids used twice", QStringLiteral("select count(*) - count(distinct fID) from tPayCustomer")},
                {"voucher numbers used twice",
                 QStringLiteral("select count(*) from (select 1 from tPayCustomer group by fNO having count(*) > 1) t")},
                {"vouchers without a number", QStringLiteral("select count(*) from tPayCustomer where coalesce(fNO, '') = ''")},
                {"vouchers saved twice",
                 QStringLiteral("select count(*) from (select 1 from tPayCustomer group by fPaySource having count(*) > 1) t")},
                {"voucher ids beyond the counter",
                 QStringLiteral("select count(*) from tPayCustomer where fID > (select finnumber from tbilltype where fID = 16)")},
            };
            // A negative expected count, as in the defaults, skips the exact count.
            if (expectedOrders >= 0) {
                const qint64 n = number(c, QStringLiteral("select count(*) from tsellout"));
                if (n != expectedOrders)
                    problems << QStringLiteral("orders: %1, expected %2").arg(n).arg(expectedOrders);
            }
            if (expectedVouchers >= 0) {
                const qint64 n = number(c, QStringLiteral("select count(*) from tPayCustomer"));
                if (n != expectedVouchers)
                    problems << QStringLiteral("vouchers: %1, expected %2").arg(n).arg(expectedVouchers);
            }
            for (const auto& check : checks) {
                const qint64 n = number(c, check.sql);
                // A query that throws gives -1 and is reported with that value.
                if (n != 0)
                    problems << QStringLiteral("%1: %2").arg(QLatin1String(check.what)).arg(n);
            }
        }
    }
    return problems;
}

QString summary(const QString& udlPath)
{
    db::Connection c(QStringLiteral("orderload-summary"));
    c.setConnectionString(QStringLiteral("FILE NAME=") + udlPath);
    try {
        c.open();
    } catch (const std::exception& e) {
        // An unopenable database yields the error text in place of the summary.
        return os::errorText(e);
    }
    QString numbers;
    try {
        // min and max compare the voucher numbers as text; with no vouchers the result is " .. ".
        numbers = c.scalar(QStringLiteral("select coalesce(min(fNO), '') || ' .. ' || coalesce(max(fNO), '') from tPayCustomer")).toString();
    } catch (const std::exception& e) {
        numbers = os::errorText(e);
    }
    // Each count reads -1 when its query fails.
    return QStringLiteral("%1 orders, %2 lines, %3 products, %4 price rows, %5 vouchers (numbers %6)")
        .arg(number(c, QStringLiteral("select count(*) from tsellout")))
        .arg(number(c, QStringLiteral("select count(*) from tSellOutSub")))
        .arg(number(c, QStringLiteral("select count(*) from tProduct")))
        .arg(number(c, QStringLiteral("select count(*) from tkhbj")))
        .arg(number(c, QStringLiteral("select count(*) from tPayCustomer")))
        .arg(numbers);
}

}  // namespace orderload
