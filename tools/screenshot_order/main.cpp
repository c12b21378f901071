// Pictures of the purchase order window and the shared controls as a user meets them, with
// the Chinese locale of the program: an order with a large total and its maker, the search
// dialog with typed dates and an open calendar, a message box, the preview's save dialog and
// the preview at 页宽. Run it under a desktop or Xvfb:
//   xvfb-run -a -s "-screen 0 1400x1000x24" screenshot_order <output folder>
// With --demo FILE (a gendata database, used on a copy) it shows instead a product of a name
// that several products share chosen from a line's name list with the keys: the list open on
// the chosen row, the line after the choice, and a new line's list.
//   screenshot_order <output folder> --demo FILE
#include "data/database.h"
#include "data/datamodule.h"
#include "data/global.h"
#include "documents/customerout.h"
#include "documents/lookupcustomerout.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/os/locale.h"
#include "platform/os/messages.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "databasecopy.h"
#include "pictures.h"
#include "windowtools.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using tools::control;
using tools::say;

namespace {

QString out;

void save(QWidget* w, const char* name)
{
    tools::savePicture(w, QDir(out).filePath(QLatin1String(name)), -1, tools::PictureNote::SavedOrFailed);
}

// The screen around a widget, for pop-ups that are windows of their own.
void saveScreen(const QRect& area, const char* name)
{
    const QString path = QDir(out).filePath(QLatin1String(name));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    say(QStringLiteral("%1 %2").arg(shot.save(path) ? QStringLiteral("saved") : QStringLiteral("FAILED"), path));
}

// Grabs the modal dialog that opens next (after prepare() on it), then closes it with close().
void grabNextModal(const char* name, std::function<void(QWidget*)> close, std::function<void(QWidget*)> prepare = {})
{
    QTimer::singleShot(600, [name, close, prepare] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            say(QStringLiteral("no dialog for %1").arg(QLatin1String(name)));
            return;
        }
        if (prepare) {
            prepare(modal);
            QTest::qWait(200);
        }
        save(modal, name);
        close(modal);
    });
}

void enterOrder(TfrmCustomerOut* w, const QList<std::tuple<QString, QString, QString, QString>>& lines)
{
    control<QAction>(w, "acNew")->trigger();
    control<widgets::DBLookupCombo>(w, "wwDBLookupCombo2")->choose(0);
    db::Query* d = w->detailQuery();
    for (const auto& [name, specText, price, qty] : lines) {
        control<QAction>(w, "acAddLine")->trigger();
        d->fieldByName(QStringLiteral("FNAME")).setAsString(name);
        d->fieldByName(QStringLiteral("FSPEC")).setAsString(specText);
        d->fieldByName(QStringLiteral("FUNITS")).setAsString(QStringLiteral("个"));
        d->fieldByName(QStringLiteral("fUnitPrice")).setAsString(price);
        d->fieldByName(QStringLiteral("fQty")).setAsString(qty);
        d->post();
    }
}

// A new order on a copy of a demo database; in its first line's name list the keys go down to
// the product `down` rows below the top and Enter chooses it; then a second line's list opens.
int productPick(const QString& demo, int down)
{
    const tools::DatabaseCopy copy(demo, QStringLiteral("demo.db"));
    if (!copy.copied()) {
        say(QStringLiteral("cannot copy %1").arg(demo));
        return 1;
    }
    OperatorName = QStringLiteral("张三");
    dmClient = new TdmClient(nullptr, QStringLiteral("Provider=SQLite;Data Source=") + copy.path());
    tools::PrintedMessages printed;
    auto* w = new TfrmCustomerOut;
    w->resize(1280, 700);
    w->move(20, 20);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        say(QStringLiteral("note: the order window is not active"));
    control<QAction>(w, "acNew")->trigger();
    control<widgets::DBLookupCombo>(w, "wwDBLookupCombo2")->choose(0);
    auto* grid = control<widgets::DBGrid>(w, "wwDGDetail");
    auto openNameList = [&] {
        control<QAction>(w, "acAddLine")->trigger();
        grid->view()->setFocus();
        grid->setCurrentColumn(grid->columnOf(QStringLiteral("FNAME")));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F2);
        QTest::qWait(200);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F4);
        QTest::qWait(400);
    };
    auto lineText = [w] {
        QStringList texts;
        for (const char* f : {"FNAME", "FSPEC", "FCOLOR", "FUNITS"})
            texts << w->detailQuery()->fieldByName(QLatin1String(f)).asString();
        return texts.join(QLatin1Char(' '));
    };
    auto listShot = [&](const char* name) {
        auto* box = grid->findChild<widgets::DBLookupCombo*>(QStringLiteral("dblk_cp"));
        auto* popup = box ? box->findChild<widgets::LookupPopup*>() : nullptr;
        if (!popup || !popup->isVisible()) {
            say(QStringLiteral("no open list for %1").arg(QLatin1String(name)));
            return;
        }
        const QModelIndex current = popup->view()->currentIndex();
        say(QStringLiteral("%1: list row %2 highlighted: %3 %4").arg(QLatin1String(name)).arg(current.row())
                .arg(current.siblingAtColumn(0).data().toString(), current.siblingAtColumn(1).data().toString()));
        saveScreen(w->frameGeometry().united(popup->frameGeometry()).adjusted(-4, -4, 4, 4), name);
    };

    openNameList();
    for (int i = 0; i < down; ++i)
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Down);
    QTest::qWait(300);
    listShot("pick-list.png");
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    QTest::qWait(300);
    say(QStringLiteral("line 1 after the choice: ") + lineText());
    save(w, "pick-line.png");
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
    w->detailQuery()->fieldByName(QStringLiteral("fQty")).setAsString(QStringLiteral("2"));
    w->detailQuery()->post();
    openNameList();
    listShot("pick-newline.png");
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);

    w->setCloseAgreed(true);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete dmClient;
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    os::installChineseLocale(app);
    out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    if (argc > 3 && qstrcmp(argv[2], "--demo") == 0)
        return productPick(QString::fromLocal8Bit(argv[3]), 12);

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("order.db"));
    data::createDatabase(path);
    OperatorName = QStringLiteral("张三");
    dmClient = new TdmClient(nullptr, QStringLiteral("Provider=SQLite;Data Source=") + path);
    db::Connection& c = *dmClient->adocnClothing;
    c.execute(QStringLiteral("insert into tCustomer (fCode, fName, fFullName, fTel, fAddress, fRelation) "
                             "values ('S001', '东方贸易', '东方贸易有限公司', '0571-88886666', '杭州市西湖区文三路 90 号', '赵六')"));
    c.execute(QStringLiteral("update tCompanyInfo set frows = 20"));

    // Message boxes while the orders are saved are printed (the no-printer box among them).
    tools::PrintedMessages printed;
    auto* w = new TfrmCustomerOut;
    w->resize(1280, 760);
    w->show();
    QTest::qWait(300);

    // The order: 1000 × 350.12345 + 7 × 2.0 + 1 × 1.0 = 350138.45.
    enterOrder(w, {{QStringLiteral("螺丝"), QStringLiteral("M3×8"), QStringLiteral("350.12345"), QStringLiteral("1000")},
                   {QStringLiteral("垫片"), QStringLiteral("Φ6"), QStringLiteral("2.0"), QStringLiteral("7")},
                   {QStringLiteral("弹簧"), QString(), QStringLiteral("1.00"), QStringLiteral("1")}});
    control<QAction>(w, "acSave")->trigger();
    QTest::qWait(300);
    save(w, "order.png");

    // The widest amount the boxes are made for.
    enterOrder(w, {{QStringLiteral("机床"), QStringLiteral("CK6140"), QStringLiteral("98765.4321"), QStringLiteral("1000")},
                   {QStringLiteral("刀具"), QStringLiteral("YT15"), QStringLiteral("-12.5"), QStringLiteral("8")}});
    control<QAction>(w, "acSave")->trigger();
    QTest::qWait(300);
    save(w, "order-large.png");

    // The search dialog with dates typed both ways; the calendar of an empty box.
    control<QAction>(w, "acFind")->trigger();
    TfrmLookupCustomerOut* search = frmLookupCustomerOut;
    search->activateWindow();
    QTest::qWait(300);
    auto typeDate = [search](const char* name, const QString& text) {
        auto* box = control<widgets::DBDateEdit>(search, name);
        box->setFocus();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
    };
    typeDate("edtDateBegin", QStringLiteral("2026-12-01"));
    typeDate("edtDateEnd", QStringLiteral("20261231"));
    QTest::qWait(200);
    save(search, "search.png");
    auto* submit = control<widgets::DBDateEdit>(search, "edtSubmitDateBegin");
    submit->setFocus();
    QTest::keyClick(submit, Qt::Key_F4);
    QTest::qWait(400);
    const QRect popup = submit->calendarWidget()->window()->frameGeometry();
    saveScreen(QRect(search->frameGeometry().topLeft(), popup.bottomRight()).united(search->frameGeometry()).adjusted(-4, -4, 4, 4),
               "search-calendar.png");
    submit->calendarWidget()->window()->hide();
    search->close();

    // A message box of the program, as the real presenter shows it.
    os::setMessagePresenter(nullptr);
    grabNextModal("messagebox.png", [](QWidget* box) {
        if (auto* m = qobject_cast<QMessageBox*>(box))
            m->button(QMessageBox::Cancel)->click();
    });
    os::messageBox(QStringLiteral("是否保存当前的修改？"), QStringLiteral("询问"), os::Icon::Question, os::Yes | os::No | os::Cancel);

    // The preview at 页宽, and its save dialog.
    os::setMessagePresenter(&printed);
    control<QCheckBox>(w, "CheckBox1")->setChecked(true);
    control<QAction>(w, "acPrint")->trigger();
    QTest::qWait(300);
    if (auto* p = tools::visibleWindow<report::PreviewWindow>()) {
        p->resize(1100, 860);
        QTest::qWait(400);
        say(QStringLiteral("preview zoom at 页宽: %1 %").arg(qRound(p->zoom() * 100)));
        save(p, "preview.png");
        grabNextModal(
            "filedialog.png",
            [](QWidget* d) {
                if (auto* dialog = qobject_cast<QDialog*>(d))
                    dialog->reject();
            },
            [](QWidget* d) {
                if (auto* files = qobject_cast<QFileDialog*>(d)) {
                    say(QStringLiteral("save offers: ") + files->nameFilters().join(QStringLiteral(" | ")));
                    files->selectNameFilter(QStringLiteral("PDF文件 (*.pdf)"));
                    files->selectFile(QStringLiteral("采购单CG2026120002"));
                }
            });
        control<QAction>(p, "acSave")->trigger();
        p->close();
    }

    w->setCloseAgreed(true);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete dmClient;
    return 0;
}
