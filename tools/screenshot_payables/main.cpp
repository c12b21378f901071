// Saves pictures of the statement of account and the payables summary after a query, and of
// their print previews, on a database of the caller's (a copy of a generated one):
//   screenshot_payables <database> <output folder>
// The statement is the one of a busy supplier with payments and discounts in the last full month;
// the payables summary also of the whole last year, its print preview written as a PDF too.
#include "data/datamodule.h"
#include "data/mainmodule.h"
#include "platform/report/previewwindow.h"
#include "reports/cpkcmx.h"
#include "reports/dzd2frm.h"

#include <QAction>
#include <QApplication>
#include "platform/widgets/dbcontrols.h"
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

void setPeriod(QWidget* w, const QDate& first, const QDate& last)
{
    w->findChild<widgets::DBDateEdit*>(QStringLiteral("dt1"))->setValue(first);
    w->findChild<widgets::DBDateEdit*>(QStringLiteral("dt2"))->setValue(last);
}

void click(QWidget* w, const char* button)
{
    w->findChild<QToolButton*>(QLatin1String(button))->click();
    QTest::qWait(300);
}

bool grab(QWidget* w, const QString& file)
{
    QTest::qWait(300);
    return w->grab().save(file);
}

// 打   印 opens the preview; pictures of its first and last pages ("-last" added), and the
// prepared pages as a PDF when one is named; then it closes.
bool grabPreview(QWidget* w, const QString& file, const QString& pdf = {})
{
    click(w, "ToolButton11");
    auto* preview = w->findChild<report::PreviewWindow*>();
    if (!preview)
        return false;
    preview->resize(1100, 850);
    preview->show();
    bool saved = grab(preview, file);
    preview->findChild<QAction*>(QStringLiteral("acLast"))->trigger();
    saved = grab(preview, QString(file).replace(QStringLiteral(".png"), QStringLiteral("-last.png"))) && saved;
    if (!pdf.isEmpty())
        saved = preview->prepared().writePdf(pdf) && saved;
    delete preview;
    return saved;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshot_payables <database> <output folder>\n");
        return 2;
    }
    const QString database = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.path());
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + database;
    DM = new TDM;
    DM->ADOCon->setConnectionString(connection);
    DM->ADOCon->open();
    dmClient = new TdmClient(nullptr, connection);
    db::Connection& c = *DM->ADOCon;

    const QDate last = QDate::fromString(c.scalar(QStringLiteral("select max(fDate) from tsellout")).toString(),
                                         QStringLiteral("yyyy-MM-dd"));
    const QDate first = QDate(last.year(), last.month(), 1).addMonths(-1);
    const QDate end = first.addMonths(1).addDays(-1);
    bool ok = true;

    auto* statement = new Tfrmdzd2;
    statement->resize(1200, 700);
    statement->show();
    QTest::qWait(300);
    // The supplier with the most lines among those with a payment and a discount in the month.
    const qint64 busiest = c.scalar(QStringLiteral(
        "select h.fCustomerID from tsellout h join tSellOutSub l on l.fID = h.fID where h.fDate >= :d1 and h.fDate <= :d2"
        " group by h.fCustomerID order by"
        " (select count(distinct v.fPayType) from tPayCustomer v where v.fCustomerID = h.fCustomerID"
        "  and v.fDate >= :d1 and v.fDate <= :d2) desc, count(*) desc limit 1"),
        {{QStringLiteral("d1"), first}, {QStringLiteral("d2"), end}}).toLongLong();
    const QString code = c.scalar(QStringLiteral("select fCode from tCustomer where fID = :id"), {{QStringLiteral("id"), busiest}}).toString();
    const QString name = c.scalar(QStringLiteral("select fName from tCustomer where fID = :id"), {{QStringLiteral("id"), busiest}}).toString();
    statement->findChild<reports::SupplierPicker*>(QStringLiteral("dblk1"))->pick(busiest, code, name);
    setPeriod(statement, first, end);
    click(statement, "ToolButton6");
    ok = grab(statement, out.filePath(QStringLiteral("statement.png"))) && ok;
    ok = grabPreview(statement, out.filePath(QStringLiteral("statement-preview.png"))) && ok;
    delete statement;

    auto* summary = new Tcpkcmxform;
    summary->resize(1200, 700);
    summary->show();
    QTest::qWait(300);
    setPeriod(summary, first, end);
    click(summary, "ToolButton6");
    ok = grab(summary, out.filePath(QStringLiteral("payables.png"))) && ok;
    ok = grabPreview(summary, out.filePath(QStringLiteral("payables-preview.png"))) && ok;
    // A whole year: totals past ten thousand million.
    setPeriod(summary, QDate(last.year(), 1, 1), QDate(last.year(), 12, 31));
    click(summary, "ToolButton6");
    ok = grab(summary, out.filePath(QStringLiteral("payables-year.png"))) && ok;
    ok = grabPreview(summary, out.filePath(QStringLiteral("payables-year-preview.png")),
                     out.filePath(QStringLiteral("payables-year.pdf"))) && ok;
    delete summary;

    delete dmClient;
    delete DM;
    return ok ? 0 : 1;
}
