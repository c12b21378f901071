// Typing into a lookup box over the generated database's suppliers (codes and names) and
// products (names, as in an order line, and codes, as a bill-of-materials part): each key is
// sent to the focused window as the window system sends it, and the time until the box has
// moved its list to the first matching row is measured. The first key builds the box's index
// of the list; the figure beside it is a plain scan of the list for the same prefix.
// With --screen FILE (under a display, e.g. Xvfb) it saves a picture of the box with its list
// open after the first keys of a product name and does not time.
//   bench_lookup [--db /work/demo.db] [--rounds N] [--screen FILE]
#include "data/datamodule.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/widgets/dblookupcombo.h"
#include "windowtools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QScreen>
#include <QTest>
#include <algorithm>

using tools::say;

namespace {

QString figures(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return QStringLiteral("median %1 ms, worst %2 ms")
        .arg(ms.value(ms.size() / 2), 0, 'f', 2)
        .arg(ms.value(ms.size() - 1), 0, 'f', 2);
}

// The row a plain scan finds: the first whose shown text begins with the prefix.
int scan(db::Query& list, const QString& field, const QString& prefix)
{
    const int fi = list.fieldIndex(field);
    for (int r = 0; r < list.recordCount(); ++r)
        if (list.displayTextAt(r, fi).startsWith(prefix, Qt::CaseInsensitive))
            return r;
    return -1;
}

QString screenFile;

void run(db::Connection& c, const QString& what, const QString& sql, const QString& field, int rounds)
{
    db::Query list(&c);
    list.setSQL(sql);
    list.open();
    const int fi = list.fieldIndex(field);
    QList<double> first, later, scans;
    int found = 0;
    for (int round = 0; round < rounds; ++round) {
        // A row towards the end of the list, different each round.
        const int target = list.recordCount() - 1 - round * 97;
        const QString text = list.displayTextAt(target, fi);
        QWidget window;
        auto* box = new widgets::DBLookupCombo(&window);
        box->setListSource(&list);
        box->setKeyField(field);
        box->setDisplayField(field);
        box->setColumns({{field, QString(), 20}});
        box->setDropOnType(true);
        box->setFreeText(true);
        (new QHBoxLayout(&window))->addWidget(box);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }))
            qWarning("bench_lookup: the window did not take the focus; keys may go elsewhere");
        box->setFocus();
        if (!screenFile.isEmpty()) {
            window.move(40, 40);
            window.resize(360, 40);
            for (const QChar ch : text.left(2)) {
                QInputMethodEvent commit;
                commit.setCommitString(ch);
                QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
            }
            QTest::qWait(300);
            const QRect area = window.frameGeometry().united(box->findChild<widgets::LookupPopup*>()->frameGeometry());
            QGuiApplication::primaryScreen()->grabWindow(0, area.x() - 10, area.y() - 10, area.width() + 20, area.height() + 20)
                .save(screenFile);
            say(QStringLiteral("saved %1 (typed \"%2\" of %3)").arg(screenFile, box->text(), text));
            return;
        }
        for (int i = 0; i < text.size(); ++i) {
            QElapsedTimer t;
            t.start();
            if (text[i].unicode() < 128) {
                QTest::keyClick(QApplication::focusWindow(), text[i].toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(text.mid(i, 1));
                QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
            }
            (i == 0 ? first : later) << t.nsecsElapsed() / 1e6;
        }
        QElapsedTimer t;
        t.start();
        const int scanned = scan(list, field, text);
        scans << t.nsecsElapsed() / 1e6;
        if (box->text() == text && list.recNo() == scanned)
            ++found;
        box->closeUp(false);
    }
    say(QStringLiteral("%1 (%2 rows): first key %3; each further key %4; %5 of %6 rounds on the right row; "
                       "a plain scan for the whole text: %7")
            .arg(what).arg(list.recordCount()).arg(figures(first), figures(later)).arg(found).arg(rounds)
            .arg(figures(scans)));
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QString source = QStringLiteral("/work/demo.db");
    int rounds = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--db") == 0)
            source = QString::fromLocal8Bit(argv[++i]);
        else if (qstrcmp(argv[i], "--screen") == 0)
            screenFile = QString::fromLocal8Bit(argv[++i]);
        else if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = QString::fromLocal8Bit(argv[++i]).toInt();
    }
    if (!QFile::exists(source)) {
        say(QStringLiteral("no database %1 (make one with gendata)").arg(source));
        return 1;
    }
    tools::PrintedMessages messages;
    dmClient = new TdmClient(nullptr, QStringLiteral("Provider=SQLite;Data Source=") + source);
    db::Connection& c = *dmClient->adocnClothing;
    if (!screenFile.isEmpty()) {
        run(c, QStringLiteral("product names"), QStringLiteral("select * from tproduct"), QStringLiteral("fName"), 1);
        delete dmClient;
        return 0;
    }
    run(c, QStringLiteral("supplier codes"), QStringLiteral("select fID, fCode, fName from tCustomer order by fCode"),
        QStringLiteral("fCode"), rounds);
    run(c, QStringLiteral("supplier names"), QStringLiteral("select fID, fCode, fName from tCustomer order by fCode"),
        QStringLiteral("fName"), rounds);
    run(c, QStringLiteral("product names"), QStringLiteral("select * from tproduct"), QStringLiteral("fName"), rounds);
    run(c, QStringLiteral("product codes"), QStringLiteral("select * from tproduct"), QStringLiteral("fCode"), rounds);
    delete dmClient;
    return 0;
}
