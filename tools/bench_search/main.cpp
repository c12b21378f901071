// bench_search [FILE]: a purchase order search over one month, run as the user runs it: the
// purchase order window open on FILE, its search dialog with a begin and an end date, "确定"
// reloading the window's header query (with its looked-up supplier and warehouse fields and
// the lines of the first order). FILE (default bench.db) is generated when missing: 100,000
// orders, 1,000,000 lines. Reports the time of each search and the query plan.
#include "demodata.h"
#include "data/datamodule.h"
#include "data/global.h"
#include "documents/customerout.h"
#include "documents/lookupcustomerout.h"
#include "platform/widgets/dbcontrols.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString file = args.value(1, QStringLiteral("bench.db"));
    if (!QFile::exists(file)) {
        std::printf("generating %s ...\n", qPrintable(file));
        std::fflush(stdout);
        demodata::generate(file, demodata::Sizes());
    }
    OperatorName = QStringLiteral("bench");
    dmClient = new TdmClient(nullptr, QStringLiteral("Provider=SQLite;Data Source=") + file);

    // The month before the last one that holds orders: a full month.
    const QDate last = QDate::fromString(dmClient->adocnClothing->scalar(QStringLiteral("select max(fDate) from tsellout")).toString(),
                                         QStringLiteral("yyyy-MM-dd"));
    const QDate begin = QDate(last.year(), last.month(), 1).addMonths(-1);
    const QDate end = begin.addMonths(1).addDays(-1);

    QElapsedTimer t;
    t.start();
    frmCustomerOut = new TfrmCustomerOut;
    frmCustomerOut->show();
    const qint64 openMs = t.elapsed();
    std::printf("order window opened (last 30 days: %d orders) in %lld ms\n",
                frmCustomerOut->masterQuery()->recordCount(), openMs);

    frmCustomerOut->findChild<QAction*>(QStringLiteral("acFind"))->trigger();
    if (!frmLookupCustomerOut)  // the find action shows the dialog into the reference
        frmLookupCustomerOut = new TfrmLookupCustomerOut(frmCustomerOut);
    TfrmLookupCustomerOut* dialog = frmLookupCustomerOut;
    dialog->findChild<widgets::DBDateEdit*>(QStringLiteral("edtDateBegin"))->setValue(begin);
    dialog->findChild<widgets::DBDateEdit*>(QStringLiteral("edtDateEnd"))->setValue(end);
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("bitbtnOk"));

    QList<qint64> times;
    int rows = 0;
    for (int i = 0; i < 7; ++i) {
        if (!dialog->isVisible())
            dialog->show();
        t.restart();
        ok->click();
        app.processEvents();
        times << t.elapsed();
        rows = frmCustomerOut->masterQuery()->recordCount();
    }
    std::printf("search %s .. %s: %d orders, lines of the first: %d\n", qPrintable(begin.toString(Qt::ISODate)),
                qPrintable(end.toString(Qt::ISODate)), rows, frmCustomerOut->detailQuery()->recordCount());
    std::printf("times (ms):");
    for (qint64 ms : times)
        std::printf(" %lld", ms);
    const qint64 first = times.value(0);
    std::sort(times.begin(), times.end());
    std::printf("\nfirst %lld ms, median %lld ms, worst %lld ms (target < 500 ms)\n", first, times.value(times.size() / 2),
                times.value(times.size() - 1));

    // The plan of the statement the dialog built.
    QString plain = TfrmLookupCustomerOut::baseSQL() + dialog->where();
    const QVariantMap params = dialog->whereParams();
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QVariant v = it.value();
        const QString literal = v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd")) : v.toString();
        plain.replace(QLatin1Char(':') + it.key(), QLatin1Char('\'') + literal + QLatin1Char('\''));
    }
    QSqlQuery plan(dmClient->adocnClothing->database());
    plan.exec(QStringLiteral("explain query plan ") + plain);
    std::printf("plan of: %s\n", qPrintable(plain));
    while (plan.next())
        std::printf("  %s\n", qPrintable(plan.value(3).toString()));

    frmCustomerOut->setCloseAgreed(true);
    delete frmCustomerOut;
    delete dmClient;
    return 0;
}
