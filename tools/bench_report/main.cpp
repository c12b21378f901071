// Prepares a purchase order of 5,000 lines with the shipped template and writes it to PDF.
// Usage: bench_report [lines] [output.pdf]
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/report/report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

// Builds a throwaway SQLite database, fills one order header with `lines` detail rows, then times
// three stages separately: opening master and detail, preparing the report, and writing the PDF;
// any failure returns 1.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A non-numeric first argument makes toInt() return 0, so the order gets no lines; without an
    // argument 5000 are written.
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    // The temporary directory is removed along with dir at the end of main, so the database and a
    // default PDF go with it; only a PDF path given as the second argument outlives the run.
    QTemporaryDir dir;
    const QString pdf = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("bench.pdf"));
    const QString dbPath = dir.filePath(QStringLiteral("bench.db"));
    // Opening the file for writing creates it or empties it, so each run starts from an empty
    // database.
    QFile(dbPath).open(QIODevice::WriteOnly);

    try {
        db::Connection con(QStringLiteral("bench"));
        con.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dbPath);
        con.open();
        con.execute(QStringLiteral("create table tsellout (fID integer primary key, fNO text, fHandWorkNO text, fDate date, "
                                   "fCustomerID integer, fMaker text, fseller text, fShch text, fwlgs text, fwldh text, fRemarks text)"));
        con.execute(QStringLiteral("create table tSellOutSub (id integer primary key, fID integer, FNAME text, FSPEC text, "
                                   "FCOLOR text, FUNITS text, fQty decimal(12,2), fUnitPrice decimal(12,4), "
                                   "fMoney decimal(12,2), fddh text, fnotes text)"));
        con.execute(QStringLiteral("create table tCompanyInfo (id integer primary key, fCompanyName text, fAddress text, fTel text)"));
        con.close();
        con.open();
        con.execute(QStringLiteral("insert into tCompanyInfo values (1, '华东贸易有限公司', '上海市浦东新区世纪大道100号', '021-12345678')"));
        con.execute(QStringLiteral("insert into tsellout values (1, 'CG201103-0001', '华东纺织11030001', '2011-03-05', 1, '张三', '李四', "
                                   "'沪A12345', '顺丰物流', 'SF100200300', '请按期交货')"));
        {
            // All detail inserts go through one transaction, committed once after the loop.
            db::Transaction transaction(con);
            // Example of the bound values: i = 1 gives spec 141cm, quantity 200, money 2500 and
            // DD00001; quantity cycles from 100 to 5000 every 50 lines (i = 49 gives 5000, i = 50
            // gives 100 again).
            for (int i = 1; i <= lines; ++i)
                con.execute(QStringLiteral("insert into tSellOutSub (fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fUnitPrice, fMoney, fddh, fnotes) "
                                           "values (1, :n, :s, '藏青', '米', :q, 125000, :m, :d, '')"),
                            {{QStringLiteral("n"), QStringLiteral("全棉斜纹布%1").arg(i)},
                             {QStringLiteral("s"), QStringLiteral("%1cm").arg(140 + i % 20)},
                             {QStringLiteral("q"), (i % 50 + 1) * 100},
                             {QStringLiteral("m"), (i % 50 + 1) * 1250},
                             {QStringLiteral("d"), QStringLiteral("DD%1").arg(i, 5, 10, QChar(u'0'))}});
            transaction.commit();
        }

        db::Query master(&con);
        // The customer columns are constants in the select, not a join.
        master.setSQL(QStringLiteral("select tsellout.*, '华东纺织' as sCustomerName, '杭州市西湖区文三路1号' as Sadd, "
                                     "'0571-8888888' as stel, '王五' as slxr from tsellout"));
        db::DataSource ds(&master);
        db::Query detail(&con);
        // The detail statement filters on :fID and is tied to master through ds; every line
        // inserted above carries fID 1, the only header.
        detail.setSQL(QStringLiteral("select * from tSellOutSub where fID=:fID order by id"));
        detail.setMasterSource(&ds);
        db::Query company(&con);
        company.setSQL(QStringLiteral("select * from tCompanyInfo"));

        QElapsedTimer t;
        t.start();
        // Only master and detail are opened inside the timed span; company is not opened here, so
        // its cost is not part of openMs.
        master.open();
        detail.open();
        // restart() returns the time since the last start and starts again, so each figure covers
        // only its own stage.
        const qint64 openMs = t.restart();

        report::Report r;
        // The template is looked up beside the executable, in its report directory; without it the
        // run stops before preparing.
        const QString rmf = QCoreApplication::applicationDirPath() + QStringLiteral("/report/shd.rmf");
        if (!r.loadFromFile(rmf)) {
            std::fprintf(stderr, "template not found: %s\n", qPrintable(rmf));
            return 1;
        }
        r.setDataSet(QStringLiteral("rpt_master"), &master);
        r.setDataSet(QStringLiteral("Rpt_Detail"), &detail);
        r.setDataSet(QStringLiteral("rmdb_COMPANY"), &company);
        const report::PreparedReport p = r.prepare();
        const qint64 prepareMs = t.restart();
        if (!p.writePdf(pdf)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(pdf));
            return 1;
        }
        const qint64 pdfMs = t.restart();
        std::printf("lines %d, pages %d\nopen %lld ms, prepare %lld ms, pdf %lld ms\npdf %s: %lld bytes\n", lines,
                    p.pageCount(), openMs, prepareMs, pdfMs, qPrintable(pdf), QFileInfo(pdf).size());
    } catch (const std::exception& e) {
        // Errors thrown as std::exception by the database or report calls end the run with their
        // message and exit code 1.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
