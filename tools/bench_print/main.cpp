// Measures how long a print takes to answer when no printer is installed: from "打印" after a
// save (printing at once) and from "打印" in the preview, each to the message box.
//   bench_print
#include "data/database.h"
#include "data/datamodule.h"
#include "data/global.h"
#include "documents/customerout.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dblookupcombo.h"
#include "windowtools.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using tools::control;
using tools::say;

// Each timing starts at messages.clock.start() just before its trigger. The database is built
// fresh in a temporary directory and holds the one customer inserted here, so a run never depends
// on an existing file.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("print.db"));
    data::createDatabase(path);
    tools::PrintedMessages messages;
    OperatorName = QStringLiteral("系统管理员");
    dmClient = new TdmClient(nullptr, QStringLiteral("Provider=SQLite;Data Source=") + path);
    db::Connection& c = *dmClient->adocnClothing;
    c.execute(QStringLiteral("insert into tCustomer (fCode, fName) values ('S001', '东方贸易')"));

    auto* w = new TfrmCustomerOut;
    w->resize(1100, 760);
    w->show();
    QTest::qWait(100);
    // A new order for the first, and only, customer, with one line. The line is posted so that it
    // is already stored in the detail dataset when acSave runs.
    control<QAction>(w, "acNew")->trigger();
    control<widgets::DBLookupCombo>(w, "wwDBLookupCombo2")->choose(0);
    db::Query* d = w->detailQuery();
    control<QAction>(w, "acAddLine")->trigger();
    d->fieldByName(QStringLiteral("FNAME")).setAsString(QStringLiteral("螺丝"));
    d->fieldByName(QStringLiteral("fUnitPrice")).setAsString(QStringLiteral("2.5"));
    d->fieldByName(QStringLiteral("fQty")).setAsString(QStringLiteral("4"));
    d->post();

    say(QStringLiteral("保存 (printing at once):"));
    messages.clock.start();
    control<QAction>(w, "acSave")->trigger();
    say(QStringLiteral("  save returned after %1 ms").arg(messages.clock.nsecsElapsed() / 1e6, 0, 'f', 1));

    say(QStringLiteral("打印 in the order window (printing at once):"));
    messages.clock.start();
    // This first acPrint runs with CheckBox1 unchecked. Checking it makes the second acPrint the
    // one whose preview is looked for after the wait. If no preview window is visible, the preview
    // timing is skipped.
    control<QAction>(w, "acPrint")->trigger();

    control<QCheckBox>(w, "CheckBox1")->setChecked(true);
    control<QAction>(w, "acPrint")->trigger();
    QTest::qWait(200);
    if (auto* preview = tools::visibleWindow<report::PreviewWindow>()) {
        say(QStringLiteral("打印 in the preview:"));
        messages.clock.start();
        control<QAction>(preview, "acPrint")->trigger();
        preview->close();
    }
    // The close is agreed first. sendPostedEvents with DeferredDelete then carries out the
    // deleteLater deletions queued by the closed windows, before dmClient is deleted.
    w->setCloseAgreed(true);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete dmClient;
    return 0;
}
