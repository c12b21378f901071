// bench_reports [FILE]: each report window's query over one month and over one whole year, with
// no filter and with one supplier, timed through the window (查询 until the result is in the
// grid's model, and until the grid is painted) against the same statement with the same bound values run bare through QSqlQuery (every
// value of every row read), and on SQLite against the statement as first written with rtrim() and
// like '%' on every filter, run bare. FILE (default bench.db) is generated when missing:
// 100,000 orders, 1,000,000 lines; when it holds no vouchers, 20,000 are added to it, so run it
// on a copy. Each figure is the best of three runs.
//   bench_reports --udl condb.udl        a database named by a data link (e.g. on PostgreSQL)
//   bench_reports FILE --pg CONNINFO     FILE loaded into purchasing_bench, made anew there
// --results OUT appends "report period filter<TAB>query ms<TAB>bare ms" lines to OUT.
// --only REPORT measures that report alone (e.g. --only "purchase summary"); --export also times
// writing the purchase detail of the year to .xls from its grid.
#include "demodata.h"
#include "data/datamodule.h"
#include "data/global.h"
#include "data/mainmodule.h"
#include "platform/db/sql.h"
#include "platform/db/transaction.h"
#include "reports/cpfhmx.h"
#include "reports/shtjfrm.h"
#include "reports/skmx.h"
#include "reports/xsfhmx.h"
#include "pgload.h"
#include "windowtools.h"

#include <QApplication>
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include <QCryptographicHash>
#include <QDir>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Supplier { qint64 id = 0; QString code, name; };

void addVouchers(db::Connection& c)
{
    if (c.scalar(QStringLiteral("select count(*) from tPayCustomer")).toInt() > 0)
        return;
    std::printf("adding 20,000 vouchers ...\n");
    db::Transaction t(c);
    QSqlQuery q(c.database());
    q.prepare(QStringLiteral("insert into tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum, fPayMode, fMaker)"
                             " select :id, 'FK' || :id, :type, :date, :customer, :sum, '现金', 'bench'"));
    const QDate first(2024, 12, 12);
    for (int i = 1; i <= 20000; ++i) {
        q.bindValue(QStringLiteral(":id"), i);
        q.bindValue(QStringLiteral(":type"), i % 7 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        q.bindValue(QStringLiteral(":date"), first.addDays(i % 730).toString(QStringLiteral("yyyy-MM-dd")));
        q.bindValue(QStringLiteral(":customer"), 1 + (i * 7919) % 10000);
        q.bindValue(QStringLiteral(":sum"), 10000 + i);
        q.exec();
    }
    t.commit();
}

// The bare run: the statement and its values, every value of every row read.
qint64 runBare(db::Connection& c, const QString& sql, const QVariantMap& params, int* rows)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q = db::sql::read(c, sql, params, true);
    const int n = q.record().count();
    int count = 0;
    while (q.next()) {
        for (int i = 0; i < n; ++i)
            q.value(i);
        ++count;
    }
    *rows = count;
    return t.nsecsElapsed();
}

struct Result { int rows = 0; qint64 query = 0, window = 0, bare = 0, original = -1; };

template <class W>
Result measure(const QDate& d1, const QDate& d2, const Supplier* supplier, const QString& original,
               const QVariantMap& originalParams)
{
    Result best;
    best.query = best.window = best.bare = best.original = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 3; ++round) {
        auto* w = new W;
        w->resize(1200, 800);
        w->show();
        QApplication::processEvents();
        w->template findChild<widgets::DBDateEdit*>(QStringLiteral("dt1"))->setValue(d1);
        w->template findChild<widgets::DBDateEdit*>(QStringLiteral("dt2"))->setValue(d2);
        if (supplier)
            w->template findChild<reports::SupplierPicker*>(QStringLiteral("dblk1"))->pick(supplier->id, supplier->code, supplier->name);
        auto* view = w->template findChild<QTreeView*>();
        QElapsedTimer t;
        t.start();
        w->template findChild<QToolButton*>(QStringLiteral("ToolButton6"))->click();
        best.query = std::min(best.query, t.nsecsElapsed());
        view->viewport()->repaint();
        QApplication::processEvents();
        best.window = std::min(best.window, t.nsecsElapsed());
        db::Query* q = w->resultQuery();
        best.rows = q->recordCount();
        QVariantMap params;
        for (const QString& name : q->paramNames())
            params.insert(name, q->param(name));
        const QString sql = q->sql();
        delete w;
        int rows = 0;
        best.bare = std::min(best.bare, runBare(*DM->ADOCon, sql, params, &rows));
        if (rows != best.rows)
            std::printf("row counts differ: %d against %d\n", rows, best.rows);
        if (!original.isEmpty()) {
            int originalRows = 0;
            best.original = std::min(best.original, runBare(*DM->ADOCon, original, originalParams, &originalRows));
            if (originalRows != best.rows)
                std::printf("first form gives %d rows against %d\n", originalRows, best.rows);
        }
    }
    if (original.isEmpty())
        best.original = -1;
    return best;
}

QString resultsFile;

void print(const char* member, const char* period, const char* filter, const Result& r)
{
    auto ms = [](qint64 ns) { return double(ns) / 1e6; };
    if (!resultsFile.isEmpty()) {
        QFile out(resultsFile);
        if (out.open(QIODevice::Append | QIODevice::Text))
            QTextStream(&out) << member << ' ' << period << ' ' << filter << '\t' << QString::number(ms(r.query), 'f', 1)
                              << '\t' << QString::number(ms(r.bare), 'f', 1) << '\n';
    }
    const double bare = double(std::max<qint64>(r.bare, 1));
    QString original = r.original < 0 ? QStringLiteral("-") : QString::number(ms(r.original), 'f', 1);
    std::printf("| %-20s | %-6s | %-12s | %7d | %8.1f | %8.1f | %8.1f | %5.2f | %5.2f | %10s |\n", member, period, filter,
                r.rows, ms(r.bare), ms(r.query), ms(r.window), double(r.query) / bare, double(r.window) / bare,
                qPrintable(original));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto take = [&args](const QString& name) {
        const qsizetype i = args.indexOf(name);
        if (i < 0 || i + 1 >= args.size())
            return QString();
        const QString value = args[i + 1];
        args.remove(i, 2);
        return value;
    };
    const QString udl = take(QStringLiteral("--udl"));
    const QString pg = take(QStringLiteral("--pg"));
    resultsFile = take(QStringLiteral("--results"));
    const QString only = take(QStringLiteral("--only"));
    const bool exportXls = args.removeAll(QStringLiteral("--export")) > 0;
    auto wanted = [&only](const char* member) { return only.isEmpty() || only == QLatin1String(member); };
    const QString file = args.value(0, QStringLiteral("bench.db"));
    if (udl.isEmpty() && !QFile::exists(file)) {
        tools::say(QStringLiteral("generating %1 ...").arg(file));
        demodata::generate(file, demodata::Sizes());
    }
    // Empty results answer their message box at once.
    tools::PrintedMessages silent;
    silent.silent = true;
    silent.fallbackAnswer = os::NoButton;
    QString connection = QStringLiteral("Provider=SQLite;Data Source=") + file;
    if (!pg.isEmpty())
        connection = db::initStringOf(pgload::load(file, pg, QStringLiteral("purchasing_bench"), tools::say));
    else if (!udl.isEmpty())
        connection = QStringLiteral("FILE NAME=") + QFileInfo(udl).absoluteFilePath();
    DM = new TDM;
    DM->ADOCon->setConnectionString(connection);
    DM->ADOCon->open();
    dmClient = new TdmClient(nullptr, connection);
    addVouchers(*DM->ADOCon);

    // The last whole year with orders, its June, and the supplier with most orders that year.
    const QDate last = QDate::fromString(DM->ADOCon->scalar(QStringLiteral("select max(fDate) from tsellout")).toString().left(10),
                                         QStringLiteral("yyyy-MM-dd"));
    const int year = last.month() == 12 && last.day() == 31 ? last.year() : last.year() - 1;
    const QDate y1(year, 1, 1), y2(year, 12, 31), m1(year, 6, 1), m2(year, 6, 30);
    QSqlQuery s = db::sql::read(*DM->ADOCon,
                                QStringLiteral("select c.fID, c.fCode, c.fName from tsellout h join tCustomer c on c.fID = h.fCustomerID"
                                               " where h.fDate >= :d1 and h.fDate <= :d2 group by c.fID, c.fCode, c.fName"
                                               " order by count(*) desc, c.fID limit 1"),
                                {{QStringLiteral("d1"), y1}, {QStringLiteral("d2"), y2}});
    s.next();
    const Supplier supplier{s.value(0).toLongLong(), s.value(1).toString(), s.value(2).toString()};
    const bool sqlite = DM->ADOCon->provider() == db::Provider::SQLite;
    std::printf("%s: year %d, month %d-06, supplier %s %s (id %lld)\n\n", sqlite ? "SQLite" : "PostgreSQL", year, year,
                qPrintable(supplier.code), qPrintable(supplier.name), supplier.id);
    // bare: the statement alone; query: 查询 until the grid's model holds the result;
    // shown: until the grid is painted; first form: the statement as first written, bare (ms).
    std::printf("| %-20s | %-6s | %-12s | %7s | %8s | %8s | %8s | %5s | %5s | %10s |\n", "report", "period", "filter", "rows",
                "bare", "query", "shown", "q/b", "s/b", "first form");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", "----------------------", "--------", "--------------", "---------",
                "----------", "----------", "----------", "-------", "-------", "------------");

    // The statements as first written: rtrim() on dates and codes, like '%' for empty filters.
    auto skmxFirst = [](const QString& namePattern) {
        return QStringLiteral("select * from view_skd where rtrim(fname) like '%1' and rtrim(fdate)>=:d1 and rtrim(fdate)<=:d2"
                              " order by fname,fdate ").arg(namePattern);
    };
    auto fhmxFirst = [](const QString& codePattern) {
        return QStringLiteral("select * from view_cpfh_mx where rtrim(customer_fcode) like '%1' and rtrim(fshch) like '%'"
                              " and rtrim(fddh) like '%' and rtrim(line_fname) like '%' and rtrim(fspec ) like '%'"
                              " and rtrim(fseller) like '%' and rtrim(fdate)>=:d1 and rtrim(fdate)<=:d2"
                              " and rtrim(line_fname)<>'' and fcancelflag=0 order by customer_fcode,fdate,line_id ")
            .arg(codePattern);
    };
    const QString xsmxFirst = QStringLiteral(
        "select  customer_fcode as FCODE, customer_fname as FNAME,SUM(FMONEY) AS JE  FROM  view_CPFH_MX "
        " where rtrim(fdate)>=:d1 and rtrim(fdate)<=:d2 and fcancelflag=0  group by fCustomerID, customer_fcode, customer_fname"
        " order by customer_fcode, fCustomerID");
    const QString namePrefix = QString(supplier.name).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('%');
    const QString codePrefix = QString(supplier.code).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('%');

    // The first forms are SQLite's dialect (rtrim() of a date): measured there only.
    auto first = [sqlite](const QString& statement) { return sqlite ? statement : QString(); };

    struct Period { const char* name; QDate d1, d2; };
    for (const Period& p : {Period{"month", m1, m2}, Period{"year", y1, y2}}) {
        const QVariantMap dates{{QStringLiteral("d1"), p.d1}, {QStringLiteral("d2"), p.d2}};
        if (wanted("payment detail"))
            print("payment detail", p.name, "none", measure<Tskmxform>(p.d1, p.d2, nullptr, first(skmxFirst(QStringLiteral("%"))), dates));
        if (wanted("payment detail"))
            print("payment detail", p.name, "one supplier", measure<Tskmxform>(p.d1, p.d2, &supplier, first(skmxFirst(namePrefix)), dates));
        if (wanted("purchase detail"))
            print("purchase detail", p.name, "none", measure<Tfhmxform>(p.d1, p.d2, nullptr, first(fhmxFirst(QStringLiteral("%"))), dates));
        if (wanted("purchase detail"))
            print("purchase detail", p.name, "one supplier", measure<Tfhmxform>(p.d1, p.d2, &supplier, first(fhmxFirst(codePrefix)), dates));
        if (wanted("purchase summary"))
            print("purchase summary", p.name, "none", measure<Txsmxform>(p.d1, p.d2, nullptr, first(xsmxFirst), dates));
        if (wanted("delivery statistics"))
            print("delivery statistics", p.name, "none", measure<Tfrmshtj>(p.d1, p.d2, nullptr, QString(), {}));
        if (wanted("delivery statistics"))
            print("delivery statistics", p.name, "one supplier", measure<Tfrmshtj>(p.d1, p.d2, &supplier, QString(), {}));
    }
    // --export: the purchase detail of the year written to .xls from its grid, against its query.
    if (exportXls) {
        for (int round = 0; round < 3; ++round) {
            auto* w = new Tfhmxform;
            w->resize(1200, 800);
            w->show();
            QApplication::processEvents();
            w->findChild<widgets::DBDateEdit*>(QStringLiteral("dt1"))->setValue(y1);
            w->findChild<widgets::DBDateEdit*>(QStringLiteral("dt2"))->setValue(y2);
            QElapsedTimer t;
            t.start();
            w->findChild<QToolButton*>(QStringLiteral("ToolButton6"))->click();
            const qint64 query = t.nsecsElapsed();
            auto* grid = w->findChild<widgets::DBGrid*>();
            const QString path = QDir::temp().filePath(QStringLiteral("bench_reports_export.xls"));
            t.start();
            grid->exportToXls(path);
            const qint64 exportNs = t.nsecsElapsed();
            QHeaderView* header = grid->view()->header();
            int columns = 0;
            for (int c = 0; c < header->count(); ++c)
                columns += header->isSectionHidden(c) ? 0 : 1;
            const qint64 cells = qint64(grid->dataSet()->recordCount()) * columns;
            QFile written(path);
            QCryptographicHash sha(QCryptographicHash::Sha256);
            if (written.open(QIODevice::ReadOnly))
                sha.addData(&written);
            std::printf("purchase detail year export: %lld cells, %.1f ms (%.3f us per cell), query %.1f ms: export %.2f times "
                        "the query, file %lld bytes, sha256 %s\n",
                        cells, double(exportNs) / 1e6, double(exportNs) / 1e3 / double(std::max<qint64>(cells, 1)),
                        double(query) / 1e6, double(exportNs) / double(std::max<qint64>(query, 1)), QFileInfo(path).size(),
                        sha.result().toHex().constData());
            std::fflush(stdout);
            QFile::remove(path);
            delete w;
        }
    }
    delete dmClient;
    delete DM;
    return 0;
}
