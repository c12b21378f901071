// bench_payables [FILE]: the payables summary window for every supplier over one month and
// over one year, and the statement of account window for the supplier with the most lines over
// one year, each timed from 查询 to the grid shown, against the same sums run bare as one SQL
// statement through QSqlQuery. FILE (default bench.db) is generated when missing; a FILE with
// fewer than 100,000 vouchers is topped up with copies of its own vouchers, so pass a copy of
// a generated database, never the original.
#include "demodata.h"
#include "data/datamodule.h"
#include "data/mainmodule.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "reports/cpkcmx.h"
#include "reports/dzd2frm.h"
#include "reports/payables.h"

#include <QApplication>
#include "platform/widgets/dbcontrols.h"
#include <QLineEdit>
#include <QToolButton>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The voucher count that generation uses and that topUpVouchers fills the table up to.
constexpr int kVouchers = 100000;
// An odd number of runs gives the median one middle element: index 2 of 5.
constexpr int kRuns = 5;

// Median of kRuns timings in milliseconds.
double medianMs(const std::function<void()>& run)
{
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        times << t.nsecsElapsed() / 1e6;
    }
    // Example: times 40, 12, 11, 13 and 12 sort to 11, 12, 12, 13, 40, and the median is 12, so
    // one slow first run does not count.
    std::sort(times.begin(), times.end());
    return times[kRuns / 2];
}

// Doubles the vouchers by copying them until there are kVouchers. A table that is empty, or
// already full, is left alone; with count 0 the loop would add 0 rows each pass and never end.
void topUpVouchers(db::Connection& c)
{
    int count = c.scalar(QStringLiteral("select count(*) from tPayCustomer")).toInt();
    if (count == 0 || count >= kVouchers)
        return;
    std::printf("topping up %d vouchers to %d ...\n", count, kVouchers);
    std::fflush(stdout);
    while (count < kVouchers) {
        // Example: 30000 vouchers add 30000 (60000), then min(60000, 40000) = 40000, reaching
        // exactly 100000.
        const int add = qMin(count, kVouchers - count);
        // Copies shifted by a few days, every fifth one a discount.
        c.execute(QStringLiteral(
            "insert into tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum, fPayMode, fPaySource, fMaker)"
            " select fID + :offset, 'X' || fNO, case when fID % 5 = 0 then '1' else '0' end,"
            " date(fDate, '-' || (fID % 7) || ' days'), fCustomerID, fSum / 3, fPayMode, fPaySource, fMaker"
            " from tPayCustomer order by fID limit :n"),
                  {{QStringLiteral("offset"), c.scalar(QStringLiteral("select max(fID) from tPayCustomer")).toInt()},
                   {QStringLiteral("n"), add}});
        // The count assumes the insert added exactly add rows, which the statement's limit of :n
        // over existing rows gives while the table holds at least that many.
        count += add;
    }
}

// The summary's sums per supplier as one bare statement.
const char* const kBareSummary =
    "select c.fID, c.fCode, c.fName, p.pre, p.cur, v.pre, v.cur from tCustomer c"
    " left join (select h.fCustomerID as cid, sum(case when h.fDate < :d1 then o.m else 0 end) as pre,"
    "  sum(case when h.fDate >= :d1 and h.fDate < :dend then o.m else 0 end) as cur"
    "  from (select l.fID, sum(l.fMoney) as m from tSellOutSub l where rtrim(l.FNAME) <> '' group by l.fID) o"
    "  join tsellout h on h.fID = o.fID"
    "  where h.fDate < :dend and h.fCancelFlag = 0 group by h.fCustomerID) p on p.cid = c.fID"
    " left join (select v.fCustomerID as cid, sum(case when v.fDate < :d1 then v.fSum else 0 end) as pre,"
    "  sum(case when v.fDate >= :d1 and v.fDate < :dend then v.fSum else 0 end) as cur"
    "  from tPayCustomer v where v.fDate < :dend and v.fPayType in ('0', '1') group by v.fCustomerID) v on v.cid = c.fID"
    " order by c.fCode";

// The statement's lines of one supplier as one bare statement (its balances below).
const char* const kBareStatement =
    "select h.fHandWorkNO, h.fDate, rtrim(l.FNAME) || ' ' || rtrim(l.FSPEC) || ' ' || rtrim(l.FCOLOR),"
    " l.FUNITS, l.fQty, l.fUnitPrice, l.fMoney from tsellout h join tSellOutSub l on l.fID = h.fID"
    " where h.fCustomerID = :id and h.fDate >= :d1 and h.fDate < :dend and h.fCancelFlag = 0 and rtrim(l.FNAME) <> ''"
    " order by h.fDate, h.fID, l.id";

// The statement's balances of one supplier as one bare statement.
const char* const kBareBalance =
    "select (select sum(l.fMoney) from tsellout h join tSellOutSub l on l.fID = h.fID"
    "  where h.fCustomerID = :id and h.fCancelFlag = 0 and rtrim(l.FNAME) <> '' and h.fDate < :d1),"
    " (select sum(v.fSum) from tPayCustomer v where v.fCustomerID = :id and v.fPayType in ('0', '1') and v.fDate < :d1),"
    " (select sum(l.fMoney) from tsellout h join tSellOutSub l on l.fID = h.fID"
    "  where h.fCustomerID = :id and h.fCancelFlag = 0 and rtrim(l.FNAME) <> '' and h.fDate >= :d1 and h.fDate < :dend),"
    " (select sum(v.fSum) from tPayCustomer v where v.fCustomerID = :id and v.fPayType = '0'"
    "  and v.fDate >= :d1 and v.fDate < :dend),"
    " (select sum(v.fSum) from tPayCustomer v where v.fCustomerID = :id and v.fPayType = '1'"
    "  and v.fDate >= :d1 and v.fDate < :dend)";

// Runs one statement through QSqlQuery and returns the number of rows, stepping forward-only
// without reading any values. Each map key is bound as :key, and dates are bound as yyyy-MM-dd
// text.
int bare(db::Connection& c, const char* sql, const QVariantMap& params)
{
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    q.prepare(QString::fromLatin1(sql));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value().typeId() == QMetaType::QDate
                                                      ? QVariant(it.value().toDate().toString(Qt::ISODate))
                                                      : it.value());
    // A failing bare statement stops the whole program, so a wrong statement never yields a
    // figure.
    if (!q.exec())
        qFatal("bare statement failed");
    int rows = 0;
    while (q.next())
        ++rows;
    return rows;
}

// Runs the window's query as the user does: 查询, then the events that show the grid.
int query(QWidget* window, const QDate& first, const QDate& last, db::Query* result)
{
    // Sets the window's two date edits to the range, clicks its query button and processes events
    // so the grid is shown. It returns the row count of the dataset passed in, so the caller must
    // pass the dataset the window fills.
    window->findChild<widgets::DBDateEdit*>(QStringLiteral("dt1"))->setValue(first);
    window->findChild<widgets::DBDateEdit*>(QStringLiteral("dt2"))->setValue(last);
    window->findChild<QToolButton*>(QStringLiteral("ToolButton6"))->click();
    QCoreApplication::processEvents();
    return result->recordCount();
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, since the platform plugin is chosen at construction; the
    // windows are shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = app.arguments().value(1, QStringLiteral("bench.db"));
    if (!QFile::exists(file)) {
        std::printf("generating %s ...\n", qPrintable(file));
        std::fflush(stdout);
        demodata::Sizes sizes;
        sizes.vouchers = kVouchers;
        demodata::generate(file, sizes);
    }
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + file;
    // Two data modules on the same file: DM's connection is opened here and is the one every
    // statement below uses, while dmClient is built from the same connection string.
    DM = new TDM;
    DM->ADOCon->setConnectionString(connection);
    DM->ADOCon->open();
    dmClient = new TdmClient(nullptr, connection);
    db::Connection& c = *DM->ADOCon;
    topUpVouchers(c);

    // The newest order date, read as yyyy-MM-dd text, anchors both ranges.
    const QDate last = QDate::fromString(c.scalar(QStringLiteral("select max(fDate) from tsellout")).toString(),
                                         QStringLiteral("yyyy-MM-dd"));
    // The month is the whole calendar month before the newest order's month: if the newest date is
    // in month 5, the range runs from the 1st of month 4 to its last day.
    const QDate monthStart = QDate(last.year(), last.month(), 1).addMonths(-1);
    const QPair<QDate, QDate> month{monthStart, monthStart.addMonths(1).addDays(-1)};
    // The year is the whole calendar year before the newest order's year.
    const QPair<QDate, QDate> year{QDate(last.year() - 1, 1, 1), QDate(last.year() - 1, 12, 31)};
    std::printf("%d suppliers, %d lines, %d vouchers\n",
                c.scalar(QStringLiteral("select count(*) from tCustomer")).toInt(),
                c.scalar(QStringLiteral("select count(*) from tSellOutSub")).toInt(),
                c.scalar(QStringLiteral("select count(*) from tPayCustomer")).toInt());

    std::printf("%-44s %10s %10s %7s\n", "", "window ms", "bare ms", "ratio");
    auto report = [](const char* what, double ms, double bareMs, int rows) {
        std::printf("%-44s %10.1f %10.1f %7.2f  (%d rows)\n", what, ms, bareMs, ms / bareMs, rows);
    };

    auto* summary = new Tcpkcmxform;
    summary->show();
    db::Query* summaryRows = summary->findChild<db::Query*>(QStringLiteral("qkcb"));
    for (const auto& [name, p] : {std::pair{"payables summary, all suppliers, one month", month},
                                  std::pair{"payables summary, all suppliers, one year", year}}) {
        int rows = 0;
        // The window is given an inclusive last date, while the bare statement takes dend as last
        // date plus one day in a half-open range, so both cover the same days.
        const double ms = medianMs([&] { rows = query(summary, p.first, p.second, summaryRows); });
        const QVariantMap params{{QStringLiteral("d1"), p.first}, {QStringLiteral("dend"), p.second.addDays(1)}};
        const double bareMs = medianMs([&] { bare(c, kBareSummary, params); });
        report(name, ms, bareMs, rows);
    }

    // A name prefix that lists about ten suppliers.
    const QString firstName = c.scalar(QStringLiteral("select fName from tCustomer order by fName limit 1")).toString();
    // The first name is shortened one character at a time until at least ten suppliers match the
    // prefix followed by "%", or one character is left. Example: 4 characters match 1 and 3 match
    // 2, so it stops at 2 characters if those match 14.
    QString prefix = firstName;
    auto listed = [&c](const QString& p) {
        return c.scalar(QStringLiteral("select count(*) from tCustomer where fName like :p"),
                        {{QStringLiteral("p"), QString(p + QLatin1Char('%'))}}).toInt();
    };
    while (prefix.size() > 1 && listed(prefix) < 10)
        prefix.chop(1);
    summary->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(prefix);
    {
        int rows = 0;
        const double ms = medianMs([&] { rows = query(summary, month.first, month.second, summaryRows); });
        // This row has no bare statement, so its bare and ratio columns stay empty.
        std::printf("%-44s %10.1f %10s %7s  (%d rows, name prefix %s)\n", "payables summary, by name, one month", ms, "",
                    "", rows, qPrintable(prefix));
    }

    // The former rebuild: four sums per supplier over the views, matched by code through rtrim,
    // timed on a few suppliers and scaled to all of them.
    {
        const QStringList loop{
            QStringLiteral("select sum(fmoney) as sl from view_cpfh_mx where rtrim(customer_fcode) = :c and rtrim(fdate) < :d1"),
            QStringLiteral("select sum(fsum) as sl from view_skd where rtrim(fcode) = :c and rtrim(fdate) < :d1"),
            QStringLiteral("select sum(fmoney) as sl from view_cpfh_mx where rtrim(customer_fcode) = :c"
                           " and rtrim(fdate) >= :d1 and rtrim(fdate) <= :d2"),
            QStringLiteral("select sum(fsum) as sl from view_skd where rtrim(fcode) = :c"
                           " and rtrim(fdate) >= :d1 and rtrim(fdate) <= :d2")};
        // Dates are ISO text here because every statement compares rtrim(fdate) as text.
        const QVariantMap params{{QStringLiteral("d1"), month.first.toString(Qt::ISODate)},
                                 {QStringLiteral("d2"), month.second.toString(Qt::ISODate)}};
        QSqlQuery codes(c.database());
        // Only the three suppliers with the lowest fID are timed.
        codes.exec(QStringLiteral("select fCode from tCustomer order by fID limit 3"));
        QElapsedTimer t;
        t.start();
        int sampled = 0;
        while (codes.next()) {
            for (const QString& sql : loop) {
                QVariantMap p = params;
                p.insert(QStringLiteral("c"), codes.value(0));
                c.scalar(sql, p);
            }
            ++sampled;
        }
        // qMax keeps the divisor at 1 when no supplier was sampled. The estimate multiplies by all
        // suppliers: 40 ms each over 2000 suppliers prints 80000.
        const double perSupplier = t.nsecsElapsed() / 1e6 / qMax(1, sampled);
        const int suppliers = c.scalar(QStringLiteral("select count(*) from tCustomer")).toInt();
        std::printf("%-44s %10.0f  (%.0f ms per supplier, %d suppliers sampled)\n",
                    "former loop of four sums per supplier, est.", perSupplier * suppliers, perSupplier, sampled);
    }

    // The supplier with the most order lines, counted over the join of orders and their lines.
    const QVariant busiest = c.scalar(QStringLiteral(
        "select h.fCustomerID from tsellout h join tSellOutSub l on l.fID = h.fID"
        " group by h.fCustomerID order by count(*) desc limit 1"));
    auto* statement = new Tfrmdzd2;
    statement->show();
    {
        db::Query supplier(&c);
        supplier.setSQL(QStringLiteral("select fid, fcode, fname from tcustomer where fid = :id"));
        supplier.setParam(QStringLiteral("id"), busiest);
        supplier.open();
        // Picks that supplier in the statement window by id, code and name before its query is
        // timed.
        statement->findChild<reports::SupplierPicker*>(QStringLiteral("dblk1"))
            ->pick(busiest.toLongLong(), supplier.fieldByName(QStringLiteral("fcode")).asString(),
                   supplier.fieldByName(QStringLiteral("fname")).asString());
    }
    int rows = 0;
    const double ms = medianMs([&] { rows = query(statement, year.first, year.second, statement->resultQuery()); });
    const QVariantMap params{{QStringLiteral("id"), busiest}, {QStringLiteral("d1"), year.first},
                             {QStringLiteral("dend"), year.second.addDays(1)}};
    // The statement's lines and its balances are two bare statements, timed together as one
    // figure.
    const double bareMs = medianMs([&] {
        bare(c, kBareStatement, params);
        bare(c, kBareBalance, params);
    });
    report("statement, busiest supplier, one year", ms, bareMs, rows);
    const reports::Period period{year.first, year.second};
    // The rebuild alone is timed on the same supplier and year, and it is printed as part of the
    // statement's time.
    const double rebuildMs = medianMs([&] { reports::rebuildStatement(c, busiest.toInt(), period, false); });
    std::printf("%-44s %10.1f\n", "  of which the rebuild of tdzdtemp", rebuildMs);
    std::printf("targets: summary < 1000 ms, statement < 200 ms\n");
    delete statement;
    delete summary;
    delete dmClient;
    delete DM;
    return 0;
}
