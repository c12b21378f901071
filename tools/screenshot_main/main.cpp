// Builds the program's windows on a fresh database, logs in as the initial account and saves
// pictures of the main window (and of the login dialog and the accounts window beside it, of
// windows just opened, and of the main tool bar before and after a report window closes).
//   screenshot_main <output folder>
#include "app/enter_form.h"
#include "app/mainwindow.h"
#include "app/qxgl_form.h"
#include "data/database.h"
#include "data/datamodule.h"
#include "data/mainmodule.h"
#include "platform/db/connection.h"
#include "pictures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The login dialog, filled and confirmed without waiting for a user.
class AutoLogin : public TEnter_F {
public:
    QString folder;
    int exec() override
    {
        show();
        QTest::qWait(200);
        RzEdit2->setText(QStringLiteral("001"));
        QTest::keyClick(RzEdit2, Qt::Key_Return);  // the user code lookup fills the name
        RzEdit1->setText(QStringLiteral("123"));
        tools::savePicture(this, QDir(folder).filePath(QStringLiteral("login.png")), 100);
        RzBitBtn1->click();
        return result();
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);  // keep the regional settings out of the user's
    QCoreApplication::setApplicationName(QStringLiteral("采购单管理系统"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);

    QTemporaryDir dir;
    const QString database = QDir(dir.path()).filePath(QStringLiteral("purchasing.db"));
    data::createDatabase(database);
    db::writeUdlFile(QDir(dir.path()).filePath(QStringLiteral("condb.udl")),
                     QStringLiteral("Provider=SQLite;Data Source=purchasing.db"));

    DM = new TDM(&application);
    dmClient = new TdmClient(&application, QStringLiteral("FILE NAME=") + QDir(dir.path()).filePath(QStringLiteral("condb.udl")));
    frmmain = new Tfrmmain;
    frmmain->setProgramDirectory(dir.path());
    auto* login = new AutoLogin;
    login->folder = out;
    Enter_F = login;

    frmmain->showMaximized();
    QTest::qWait(300);
    // Without a window manager nothing maximises the window: give it the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen && frmmain->width() < screen->availableGeometry().width())
        frmmain->setGeometry(screen->availableGeometry());
    QTest::qWait(300);
    frmmain->findChild<QAction*>(QStringLiteral("N17"))->trigger();
    const bool saved = tools::savePicture(frmmain, QDir(out).filePath(QStringLiteral("mainwindow.png")), 500);

    // The master-data menu as it drops down after the login.
    QMenu* menu = frmmain->findChild<QMenu*>(QStringLiteral("N9"));
    QMenuBar* bar = frmmain->findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
    bar->setActiveAction(menu->menuAction());
    QTest::qWait(400);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QDir(out).filePath(QStringLiteral("mainwindow-menu.png")));
    menu->hide();
    QTest::qWait(100);

    // Windows just opened through the menu, the whole screen as the window manager shows it:
    // the suppliers window with its search dialog above it; the areas window and the purchase
    // order window with their first control holding the keyboard (framed in red).
    auto openAndGrab = [&](const char* item, const QString& name) {
        frmmain->findChild<QAction*>(QLatin1String(item))->trigger();
        QTest::qWait(600);
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        QPixmap picture = screen->grabWindow(0);
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == frmmain) {
            QPainter painter(&picture);
            painter.setPen(QPen(Qt::red, 3));
            painter.drawRect(QRect(focus->mapToGlobal(QPoint(0, 0)), focus->size()).adjusted(-2, -2, 2, 2));
        }
        picture.save(QDir(out).filePath(name));
        for (QWidget* w : frmmain->childWindows()) {
            if (auto* query = dynamic_cast<CloseQuery*>(w))
                query->setCloseAgreed(true);
            w->close();
        }
        QTest::qWait(300);
    };
    openAndGrab("N12", QStringLiteral("suppliers-opened.png"));
    openAndGrab("N22", QStringLiteral("areas-opened.png"));
    openAndGrab("N13", QStringLiteral("order-opened.png"));

    // A report window, then the main tool bar as it comes back after its 关闭: the mouse
    // still points where 关闭 was (drawn as a red cross in both pictures).
    frmmain->findChild<QAction*>(QStringLiteral("N19"))->trigger();
    QTest::qWait(300);
    if (auto* close = frmmain->findChild<QToolButton*>(QStringLiteral("ToolButton9"))) {
        const QPoint spot = frmmain->mapFromGlobal(close->mapToGlobal(close->rect().center()));
        auto mark = [&](const QString& name) {
            QPixmap picture = frmmain->grab();
            QPainter painter(&picture);
            painter.setPen(QPen(Qt::red, 3));
            painter.drawLine(spot + QPoint(-10, -10), spot + QPoint(10, 10));
            painter.drawLine(spot + QPoint(-10, 10), spot + QPoint(10, -10));
            painter.end();
            picture.save(QDir(out).filePath(name));
        };
        mark(QStringLiteral("report-open.png"));
        close->click();
        QTest::qWait(300);
        mark(QStringLiteral("report-closed.png"));
    }

    frmmain->findChild<QAction*>(QStringLiteral("N16"))->trigger();
    QTest::qWait(300);
    if (QXGL_F)
        tools::savePicture(QXGL_F, QDir(out).filePath(QStringLiteral("accounts.png")));

    delete QXGL_F;
    delete Enter_F;
    delete frmmain;
    return saved ? 0 : 1;
}
