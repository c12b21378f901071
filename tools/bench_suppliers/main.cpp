// bench_suppliers [--db FILE] [--screens DIR]: the suppliers window on a copy of FILE (default
// /work/gen/demo.db, generated at /tmp/bench.db when missing), timed as the user meets it:
// opening the window (every supplier, the area tree, the search dialog), choosing each area in
// the tree, and searches through the search dialog. With --screens it also saves pictures of
// the areas window and of the suppliers window (run it under a real display, e.g. Xvfb).
#include "demodata.h"
#include "data/datamodule.h"
#include "masterdata/basearea.h"
#include "masterdata/basecustomer.h"
#include "masterdata/lookupprocus.h"
#include "platform/widgets/dbtreelist.h"
#include "databasecopy.h"
#include "pictures.h"
#include "windowtools.h"
#include "windowsql.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <algorithm>

using tools::say;

namespace {

// Takes the list by value, so sorting leaves the caller's list alone; prints the times in run
// order, then the middle of the sorted list and its largest. Example: 40, 10, 30 gives "40 10 30
// ms (median 30, worst 40)"; with four times the median is the upper of the middle two.
QString figures(QList<qint64> times)
{
    QStringList all;
    for (qint64 t : times)
        all << QString::number(t);
    std::sort(times.begin(), times.end());
    return QStringLiteral("%1 ms (median %2, worst %3)").arg(all.join(QLatin1Char(' '))).arg(times.value(times.size() / 2)).arg(times.last());
}

// Clicks the row of the area tree that shows the area at row r of its dataset.
void chooseArea(TfrmBaseCustomer* w, int r)
{
    auto* tree = w->findChild<widgets::DBTreeList*>(QStringLiteral("dxDBTreeList1"));
    // nodeOfRow maps the dataset row to its tree node, and the node is selected by setting the
    // current index rather than through a mouse event.
    tree->setCurrentIndex(tree->nodeOfRow(r));
}

// A few sub-areas make the trees of the pictures worth looking at.
void addSubAreas(db::Connection& c)
{
    const QVariant shanghai = c.scalar(QStringLiteral("select fID from tArea where fCode='01'"));
    // fParentCode holds the parent's code with a trailing dash, so the two new children of 01 get
    // '01-' and the grandchild below gets '01-01-'.
    c.execute(QStringLiteral("insert into tArea (fParentID,fCode,fName,fParentCode) values (:p,'01-01','浦东','01-'),(:p,'01-02','闵行','01-')"),
              {{QStringLiteral("p"), shanghai}});
    const QVariant pudong = c.scalar(QStringLiteral("select fID from tArea where fCode='01-01'"));
    c.execute(QStringLiteral("insert into tArea (fParentID,fCode,fName,fParentCode) values (:p,'01-01-01','张江','01-01-')"),
              {{QStringLiteral("p"), pudong}});
    // Every third supplier of area 01 (fID 3, 6, 9 ...) moves to the new sub-area 01-01, so that
    // node has suppliers in the pictures.
    c.execute(QStringLiteral("update tCustomer set fAreaCode='01-01', fAreaID=(select fID from tArea where fCode='01-01') "
                             "where fAreaCode='01' and fID % 3 = 0"));
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QString source = QStringLiteral("/work/gen/demo.db");
    QString screens;
    // Each flag consumes the argument after it; the condition i + 1 < argc ignores a flag given
    // last with no value, so its default stays.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--db") == 0)
            source = QString::fromLocal8Bit(argv[++i]);
        else if (qstrcmp(argv[i], "--screens") == 0)
            screens = QString::fromLocal8Bit(argv[++i]);
    }
    // When the given or default file is missing, /tmp/bench.db is used, and it is generated only
    // if it is missing too.
    if (!QFile::exists(source)) {
        source = QStringLiteral("/tmp/bench.db");
        if (!QFile::exists(source)) {
            say(QStringLiteral("generating %1 ...").arg(source));
            demodata::generate(source, demodata::Sizes());
        }
    }
    // Work on a copy: the shared database is never written.
    const tools::DatabaseCopy copy(source, QStringLiteral("bench.db"));
    dmClient = new TdmClient(nullptr, QStringLiteral("Provider=SQLite;Data Source=") + copy.path());
    db::Connection& c = *dmClient->adocnClothing;
    // Sub-areas are added only with --screens, so with that flag the timed runs work on a tree
    // with three more areas.
    if (!screens.isEmpty())
        addSubAreas(c);
    say(QStringLiteral("database %1: %2 suppliers, %3 areas").arg(source)
            .arg(c.scalar(QStringLiteral("select count(*) from tCustomer")).toLongLong())
            .arg(c.scalar(QStringLiteral("select count(*) from tArea")).toLongLong()));

    QList<qint64> opening, sqls, areas, searches;
    QElapsedTimer t;
    // Five runs, each on a new window; per run each list gains one opening time, one statement
    // time, one time per area and three search times.
    for (int run = 0; run < 5; ++run) {
        t.start();
        auto* w = new TfrmBaseCustomer;
        w->resize(1280, 800);
        w->show();
        app.processEvents();
        // The opening time covers construction, show and the first event processing.
        opening << t.elapsed();
        sqls << qint64(tools::windowSqlMs(w, c));
        db::Query* list = w->findChild<db::Query*>(QStringLiteral("QBaseInfo"));
        if (run == 0)
            say(QStringLiteral("opened on %1 suppliers").arg(list->recordCount()));

        auto* tree = w->findChild<db::Query*>(QStringLiteral("QTypeTree"));
        // Each area row is chosen in turn and timed through the event processing that follows it.
        for (int r = 0; r < tree->recordCount(); ++r) {
            t.restart();
            chooseArea(w, r);
            app.processEvents();
            areas << t.elapsed();
        }
        if (run == 0)
            say(QStringLiteral("last area %1: %2 suppliers").arg(tree->fieldByName(QStringLiteral("fCode")).asString()).arg(list->recordCount()));

        TfrmLookupProCus* dialog = frmLookupProCus;
        // Three searches per run: a name with no area, area 1 with name 1, and neither area nor
        // name.
        for (const auto& [area, name] : {std::pair<QVariant, const char*>{QVariant(), "塑料"}, {QVariant(1), "1"}, {QVariant(), ""}}) {
            dialog->show();
            dialog->lktvArea->setValue(area);
            dialog->edtName->setText(QString::fromUtf8(name));
            t.restart();
            dialog->btOk->click();
            app.processEvents();
            searches << t.elapsed();
            if (run == 0)
                say(QStringLiteral("search area %1 name \"%2\": %3 suppliers").arg(area.toString(), QString::fromUtf8(name)).arg(list->recordCount()));
        }

        // Pictures are taken only in the last run, after all of its timings are recorded.
        if (!screens.isEmpty() && run == 4) {
            QDir().mkpath(screens);
            chooseArea(w, 0);
            frmLookupProCus->hide();
            // The supplier list is moved to record 3 before the picture is taken.
            list->moveTo(3);
            tools::savePicture(w, QDir(screens).filePath(QStringLiteral("suppliers.png")), 300);
            w->findChild<QAction*>(QStringLiteral("acModify"))->trigger();
            tools::savePicture(w, QDir(screens).filePath(QStringLiteral("suppliers-editing.png")), 200);
            w->findChild<QAction*>(QStringLiteral("acCancel"))->setEnabled(false);
            auto* areasWindow = new TfrmBaseArea;
            areasWindow->resize(1000, 600);
            areasWindow->show();
            tools::savePicture(areasWindow, QDir(screens).filePath(QStringLiteral("areas.png")), 300);
            areasWindow->setCloseAgreed(true);
            areasWindow->close();
            say(QStringLiteral("pictures saved in %1").arg(screens));
        }
        w->setCloseAgreed(true);
        w->close();
        // Carries out any deferred deletions posted so far before the next run starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Each line lists the times of all five runs together.
    say(QStringLiteral("opening the suppliers window: %1").arg(figures(opening)));
    say(QStringLiteral("its statements run bare: %1").arg(figures(sqls)));
    say(QStringLiteral("choosing an area: %1").arg(figures(areas)));
    say(QStringLiteral("search: %1").arg(figures(searches)));
    // The target is only printed; nothing here compares the figures against it.
    say(QStringLiteral("target: each under 300 ms"));
    delete dmClient;
    return 0;
}
