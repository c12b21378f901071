// Two workstations (two processes of this program) entering the same supplier code, or the same
// part into one product's bill of materials, and saving at the same moment: both pass the check
// made while typing, the database keeps exactly one, and the other workstation sees the check's
// own message with its input still on screen. Runs on the backend of the test database.
//
// The program runs itself as a worker: test_concurrentcodes --worker <kind> <connection> <text>.
// A worker opens the window, types its input, prints "ready", saves when it reads "go" and
// prints what its window shows afterwards.
#include "data/datamodule.h"
#include "masterdata/basecustomer.h"
#include "masterdata/baseproduct.h"
#include "platform/db/query.h"
#include "platform/os/guarded.h"
#include "support/scriptedmessages.h"
#include "support/stubmainframe.h"
#include "support/testdb.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTextStream>
#include <QtTest>
#include <cstdio>

namespace {

// Keys typed as the window system delivers them, to the focused control of w's window.
void typeKeys(QWidget* w, const QString& text)
{
    w->window()->activateWindow();
    w->setFocus();
    for (const QChar ch : text)
        QTest::keyClick(w->window()->windowHandle(), ch.toLatin1());
}

QString waitForLine()
{
    char buffer[64] = {};
    return std::fgets(buffer, sizeof buffer, stdin) ? QString::fromLatin1(buffer).trimmed() : QString();
}

void trigger(QWidget* w, const char* action)
{
    w->findChild<QAction*>(QLatin1String(action))->trigger();
}

// The worker: prints "ready", waits for "go", saves, prints "state|code or parts|name|messages".
int runWorker(const QString& kind, const QString& connection, const QString& text)
{
    ScriptedMessages messages;
    StubMain main{false};
    dmClient = new TdmClient(nullptr, connection);
    QTextStream out(stdout);
    QPointer<TfrmBaseInfoBase> window;
    db::Query* bom = nullptr;
    if (kind == QLatin1String("supplier")) {
        window = frmBaseCustomer = new TfrmBaseCustomer;
        main.addChildWindow(window);
        trigger(window, "acNew");
        typeKeys(window->findChild<QWidget*>(QStringLiteral("dbedtCode")), QStringLiteral("S7"));
        QTest::keyClick(window->window()->windowHandle(), Qt::Key_Tab);  // leaving the box checks the code
        window->findChild<db::Query*>(QStringLiteral("QBaseInfo"))->fieldByName(QStringLiteral("fName")).setAsString(text);
    } else {
        window = frmBaseProduct = new TfrmBaseProduct;
        main.addChildWindow(window);
        db::Query* list = window->findChild<db::Query*>(QStringLiteral("QBaseInfo"));
        if (!list->locate(QStringLiteral("fID"), 1))
            return 2;
        trigger(window, "acModify");
        list->fieldByName(QStringLiteral("fNotes")).setAsString(text);
        bom = window->findChild<db::Query*>(QStringLiteral("QBOM"));
        trigger(window, "acAddLine");
        bom->fieldByName(QStringLiteral("fPartID")).setAsInteger(2);  // as the part cell assigns it
    }
    if (!messages.shown.isEmpty())
        return 3;  // the check while typing must pass on both workstations
    out << "ready" << Qt::endl;
    if (waitForLine() != QLatin1String("go"))
        return 4;
    trigger(window, "acSave");
    db::Query* list = window->findChild<db::Query*>(QStringLiteral("QBaseInfo"));
    QString shown;
    if (bom) {
        QStringList parts;
        for (int r = 0; r < bom->recordCount(); ++r)
            parts << bom->valueAt(r, bom->fieldIndex(QStringLiteral("fPartID"))).toString();
        shown = parts.join(QLatin1Char(',')) + QLatin1Char('|') + list->fieldByName(QStringLiteral("fNotes")).asString();
    } else {
        shown = window->findChild<QLineEdit*>(QStringLiteral("dbedtCode"))->text() + QLatin1Char('|')
                + list->fieldByName(QStringLiteral("fName")).asString();
    }
    out << (list->isEditing() ? "editing" : "saved") << '|' << shown << '|' << messages.texts().join(QLatin1Char(';'))
        << Qt::endl;
    window->setCloseAgreed(true);
    window->close();
    processDeletes();
    delete dmClient;
    return 0;
}

}  // namespace

class TestConcurrentCodes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameCodeAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stored");     // what the database holds afterwards
        QTest::addColumn<QString>("refusedShows");  // the refused window: its input | message
        QTest::newRow("supplier code") << "supplier" << "select count(*) from tCustomer where fCode = 'S7'"
                                       << "S7|%1|供应商编码重复，请重新输入";
        QTest::newRow("part of one bill of materials")
            << "bom" << "select count(*) from tBOM where fParentID = 1 and fPartID = 2" << "2|%1|当前子件已经存在！";
    }

    void sameCodeAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, stored);
        QFETCH(QString, refusedShows);
        TestDatabase tdb;
        auto check = tdb.connect(QStringLiteral("check"));
        tdb.exec(*check, QStringLiteral(
            "insert into tUnits (fName) values ('个');"
            "insert into tProduct (fID, fTypeID, fTypeCode, fCode, fName, fUnitsName, fStatus, fIsPackage)"
            " values (1, 1, '001', 'P1', '整机', '个', 1, 1), (2, 1, '001', 'P2', '支架', '个', 1, 0)"));

        QProcess workers[2];
        const QStringList names{QStringLiteral("甲"), QStringLiteral("乙")};
        for (int i = 0; i < 2; ++i) {
            workers[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
            workers[i].start(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--worker"), kind, tdb.connectionString(), names[i]});
        }
        // Both have typed and passed the check before either saves.
        for (QProcess& w : workers) {
            QVERIFY(w.waitForStarted(20000));
            while (!w.canReadLine())
                QVERIFY2(w.waitForReadyRead(30000), "a worker did not get ready");
            QCOMPARE(QString::fromUtf8(w.readLine()).trimmed(), QStringLiteral("ready"));
        }
        for (QProcess& w : workers)
            w.write("go\n");
        QStringList results;
        for (QProcess& w : workers) {
            QVERIFY(w.waitForFinished(60000));
            QCOMPARE(w.exitCode(), 0);
            results << QString::fromUtf8(w.readAllStandardOutput()).trimmed();
        }
        QCOMPARE(check->scalar(stored).toInt(), 1);
        const int savedOne = results[0].startsWith(QLatin1String("saved|")) ? 0 : 1;
        const int refused = 1 - savedOne;
        QVERIFY2(results[savedOne].startsWith(QLatin1String("saved|")) && results[savedOne].endsWith(QLatin1Char('|')),
                 qPrintable(results.join(QLatin1String(" / "))));
        QCOMPARE(results[refused], QStringLiteral("editing|") + refusedShows.arg(names[refused]));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--worker"))
        return runWorker(args.value(2), args.value(3), args.value(4));
    TestConcurrentCodes test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_concurrentcodes.moc"
