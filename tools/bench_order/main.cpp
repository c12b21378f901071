// The purchase order window on a generated database: opening it, and saving a new order of 100
// lines with the whole save chain (products, price list, printing to a PDF). With --screens it
// also saves pictures of an order with lines and of its print preview.
//   bench_order [--db /tmp/bench.db] [--screens /work/screens] [--results FILE]
//   bench_order --udl condb.udl [--results FILE]      (a loaded database, e.g. on PostgreSQL:
//                                                     the saves stay in it)
//   bench_order --db FILE --pg CONNINFO [--results FILE]  (FILE loaded into purchasing_bench,
//                                                     made anew on that PostgreSQL server)
// --results appends the best of the runs as "name<TAB>ms" lines. A run whose save fails gives no
// figure; the program then says so and exits with 1.
#include "data/datamodule.h"
#include "data/global.h"
#include "demodata.h"
#include "documents/customerout.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/report/previewwindow.h"
#include "platform/report/report.h"
#include "platform/widgets/dblookupcombo.h"
#include "benchruns.h"
#include "databasecopy.h"
#include "pgload.h"
#include "pictures.h"
#include "windowtools.h"
#include "windowsql.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTextStream>

using tools::control;
using tools::say;

namespace {

// Picks a row of the window's supplier lookup box by its list row. main passes 100, 117 and 134
// across the runs, so each run orders from a different supplier.
void chooseSupplier(TfrmCustomerOut* w, int row)
{
    auto* box = control<widgets::DBLookupCombo>(w, "wwDBLookupCombo2");
    box->choose(row);
}

// Lines through "增加": half of them products the database knows, half new ones.
void enterLines(TfrmCustomerOut* w, int count, const QString& tag)
{
    // Each field written below goes into the line that acAddLine has just added to this dataset,
    // and post stores it before the next line is added.
    db::Query* d = w->detailQuery();
    db::Query* products = control<db::Query>(w, "QProducts");
    for (int i = 0; i < count; ++i) {
        control<QAction>(w, "acAddLine")->trigger();
        // Even lines copy a product's fields when the product list has rows; the check also keeps
        // the modulus from dividing by zero. The step of 37 spreads the choices: with 1000
        // products, i = 0, 2, 4 take rows 0, 74 and 148.
        if (i % 2 == 0 && products->recordCount() > 0) {
            products->moveTo((i * 37) % products->recordCount());
            d->fieldByName(QStringLiteral("FNAME")).setAsString(products->fieldByName(QStringLiteral("fName")).asString());
            d->fieldByName(QStringLiteral("FSPEC")).setAsString(products->fieldByName(QStringLiteral("fSpec")).asString());
            d->fieldByName(QStringLiteral("FCOLOR")).setAsString(products->fieldByName(QStringLiteral("fColor")).asString());
            d->fieldByName(QStringLiteral("FUNITS")).setAsString(products->fieldByName(QStringLiteral("fUnitsName")).asString());
        } else {
            // Odd lines, and every line when the product list is empty, get names that carry the
            // run tag, so each run enters names of its own. FCOLOR is left unset on these lines.
            d->fieldByName(QStringLiteral("FNAME")).setAsString(QStringLiteral("新品%1-%2").arg(tag).arg(i));
            d->fieldByName(QStringLiteral("FSPEC")).setAsString(QStringLiteral("规格%1").arg(i % 7));
            d->fieldByName(QStringLiteral("FUNITS")).setAsString(QStringLiteral("个"));
        }
        // Price is 1.5 + i % 13 and quantity is 1 + i % 9, so i = 14 gives price 2.5 and quantity
        // 6. Both are set as text.
        d->fieldByName(QStringLiteral("fUnitPrice")).setAsString(QString::number(1.5 + i % 13));
        d->fieldByName(QStringLiteral("fQty")).setAsString(QString::number(1 + i % 9));
        d->fieldByName(QStringLiteral("fddh")).setAsString(QStringLiteral("DD%1").arg(1000 + i));
        d->post();
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QString source = QStringLiteral("/tmp/bench.db");
    QString screens, udl, pg, results;
    // Options are read in pairs. The i + 1 < argc bound ignores a last option that has no value,
    // and an unknown word is skipped on its own.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--db") == 0)
            source = QString::fromLocal8Bit(argv[++i]);
        else if (qstrcmp(argv[i], "--screens") == 0)
            screens = QString::fromLocal8Bit(argv[++i]);
        else if (qstrcmp(argv[i], "--udl") == 0)
            udl = QString::fromLocal8Bit(argv[++i]);
        else if (qstrcmp(argv[i], "--pg") == 0)
            pg = QString::fromLocal8Bit(argv[++i]);
        else if (qstrcmp(argv[i], "--results") == 0)
            results = QString::fromLocal8Bit(argv[++i]);
    }
    QElapsedTimer t;
    // A database is generated only when no --udl is given and the source file is missing. The copy
    // below is still made from source in every case.
    if (udl.isEmpty() && !QFile::exists(source)) {
        say(QStringLiteral("generating %1 ...").arg(source));
        t.start();
        demodata::generate(source, demodata::Sizes());
        say(QStringLiteral("generated in %1 s").arg(t.elapsed() / 1000.0));
    }
    // Work on a copy: the saves below must not change the shared database.
    const tools::DatabaseCopy copy(source, QStringLiteral("bench.db"));
    const QString& path = copy.path();
    // The PDF sits beside the copy. Its size is reported after each save, and QFileInfo gives 0
    // when the file does not exist.
    const QString pdf = copy.filePath(QStringLiteral("order.pdf"));
    report::Report::setPrintRedirect(pdf);
    // The template beside the program, as installed.
    if (!QFile::exists(TfrmCustomerOut::templatePath()))
        say(QStringLiteral("note: no template at %1 (an empty report is printed)").arg(TfrmCustomerOut::templatePath()));

    tools::PrintedMessages messages;
    OperatorName = QStringLiteral("系统管理员");
    // SQLite on the copy is the default. --pg loads the source into purchasing_bench on that
    // server and connects there; --udl connects through the given file with its absolute path.
    // --pg wins when both are given.
    QString connection = QStringLiteral("Provider=SQLite;Data Source=") + path;
    if (!pg.isEmpty()) {
        const db::ConnectionTarget target = pgload::load(source, pg, QStringLiteral("purchasing_bench"), say);
        connection = db::initStringOf(target);
    } else if (!udl.isEmpty()) {
        connection = QStringLiteral("FILE NAME=") + QFileInfo(udl).absoluteFilePath();
    }
    dmClient = new TdmClient(nullptr, connection);
    db::Connection& c = *dmClient->adocnClothing;
    // With --pg or --udl this update, and every save below, goes to that database rather than to
    // the copy.
    c.execute(QStringLiteral("update tCompanyInfo set frows = 200"));  // 100 lines per order allowed
    say(QStringLiteral("database: %1 orders, %2 lines, %3 suppliers, %4 products, %5 price rows")
            .arg(c.scalar(QStringLiteral("select count(*) from tsellout")).toLongLong())
            .arg(c.scalar(QStringLiteral("select count(*) from tSellOutSub")).toLongLong())
            .arg(c.scalar(QStringLiteral("select count(*) from tCustomer")).toLongLong())
            .arg(c.scalar(QStringLiteral("select count(*) from tProduct")).toLongLong())
            .arg(c.scalar(QStringLiteral("select count(*) from tkhbj")).toLongLong()));

    // What opening reads, statement by statement (and the product list, read on its first drop-down).
    for (const char* sql : {"Select fID,fCode,fName,faddress,ftel ,fRelation,ffullname from tCustomer order by fcode,fname",
                            "select * from tproduct", "Select * FROM VIEW_SHCH ORDER BY FSHCH",
                            "Select * FROM VIEW_wlgs ORDER BY fwlgs", "select * from view_cpinfo  order by fname",
                            "select * from view_cpname  order by fname", "select * from view_cpgg  order by fspec",
                            "select * from view_cpys  order by fcolor"}) {
        // Only open is timed for each statement; each query is destroyed before the next one
        // opens.
        db::Query q(&c);
        q.setSQL(QString::fromUtf8(sql));
        t.start();
        q.open();
        say(QStringLiteral("  %1 ms  %2 rows  %3").arg(t.nsecsElapsed() / 1e6, 0, 'f', 1).arg(q.recordCount()).arg(QString::fromUtf8(sql)));
    }
    const int runs = 3;
    tools::Best bestOpen, bestSave, bestSql;
    tools::Failures failures;
    // A new window is created in every run and destroyed at the end of it, so each run times a
    // fresh open.
    for (int run = 0; run < runs; ++run) {
        t.start();
        auto* w = new TfrmCustomerOut;
        w->resize(1280, 860);
        w->show();
        // The open time includes the events queued by show and by the window's first paint.
        QCoreApplication::processEvents();
        const double open = t.nsecsElapsed() / 1e6;
        // Its result is reported as the time of the window's statements run bare, and the best of
        // the runs is compared with the best open time at the end.
        const double sql = tools::windowSqlMs(w, c);
        bestSql.add(sql);

        t.start();
        // The new order is timed from acNew up to the supplier chosen in the lookup box.
        control<QAction>(w, "acNew")->trigger();
        chooseSupplier(w, 100 + run * 17);
        const double newOrder = t.nsecsElapsed() / 1e6;
        t.start();
        control<db::Query>(w, "QProducts")->open();  // as the first drop-down of the name list does
        const double productList = t.nsecsElapsed() / 1e6;
        t.start();
        enterLines(w, 100, QString::number(run));
        const double lines = t.nsecsElapsed() / 1e6;
        // Removing the old PDF first means the size reported afterwards belongs to this run's
        // save, or is 0 when nothing was written.
        QFile::remove(pdf);
        t.start();
        control<QAction>(w, "acSave")->trigger();
        // Events queued by the save are processed inside the timed span.
        QCoreApplication::processEvents();
        const double save = t.nsecsElapsed() / 1e6;
        bestOpen.add(open);
        // A save counts as done only when the master dataset has left editing. A failed save gives
        // no time to the best figures and is recorded as a failure, which sets the exit code.
        const bool saved = !w->masterQuery()->isEditing();
        if (saved)
            bestSave.add(save);
        else
            failures.add(QStringLiteral("run %1: the order was not saved (the window is still editing it)").arg(run + 1));
        // QString::arg fills the lowest-numbered placeholder left, so the arguments below go in
        // the order %1 to %11 even though the text places %10 and %11 out of order.
        say(QStringLiteral("run %1: open %2 ms (its statements bare %11 ms); (%3 orders shown); new order %4 ms; product list on its first drop-down "
                           "%10 ms; 100 lines entered %5 ms (%6 ms each); save with chain and print %7 (pdf %8 bytes, state %9)")
                .arg(run + 1)
                .arg(open, 0, 'f', 1)
                .arg(w->masterQuery()->recordCount())
                .arg(newOrder, 0, 'f', 1)
                .arg(lines, 0, 'f', 1)
                .arg(lines / 100, 0, 'f', 2)
                .arg(saved ? QString::number(save, 'f', 1) + QStringLiteral(" ms") : QStringLiteral("failed"))
                .arg(QFileInfo(pdf).size())
                .arg(saved ? QStringLiteral("saved") : QStringLiteral("editing (failed)"))
                .arg(productList, 0, 'f', 1)
                .arg(sql, 0, 'f', 1));

        // Pictures are taken only in the last run, after its timings have already been reported.
        if (!screens.isEmpty() && run == runs - 1) {
            QDir().mkpath(screens);
            control<QCheckBox>(w, "CheckBox1")->setChecked(true);
            // A short order reads better in a picture.
            control<QAction>(w, "acNew")->trigger();
            chooseSupplier(w, 5);
            enterLines(w, 6, QStringLiteral("S"));
            // This short order's save falls outside every timing.
            control<QAction>(w, "acSave")->trigger();
            tools::savePicture(w, QDir(screens).filePath(QStringLiteral("order.png")), 200);
            tools::saveVisibleWindow<report::PreviewWindow>(QDir(screens).filePath(QStringLiteral("order-preview.png")),
                                                            QSize(1100, 860), 200);
            say(QStringLiteral("pictures saved in %1").arg(screens));
        }
        w->setCloseAgreed(true);
        w->close();
        // No event loop runs between the runs, so pending deferred deletions are processed here to
        // destroy the window before the next run creates one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    say(QStringLiteral("best of %1 runs: open %2, save of 100 lines %3 on %4")
            .arg(runs)
            .arg(bestOpen.ms(), bestSave.ms())
            .arg(c.provider() == db::Provider::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL")));
    // std::max keeps the divisor at 0.1 ms or more, so a near-zero bare time cannot divide by
    // zero.
    say(QStringLiteral("opening: best %1 against best %2 of its statements run bare: %3 times its SQL")
            .arg(bestOpen.ms(), bestSql.ms())
            .arg(bestOpen.value() / std::max(bestSql.value(), 0.1), 0, 'f', 2));
    if (!results.isEmpty()) {
        QFile out(results);
        if (out.open(QIODevice::Append | QIODevice::Text)) {
            QTextStream(&out) << "order window open\t" << bestOpen.text() << "\n";
            // The save line is written only when at least one run saved, so a file never gets a
            // figure from failed saves.
            if (bestSave.has())
                QTextStream(&out) << "save of 100 lines\t" << bestSave.text() << "\n";
        }
    }
    delete dmClient;
    // The exit code comes from the recorded failures; the header gives 1 when any save failed.
    return failures.exitCode();
}
