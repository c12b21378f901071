/*
 * Drives the main window end to end through AppFixture: start-up failures, the login dialog and
 * its three-try limit, password change, how the data-link file is found, the opening and arranging
 * of child work windows, the order of shutdown, shell-routed commands and the status bar. Each
 * test builds its own fixture and steers dialogs by setting f.enter->script before the action that
 * shows the dialog, then reads the captured boxes in f.messages and globals such as frmmain, DM,
 * LoginCount and OperatorName afterwards. StandIn replaces work windows and FakeShell the desktop
 * shell, and failedStartIn runs app::run in a chosen folder.
 */
#include "appfixture.h"

#include "app/shell.h"
#include "app/startup.h"
#include "app/welcome_form.h"
#include "forms/base.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Box texts are compared exactly and in order, so any change of wording or punctuation here must
// match the program's.
const QString exitQuestion = QStringLiteral("您确定要退出当前系统吗？");
const QString twoLeft = QStringLiteral("您输入的密码有误，您还有2次机会重新输入！");
const QString oneLeft = QStringLiteral("您输入的密码有误，您还有1次机会重新输入！");
const QString tooMany = QStringLiteral("您输入错误密码已超过3次，您无权进入系统，谢谢！");
const QString unknownAccount = QStringLiteral("用户帐号错误");

// A work window standing in for the windows other layers build.
class StandIn : public TfrmBase {
public:
    explicit StandIn(const QString& name)
    {
        setObjectName(name);
        setWindowTitle(name);
        resize(320, 200);
    }
    // When true, FormCloseQuery answers false, which refuses this window's closing and, with it, a
    // whole shutdown.
    bool refuse = false;
    // Raised once per FormCloseQuery call, so tests can tell whether each child was asked and how
    // often.
    int asked = 0;

protected:
    bool FormCloseQuery() override
    {
        ++asked;
        return !refuse;
    }
    // Shows the tool bar again as the window closes, which childWindowRule checks once every child
    // is gone; with no main frame it does nothing.
    void FormClose() override
    {
        if (mainFrame())
            mainFrame()->showToolBar();
    }
};

// Records requests instead of launching anything: opens sets what openDocument answers, so the
// help test can cover both a missing and a found file, while startProgram always reports success.
class FakeShell : public app::Shell {
public:
    bool opens = false;
    QStringList documents;
    QString program;
    QStringList arguments;
    bool openDocument(const QString& path) override
    {
        documents << path;
        return opens;
    }
    bool startProgram(const QString& p, const QStringList& a) override
    {
        program = p;
        arguments = a;
        return true;
    }
};

// Starts the program in `dir` where start-up must fail: it ends with code 1 after one error box,
// before the main window. Returns the box's text (empty when it went otherwise).
QString failedStartIn(const QString& dir)
{
    // The current folder is swapped for the run and restored after it; if the swap fails the empty
    // result makes the caller's contains() check fail.
    const QString previous = QDir::currentPath();
    if (!QDir::setCurrent(dir))
        return {};
    AppMessages messages;
    // app::run needs the QApplication, which is the test's own instance.
    const int code = app::run(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QDir::setCurrent(previous);
    // DM is deleted after every run, however far start-up got, so the next test does not find it.
    delete DM;
    // Only this exact outcome counts: exit code 1, a single box titled "Application Error", and
    // neither frmmain nor dmClient left alive. Anything else returns an empty string.
    const bool ended = code == 1 && messages.shown.size() == 1 && messages.shown[0].title == "Application Error"
                    && frmmain.isNull() && dmClient.isNull();
    return ended ? messages.shown[0].text : QString();
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startWithoutDataLinkEndsBeforeMainWindow();
    void menusBeforeAndAfterLogin();
    void loginTable_data();
    void loginTable();
    void userCodeLookupAndOperatorName();
    void passwordChange_data();
    void passwordChange();
    void passwordChangeNeedsUserCode();
    void loginWithoutDatabaseClosesThroughShutdown();
    void loginReopensTheStartUpDataLink();
    void dataLinkOfCurrentFolderElseBesideProgram_data();
    void dataLinkOfCurrentFolderElseBesideProgram();
    void startRefusesWhatIsNoDatabaseOfOurs_data();
    void startRefusesWhatIsNoDatabaseOfOurs();
    void startRefusesADatabaseFileItCannotWrite();
    void childWindowRule();
    void shutdownAsksEveryChildFirst();
    void helpAndBackupGoThroughTheShell();
    void statusBarAndRegionalSettings();
    void splashHidesOnClick();
};

void TestMainWindow::initTestCase()
{
    // Test mode points QStandardPaths at test locations; the two names pick the QSettings store
    // that statusBarAndRegionalSettings reads.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("采购单管理系统"));
    QCoreApplication::setOrganizationName(QStringLiteral("purchasing"));
}

void TestMainWindow::startWithoutDataLinkEndsBeforeMainWindow()
{
    // The guard matters because the program's fallback folder is the test's own, and a file there
    // would let start-up succeed.
    QTemporaryDir empty;
    // None in the current directory and none beside the program (the test's folder).
    QVERIFY(!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("condb.udl")));
    const QString text = failedStartIn(empty.path());
    QVERIFY(text.contains("condb.udl"));
}

void TestMainWindow::menusBeforeAndAfterLogin()
{
    AppFixture f;
    Tfrmmain* m = frmmain;
    QCOMPARE(m->windowTitle(), QString("Velmora采购单管理系统(Ver 2011.11.26 QXPLV07)"));
    // The window is maximised as it starts, before any login.
    QVERIFY(m->windowState() & Qt::WindowMaximized);
    QStringList menus;
    for (QAction* a : m->findChild<QMenuBar*>("MainMenu1")->actions())
        menus << a->text();
    // The texts include their mnemonics, so a changed accelerator letter fails this comparison.
    QCOMPARE(menus, QStringList({"系统管理(&S)", "基础信息(&B)", "业务管理(&J)", "报表管理[R]", "窗口(&W)"}));

    // Before: master data, business and reports disabled, user settings hidden.
    QVERIFY(!f.unlocked());
    // N9, J1 and R1 are menus, so it is their menu actions that must be disabled.
    for (const char* menu : {"N9", "J1", "R1"})
        QVERIFY(!m->findChild<QMenu*>(menu)->menuAction()->isEnabled());
    QVERIFY(!m->findChild<QAction*>("N16")->isVisible());
    QVERIFY(!m->findChild<QAction*>("N10")->isVisible());
    QVERIFY(!m->findChild<QAction*>("N18")->isVisible());
    QVERIFY(m->findChild<QAction*>("N17")->isVisible());
    QVERIFY(f.toolBarShown());
    // Before login only dmClient's connection, opened by start-up, is open; DM's opens with the
    // login.
    QVERIFY(!DM->ADOCon->isOpen());
    QVERIFY(dmClient->adocnClothing->isOpen());
    // Kept to prove the pane text changes once someone logs in.
    const QString paneBefore = f.pane();

    // The tool button runs the login as the menu item does.
    f.enter->script = [](TEnter_F& d) {
        d.RzEdit2->setText("001");
        d.RzEdit1->setText("123");
        d.RzBitBtn1->click();
    };
    m->findChild<QToolButton*>("ToolButton5")->click();
    QCOMPARE(f.enter->shown, 1);
    QVERIFY(f.unlocked());
    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(OperatorName, QString("系统管理员"));
    QCOMPARE(f.pane(), QString("[操作员] 001"));
    QVERIFY(f.pane() != paneBefore);
    QVERIFY(DM->ADOCon->isOpen());
    QVERIFY(dmClient->adocnClothing->isOpen());
    // AppPath becomes the database's folder with a trailing separator.
    QCOMPARE(AppPath, f.database->dir() + QDir::separator());
    QVERIFY(!m->findChild<QAction*>("N10")->isVisible());
    QVERIFY(!m->findChild<QAction*>("N18")->isVisible());

    // A later refused login changes neither the menus nor the operator.
    f.login("001", "999", "Mallory");
    // One try was accepted and one refused, so 3 − 2 = 1 chance is left.
    QCOMPARE(f.messages.lastText(), oneLeft);  // the accepted dialog counted too
    QVERIFY(f.unlocked());
    QCOMPARE(OperatorName, QString("系统管理员"));
    QCOMPARE(f.pane(), QString("[操作员] 001"));

    // A cancelled dialog counts for nothing.
    f.enter->script = [](TEnter_F& d) { d.RzBitBtn2->click(); };
    const int shownBefore = f.enter->shown;
    f.trigger("N17");
    QCOMPARE(f.enter->shown, shownBefore + 1);
    QCOMPARE(LoginCount, 2);
}

void TestMainWindow::loginTable_data()
{
    // Every confirmed dialog counts toward a limit of three, whether it succeeds or fails.
    QTest::addColumn<QStringList>("attempts");  // "code/password" per confirmed dialog
    QTest::addColumn<QStringList>("expected");  // every box shown, in order
    QTest::addColumn<bool>("unlocked");

    QTest::newRow("wrong password three times")
        << QStringList{"001/x", "001/y", "001/z"} << QStringList{twoLeft, oneLeft, tooMany, exitQuestion} << false;
    // The third confirmed dialog fails, so the limit box comes at once with no countdown box; the
    // earlier successes keep the program unlocked.
    QTest::newRow("success, success, then wrong")
        << QStringList{"001/123", "001/123", "001/x"} << QStringList{tooMany, exitQuestion} << true;
    // The unknown code uses up one try: the next wrong password already reports one chance left.
    QTest::newRow("unknown code counts")
        << QStringList{"999/123", "001/x", "001/x"} << QStringList{unknownAccount, oneLeft, tooMany, exitQuestion}
        << false;
    // Because the exit question was cancelled, the fourth, correct login still unlocks without any
    // box.
    QTest::newRow("right password after the limit was cancelled")
        << QStringList{"001/x", "001/x", "001/x", "001/123"} << QStringList{twoLeft, oneLeft, tooMany, exitQuestion}
        << true;
    // A space before or after the password makes it wrong.
    QTest::newRow("password compared exactly")
        << QStringList{"001/123 ", "001/ 123"} << QStringList{twoLeft, oneLeft} << false;
    QTest::newRow("code not trimmed by the check") << QStringList{" 001/123"} << QStringList{unknownAccount} << false;
}

void TestMainWindow::loginTable()
{
    QFETCH(QStringList, attempts);
    QFETCH(QStringList, expected);
    QFETCH(bool, unlocked);
    AppFixture f;
    // section splits at the first '/' only, so everything after it, slashes included, is the
    // password.
    for (const QString& a : attempts)
        f.login(a.section('/', 0, 0), a.section('/', 1));
    QCOMPARE(f.messages.texts(), expected);
    QCOMPARE(f.unlocked(), unlocked);
    QCOMPARE(LoginCount, int(attempts.size()));
    QVERIFY(frmmain->isVisible());  // the exit question was cancelled
    // Each kind of box has its own title: "Error" for an unknown account, the question title for
    // exiting, and a warning with "错误" for a wrong password.
    for (const os::MessageRequest& r : f.messages.shown) {
        if (r.text == unknownAccount)
            QCOMPARE(r.title, QString("Error"));
        else if (r.text == exitQuestion)
            QCOMPARE(r.title, QString("询问"));
        else {
            QCOMPARE(r.title, QString("错误"));
            QCOMPARE(r.icon, os::Icon::Warning);
        }
    }
}

void TestMainWindow::userCodeLookupAndOperatorName()
{
    AppFixture f;
    QStringList names;
    // Results are collected and compared after trigger, so the comparisons also fail when the
    // script never ran.
    QList<bool> passwordFocused;
    f.enter->script = [&](TEnter_F& d) {
        QVERIFY(d.isVisible());
        QCOMPARE(d.windowTitle(), QString("登录"));
        QCOMPARE(d.focusWidget(), d.RzEdit2);
        // Neither an unknown code nor a quote trick finds an account: each empties both boxes and
        // shows its own error box.
        for (const QString& code : {QStringLiteral("xyz"), QStringLiteral("' or ''='")}) {
            QTest::keyClicks(d.RzEdit2, code);
            QTest::keyClick(d.RzEdit2, Qt::Key_Return);
            QCOMPARE(d.RzEdit2->text(), QString());  // not found: emptied
            QCOMPARE(d.RzEdit3->text(), QString());
        }
        // The lookup finds the account despite the spaces, fills the name and moves the focus to
        // the password.
        QTest::keyClicks(d.RzEdit2, " 001 ");
        QTest::keyClick(d.RzEdit2, Qt::Key_Return);
        names << d.RzEdit3->text();
        passwordFocused << (d.focusWidget() == d.RzEdit1);
        d.RzEdit3->setText("Mallory");  // typed over by hand
        QTest::keyClicks(d.RzEdit1, "123");
        QTest::keyClick(d.RzEdit1, Qt::Key_Return);  // Enter in the password confirms
        QVERIFY(!d.isVisible());
    };
    f.trigger("N17");
    QCOMPARE(names, QStringList{"系统管理员"});
    QCOMPARE(passwordFocused, QList<bool>{true});
    QCOMPARE(f.messages.texts(), QStringList({"用户代码错误!", "用户代码错误!", unknownAccount}));
    // The lookup's error box carries the program's name as its title and has no icon.
    QCOMPARE(f.messages.shown[0].title, QString("采购单管理系统"));
    QCOMPARE(f.messages.shown[0].icon, os::Icon::None);
    // The check gets the code untrimmed and refuses it; nobody is named by a refused login.
    QCOMPARE(LoginUserCode, QString(" 001 "));
    QCOMPARE(OperatorName, QString());
    QVERIFY(!f.pane().contains("001"));
    QVERIFY(!f.unlocked());

    // The fields are emptied at every showing; an accepted login names its account.
    f.enter->script = [](TEnter_F& d) {
        QCOMPARE(d.RzEdit2->text(), QString());
        QCOMPARE(d.RzEdit3->text(), QString());
        QCOMPARE(d.RzEdit1->text(), QString());
        d.RzEdit2->setText("001");
        d.RzEdit3->setText("Mallory");
        d.RzEdit1->setText("123");
        d.RzBitBtn1->click();
    };
    f.trigger("N17");
    // The operator's name comes from the account, not from what was typed into the name box.
    QCOMPARE(OperatorName, QString("系统管理员"));
    QCOMPARE(f.pane(), QString("[操作员] 001"));
}

void TestMainWindow::passwordChange_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");

    QTest::newRow("changed") << "123" << "456" << "修改成功!" << "456";
    // Both passwords are trimmed at the ends only: " 123 " matches 123, and "  7 8  " is stored as
    // "7 8" with its inner space kept.
    QTest::newRow("stored trimmed") << " 123 " << "  7 8  " << "修改成功!" << "7 8";
    QTest::newRow("may become empty") << "123" << "" << "修改成功!" << "";
    QTest::newRow("wrong old password") << "124" << "456" << "用户代码错误或原密码有误!" << "123";
    QTest::newRow("old password is case-sensitive") << "ABC" << "456" << "用户代码错误或原密码有误!" << "123";
    // As the old password the quote text matches nothing; as the new one it is stored unchanged.
    QTest::newRow("quote trick changes nothing") << "' or ''='" << "hacked" << "用户代码错误或原密码有误!" << "123";
    QTest::newRow("quote trick in new password is stored as typed") << "123" << "x' where 1=1 --" << "修改成功!"
                                                                      << "x' where 1=1 --";
}

void TestMainWindow::passwordChange()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    AppFixture f;
    {
        auto c = f.database->connect();
        // Another account with the same password must keep it.
        f.database->exec(*c, "insert into tuser (fcode, fname, fpwd) values ('002', '李四', '123')");
    }
    bool groupShown = false, groupHiddenAfter = false, stillOpen = false;
    QString oldFieldAfter;
    f.enter->script = [&](TEnter_F& d) {
        // The change fields stay hidden until Button2 shows them; Button1 then performs the
        // change, and cancelling afterwards means no login takes place.
        QVERIFY(!d.GroupBox1->isVisible());
        d.RzEdit2->setText("001");
        d.Button2->click();
        groupShown = d.GroupBox1->isVisible();
        d.Edit1->setText(oldPassword);
        d.Edit2->setText(newPassword);
        d.Button1->click();
        groupHiddenAfter = !d.GroupBox1->isVisible();
        oldFieldAfter = d.Edit1->text();
        stillOpen = d.isVisible();
        d.RzBitBtn2->click();
    };
    f.trigger("N17");
    QVERIFY(groupShown);
    QVERIFY(stillOpen);  // the change does not confirm the dialog
    QCOMPARE(f.messages.texts(), QStringList{message});
    QCOMPARE(f.messages.shown[0].title, QString("采购单管理系统"));
    const bool changed = message == "修改成功!";
    QCOMPARE(groupHiddenAfter, changed);
    // A failed change empties the old-password field and leaves the fields shown; a successful one
    // hides them.
    if (!changed)
        QCOMPARE(oldFieldAfter, QString());
    QCOMPARE(DM->ADOCon->scalar("select fpwd from tuser where fcode='001'").toString(), stored);
    QCOMPARE(DM->ADOCon->scalar("select fpwd from tuser where fcode='002'").toString(), QString("123"));
    // The change neither adds nor removes accounts.
    QCOMPARE(DM->ADOCon->scalar("select count(*) from tuser").toInt(), 2);
    QCOMPARE(LoginCount, 0);  // cancelled
}

void TestMainWindow::passwordChangeNeedsUserCode()
{
    AppFixture f;
    bool groupShown = true;
    f.enter->script = [&](TEnter_F& d) {
        // A code made only of spaces counts as no code: the fields stay hidden and the prompt box
        // appears.
        d.RzEdit2->setText("   ");
        d.Button2->click();
        groupShown = d.GroupBox1->isVisible();
        d.RzBitBtn2->click();
    };
    f.trigger("N17");
    QVERIFY(!groupShown);
    QCOMPARE(f.messages.texts(), QStringList{"请输入用户代码!"});
}

void TestMainWindow::loginWithoutDatabaseClosesThroughShutdown()
{
    AppFixture f;
    f.login("001", "123");
    auto* editing = new StandIn("editing");
    editing->refuse = true;  // unsaved changes the user keeps
    frmmain->addChildWindow(editing);
    QPointer<StandIn> child(editing);
    // The database that start-up opened can no longer be reached.
    QVERIFY(QFile::remove(f.database->udlPath()));
    const QString message = QStringLiteral("请您先连接数据库，再登录系统！\n找不到数据连接文件 %1").arg(QDir::toNativeSeparators(f.database->udlPath()));
    QSignalSpy quit(frmmain.data(), &Tfrmmain::quitRequested);
    f.trigger("N17");
    QCOMPARE(f.messages.texts(), QStringList{message});
    QCOMPARE(f.messages.shown[0].title, QString("错误"));
    QCOMPARE(f.messages.shown[0].icon, os::Icon::Warning);
    // The second login never shows its dialog: the missing file is found before that.
    QCOMPARE(f.enter->shown, 1);  // only the first login's
    // The shutdown asked the window, which refused: nothing ends, nothing is lost.
    QCOMPARE(child->asked, 1);
    QCOMPARE(quit.count(), 0);
    QVERIFY(child && child->isVisible() && frmmain->isVisible());

    // Agreed, the window closes and the program ends, without the exit question.
    child->refuse = false;
    f.messages.clear();
    // With Cancel as the answer, a quit count of one proves the exit question was never asked.
    f.messages.exitAnswer = os::Cancel;
    f.trigger("N17");
    QCOMPARE(f.messages.texts(), QStringList{message});
    processDeletes();
    QVERIFY(child.isNull());
    QCOMPARE(quit.count(), 1);
    QCOMPARE(AppPath, QDir::toNativeSeparators(f.database->dir()) + QDir::separator());
}

void TestMainWindow::loginReopensTheStartUpDataLink()
{
    // Started on another data-link file than the one beside the program: the login stays on it.
    TestDatabase other;
    {
        auto c = other.connect();
        other.exec(*c, "insert into tuser (fcode, fname, fpwd) values ('009', '其他', '1')");
    }
    // Start-up opens the other database, which holds the fixture's account plus 009.
    AppFixture f(other.connectionString());
    db::Query before(dmClient->adocnClothing);
    before.setSQL("select * from tuser order by fcode");
    before.open();
    QCOMPARE(before.recordCount(), 2);

    f.login("009", "1");
    QVERIFY(f.unlocked());
    // Logging in must reopen the connection string start-up used, not a file found beside the
    // program.
    QCOMPARE(DM->ADOCon->connectionString(), other.connectionString());
    QCOMPARE(dmClient->adocnClothing->connectionString(), other.connectionString());

    // The open dataset keeps its rows and stays usable after its connection was reopened.
    QVERIFY(before.isActive());
    QCOMPARE(before.recordCount(), 2);
    // The query is ordered by fcode, so its last row is 009.
    before.last();
    QCOMPARE(before.fieldByName("fcode").asString(), QString("009"));
    before.requery();
    QCOMPARE(before.recordCount(), 2);

    // The same across a second login for a dataset on ADOCon.
    DM->Q_qxgl->open();
    f.login("009", "1");
    QVERIFY(DM->Q_qxgl->isActive());
    QCOMPARE(DM->Q_qxgl->recordCount(), 2);
    DM->Q_qxgl->requery();
    QCOMPARE(DM->Q_qxgl->recordCount(), 2);
}

void TestMainWindow::dataLinkOfCurrentFolderElseBesideProgram_data()
{
    QTest::addColumn<bool>("inCurrent");
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<QString>("expected");  // "current", "program" or "none"
    QTest::newRow("both: the current folder's") << true << true << "current";
    QTest::newRow("current folder only") << true << false << "current";
    QTest::newRow("beside the program only") << false << true << "program";
    QTest::newRow("neither") << false << false << "none";
}

void TestMainWindow::dataLinkOfCurrentFolderElseBesideProgram()
{
    QFETCH(bool, inCurrent);
    QFETCH(bool, besideProgram);
    QFETCH(QString, expected);
    QTemporaryDir current, program;
    // The two files name different databases, but only the path of the chosen file is checked.
    if (inCurrent)
        db::writeUdlFile(QDir(current.path()).filePath("condb.udl"), "Provider=SQLite;Data Source=a.db");
    if (besideProgram)
        db::writeUdlFile(QDir(program.path()).filePath("condb.udl"), "Provider=SQLite;Data Source=b.db");
    const QString previous = QDir::currentPath();
    // The folder is restored before any check runs, because a failing QVERIFY returns at once and
    // would leave the current folder changed.
    QVERIFY(QDir::setCurrent(current.path()));
    QString found, error;
    try {
        // dataLinkFile looks in the current folder first and in the given program folder second;
        // when neither has the file it throws, naming both folders.
        found = dataLinkFile(program.path());
    } catch (const std::exception& e) {
        error = os::errorText(e);
    }
    QDir::setCurrent(previous);
    if (expected == "none") {
        QVERIFY(found.isEmpty());
        QVERIFY2(error.contains(QDir::toNativeSeparators(current.path())) && error.contains(QDir::toNativeSeparators(program.path())),
                 qPrintable(error));
    } else {
        const QString dir = expected == "current" ? current.path() : program.path();
        // The path that comes back is absolute and uses native separators.
        QCOMPARE(found, QDir::toNativeSeparators(QDir(dir).absoluteFilePath("condb.udl")));
    }
}

void TestMainWindow::startRefusesWhatIsNoDatabaseOfOurs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // besides the file's name
    QTest::newRow("another program's database") << "foreign" << "不是本系统的数据库";
    QTest::newRow("a folder") << "folder" << "是一个文件夹，不是数据库文件";
    QTest::newRow("a text file") << "text" << "不是数据库文件，或者已经损坏";
}

void TestMainWindow::startRefusesWhatIsNoDatabaseOfOurs()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("data.db");
    if (kind == "foreign") {
        {
            // A valid SQLite file with a table the program does not know.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
            db.setDatabaseName(target);
            QVERIFY(db.open());
            QSqlQuery(db).exec("create table notes (id integer primary key, text text)");
            QSqlQuery(db).exec("insert into notes (text) values ('mine')");
            db.close();
        }
        // removeDatabase is called only after the inner block has destroyed db, so no handle to
        // the connection is still in use.
        QSqlDatabase::removeDatabase("foreign");
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(target));
    } else {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 28 bytes repeated 200 times gives a 5600-byte file of plain text.
        f.write(QByteArray("just some text, no database\n").repeated(200));
    }
    db::writeUdlFile(QDir(dir.path()).filePath("condb.udl"), "Provider=SQLite;Data Source=data.db");
    // The bytes are kept only for a regular file; for the folder case nothing is kept and the
    // comparison below is skipped.
    const QByteArray before = QFileInfo(target).isFile() ? [&] {
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }() : QByteArray();

    const QString text = failedStartIn(dir.path());
    QVERIFY2(text.contains(message) && text.contains(QDir::toNativeSeparators(target)), qPrintable(text));
    // Nothing was written: no journal switched, no file beside it.
    if (!before.isEmpty()) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == before);
    }
    // A "-wal" file beside the database would mean the program had opened it in write-ahead-log
    // mode.
    QVERIFY(!QFile::exists(target + "-wal"));
}

// The program started by a user who cannot write the database file: refused as read-only,
// naming the file, with nothing made beside it that would keep the database read-only once the
// file can be written. When this test runs as root (who writes anywhere), the program runs as
// "nobody".
void TestMainWindow::startRefusesADatabaseFileItCannotWrite()
{
    TestDatabase tdb;
    if (tdb.isPostgres())
        QSKIP("a PostgreSQL database is no file of this workstation");
    tdb.connect().reset();  // opened once: in write-ahead-log mode, as the program leaves it
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath("data.db");
    QVERIFY(QFile::copy(tdb.path(), target));
    db::writeUdlFile(QDir(dir.path()).filePath("condb.udl"), "Provider=SQLite;Data Source=data.db");
    // The folder allows everything while the file itself is read-only for everyone, so only the
    // file's own permission can refuse the start.
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto all = readable | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther | QFile::ExeOwner
                     | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), all));  // the folder can be written
    QVERIFY(QFile::setPermissions(target, readable));

    QProcess program;
    program.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform needs no display, and HOME points at the temporary folder so the
    // child writes its settings there.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    program.setProcessEnvironment(env);
    // Root writes any file: it runs the program without the capabilities that override file
    // permissions, staying root so that a build folder closed to others can still be reached;
    // where those cannot be dropped, as nobody.
    if (::geteuid() == 0)
        program.setChildProcessModifier([] {
            if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0
                && ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0)
                return;
            // The group is changed before the user, since after setuid the process could no longer
            // change it; if either fails the child exits at once and the wait below ends.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(127);
        });
    program.start(PURCHASING_EXE, {});
    QVERIFY(program.waitForStarted());
    // Its message box waits for a user: the message is read from the log.
    QByteArray log;
    // Each round waits up to 100 ms for output and collects stderr; polling stops on the refusal
    // line, when the process has ended, or after 20 s.
    const bool ended = QTest::qWaitFor([&] {
        program.waitForReadyRead(100);
        log += program.readAllStandardError();
        return log.contains("start refused:") || program.state() == QProcess::NotRunning;
    }, 20000);
    // Killed in every case, because the refusal's message box would otherwise wait for ever.
    program.kill();
    program.waitForFinished();
    const QString text = QString::fromUtf8(log);
    QVERIFY2(ended, qPrintable("neither refused nor ended within 20 s: " + text));
    const QString message = QStringLiteral("无法写入数据库文件 %1（文件或所在文件夹是只读的）。").arg(QDir::toNativeSeparators(target));
    QVERIFY2(text.contains("start refused: " + message), qPrintable(text));
    // Only files are listed, so a journal, "-wal" or "-shm" file left by the program would show up
    // here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"condb.udl", "data.db"}));
}

void TestMainWindow::childWindowRule()
{
    AppFixture f;
    f.login("001", "123");
    for (const char* name : {"frmBaseProductType", "frmBaseProduct"})
        registerWindow(name, [name] { return new StandIn(name); });
    // Registered in lower case while the window's own name is frmBaseArea, which the two N22
    // triggers below exercise.
    registerWindow("frmbasearea", [] { return new StandIn("frmBaseArea"); });
    Tfrmmain* m = frmmain;
    QAction* cascade = m->findChild<QAction*>("WindowCascade1");
    QAction* cascadeItem = m->findChild<QAction*>("N2");
    // With no child open, cascading and the other arranging actions are disabled.
    QVERIFY(!cascade->isEnabled() && !cascadeItem->isEnabled());

    f.trigger("N23");
    QCOMPARE(m->childWindows().size(), 1);
    QPointer<QWidget> type = m->childWindows().first();
    QVERIFY(m->mdiArea()->isAncestorOf(type));
    // The tool bar is hidden while any child is open.
    QVERIFY(!f.toolBarShown());
    QVERIFY(m->ExistForm("FRMBASEPRODUCTTYPE"));
    // Only frmBaseProductType is open here, so matching a prefix would wrongly report
    // frmBaseProduct.
    QVERIFY(!m->ExistForm("frmBaseProduct"));  // whole names only
    QVERIFY(cascade->isEnabled() && cascadeItem->isEnabled());
    for (const char* a : {"WindowTileVertical1", "WindowTileHorizontal1", "WindowMinimizeAll1", "N4", "N5", "N6"})
        QVERIFY(m->findChild<QAction*>(a)->isEnabled());

    f.trigger("N7");
    QCOMPARE(m->childWindows().size(), 2);
    QPointer<QWidget> product = m->findChildWindow("frmBaseProduct");
    QVERIFY(product && product != type);

    // Open already: brought to the front, no second window.
    f.trigger("N23");
    QCOMPARE(m->childWindows().size(), 2);
    // The second trigger makes the existing window the active sub-window.
    QCOMPARE(m->mdiArea()->activeSubWindow()->widget(), type.data());

    // Names compare without regard to case.
    f.trigger("N22");
    f.trigger("N22");
    // Two triggers of N22 add a single window: 2 + 1 = 3.
    QCOMPARE(m->childWindows().size(), 3);

    // Closed: the same item opens a new one.
    type->close();
    processDeletes();
    QVERIFY(type.isNull());
    QCOMPARE(m->childWindows().size(), 2);
    QVERIFY(!m->ExistForm("frmBaseProductType"));
    f.trigger("N23");
    QCOMPARE(m->childWindows().size(), 3);
    QVERIFY(m->ExistForm("frmBaseProductType"));

    // An item whose window this build lacks does nothing.
    f.trigger("N13");
    QCOMPARE(m->childWindows().size(), 3);

    // The window actions arrange the children; all closed disables them again.
    m->findChild<QAction*>("N4")->trigger();
    m->findChild<QAction*>("N6")->trigger();
    // After N6 every sub-window is minimised.
    for (QMdiSubWindow* s : m->mdiArea()->subWindowList())
        QVERIFY(s->isMinimized());
    for (QWidget* w : m->childWindows())
        w->close();
    processDeletes();
    QVERIFY(m->childWindows().isEmpty());
    QVERIFY(!cascade->isEnabled() && !cascadeItem->isEnabled());
    QVERIFY(f.toolBarShown());
    QVERIFY(f.messages.shown.isEmpty());
    // The registrations made here end with the test.
    for (const char* name : {"frmBaseProductType", "frmBaseProduct", "frmbasearea"})
        unregisterWindow(name);
}

void TestMainWindow::shutdownAsksEveryChildFirst()
{
    AppFixture f;
    f.login("001", "123");
    auto* first = new StandIn("first");
    auto* refusing = new StandIn("refusing");
    refusing->refuse = true;
    frmmain->addChildWindow(first);
    frmmain->addChildWindow(refusing);
    QPointer<StandIn> a(first), b(refusing);

    // close() returns false when any child refuses.
    QVERIFY(!frmmain->close());
    processDeletes();
    // The child that agreed is left open too, so no window closes until every one of them has
    // agreed.
    QVERIFY(a && b && a->isVisible());  // nothing closed, not even the window asked first
    QCOMPARE(a->asked, 1);
    QCOMPARE(b->asked, 1);
    QVERIFY(f.messages.shown.isEmpty());  // no exit question

    // Both agree: all close without being asked again, then the exit question; Cancel.
    b->refuse = false;
    QVERIFY(!frmmain->close());
    // Each child has been asked exactly once more, and none is asked a third time while closing.
    QCOMPARE(a->asked, 2);
    QCOMPARE(b->asked, 2);
    QCOMPARE(f.messages.texts(), QStringList{exitQuestion});
    QCOMPARE(f.messages.shown[0].title, QString("询问"));
    QCOMPARE(f.messages.shown[0].icon, os::Icon::Question);
    QCOMPARE(f.messages.shown[0].buttons, os::Ok | os::Cancel);
    // Cancelling the exit question keeps the main window and the login, though the children are
    // already gone.
    processDeletes();
    QVERIFY(a.isNull() && b.isNull());
    QVERIFY(frmmain->isVisible());
    QVERIFY(f.unlocked());

    // OK ends the program.
    f.messages.exitAnswer = os::Ok;
    QSignalSpy quit(frmmain.data(), &Tfrmmain::quitRequested);
    // The exit item goes through the same path, and OK hides the main window and requests the quit
    // once.
    f.trigger("FileExitItem");
    QVERIFY(!frmmain->isVisible());
    QCOMPARE(quit.count(), 1);
}

void TestMainWindow::helpAndBackupGoThroughTheShell()
{
    AppFixture f;
    FakeShell shell;
    app::Shell* previous = app::setShell(&shell);
    f.trigger("N24");
    // The help file is looked for beside the program, and the refusal from the shell produces the
    // warning box.
    QCOMPARE(shell.documents, QStringList{QDir(QCoreApplication::applicationDirPath()).filePath("帮助.chm")});
    QCOMPARE(f.messages.texts(), QStringList{"找不到帮助文件,请到网站下载!"});
    QCOMPARE(f.messages.shown[0].title, QString("注意"));
    shell.opens = true;
    f.trigger("N24");
    // When the shell opens the document no further box appears, so the count stays at one.
    QCOMPARE(f.messages.shown.size(), 1);

    f.trigger("N10");  // hidden, but its command still works
    QCOMPARE(shell.program, QString("databackup.exe"));
    // The backup command starts the helper program with the "-s" switch through the shell.
    QCOMPARE(shell.arguments, QStringList{"-s"});
    // The previous shell is put back before the last check, so that check uses the desktop's own
    // shell.
    app::setShell(previous);

    // The desktop's own shell cannot open a missing file.
    QVERIFY(!app::shell().openDocument(QDir(f.database->dir()).filePath("帮助.chm")));
}

void TestMainWindow::statusBarAndRegionalSettings()
{
    AppFixture f;
    const QString clock = frmmain->findChild<QLabel*>("RzClockStatus1")->text();
    // The clock reads date, weekday and time, for example 2024年01月05日 星期五 09:30:00.
    QVERIFY2(QRegularExpression("^\\d{4}年\\d{2}月\\d{2}日 星期[一二三四五六日] \\d{2}:\\d{2}:\\d{2}$").match(clock).hasMatch(),
             qPrintable(clock));
    // showStatusText puts the action's status tip into the status pane.
    frmmain->findChild<QAction*>("N5")->showStatusText(frmmain);
    QCOMPARE(frmmain->findChild<QLabel*>("RzStatusPane1")->text(), QString("横向平铺窗口"));
    QVERIFY(frmmain->findChild<QLabel*>("RzKeyStatus1"));
    QVERIFY(frmmain->findChild<QLabel*>("RzKeyStatus2"));
    QCOMPARE(frmmain->ToolButtonImages.size() > 24, true);
    QVERIFY(!frmmain->toolButtonImage(17).isNull());
    QCOMPARE(mainFrame(), static_cast<MainFrame*>(frmmain.data()));

    QSettings settings;
    // The regional values are read from the QSettings store named in initTestCase.
    QCOMPARE(settings.value("Control Panel/International/sShortDate").toString(), QString("yyyy-MM-dd"));
    QCOMPARE(settings.value("Control Panel/International/sNegativeSign").toString(), QString("-"));
}

void TestMainWindow::splashHidesOnClick()
{
    QPointer<TwelForm> splash = new TwelForm;
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    QVERIFY(!splash->Image1->pixmap().isNull());
    // Clicking the image hides the splash, and the pointer still alive after processDeletes shows
    // it was not freed; the test deletes it itself.
    QTest::mouseClick(splash->Image1, Qt::LeftButton);
    processDeletes();
    QVERIFY(splash);  // hidden, not freed
    QVERIFY(!splash->isVisible());
    delete splash;
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
