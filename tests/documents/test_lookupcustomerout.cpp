/*
 * Tests the customer-out search dialog opened from the order window: its layout and tab order, how
 * each criterion narrows the orders listed, how the paired begin and end dates keep each other in
 * order, how typed or calendar-picked dates are checked, and how clearing, hiding and reopening
 * keep or drop criteria. Each test builds a fresh SearchFixture, opens the orders, opens the
 * dialog with find, sets controls through the fixture and presses OK with ok(). Results are
 * compared as lists of order ids in the order the window shows them. The globals frmCustomerOut
 * and frmLookupCustomerOut are read directly, so each test relies on them pointing at the windows
 * the fixture opened.
 */
#include "searchfixture.h"

#include <QAbstractItemView>
#include <QCalendarWidget>

using Criteria = QList<std::pair<QString, QVariant>>;  // control name -> text or date

// Each slot builds its own fixture, so the only state shared between tests is the pair of global
// window pointers, which hiddenNotFreed shows are cleared when the order window closes.
class TestLookupCustomerOut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout();
    void criteria_data();
    void criteria();
    void unknownPickerText();
    void datePairs();
    void typedDates_data();
    void typedDates();
    void calendarPickShowsOneMessage();
    void clearKeepsOrders();
    void hiddenNotFreed_data();
    void hiddenNotFreed();
    void unsavedChanges_data();
    void unsavedChanges();
    void noOrderWindow();
};

// Checks the dialog as first shown: a visible top-level window with its captions, and four empty
// date boxes, so no date bound applies until the user sets one.
void TestLookupCustomerOut::layout()
{
    SearchFixture f;
    f.openOrders();
    TfrmLookupCustomerOut* d = f.find(frmCustomerOut);
    QVERIFY(d);
    QVERIFY(d->isVisible());
    QVERIFY(d->isWindow());
    QCOMPARE(d->windowTitle(), QStringLiteral("查询"));
    QCOMPARE(f.control<QPushButton>("bitbtnOk")->text(), QStringLiteral("确定"));
    QCOMPARE(f.control<QPushButton>("bitbtnClose")->text(), QStringLiteral("取消"));
    QCOMPARE(f.control<QPushButton>("bitbtnClear")->text(), QStringLiteral("清除"));
    for (const char* name : {"edtDateBegin", "edtDateEnd", "edtSubmitDateBegin", "edtSubmitDateEnd"})
        QVERIFY(f.control<widgets::DBDateEdit>(name)->isEmpty());
    // Tab order: the manual number comes last.
    const QStringList expected{"edtNO",    "lkcbCustomerCode",   "lkcbStorage",      "edtDateBegin",  "edtDateEnd",
                               "edtMaker", "edtSubmitDateBegin", "edtSubmitDateEnd", "edtSubmitUser", "edtHandNO"};
    // The walk follows nextInFocusChain from the number box and records each expected name the
    // first time it appears; the 100-step cap ends a chain that loops without reaching every name,
    // and the comparison then fails on the shorter list.
    QStringList order;
    QWidget* w = f.control<QLineEdit>("edtNO");
    for (int i = 0; i < 100 && order.size() < expected.size(); ++i, w = w->nextInFocusChain())
        if (expected.contains(w->objectName()) && !order.contains(w->objectName()))
            order << w->objectName();
    QCOMPARE(order, expected);
}

// Each row lists controls to fill and the ids expected, in the order shown. With no criteria the
// window lists order 5 first, so results are sorted by date then id, not by id alone. The rows
// cover trimming and case of the number, the user's % wildcard, quotes in each text field,
// open-ended date ranges and combined criteria.
void TestLookupCustomerOut::criteria_data()
{
    QTest::addColumn<Criteria>("criteria");
    QTest::addColumn<QList<int>>("orders");
    // Wraps a date in a QVariant so criteria() can tell date rows from text rows by type.
    auto d = [](int y, int m, int day) { return QVariant(QDate(y, m, day)); };
    QTest::newRow("nothing: all, by date then id") << Criteria{} << QList<int>{5, 1, 2, 3, 4};
    QTest::newRow("number prefix") << Criteria{{"edtNO", "CG202406"}} << QList<int>{1, 2};
    QTest::newRow("number trimmed, any case") << Criteria{{"edtNO", "  cg2024070001 "}} << QList<int>{3};
    QTest::newRow("number with the user's wildcard") << Criteria{{"edtNO", "CG%0001"}} << QList<int>{5, 1, 3};
    QTest::newRow("manual number prefix") << Criteria{{"edtHandNO", "AB"}} << QList<int>{1, 3};
    QTest::newRow("manual number with a quote") << Criteria{{"edtHandNO", "AB'"}} << QList<int>{3};
    // Picking C01 must not also find C10: the picker compares the whole code, not a prefix.
    QTest::newRow("supplier 1 is not 10") << Criteria{{"lkcbCustomerCode", "C01"}} << QList<int>{1, 4};
    QTest::newRow("supplier code with a quote") << Criteria{{"lkcbCustomerCode", "C'02"}} << QList<int>{3};
    QTest::newRow("warehouse") << Criteria{{"lkcbStorage", QStringLiteral("五号仓")}} << QList<int>{3, 4};
    QTest::newRow("month, both ends included")
        << Criteria{{"edtDateBegin", d(2024, 6, 1)}, {"edtDateEnd", d(2024, 6, 30)}} << QList<int>{1, 2};
    // A null QDate empties the end box after the begin date has moved it along, leaving the range
    // open above.
    QTest::newRow("begin, end emptied: no upper bound")
        << Criteria{{"edtDateBegin", d(2024, 7, 1)}, {"edtDateEnd", QDate()}} << QList<int>{3, 4};
    QTest::newRow("end only: no lower bound") << Criteria{{"edtDateEnd", d(2024, 5, 31)}} << QList<int>{5};
    QTest::newRow("audit dates")
        << Criteria{{"edtSubmitDateBegin", d(2024, 7, 2)}, {"edtSubmitDateEnd", d(2024, 7, 5)}} << QList<int>{3, 4};
    QTest::newRow("audit begin only") << Criteria{{"edtSubmitDateBegin", d(2024, 6, 3)}, {"edtSubmitDateEnd", QDate()}}
                                      << QList<int>{1, 3, 4};
    QTest::newRow("maker exact, trimmed") << Criteria{{"edtMaker", QStringLiteral(" 张三 ")}} << QList<int>{5, 1, 3};
    QTest::newRow("maker with a quote") << Criteria{{"edtMaker", "O'Brien"}} << QList<int>{4};
    // Unlike the numbers, the maker is matched whole after trimming, so a lone family name finds
    // nothing.
    QTest::newRow("maker is no prefix") << Criteria{{"edtMaker", QStringLiteral("张")}} << QList<int>{};
    QTest::newRow("auditor") << Criteria{{"edtSubmitUser", QStringLiteral("李四")}} << QList<int>{1, 3, 4};
    QTest::newRow("combined")
        << Criteria{{"lkcbCustomerCode", "C01"}, {"edtDateBegin", d(2024, 7, 1)}, {"edtDateEnd", d(2024, 7, 31)},
                    {"edtSubmitUser", QStringLiteral("李四")}}
        << QList<int>{4};
    QTest::newRow("combined, nothing matches")
        << Criteria{{"lkcbCustomerCode", "C10"}, {"lkcbStorage", QStringLiteral("五号仓")}} << QList<int>{};
}

// Fills each control by the kind of value: a QDate through date(), an lkcb name through pick(),
// anything else through type(); OK must then search without any message and hide the dialog.
void TestLookupCustomerOut::criteria()
{
    QFETCH(Criteria, criteria);
    QFETCH(QList<int>, orders);
    SearchFixture f;
    f.openOrders();
    f.find(frmCustomerOut);
    for (const auto& [name, value] : criteria) {
        // The fixture takes plain C names; the byte array keeps the Latin-1 copy alive for the
        // call.
        const QByteArray n = name.toLatin1();
        if (value.typeId() == QMetaType::QDate)
            f.date(n.constData(), value.toDate());
        else if (name.startsWith("lkcb"))
            f.pick(n.constData(), value.toString());
        else
            f.type(n.constData(), value.toString());
    }
    f.ok();
    QCOMPARE(f.messages.texts(), QStringList());
    QCOMPARE(f.shownOrders(), orders);
    QVERIFY(!frmLookupCustomerOut->isVisible());  // OK hides the dialog
    // The window shows the first order found, with its lines.
    db::Query* master = frmCustomerOut->masterQuery();
    // With orders found, the master query stands on the first order listed and the detail query
    // holds as many lines as tSellOutSub has for that id.
    if (!orders.isEmpty()) {
        QCOMPARE(master->fieldByName("fID").asInteger(), orders.first());
        QCOMPARE(frmCustomerOut->detailQuery()->recordCount(),
                 f.value(QStringLiteral("select count(*) from tSellOutSub where fID=%1").arg(orders.first())).toInt());
    }
    // Every typed value went in bound: no quote reached the statement.
    QVERIFY(!master->sql().contains('\''));
    // The dialog's own where text must be free of quotes as well, not only the statement it ends
    // up in.
    QVERIFY(!frmLookupCustomerOut->where().contains('\''));
}

// A picker text that names no entry is refused with a message; nothing is searched.
void TestLookupCustomerOut::unknownPickerText()
{
    SearchFixture f;
    f.openOrders();
    // The ids shown before the search, to prove the refused search left the window unchanged.
    const QList<int> before = f.shownOrders();
    f.find(frmCustomerOut);
    f.pick("lkcbCustomerCode", "ZZ");
    f.ok();
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY(f.messages.lastText().contains(QStringLiteral("客户编码“ZZ”不在列表中")));
    // The dialog stays open so the user can correct the code.
    QVERIFY(frmLookupCustomerOut->isVisible());
    QCOMPARE(f.shownOrders(), before);
}

void TestLookupCustomerOut::datePairs()
{
    // Runs the same checks on both date pairs, clearing messages each round so the expected
    // message list covers only the current pair.
    SearchFixture f;
    f.openOrders();
    f.find(frmCustomerOut);
    for (const auto& [begin, end] : {std::pair{"edtDateBegin", "edtDateEnd"}, std::pair{"edtSubmitDateBegin", "edtSubmitDateEnd"}}) {
        f.messages.clear();
        // A new begin date moves the end date along, also to a later day.
        f.date(end, QDate(2024, 6, 10));
        f.date(begin, QDate(2024, 6, 20));
        QCOMPARE(f.dateOf(end), QDate(2024, 6, 20));
        QCOMPARE(f.messages.texts(), QStringList());
        // A later end date is taken as it is.
        f.date(end, QDate(2024, 6, 25));
        QCOMPARE(f.dateOf(end), QDate(2024, 6, 25));
        // An earlier end date: the message, and the end date goes back to the begin date.
        f.date(end, QDate(2024, 6, 19));
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("不能小于起始日期！")});
        // The refusal offers only an OK button.
        QCOMPARE(f.messages.shown.last().buttons, int(os::Ok));
        QCOMPARE(f.dateOf(end), QDate(2024, 6, 20));
        // The refused end date leaves the begin date untouched.
        QCOMPARE(f.dateOf(begin), QDate(2024, 6, 20));
    }
}

// Dates typed as users write them; a text that is no date stops the search with a message.
void TestLookupCustomerOut::typedDates_data()
{
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<int>>("orders");  // empty with a message: the orders shown before
    // Both formats give June 1 to 30 and so orders 1 and 2, as the month row of criteria_data
    // does.
    QTest::newRow("yyyy-MM-dd") << "2024-06-01" << "2024-06-30" << "" << QList<int>{1, 2};
    QTest::newRow("yyyyMMdd") << "20240601" << "20240630" << "" << QList<int>{1, 2};
    // The message quotes the text as typed; orders stays empty because with a message the test
    // expects the orders shown before.
    QTest::newRow("no such month") << "2024-13-01" << "" << QStringLiteral("制单日期“2024-13-01”不是有效的日期，请按“2026-12-01”或“20261201”的格式输入。")
                                   << QList<int>{};
    // Six digits are neither format: the begin date is good, so the end date alone stops the
    // search.
    QTest::newRow("end no date") << "20240601" << "202406" << QStringLiteral("制单日期“202406”不是有效的日期，请按“2026-12-01”或“20261201”的格式输入。")
                                 << QList<int>{};
}

// Types with real key clicks, so the boxes' own handling of typed text on leaving is what gets
// tested, not setValue.
void TestLookupCustomerOut::typedDates()
{
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QString, message);
    QFETCH(QList<int>, orders);
    SearchFixture f;
    f.openOrders();
    const QList<int> before = f.shownOrders();
    f.find(frmCustomerOut);
    // Key clicks reach the boxes only while the dialog is the active window, hence the wait.
    frmLookupCustomerOut->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmLookupCustomerOut));
    // After Tab, a yyyyMMdd text must show as yyyy-MM-dd and any other text exactly as typed:
    // 20240601 becomes 2024-06-01, while 2024-06-01, 2024-13-01 and 202406 stay as they are.
    auto typeDate = [&f](const char* name, const QString& text) {
        auto* box = f.control<widgets::DBDateEdit>(name);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);  // leaves the box: the typed text stays
        QCOMPARE(box->text(), QDate::fromString(text, "yyyyMMdd").isValid()
                                  ? QDate::fromString(text, "yyyyMMdd").toString("yyyy-MM-dd") : text);
    };
    typeDate("edtDateBegin", begin);
    // Rows with no end text type only the begin box.
    if (!end.isEmpty())
        typeDate("edtDateEnd", end);
    f.ok();
    if (message.isEmpty()) {
        QCOMPARE(f.messages.texts(), QStringList());
        QCOMPARE(f.shownOrders(), orders);
    } else {
        QCOMPARE(f.messages.texts(), QStringList{message});
        QVERIFY(frmLookupCustomerOut->isVisible());
        QCOMPARE(f.shownOrders(), before);
    }
}

// An end date picked in the calendar before the begin date: the message once, the end date
// back on the begin date.
void TestLookupCustomerOut::calendarPickShowsOneMessage()
{
    SearchFixture f;
    f.openOrders();
    f.find(frmCustomerOut);
    f.date("edtDateBegin", QDate(2024, 6, 20));
    f.messages.clear();
    auto* end = f.control<widgets::DBDateEdit>("edtDateEnd");
    end->setFocus();
    // F4 opens the box's calendar, which starts on 2024-06-20 because the end date followed the
    // begin date.
    QTest::keyClick(end, Qt::Key_F4);
    QCalendarWidget* calendar = end->calendarWidget();
    QVERIFY(calendar->isVisible());
    QCOMPARE(calendar->selectedDate(), QDate(2024, 6, 20));
    // Keys go to the item view that holds the calendar's days; Left moves one day back.
    auto* days = calendar->findChild<QAbstractItemView*>();
    QTest::keyClick(days, Qt::Key_Left);  // 2024-06-19
    // Return accepts the day; the message list must hold the refusal just once.
    QTest::keyClick(days, Qt::Key_Return);
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("不能小于起始日期！")});
    QCOMPARE(f.dateOf("edtDateEnd"), QDate(2024, 6, 20));
    // The box's shown text follows the restored date too, not only its value.
    QCOMPARE(end->text(), QStringLiteral("2024-06-20"));
}

// Searches once, fills every control, then presses 清除: all must be empty while the first result
// stays, and an OK with nothing set then lists all five orders.
void TestLookupCustomerOut::clearKeepsOrders()
{
    SearchFixture f;
    f.openOrders();
    f.find(frmCustomerOut);
    f.type("edtNO", "CG202407");
    f.ok();
    // The CG202407 prefix finds orders 3 and 4.
    QCOMPARE(f.shownOrders(), (QList<int>{3, 4}));
    f.find(frmCustomerOut);
    f.type("edtHandNO", "A");
    f.type("edtMaker", "x");
    f.type("edtSubmitUser", "y");
    f.pick("lkcbCustomerCode", "C01");
    f.pick("lkcbStorage", QStringLiteral("五号仓"));
    f.date("edtDateBegin", QDate(2024, 6, 1));
    f.date("edtSubmitDateBegin", QDate(2024, 6, 1));
    f.control<QPushButton>("bitbtnClear")->click();
    for (const char* name : {"edtNO", "edtHandNO", "edtMaker", "edtSubmitUser", "lkcbCustomerCode", "lkcbStorage"})
        QVERIFY2(f.control<QLineEdit>(name)->text().isEmpty(), name);
    for (const char* name : {"edtDateBegin", "edtDateEnd", "edtSubmitDateBegin", "edtSubmitDateEnd"})
        QVERIFY2(f.dateOf(name).isNull(), name);
    QCOMPARE(f.shownOrders(), (QList<int>{3, 4}));  // not reloaded
    f.ok();
    QCOMPARE(f.shownOrders(), (QList<int>{5, 1, 2, 3, 4}));
}

// Each row names one way of leaving the dialog; the last two run the search, the first three do
// not.
void TestLookupCustomerOut::hiddenNotFreed_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("取消") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
    QTest::newRow("确定") << "ok";
    QTest::newRow("Enter in a text box presses 确定") << "enter";
}

// However the dialog is left it is only hidden: "查找" shows the same dialog with the last
// criteria; it goes with the window that owns it.
void TestLookupCustomerOut::hiddenNotFreed()
{
    QFETCH(QString, how);
    SearchFixture f;
    f.openOrders();
    const QList<int> before = f.shownOrders();
    QPointer<TfrmLookupCustomerOut> d = f.find(frmCustomerOut);
    f.type("edtNO", "CG2024");
    f.pick("lkcbCustomerCode", "C01");
    f.date("edtDateBegin", QDate(2024, 7, 5));
    if (how == "cancel")
        f.control<QPushButton>("bitbtnClose")->click();
    else if (how == "escape")
        QTest::keyClick(f.control<QLineEdit>("edtNO"), Qt::Key_Escape);
    else if (how == "close")
        d->close();
    else if (how == "enter") {
        // Return is sent only once the dialog is active and the maker box holds focus, which
        // QTRY_VERIFY waits for on the event loop; Return there must act as the OK button.
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        f.control<QLineEdit>("edtMaker")->setFocus();
        QTRY_VERIFY(f.control<QLineEdit>("edtMaker")->hasFocus());
        QTest::keyClick(f.control<QLineEdit>("edtMaker"), Qt::Key_Return);
    } else
        f.ok();
    // Runs pending deletes, so a dialog freed on leaving would already be gone when the QPointer
    // is checked.
    processDeletes();
    QVERIFY(d);
    QVERIFY(!d->isVisible());
    const bool searched = how == "ok" || how == "enter";
    // The CG2024 prefix, supplier C01 and issue dates from 07-05 leave only order 4.
    QCOMPARE(f.shownOrders(), searched ? QList<int>{4} : before);
    const QString where = d->where();
    // find hands back the same dialog object, not a new one.
    QCOMPARE(f.find(frmCustomerOut), d.data());
    QVERIFY(d->isVisible());
    QCOMPARE(f.control<QLineEdit>("edtNO")->text(), QStringLiteral("CG2024"));
    QCOMPARE(f.control<QLineEdit>("lkcbCustomerCode")->text(), QStringLiteral("C01"));
    QCOMPARE(f.dateOf("edtDateBegin"), QDate(2024, 7, 5));
    // The end date still holds the value the begin date moved it to.
    QCOMPARE(f.dateOf("edtDateEnd"), QDate(2024, 7, 5));
    QCOMPARE(d->where(), where);
    // Searching again from the kept criteria.
    f.ok();
    QCOMPARE(f.shownOrders(), QList<int>{4});
    // Closing the order window takes the dialog and both references with it.
    frmCustomerOut->findChild<QAction*>("acExit")->trigger();
    processDeletes();
    QVERIFY(!frmCustomerOut);
    QVERIFY(!frmLookupCustomerOut);
    QVERIFY(!d);
}

// answer is the reply given to the save question; withSupplier false leaves the new order without
// a customer, so Yes leads to a failed save with a second message.
void TestLookupCustomerOut::unsavedChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("withSupplier");
    QTest::newRow("Yes saves, then searches") << int(os::Yes) << true;
    QTest::newRow("No drops, then searches") << int(os::No) << true;
    QTest::newRow("Cancel keeps all, searches nothing") << int(os::Cancel) << true;
    QTest::newRow("Yes, save refused: keeps all, searches nothing") << int(os::Yes) << false;
}

// "确定" while the order window holds a new, unsaved order asks that window's question first.
void TestLookupCustomerOut::unsavedChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, withSupplier);
    SearchFixture f;
    f.openOrders();
    f.find(frmCustomerOut);  // while browsing: 查找 is disabled during editing
    frmCustomerOut->findChild<QAction*>("acNew")->trigger();
    db::Query* master = frmCustomerOut->masterQuery();
    // acNew puts the master query into Insert, and that unsaved record is what OK must deal with
    // before searching.
    QCOMPARE(master->state(), db::DataSetState::Insert);
    if (withSupplier)
        master->fieldByName("fCustomerID").setValue(2);
    // Kept to prove the statement is unchanged when the search is called off.
    const QString statement = master->sql();
    f.pick("lkcbCustomerCode", "C01");
    // Sets the reply the save question will get, so no real dialog waits for input.
    f.messages.answer(answer);
    f.ok();
    QStringList expected{QStringLiteral("是否保存当前的修改？")};
    if (!withSupplier)
        expected << QStringLiteral("请指定客户！");
    QCOMPARE(f.messages.texts(), expected);
    // The first message, the save question, offers Yes, No and Cancel.
    QCOMPARE(f.messages.shown.first().buttons, int(os::Yes | os::No | os::Cancel));
    // Five orders are stored at the start; a saved new order makes six.
    const int stored = f.value("select count(*) from tsellout").toInt();
    // Cancel, or a save refused for want of a customer, keeps the insert with its statement and
    // the dialog showing, with no transaction left open.
    if (answer == os::Cancel || !withSupplier) {
        QCOMPARE(master->state(), db::DataSetState::Insert);
        QCOMPARE(master->fieldByName("fCustomerID").isNull(), !withSupplier);
        QCOMPARE(master->sql(), statement);
        QCOMPARE(stored, 5);
        QVERIFY(frmLookupCustomerOut->isVisible());
        QVERIFY(!f.inTransaction());
        return;
    }
    QCOMPARE(master->state(), db::DataSetState::Browse);
    QCOMPARE(stored, answer == os::Yes ? 6 : 5);
    // After No no row 101 is stored, so the expected value is 0.
    QCOMPARE(f.value("select fCustomerID from tsellout where fID = 101").toInt(), answer == os::Yes ? 2 : 0);
    QVERIFY(!frmLookupCustomerOut->isVisible());
    // The search then runs with supplier C01, giving orders 1 and 4.
    QCOMPARE(f.shownOrders(), (QList<int>{1, 4}));
    QVERIFY(!f.inTransaction());
}

// A dialog whose order window is gone: "确定" says so and changes nothing.
void TestLookupCustomerOut::noOrderWindow()
{
    SearchFixture f;
    auto* owner = new TfrmCustomerOut;  // stands in for the viewer: not the order window
    f.main.addChildWindow(owner);
    TfrmLookupCustomerOut* d = f.find(owner);
    QVERIFY(d);
    // ids of the owner's master query before OK, to show the refused search left them as they
    // were.
    const QList<int> before = SearchFixture::ids(owner->masterQuery());
    f.type("edtNO", "CG202406");
    f.ok();
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY(d->isVisible());
    // No where text is built when the search is refused.
    QVERIFY(d->where().isEmpty());
    QCOMPARE(SearchFixture::ids(owner->masterQuery()), before);
    // Lets the owner close without asking about changes, so the test ends without a prompt.
    owner->setCloseAgreed(true);
    owner->close();
}

QTEST_MAIN(TestLookupCustomerOut)
#include "test_lookupcustomerout.moc"
