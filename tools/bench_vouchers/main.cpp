// Vouchers saved at once by several processes on one database (SQLite, or with --pg a PostgreSQL
// database made anew on that server), each through its own
// voucher window, as several workstations would: every save must succeed, and every internal id
// and voucher number must be unique. With --screens it saves pictures of the voucher window and
// of its print preview instead.
//   bench_vouchers [--db FILE] [--processes 2] [--count 300]
//   bench_vouchers --pg "host=127.0.0.1 port=N user=U dbname=postgres" [--processes 4] [--count 300]
//   bench_vouchers --screens DIR
#include "data/database.h"
#include "data/datamodule.h"
#include "data/global.h"
#include "documents/paymentcustomer.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dblookupcombo.h"
#include "pgdatabase.h"
#include "pictures.h"
#include "voucherentry.h"
#include "windowtools.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using tools::control;
using tools::enterVoucher;
using tools::say;

namespace {

// Triggers the window's QAction of that name, found through tools::control; apart from
// enterVoucher, the runs below drive the voucher window only through such actions, the way a user
// would.
void act(QWidget* w, const char* name) { control<QAction>(w, name)->trigger(); }

// Connection string for a SQLite file; with --pg the string comes from db::initStringOf instead,
// and everything after that point takes either form.
QString sqliteInit(const QString& path) { return QStringLiteral("Provider=SQLite;Data Source=") + path; }

// Sets the global operator name and creates the global dmClient on the given connection string;
// worker and screens call this before creating a TfrmPaymentCustomer and delete dmClient only
// after that window is closed.
void openDatabase(const QString& init)
{
    OperatorName = QStringLiteral("系统管理员");
    dmClient = new TdmClient(nullptr, init);
}

// Body of each child process started by concurrency with --worker: one voucher window saves count
// vouchers; the second argument of enterVoucher cycles through 0..19, as many values as the
// suppliers addSuppliers inserts.
int worker(const QString& init, int count, const QString& tag)
{
    // Created before the window and kept for the whole run, so its count covers every message
    // raised while saving; a single message makes the worker fail.
    tools::PrintedMessages messages;
    openDatabase(init);
    auto* w = new TfrmPaymentCustomer;
    QElapsedTimer t;
    t.start();
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        // A failed entry is counted and its edit cancelled, so the next iteration does not begin
        // inside the unsaved voucher.
        if (!enterVoucher(w, i % 20, i, tag)) {
            ++failed;
            act(w, "acCancel");
        }
    }
    // Total and per-voucher time, e.g. 300 vouchers in 45000 ms print 45.00 s and 150.00 ms each.
    say(QStringLiteral("worker %1: %2 vouchers in %3 s (%4 ms each), %5 failed, %6 messages")
            .arg(tag)
            .arg(count)
            .arg(t.elapsed() / 1000.0, 0, 'f', 2)
            .arg(double(t.elapsed()) / count, 0, 'f', 2)
            .arg(failed)
            .arg(messages.count));
    // The close is agreed beforehand so close() proceeds; the DeferredDelete events are then
    // flushed by hand, because no event loop runs after this point, so pending deleteLater work
    // finishes before dmClient is deleted.
    w->setCloseAgreed(true);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete dmClient;
    // Exit code 0 only with no failed save and no message; concurrency counts any other code as a
    // failed process.
    return failed == 0 && messages.count == 0 ? 0 : 1;
}

// Opens its own connection and inserts suppliers with the fixed fIDs 1..20, so it relies on a
// freshly created database. In the code the number is zero-padded to three digits while the name
// takes it plain: i = 7 gives G007 and a name ending in 7.
void addSuppliers(const QString& init)
{
    db::Connection c(QStringLiteral("setup"));
    c.setConnectionString(init);
    c.open();
    for (int i = 1; i <= 20; ++i)
        c.execute(QStringLiteral("insert into tCustomer (fID, fCode, fName) values (%1, 'G%2', '供应商%1')")
                      .arg(i)
                      .arg(i, 3, 10, QLatin1Char('0')));
    c.execute(QStringLiteral("update tCompanyInfo set fCompanyName = '杭州示例贸易有限公司'"));
}

// Builds a fresh database, runs the worker processes at once on it, waits for all of them, then
// checks the saved vouchers; returns 0 only when every check passes.
int concurrency(const QString& requested, const QString& pg, int processes, int count)
{
    QTemporaryDir tmp;
    // Without --db the file lies in a QTemporaryDir, which is deleted when this function returns.
    const QString path = requested.isEmpty() ? QDir(tmp.path()).filePath(QStringLiteral("vouchers.db")) : requested;
    QString init;
    if (pg.isEmpty()) {
        // Any file already at the path, including a --db file, is removed, so createDatabase
        // starts from nothing.
        QFile::remove(path);
        data::createDatabase(path);
        init = sqliteInit(path);
    } else {
        init = db::initStringOf(tools::recreatePostgresDatabase(pg, QStringLiteral("purchasing_vouchers")));
    }
    addSuppliers(init);
    say(QStringLiteral("%1 processes x %2 vouchers on %3").arg(processes).arg(count).arg(pg.isEmpty() ? path : init));

    QElapsedTimer t;
    t.start();
    QList<QProcess*> running;
    // All processes are started before any is waited for, so their saves overlap. Each reruns this
    // executable with the tag P1..Pn and -platform offscreen, so its window needs no display;
    // ForwardedChannels puts their output into this process's output.
    for (int p = 0; p < processes; ++p) {
        auto* proc = new QProcess;
        proc->setProcessChannelMode(QProcess::ForwardedChannels);
        proc->start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--worker"), QStringLiteral("--init"), init, QStringLiteral("--count"), QString::number(count),
                     QStringLiteral("--tag"), QStringLiteral("P%1").arg(p + 1), QStringLiteral("-platform"), QStringLiteral("offscreen")});
        running << proc;
    }
    int failedProcesses = 0;
    for (QProcess* proc : running) {
        // Waits without a timeout; a crash (CrashExit) counts as a failed process, just as a
        // nonzero exit code does.
        proc->waitForFinished(-1);
        if (proc->exitStatus() != QProcess::NormalExit || proc->exitCode() != 0)
            ++failedProcesses;
        delete proc;
    }
    const double elapsed = t.elapsed() / 1000.0;

    db::Connection c(QStringLiteral("check"));
    c.setConnectionString(init);
    c.open();
    const qint64 rows = c.scalar(QStringLiteral("select count(*) from tPayCustomer")).toLongLong();
    const qint64 ids = c.scalar(QStringLiteral("select count(distinct fID) from tPayCustomer")).toLongLong();
    const qint64 numbers = c.scalar(QStringLiteral("select count(distinct fNO) from tPayCustomer")).toLongLong();
    // Several empty numbers would fall together into one distinct value and already fail numbers
    // == rows, but a single empty one would not, so empty numbers are checked on their own.
    const qint64 emptyNumbers = c.scalar(QStringLiteral("select count(*) from tPayCustomer where fNO = ''")).toLongLong();
    // Counters of bill type 16, printed but not part of the verdict; the || concatenation works on
    // SQLite and PostgreSQL alike.
    const QString counters = c.scalar(QStringLiteral("select finnumber||'/'||foutnumber from tbilltype where fID=16")).toString();
    const QString range = c.scalar(QStringLiteral("select min(fNO)||' .. '||max(fNO) from tPayCustomer")).toString();
    // integrity_check runs only on SQLite; on PostgreSQL the value is set to "ok" so it passes the
    // verdict.
    const QString integrity = c.provider() == db::Provider::SQLite
                                  ? c.scalar(QStringLiteral("pragma integrity_check")).toString()
                                  : QStringLiteral("ok");
    // How often the saving process changes along the ids: the saves really ran at once.
    int switches = 0;
    {
        db::Query q(&c);
        q.setSQL(QStringLiteral("select fPaySource from tPayCustomer order by fID"));
        q.open();
        QString last;
        for (q.first(); !q.eof(); q.next()) {
            // The part of fPaySource before the first '-' is taken as the saving process, and
            // adjacent rows in fID order that differ are counted, e.g. P1, P1, P2, P1 gives 2; the
            // count is reported only.
            const QString process = q.fieldByName(QStringLiteral("fPaySource")).asString().section(QLatin1Char('-'), 0, 0);
            if (!last.isEmpty() && process != last)
                ++switches;
            last = process;
        }
    }
    // With 2 processes of 300 each, rows, distinct ids and distinct numbers must all be 600.
    const bool ok = failedProcesses == 0 && rows == qint64(processes) * count && ids == rows && numbers == rows
                    && emptyNumbers == 0 && integrity == QLatin1String("ok");
    say(QStringLiteral("all done in %1 s: %2 vouchers, %3 distinct ids, %4 distinct numbers (%5), counters finnumber/foutnumber %6, "
                       "integrity %7, failed processes %8, %9 changes of process along the ids -> %10")
            .arg(elapsed, 0, 'f', 2)
            .arg(rows)
            .arg(ids)
            .arg(numbers)
            .arg(range)
            .arg(counters)
            .arg(integrity)
            .arg(failedProcesses)
            .arg(switches)
            .arg(ok ? QStringLiteral("OK") : QStringLiteral("FAILED")));
    return ok ? 0 : 1;
}

// Pictures of the window with an audited discount voucher and of its print preview.
int screens(const QString& dir)
{
    // Always uses its own temporary database, whatever --db says.
    QTemporaryDir tmp;
    const QString path = QDir(tmp.path()).filePath(QStringLiteral("screens.db"));
    data::createDatabase(path);
    addSuppliers(sqliteInit(path));
    tools::PrintedMessages messages;
    openDatabase(sqliteInit(path));
    auto* w = new TfrmPaymentCustomer;
    w->resize(900, 560);
    w->show();
    enterVoucher(w, 2, 7, QStringLiteral("ZP"));
    enterVoucher(w, 4, 5, QStringLiteral("DH"));
    db::Query* m = w->masterQuery();
    // Edits the current voucher in place, then saves and confirms it before the first picture.
    act(w, "acModify");
    m->fieldByName(QStringLiteral("Fseller")).setAsString(QStringLiteral("王五"));
    m->fieldByName(QStringLiteral("fRemarks")).setAsString(QStringLiteral("七月返利，冲抵货款"));
    act(w, "acSave");
    act(w, "acConfirm");
    QDir().mkpath(dir);
    tools::savePicture(w, QDir(dir).filePath(QStringLiteral("voucher.png")), 300);
    // Goes back one voucher to show it in edit mode, cancels, and returns with acNext, so the
    // preview is of the voucher that was confirmed.
    act(w, "acPrior");
    act(w, "acModify");
    tools::savePicture(w, QDir(dir).filePath(QStringLiteral("voucher-editing.png")), 300);
    act(w, "acCancel");
    act(w, "acNext");
    act(w, "acPrint");
    // The preview window opened by acPrint is found by its type, since only the window is
    // referenced here.
    tools::saveVisibleWindow<report::PreviewWindow>(QDir(dir).filePath(QStringLiteral("voucher-preview.png")), QSize(1000, 760), 300);
    // The search dialog with a few criteria, as it stands before 确定.
    TfrmBase::modalHook = [&dir](TfrmBase& d) {
        // Fills the search criteria, takes the picture, then clicks the OK button.
        d.findChild<QLineEdit*>(QStringLiteral("edtNO"))->setText(QStringLiteral("FK2026%"));
        d.findChild<QComboBox*>(QStringLiteral("wwDBPayCustomer"))->setCurrentIndex(2);
        d.findChild<QLineEdit*>(QStringLiteral("payBegin"))->setText(QStringLiteral("100"));
        tools::savePicture(&d, QDir(dir).filePath(QStringLiteral("voucher-search.png")), 300);
        d.findChild<QPushButton*>(QStringLiteral("bitbtnOk"))->click();
    };
    act(w, "acFind");
    // Cleared at once: the hook captures dir by reference, and dir exists only while this function
    // runs.
    TfrmBase::modalHook = nullptr;
    say(QStringLiteral("pictures saved in %1 (%2 messages)").arg(dir).arg(messages.count));
    w->setCloseAgreed(true);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete dmClient;
    // Messages are reported but do not change the exit code here.
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    // A QApplication, not a QCoreApplication, because every mode creates widgets, workers
    // included.
    QApplication app(argc, argv);
    QString db, init, pg, tag, screenDir;
    int processes = 2, count = 300;
    bool isWorker = false;
    const QStringList args = app.arguments();
    // An option that needs a value is ignored when it is the last argument; any other argument is
    // skipped; a value that is not a number becomes 0 through toInt.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--worker"))
            isWorker = true;
        else if (a == QLatin1String("--db") && hasValue)
            db = args[++i];
        else if (a == QLatin1String("--init") && hasValue)
            init = args[++i];
        else if (a == QLatin1String("--pg") && hasValue)
            pg = args[++i];
        else if (a == QLatin1String("--tag") && hasValue)
            tag = args[++i];
        else if (a == QLatin1String("--processes") && hasValue)
            processes = args[++i].toInt();
        else if (a == QLatin1String("--count") && hasValue)
            count = args[++i].toInt();
        else if (a == QLatin1String("--screens") && hasValue)
            screenDir = args[++i];
    }
    // --screens takes precedence over --worker, which takes precedence over the concurrency run.
    if (!screenDir.isEmpty())
        return screens(screenDir);
    if (isWorker)
        return worker(init, count, tag);
    return concurrency(db, pg, processes, count);
}
