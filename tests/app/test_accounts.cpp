#include "appfixture.h"
#include "support/tcprelay.h"

#include <QHeaderView>
#include <QTableView>

namespace {

int accounts() { return DM->ADOCon->scalar("select count(*) from tuser").toInt(); }

void pressEnter(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void fill(TQXGL_F* w, const QString& code, const QString& name, const QString& password)
{
    w->QXBH_FE->setText(code);
    w->QXXM_FE->setText(name);
    w->XMM_FE->setText(password);
}

}  // namespace

class TestAccounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("采购单管理系统"));
    }
    void openedByTheMenuAsOneTopLevelWindow();
    void unlockWord_data();
    void unlockWord();
    void addRefusesEmptyAndExistingCodes();
    void deleteAsksAndKeepsTheLastAccount();
    void deleteOneOfTwoIdenticalAccounts();
    void boxesStopAtColumnWidths();
    void addOfUnknownOutcome_data();
    void addOfUnknownOutcome();
    void passwordChangeOfUnknownOutcome();
};

namespace {
// The accounts' connection led through a relay to the server.
std::unique_ptr<TcpRelay> relayAccounts(AppFixture& f)
{
    const db::ConnectionTarget server = db::resolveConnectionString(f.database->initString());
    auto relay = std::make_unique<TcpRelay>(server.host, server.port);
    db::ConnectionTarget relayed = server;
    relayed.host = QStringLiteral("127.0.0.1");
    relayed.port = relay->port();
    DM->Q_qxgl->close();
    DM->ADOCon->close();
    DM->ADOCon->setConnectionString(db::initStringOf(relayed));
    DM->ADOCon->open();
    return relay;
}
}  // namespace

void TestAccounts::addOfUnknownOutcome_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("server unreachable") << "unreachable";
    QTest::newRow("server unreachable, window opened again") << "reopened";
    QTest::newRow("COMMIT never arrived") << "never arrived";
}

void TestAccounts::addOfUnknownOutcome()
{
    // The answer to an add's COMMIT lost: with the server out of reach, said unknown and said
    // again while it stays so; once reached, the same add (also from the window opened again)
    // finds the account stored and shows it, without a second row or a word that the code
    // exists. A COMMIT that never arrived is said not done, and the list does not show the row.
    QFETCH(QString, how);
    if (TestDatabase::postgresServer().isEmpty())
        QSKIP("runs with the PostgreSQL tests (PURCHASING_TEST_PG): a SQLite file has no line to a server");
    AppFixture f;
    f.login("001", "123");
    const std::unique_ptr<TcpRelay> relay = relayAccounts(f);
    f.trigger("N16");
    QPointer<TQXGL_F> w = QXGL_F;
    pressEnter(w->Edit2, TQXGL_F::unlockWord());
    fill(w, "002", "李四", "789");
    const auto copies = [&f] {
        return f.database->connect(QStringLiteral("check"))->scalar("select count(*) from tuser where fcode='002'").toInt();
    };
    const bool neverArrived = how == QLatin1String("never arrived");
    relay->cutAt("COMMIT", neverArrived ? TcpRelay::Cut::Request : TcpRelay::Cut::Answer, 1, !neverArrived, "insert into tuser");
    for (int attempt = 1; attempt <= (neverArrived ? 1 : 2); ++attempt) {
        w->QXZX_FBtn->click();
        QCOMPARE(f.messages.shown.size(), attempt);
        const QString said = f.messages.texts().last();
        QVERIFY2(said.contains(neverArrived ? "这次操作没有完成" : "无法确定这次操作是否已经完成"), qPrintable(said));
        QCOMPARE(copies(), neverArrived ? 0 : 1);
        QCOMPARE(w->QX_DG->model()->rowCount(), 1);  // what is known stored
    }
    relay->setRefusing(false);
    f.messages.clear();
    if (how == QLatin1String("reopened")) {
        w->close();
        processDeletes();
        f.trigger("N16");
        w = QXGL_F;
        pressEnter(w->Edit2, TQXGL_F::unlockWord());
        fill(w, "002", "李四", "789");
    }
    w->QXZX_FBtn->click();
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
    QCOMPARE(copies(), 1);
    QCOMPARE(DM->Q_qxgl->recordCount(), 2);
    QCOMPARE(DM->Q_qxgl->fieldByName("fcode").asString(), QString("002"));
    QCOMPARE(w->QX_DG->model()->rowCount(), 2);
    QVERIFY(!DM->ADOCon->inTransaction());
    // The next add goes on as usual.
    fill(w, "003", "王五", "1");
    w->QXZX_FBtn->click();
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
    QCOMPARE(DM->Q_qxgl->recordCount(), 3);
}

void TestAccounts::passwordChangeOfUnknownOutcome()
{
    // 123 -> 456 whose COMMIT's answer is lost with the server out of reach; repeated once it
    // is back: found stored, said done, not refused for the old password.
    if (TestDatabase::postgresServer().isEmpty())
        QSKIP("runs with the PostgreSQL tests (PURCHASING_TEST_PG): a SQLite file has no line to a server");
    AppFixture f;
    f.login("001", "123");
    const std::unique_ptr<TcpRelay> relay = relayAccounts(f);
    TEnter_F& d = *f.enter;
    d.show();
    d.RzEdit2->setText("001");
    d.Button2->click();
    const auto change = [&d] {
        d.Edit1->setText("123");
        d.Edit2->setText("456");
        d.Button1->click();
    };
    const auto stored = [&f] {
        return f.database->connect(QStringLiteral("check"))->scalar("select fpwd from tuser where fcode='001'").toString();
    };
    relay->cutAt("COMMIT", TcpRelay::Cut::Answer, 1, true, "update tuser");
    change();
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY2(f.messages.lastText().contains("无法确定这次操作是否已经完成"), qPrintable(f.messages.lastText()));
    QCOMPARE(stored(), QString("456"));
    relay->setRefusing(false);
    f.messages.clear();
    change();
    QCOMPARE(f.messages.texts(), QStringList{"修改成功!"});
    QCOMPARE(stored(), QString("456"));
    d.hide();
}

void TestAccounts::boxesStopAtColumnWidths()
{
    // The login dialog's boxes and the new account's boxes hold no more than tuser's columns.
    AppFixture f;
    QList<int> login;
    f.enter->script = [&login](TEnter_F& d) {
        for (QLineEdit* e : {d.RzEdit2, d.RzEdit3, d.RzEdit1, d.Edit1, d.Edit2})
            login << e->maxLength();
        QTest::keyClicks(d.RzEdit2, QString(80, QLatin1Char('9')));
        login << int(d.RzEdit2->text().size());
    };
    f.trigger("N17");
    QCOMPARE(login, (QList<int>{50, 50, 50, 50, 50, 50}));
    f.login("001", "123");
    f.trigger("N16");
    QCOMPARE(QXGL_F->QXBH_FE->maxLength(), 50);
    QCOMPARE(QXGL_F->QXXM_FE->maxLength(), 50);
    QCOMPARE(QXGL_F->XMM_FE->maxLength(), 50);
}

void TestAccounts::openedByTheMenuAsOneTopLevelWindow()
{
    AppFixture f;
    f.login("001", "123");
    f.trigger("N16");
    QPointer<TQXGL_F> w = QXGL_F;
    QVERIFY(w);
    QVERIFY(w->isWindow() && w->isVisible());
    QVERIFY(frmmain->childWindows().isEmpty());  // not a child window
    QCOMPARE(w->windowTitle(), QString("用户管理"));
    QVERIFY(!f.toolBarShown());
    QVERIFY(DM->Q_qxgl->isActive());

    // The list shows code and name, never the password.
    QTableView* grid = w->findChild<QTableView*>("QX_DG");
    QCOMPARE(grid->model()->rowCount(), 1);
    QStringList shown;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            shown << grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(shown, QStringList({"编号", "姓名"}));
    QVERIFY(!w->QXZX_FBtn->isVisible());
    QVERIFY(!w->QXDel_FBtn->isVisible());

    // Again while open: the same window, unlocked state kept.
    pressEnter(w->Edit2, TQXGL_F::unlockWord());
    f.trigger("N16");
    QCOMPARE(QXGL_F.data(), w.data());
    QVERIFY(w->QXZX_FBtn->isVisible());

    // Closing frees it and shows the tool bar; the shared dataset stays open.
    w->FlatButton1->click();
    processDeletes();
    QVERIFY(w.isNull());
    QVERIFY(f.toolBarShown());
    QVERIFY(DM->Q_qxgl->isActive());
    f.trigger("N16");
    QVERIFY(QXGL_F && QXGL_F != w);
    QVERIFY(!QXGL_F->QXZX_FBtn->isVisible());  // a new window starts locked
    QVERIFY(f.messages.shown.isEmpty());
}

void TestAccounts::unlockWord_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("unlocks");
    QTest::newRow("exact") << TQXGL_F::unlockWord() << true;
    QTest::newRow("blanks around") << "  " + TQXGL_F::unlockWord() + " " << true;
    QTest::newRow("lower case") << TQXGL_F::unlockWord().toLower() << false;
    QTest::newRow("other word") << "ABCDEF" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAccounts::unlockWord()
{
    QFETCH(QString, typed);
    QFETCH(bool, unlocks);
    AppFixture f;
    f.login("001", "123");
    f.trigger("N16");
    pressEnter(QXGL_F->Edit2, typed);
    QCOMPARE(QXGL_F->QXZX_FBtn->isVisible(), unlocks);
    QCOMPARE(QXGL_F->QXDel_FBtn->isVisible(), unlocks);
    QVERIFY(f.messages.shown.isEmpty());  // nothing is said
    QCOMPARE(TQXGL_F::unlockWord().size(), 6);
}

void TestAccounts::addRefusesEmptyAndExistingCodes()
{
    AppFixture f;
    f.login("001", "123");
    f.trigger("N16");
    TQXGL_F* w = QXGL_F;
    pressEnter(w->Edit2, TQXGL_F::unlockWord());

    fill(w, "   ", "无名", "1");
    w->QXZX_FBtn->click();
    QCOMPARE(f.messages.texts(), QStringList{"请输入编号!"});
    QCOMPARE(accounts(), 1);

    fill(w, " 002 ", " 李四 ", " 789 ");
    w->QXZX_FBtn->click();
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(accounts(), 2);
    QCOMPARE(DM->ADOCon->scalar("select fname || '/' || fpwd from tuser where fcode='002'").toString(),
             QString("李四/789"));
    QCOMPARE(DM->Q_qxgl->recordCount(), 2);
    QCOMPARE(w->QX_DG->model()->rowCount(), 2);
    QCOMPARE(w->QXBH_FE->text(), QString(" 002 "));  // the edits keep their text
    QVERIFY(!DM->Q_qxgl->isEditing());

    for (const QString& code : {QStringLiteral("002"), QStringLiteral("001")}) {
        f.messages.clear();
        fill(w, code, "重复", "1");
        w->QXZX_FBtn->click();
        QCOMPARE(f.messages.texts(), QStringList{"编号" + code + "已经存在，请换一个编号!"});
        QCOMPARE(f.messages.shown[0].title, QString("采购单管理系统"));
    }
    QCOMPARE(accounts(), 2);
    QCOMPARE(DM->Q_qxgl->recordCount(), 2);

    // The new account logs in.
    w->close();
    f.login("002", "789");
    QCOMPARE(OperatorName, QString("李四"));
}

void TestAccounts::deleteAsksAndKeepsTheLastAccount()
{
    AppFixture f;
    {
        auto c = f.database->connect();
        f.database->exec(*c, "insert into tuser (fcode, fname, fpwd) values ('002', '李四', '1')");
    }
    f.login("001", "123");
    f.trigger("N16");
    TQXGL_F* w = QXGL_F;
    pressEnter(w->Edit2, TQXGL_F::unlockWord());
    QCOMPARE(w->QX_DG->model()->rowCount(), 2);

    // The list's current row is the one deleted.
    const int row002 = DM->Q_qxgl->locate("fcode", "002") ? DM->Q_qxgl->recNo() : -1;
    QVERIFY(row002 >= 0);
    w->QX_DG->selectRow(row002 == 0 ? 1 : 0);
    w->QX_DG->selectRow(row002);
    QCOMPARE(DM->Q_qxgl->fieldByName("fcode").asString(), QString("002"));

    f.messages.answer(os::Cancel);
    w->QXDel_FBtn->click();
    QCOMPARE(f.messages.texts(), QStringList{"警告：删除是永久的不可恢复的！确认删除吗？"});
    QCOMPARE(f.messages.shown[0].title, QString("确认删除"));
    QCOMPARE(f.messages.shown[0].icon, os::Icon::Warning);
    QCOMPARE(f.messages.shown[0].buttons, os::Ok | os::Cancel);
    QCOMPARE(accounts(), 2);

    f.messages.clear();
    f.messages.answer(os::Ok);
    w->QXDel_FBtn->click();
    QCOMPARE(accounts(), 1);
    QCOMPARE(DM->ADOCon->scalar("select fcode from tuser").toString(), QString("001"));
    QCOMPARE(w->QX_DG->model()->rowCount(), 1);

    // The last account stays: nobody could log in without one.
    f.messages.clear();
    w->QXDel_FBtn->click();
    QCOMPARE(f.messages.texts(), QStringList{"不能删除最后一个帐户，否则将无人能够登录系统!"});
    QCOMPARE(accounts(), 1);

    // An empty list: nothing happens, nothing is said.
    w->close();
    processDeletes();
    DM->Q_qxgl->close();
    DM->ADOCon->execute("delete from tuser");
    f.messages.clear();
    f.trigger("N16");
    QCOMPARE(DM->Q_qxgl->recordCount(), 0);
    pressEnter(QXGL_F->Edit2, TQXGL_F::unlockWord());
    QXGL_F->QXDel_FBtn->click();
    QVERIFY(f.messages.shown.isEmpty());
}

void TestAccounts::deleteOneOfTwoIdenticalAccounts()
{
    // tuser has no key: an older database may hold the same account twice. Deleting the one
    // shown leaves the other, in the database and in the list.
    AppFixture f;
    {
        auto c = f.database->connect();
        f.database->exec(*c, "insert into tuser (fcode, fname, fpwd) values ('002', '李四', '1'), ('002', '李四', '1')");
    }
    f.login("001", "123");
    f.trigger("N16");
    TQXGL_F* w = QXGL_F;
    pressEnter(w->Edit2, TQXGL_F::unlockWord());
    QVERIFY(DM->Q_qxgl->locate("fcode", "002"));
    w->QX_DG->selectRow(DM->Q_qxgl->recNo());
    f.messages.answer(os::Ok);
    w->QXDel_FBtn->click();
    QCOMPARE(f.messages.texts(), QStringList{"警告：删除是永久的不可恢复的！确认删除吗？"});
    QCOMPARE(DM->ADOCon->scalar("select count(*) from tuser where fcode='002'").toInt(), 1);
    QCOMPARE(accounts(), 2);
    QCOMPARE(w->QX_DG->model()->rowCount(), 2);
    QVERIFY(DM->Q_qxgl->locate("fcode", "002"));
}

QTEST_MAIN(TestAccounts)
#include "test_accounts.moc"
