// The products window on a copy of the generated database (50,000 products): opening it,
// switching category, a search through its search dialog, and saving a product with 200
// bill-of-materials lines. The copy gets 20 subcategories of 001 with the products spread
// over them, so that a switch between categories has something to do.
//   bench_products [--db /work/gen/demo.db] [--screens DIR] [--open-only]
// A save that fails gives no figure; the program then says so and exits with 1.
// With --screens it saves pictures of the data tab, the picture tab and the bill-of-materials
// tab instead of timing.
#include "data/datamodule.h"
#include "data/global.h"
#include "masterdata/bom.h"
#include "masterdata/baseproduct.h"
#include "masterdata/lookupproduct.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/widgets/dbtreelist.h"
#include "benchruns.h"
#include "databasecopy.h"
#include "pictures.h"
#include "windowtools.h"
#include "windowsql.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <algorithm>

using tools::control;
using tools::say;

namespace {

// The list is sorted, so the runs are printed in ascending order, not in run order. The median is
// the element at size/2, the upper middle for an even count: runs 5, 9, 12, 30 give 12. The worst
// is the last element. An empty list, from a step whose every run failed, prints "failed" instead
// of a figure.
QString median(QList<qint64> times)
{
    if (times.isEmpty())
        return QStringLiteral("failed");
    std::sort(times.begin(), times.end());
    QStringList all;
    for (qint64 t : times)
        all << QString::number(t);
    return QStringLiteral("median %1 ms, worst %2 ms (runs: %3)")
        .arg(times.value(times.size() / 2))
        .arg(times.value(times.size() - 1))
        .arg(all.join(QLatin1Char(' ')));
}

// Adds the 20 categories 00101 to 00120 under parent fID 1, then moves every product into one of
// them by fID % 20 + 1, padded to two digits. For fID 43, 43 % 20 + 1 = 4 gives '04' and so
// '00104'. For fID 19 the value is 20, and substr('020', -2) = '20' gives '00120'. fTypeID is
// looked up from the new rows by the same code. Everything is in one transaction, and analyze runs
// after the commit so that SQLite's statistics match the new spread.
void prepare(db::Connection& c)
{
    db::Transaction t(c);
    for (int i = 1; i <= 20; ++i)
        c.execute(QStringLiteral("insert into tProductType (fParentID, fCode, fName, fParentCode) values (1, :code, :name, '001')"),
                  {{QStringLiteral("code"), QStringLiteral("001%1").arg(i, 2, 10, QLatin1Char('0'))},
                   {QStringLiteral("name"), QStringLiteral("子类%1").arg(i)}});
    c.execute(QStringLiteral("update tProduct set fTypeCode = '001' || substr('0' || (fID % 20 + 1), -2),"
                             " fTypeID = (select t.fID from tProductType t where t.fCode = '001' || substr('0' || (tProduct.fID % 20 + 1), -2))"));
    t.commit();
    c.execute(QStringLiteral("analyze"));
}

// Moves the tree to the QTypeTree row whose fCode matches. The loop does not stop at a match, so
// the last matching row wins. With no match, the current node stays as it was. Whatever the window
// does on a change of current node happens inside this call.
void chooseCategory(TfrmBaseProduct* w, const QString& code)
{
    auto* tree = control<widgets::DBTreeList>(w, "dxDBTreeList1");
    auto* types = control<db::Query>(w, "QTypeTree");
    for (int r = 0; r < types->recordCount(); ++r)
        if (types->valueAt(r, types->fieldIndex(QStringLiteral("fCode"))).toString() == code)
            tree->setCurrentIndex(tree->nodeOfRow(r));
}

// A product with 200 parts appended through the window's own check.
void add200Lines(TfrmBaseProduct* w, qint64 productId)
{
    auto* bom = control<db::Query>(w, "QBOM");
    QList<masterdata::BomLine> lines;
    // Part IDs are the 200 consecutive values productId + 1 to productId + 200, each with the
    // quantity db::Decimal(250, 2). Whether those products exist is not checked here.
    for (qint64 part = productId + 1; lines.size() < 200; ++part)
        lines.append({part, QVariant::fromValue(db::Decimal(250, 2))});
    masterdata::appendBomLines(*bom, *dmClient->adocnClothing, productId, lines);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int dbArg = args.indexOf(QStringLiteral("--db"));
    // An index of 0 would be the program itself, so only a later position counts. A trailing --db
    // with no value yields an empty path.
    const QString source = dbArg > 0 ? args.value(dbArg + 1) : QStringLiteral("/work/gen/demo.db");
    const int screenArg = args.indexOf(QStringLiteral("--screens"));
    const QString screens = screenArg > 0 ? args.value(screenArg + 1) : QString();

    // The source file is not changed: prepare and every save work on the copy, and a failed copy
    // stops the program.
    const tools::DatabaseCopy copy(source, QStringLiteral("bench.db"));
    const QString& file = copy.path();
    if (!copy.copied())
        qFatal("cannot copy %s", qPrintable(source));
    tools::PrintedMessages printed;
    OperatorName = QStringLiteral("bench");
    dmClient = new TdmClient(nullptr, QStringLiteral("Provider=SQLite;Data Source=") + file);
    prepare(*dmClient->adocnClothing);
    say(QStringLiteral("products: %1, categories: %2")
            .arg(dmClient->adocnClothing->scalar(QStringLiteral("select count(*) from tProduct")).toInt())
            .arg(dmClient->adocnClothing->scalar(QStringLiteral("select count(*) from tProductType")).toInt()));

    // The first statement is listed twice, so its second line shows it run again straight after
    // the first.
    QElapsedTimer t;
    // What the window reads when it opens, each on its own.
    for (const char* statement : {"Select * from tProduct where fTypeCode like '001%'",
                                  "Select * from tProduct where fTypeCode like '001%'",
                                  "Select fID,fCode,fName,fColor,fSpec,fUnitsName from vProduct"}) {
        db::Query q(dmClient->adocnClothing);
        q.setSQL(QLatin1String(statement));
        t.start();
        q.open();
        say(QStringLiteral("  %1: %2 rows in %3 ms").arg(QLatin1String(statement)).arg(q.recordCount()).arg(t.elapsed()));
    }
    QList<qint64> opens, sqls;
    TfrmBaseProduct* w = nullptr;
    // Five opens. Each earlier window is agreed closed and deleted before the next one is built. A
    // time covers construction, show and the processing of pending events. frmBaseProduct is
    // pointed at each new window.
    for (int i = 0; i < 5; ++i) {
        if (w) {
            w->setCloseAgreed(true);
            delete w;
        }
        t.start();
        w = frmBaseProduct = new TfrmBaseProduct;
        w->resize(1100, 720);
        w->show();
        QApplication::processEvents();
        opens << t.elapsed();
        sqls << qint64(tools::windowSqlMs(w, *dmClient->adocnClothing));
    }
    say(QStringLiteral("open the window (category 001, %1 products listed): %2")
            .arg(control<db::Query>(w, "QBaseInfo")->recordCount())
            .arg(median(opens)));
    say(QStringLiteral("its statements run bare: %1").arg(median(sqls)));

    // --open-only ends the program after the open figures.
    if (args.contains(QStringLiteral("--open-only"))) {
        w->setCloseAgreed(true);
        delete w;
        delete dmClient;
        return 0;
    }

    // Picture mode. It enters modify on the first product of 00103, stores a drawn JPEG in
    // QProductImage (appending a row when there is none, editing the row otherwise), and adds four
    // bill-of-materials lines. It saves, enters modify again, and then takes pictures of tabs 0, 3
    // and 2, followed by the search dialog placed over the window. Nothing is timed in this mode.
    if (!screens.isEmpty()) {
        QDir().mkpath(screens);
        if (frmLookupProduct)
            frmLookupProduct->hide();
        chooseCategory(w, QStringLiteral("00103"));
        auto* list = control<db::Query>(w, "QBaseInfo");
        list->first();
        const qint64 id = list->fieldByName(QStringLiteral("fID")).asInteger();
        control<QAction>(w, "acModify")->trigger();
        // A picture drawn here, stored through the window's own file chooser path.
        QImage image(480, 360, QImage::Format_RGB32);
        image.fill(QColor(0xF4, 0xF1, 0xE8));
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(0x3A, 0x6E, 0xA5));
            p.drawRoundedRect(60, 80, 360, 200, 24, 24);
            p.setBrush(QColor(0xE0, 0x9F, 0x3E));
            p.drawEllipse(QPoint(240, 180), 70, 70);
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        auto* pictures = control<db::Query>(w, "QProductImage");
        // An empty picture dataset needs a new row. Otherwise the existing row is overwritten.
        if (pictures->isEmpty())
            pictures->append();
        else
            pictures->edit();
        pictures->fieldByName(QStringLiteral("fImage")).setAsBytes(jpeg);
        QList<masterdata::BomLine> lines;
        // Four parts at 20, 40, 60 and 80 IDs past the chosen product, each with the quantity
        // db::Decimal(150, 2).
        for (qint64 part : {id + 20, id + 40, id + 60, id + 80})
            lines.append({part, QVariant::fromValue(db::Decimal(150, 2))});
        masterdata::appendBomLines(*control<db::Query>(w, "QBOM"), *dmClient->adocnClothing, id, lines);
        control<QAction>(w, "acSave")->trigger();
        control<QAction>(w, "acModify")->trigger();
        auto* tabs = control<QTabWidget>(w, "PageControl1");
        tabs->setCurrentIndex(0);
        tools::savePicture(w, screens + QStringLiteral("/products_data.png"), 0, tools::PictureNote::Saved);
        tabs->setCurrentIndex(3);
        tools::savePicture(w, screens + QStringLiteral("/products_picture.png"), 0, tools::PictureNote::Saved);
        tabs->setCurrentIndex(2);
        tools::savePicture(w, screens + QStringLiteral("/products_bom.png"), 0, tools::PictureNote::Saved);
        frmLookupProduct->show();
        frmLookupProduct->move(w->mapToGlobal(QPoint(300, 200)));
        tools::savePicture(frmLookupProduct, screens + QStringLiteral("/products_search.png"), 0, tools::PictureNote::Saved);
        w->setCloseAgreed(true);
        delete w;
        delete dmClient;
        return 0;
    }

    QList<qint64> switches;
    // 001 appears twice. As the parent, it lists the products of all 20 subcategories, and the
    // other codes list one subcategory each. Each switch is timed up to the end of the pending
    // events.
    for (const char* code : {"00101", "00102", "001", "00117", "00105", "001", "00120"}) {
        t.restart();
        chooseCategory(w, QLatin1String(code));
        QApplication::processEvents();
        switches << t.elapsed();
        say(QStringLiteral("  category %1: %2 products in %3 ms")
                .arg(QLatin1String(code))
                .arg(control<db::Query>(w, "QBaseInfo")->recordCount())
                .arg(switches.last()));
    }
    say(QStringLiteral("switch category: ") + median(switches));

    TfrmLookupProduct* dialog = frmLookupProduct;
    struct Search {
        const char* code;
        const char* name;
        bool category;
    };
    // The five searches are a code only, a name with a trailing wildcard, a name with wildcards on
    // both sides within category 001, a code with a trailing wildcard, and neither field filled.
    // Each runs three times from a cleared dialog. The product count is read from QBaseInfo after
    // the last run.
    for (const Search& s : {Search{"0012345", "", false}, Search{"", "螺母%", false}, Search{"", "%胶带1%", true},
                            Search{"00123%", "", false}, Search{"", "", false}}) {
        QList<qint64> runs;
        for (int i = 0; i < 3; ++i) {
            dialog->show();
            control<QPushButton>(dialog, "btClear")->click();
            if (s.category)
                control<widgets::DBTreePicker>(dialog, "lktvTypeCode")->setValue(1);
            control<QLineEdit>(dialog, "edtCode")->setText(QString::fromUtf8(s.code));
            control<QLineEdit>(dialog, "edtName")->setText(QString::fromUtf8(s.name));
            t.restart();
            control<QPushButton>(dialog, "btOk")->click();
            QApplication::processEvents();
            runs << t.elapsed();
        }
        say(QStringLiteral("search%1 code '%2' name '%3': %4 products, %5")
                .arg(s.category ? QStringLiteral(" category 001,") : QString())
                .arg(QString::fromUtf8(s.code), QString::fromUtf8(s.name))
                .arg(control<db::Query>(w, "QBaseInfo")->recordCount())
                .arg(median(runs)));
    }

    // Saving a product with 200 new lines (the product row, the lines, one transaction), then
    // the same product with every quantity changed.
    chooseCategory(w, QStringLiteral("00107"));
    control<QTabWidget>(w, "PageControl1")->setCurrentIndex(2);  // the bill of materials on screen
    auto* list = control<db::Query>(w, "QBaseInfo");
    auto* bom = control<db::Query>(w, "QBOM");
    tools::Failures failures;
    QList<qint64> saves;
    // Three rounds on the products at rows 0, 10 and 20 of category 00107. A save counts as failed
    // when QBaseInfo is still editing afterwards. The failure is recorded, the edit is cancelled,
    // and no time is added.
    for (int round = 0; round < 3; ++round) {
        list->moveTo(round * 10);
        const qint64 id = list->fieldByName(QStringLiteral("fID")).asInteger();
        control<QAction>(w, "acModify")->trigger();
        list->fieldByName(QStringLiteral("fNotes")).setAsString(QStringLiteral("200 lines"));
        add200Lines(w, id);
        t.restart();
        control<QAction>(w, "acSave")->trigger();
        QApplication::processEvents();
        const qint64 ms = t.elapsed();
        // The stored line count is read from tBOM for the product, and is printed only for a save
        // that succeeded.
        const int stored = dmClient->adocnClothing->scalar(QStringLiteral("select count(*) from tBOM where fParentID = :p"),
                                                           {{QStringLiteral("p"), id}}).toInt();
        if (list->isEditing()) {
            failures.add(QStringLiteral("product %1: the save of 200 new lines did not store them").arg(id));
            control<QAction>(w, "acCancel")->trigger();
            continue;
        }
        saves << ms;
        say(QStringLiteral("  product %1: %2 lines stored, save %3 ms").arg(id).arg(stored).arg(ms));
    }
    say(QStringLiteral("save a product with 200 new lines: ") + median(saves));

    QList<qint64> updates;
    // Each round edits every line on screen, which are those of the product saved last, to 300 +
    // round with scale 2, so every value differs from the previous round. Only the save itself is
    // timed.
    for (int round = 0; round < 3; ++round) {
        control<QAction>(w, "acModify")->trigger();
        for (bom->first(); !bom->eof(); bom->next()) {
            bom->edit();
            bom->fieldByName(QStringLiteral("fQty")).setAsDecimal(db::Decimal(300 + round, 2));
            bom->post();
        }
        t.restart();
        control<QAction>(w, "acSave")->trigger();
        QApplication::processEvents();
        if (list->isEditing()) {
            failures.add(QStringLiteral("round %1: the save of 200 changed lines did not store them").arg(round + 1));
            control<QAction>(w, "acCancel")->trigger();
            continue;
        }
        updates << t.elapsed();
    }
    say(QStringLiteral("save a product with 200 changed lines: ") + median(updates));

    w->setCloseAgreed(true);
    delete w;
    delete dmClient;
    // A recorded failure gives the exit status from failures.exitCode().
    return failures.exitCode();
}
