// Opens each report window on a database inside a multiple-document area, runs its query and
// saves pictures of the window and of its print preview (the purchase detail: of the order
// viewer opened by a double-click instead).
//   screenshot_reports <database> <output folder> [first day] [last day]
// The database is only read (use a copy of the demo database); templates come from the
// program's report folder.
#include "data/datamodule.h"
#include "data/mainmodule.h"
#include "documents/querycustomerout.h"
#include "platform/report/previewwindow.h"
#include "reports/cpfhmx.h"
#include "reports/shtjfrm.h"
#include "reports/skmx.h"
#include "reports/xsfhmx.h"
#include "support/stubmainframe.h"
#include "pictures.h"
#include "windowtools.h"

#include <QApplication>
#include "platform/widgets/dbcontrols.h"
#include <QDir>
#include <QScrollBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QScreen>
#include <QTreeView>

namespace {

void save(QWidget* w, const QString& path)
{
    tools::savePicture(w, path, 300, tools::PictureNote::Saved);
}

// Adds a new W to the frame's area, waits 200 ms so it is shown, sets the period boxes dt1 and
// dt2, then runs the optional setup before ToolButton6 runs the query, so a setup choice such as a
// supplier is part of that query.
template <class W>
W* run(StubMain& frame, const QDate& d1, const QDate& d2, const std::function<void(W*)>& setup = {})
{
    auto* w = new W;
    frame.addChildWindow(w);
    QTest::qWait(200);
    w->template findChild<widgets::DBDateEdit*>(QStringLiteral("dt1"))->setValue(d1);
    w->template findChild<widgets::DBDateEdit*>(QStringLiteral("dt2"))->setValue(d2);
    if (setup)
        setup(w);
    w->template findChild<QToolButton*>(QStringLiteral("ToolButton6"))->click();
    return w;
}

// ToolButton11 opens the preview as a child of the report window; if none appears, no picture is
// made. The preview is deleted afterwards so a later findChild on the same window cannot find this
// one.
void preview(QWidget* w, const QString& path)
{
    w->findChild<QToolButton*>(QStringLiteral("ToolButton11"))->click();
    auto* p = w->findChild<report::PreviewWindow*>();
    if (!p)
        return;
    p->resize(1000, 800);
    save(p, path);
    delete p;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        tools::say(QStringLiteral("screenshot_reports <database> <output folder> [first day] [last day]"));
        return 2;
    }
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.path());
    // Without the optional days the period is June 2025; a day that Qt::ISODate cannot read gives
    // an invalid QDate.
    const QDate d1 = argc > 3 ? QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate) : QDate(2025, 6, 1);
    const QDate d2 = argc > 4 ? QDate::fromString(QString::fromLatin1(argv[4]), Qt::ISODate) : QDate(2025, 6, 30);
    tools::PrintedMessages messages;
    messages.fallbackAnswer = os::NoButton;
    DM = new TDM;
    DM->ADOCon->setConnectionString(connection);
    DM->ADOCon->open();
    dmClient = new TdmClient(nullptr, connection);
    // Windows opened by run() are laid out in this frame, and every picture of a report window is
    // taken of frame.area, not of the report window alone.
    StubMain frame(true, QSize(1280, 800));

    auto* pay = run<Tskmxform>(frame, d1, d2);
    save(&frame.area, out.filePath(QStringLiteral("skmx.png")));
    preview(pay, out.filePath(QStringLiteral("skmx_preview.png")));
    // Closes the window that holds the report in the frame, not the report widget itself.
    pay->parentWidget()->close();

    // One supplier: the one with most orders in the period.
    const QVariant supplier = DM->ADOCon->scalar(
        QStringLiteral("select fCustomerID from tsellout where fDate >= :d1 and fDate <= :d2 group by fCustomerID order by count(*) desc limit 1"),
        {{QStringLiteral("d1"), d1}, {QStringLiteral("d2"), d2}});
    // The detail period starts five months before d1, for example 2025-06-01 becomes 2025-01-01,
    // and ends on d2; the supplier is picked in setup, before the query runs.
    auto* detail = run<Tfhmxform>(frame, d1.addMonths(-5), d2, std::function<void(Tfhmxform*)>([&](Tfhmxform* w) {
        const QString code = DM->ADOCon->scalar(QStringLiteral("select fCode from tCustomer where fID = :id"), {{QStringLiteral("id"), supplier}}).toString();
        const QString name = DM->ADOCon->scalar(QStringLiteral("select fName from tCustomer where fID = :id"), {{QStringLiteral("id"), supplier}}).toString();
        w->findChild<reports::SupplierPicker*>(QStringLiteral("dblk1"))->pick(supplier.toLongLong(), code, name);
    }));
    save(&frame.area, out.filePath(QStringLiteral("fhmx.png")));
    auto* view = detail->findChild<QTreeView*>();
    // Scrolls to the far right for a picture of the last columns, then back to the left so the
    // double-click below lands on a visible cell.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    save(&frame.area, out.filePath(QStringLiteral("fhmx_right.png")));
    view->horizontalScrollBar()->setValue(0);
    // Double-clicking the third row opens the order viewer, which is what fhmx_viewer.png shows.
    const QModelIndex row = view->model()->index(2, 0);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
    save(&frame.area, out.filePath(QStringLiteral("fhmx_viewer.png")));
    detail->parentWidget()->close();
    QTest::qWait(100);

    // Every supplier's lines of the whole period: the progress shown while the query runs.
    {
        // Armed before run() so it fires about 1.3 s later, while the unfiltered query of every
        // supplier is running, and saves the whole primary screen with its progress.
        QTimer::singleShot(1300, [&] {
            if (QScreen* screen = QGuiApplication::primaryScreen())
                screen->grabWindow(0).save(out.filePath(QStringLiteral("fhmx_all_progress.png")));
        });
        auto* all = run<Tfhmxform>(frame, d1, d2);
        all->parentWidget()->close();
        QTest::qWait(100);
    }

    auto* summary = run<Txsmxform>(frame, d1, d2);
    save(&frame.area, out.filePath(QStringLiteral("xsmx.png")));
    preview(summary, out.filePath(QStringLiteral("xsmx_preview.png")));
    summary->parentWidget()->close();

    // The delivery report is the last one; the short wait lets its closing be processed before the
    // program ends.
    auto* delivery = run<Tfrmshtj>(frame, d1, d2);
    save(&frame.area, out.filePath(QStringLiteral("shtj.png")));
    preview(delivery, out.filePath(QStringLiteral("shtj_preview.png")));
    delivery->parentWidget()->close();
    QTest::qWait(100);
    return 0;
}
