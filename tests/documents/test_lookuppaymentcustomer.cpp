// The voucher search: every criterion bound, empty range ends without a bound, results in
// order of internal id, criteria kept between searches and emptied by 清除.
#include "voucherfixture.h"

namespace {

// fID | fNO          | type | supplier | fDate      | fMaker  | audited on | by   | fSum
//  1  | FK2024060001 | 0    | 1 S01    | 2024-06-01 | 张三    | 2024-06-02 | 李四 | 100.00
//  2  | FK2024060002 | 1    | 2 S02    | 2024-06-15 | O'Brien |            |      | 250.50
//  3  | FK2024070001 | 0    | 3 S'03   | 2024-07-01 | 张三    | 2024-07-02 | 李四 | 1000.00
//  4  | FK2024070002 | 1    | 1 S01    | 2024-07-03 | 王五    |            |      | 99.99
// Stored out of id order, so an unordered result would show it.
const char* kVouchers =
    "insert into tPayCustomer (fID, fNO, fPayType, fCustomerID, fDate, fMaker, fSubmitFlag, fSubmitDate, fSubmitUser, fSum)"
    "  values (3, 'FK2024070001', '0', 3, '2024-07-01', '张三', 1, '2024-07-02', '李四', 100000);"
    "insert into tPayCustomer (fID, fNO, fPayType, fCustomerID, fDate, fMaker, fSubmitFlag, fSubmitDate, fSubmitUser, fSum)"
    "  values (1, 'FK2024060001', '0', 1, '2024-06-01', '张三', 1, '2024-06-02', '李四', 10000);"
    "insert into tPayCustomer (fID, fNO, fPayType, fCustomerID, fDate, fMaker, fSum)"
    "  values (4, 'FK2024070002', '1', 1, '2024-07-03', '王五', 9999);"
    "insert into tPayCustomer (fID, fNO, fPayType, fCustomerID, fDate, fMaker, fSum)"
    "  values (2, 'FK2024060002', '1', 2, '2024-06-15', 'O''Brien', 25050);";

// Criteria as "name=value" pairs: edits by object name, "type" the index of 收款类型,
// "supplier" the supplier's id, dates as yyyy-MM-dd ("" empties an end after its begin moved it).
using Criteria = QList<QPair<QString, QString>>;

// Looks a control up under the global frmLookupPaymentCustomer, so it works only while that dialog
// exists, in practice inside modalHook; a wrong name stops the whole run through qFatal instead of
// failing one test.
template <class T>
T* dialogControl(const char* name)
{
    T* c = frmLookupPaymentCustomer->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Sets controls in list order, so a later entry can undo what an earlier one caused, as an emptied
// end date after its begin date moved it.
void fill(const Criteria& criteria)
{
    for (const auto& [name, value] : criteria) {
        const QByteArray n = name.toLatin1();
        // type and supplier carry numbers, not texts: the combo gets setCurrentIndex and the
        // lookup gets setValue with the supplier's id.
        if (name == QLatin1String("type"))
            dialogControl<QComboBox>("wwDBPayCustomer")->setCurrentIndex(value.toInt());
        else if (name == QLatin1String("supplier"))
            dialogControl<widgets::DBLookupCombo>("lkcbCustomerCode")->setValue(value.toInt());
        else if (name.startsWith(QLatin1String("edtDate")) || name.startsWith(QLatin1String("edtSubmitDate"))) {
            auto* box = dialogControl<widgets::DBDateEdit>(n.constData());
            // An ISO date or an empty value goes in as a value, empty giving a null date; any
            // other text is set raw so the dialog's own check must refuse it, as 2024-13-01 in
            // refusedCriteria.
            const QDate d = QDate::fromString(value, Qt::ISODate);
            if (d.isValid() || value.isEmpty())
                box->setValue(d);
            else
                box->setText(value);  // typed, not a date
        }
        else
            dialogControl<QLineEdit>(n.constData())->setText(value);
    }
}

// Presses a dialog button by name; like dialogControl it needs the dialog open.
void click(const char* button) { dialogControl<QPushButton>(button)->click(); }

}  // namespace

// Each test sets TfrmBase::modalHook, which receives the dialog once acFind shows it modally; the
// hook fills it and presses a button, so no test waits on a user.
class TestLookupPaymentCustomer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void criteria_data();
    void criteria();
    void numberTypedInUpperCase();
    void lowerAmountCopiedUp();
    void refusedCriteria_data();
    void refusedCriteria();
    void criteriaKeptAndCleared();
    void cancelKeepsList();
    void closingWindowDestroysDialog();
};

// Rows run against the four vouchers of kVouchers, and found lists ids in id order. The number
// matches whole unless the user writes %, and the type index is one above the stored fPayType.
void TestLookupPaymentCustomer::criteria_data()
{
    QTest::addColumn<Criteria>("criteria");
    QTest::addColumn<QList<int>>("found");
    const Criteria none;
    QTest::newRow("nothing filled: every voucher, by id") << none << QList<int>{1, 2, 3, 4};
    QTest::newRow("number, exact") << Criteria{{"edtNO", "FK2024070001"}} << QList<int>{3};
    QTest::newRow("number without %: no prefix match") << Criteria{{"edtNO", "FK202407"}} << QList<int>{};
    QTest::newRow("number with %") << Criteria{{"edtNO", "FK202406%"}} << QList<int>{1, 2};
    QTest::newRow("number with % inside") << Criteria{{"edtNO", "%07000%"}} << QList<int>{3, 4};
    QTest::newRow("number in lower case") << Criteria{{"edtNO", "fk2024070002"}} << QList<int>{4};
    // A quote in the number matches nothing and, as criteria() checks, brings no message.
    QTest::newRow("number with a quote") << Criteria{{"edtNO", "FK'1%"}} << QList<int>{};
    // A backslash is itself, also at the end; a NUL ends the number: alike on both databases.
    QTest::newRow("number ending in %\\") << Criteria{{"edtNO", "FK202406%\\"}} << QList<int>{};
    QTest::newRow("number with % and a NUL") << Criteria{{"edtNO", QStringLiteral("FK202406%") + QChar(0)}} << QList<int>{1, 2};
    QTest::newRow("number with a NUL") << Criteria{{"edtNO", QStringLiteral("FK2024070001") + QChar(0)}} << QList<int>{};
    QTest::newRow("type 0 (收款单)") << Criteria{{"type", "1"}} << QList<int>{1, 3};
    QTest::newRow("type 1 (预收款单)") << Criteria{{"type", "2"}} << QList<int>{2, 4};
    QTest::newRow("supplier") << Criteria{{"supplier", "1"}} << QList<int>{1, 4};
    // Supplier 3 has the code S'03, so the quote comes through the picked code, not typed text.
    QTest::newRow("supplier code with a quote") << Criteria{{"supplier", "3"}} << QList<int>{3};
    QTest::newRow("maker with a quote") << Criteria{{"edtMaker", "O'Brien"}} << QList<int>{2};
    // The spaces around the name are trimmed before the exact match.
    QTest::newRow("auditor") << Criteria{{"edtSubmitUser", " 李四 "}} << QList<int>{1, 3};
    // Both ends are inclusive: vouchers dated 06-15 and 07-01 themselves are found.
    QTest::newRow("issue dates, both ends included")
        << Criteria{{"edtDateBegin", "2024-06-15"}, {"edtDateEnd", "2024-07-01"}} << QList<int>{2, 3};
    QTest::newRow("issue date, end emptied") << Criteria{{"edtDateBegin", "2024-06-15"}, {"edtDateEnd", ""}}
                                             << QList<int>{2, 3, 4};
    QTest::newRow("audit dates") << Criteria{{"edtSubmitDateBegin", "2024-07-01"}, {"edtSubmitDateEnd", "2024-07-31"}}
                                 << QList<int>{3};
    // fSum is stored times 100, so 99.99 to 250.5 covers 9999, 10000 and 25050, both ends
    // included.
    QTest::newRow("amount, both ends") << Criteria{{"payBegin", "99.99"}, {"payEnd", "250.5"}} << QList<int>{1, 2, 4};
    QTest::newRow("amount, upper end empty") << Criteria{{"payBegin", "250.50"}} << QList<int>{2, 3};
    // An empty lower end sets no bound: up to 100 takes 99.99 and 100.00.
    QTest::newRow("amount, lower end empty") << Criteria{{"payEnd", "100"}} << QList<int>{1, 4};
    // From 06-20 with no end date, maker 张三 and type index 1 leave only voucher 3.
    QTest::newRow("several, combined with and")
        << Criteria{{"edtMaker", "张三"}, {"type", "1"}, {"edtDateBegin", "2024-06-20"}, {"edtDateEnd", ""}} << QList<int>{3};
}

// The hook fills and confirms inside the modal dialog; back from acFind there must be no message,
// the ids must equal found, and the current record must stand on the first of them.
void TestLookupPaymentCustomer::criteria()
{
    QFETCH(Criteria, criteria);
    QFETCH(QList<int>, found);
    VoucherFixture f;
    f.sql(QString::fromUtf8(kVouchers));
    f.openVouchers();
    TfrmBase::modalHook = [&](TfrmBase&) {
        fill(criteria);
        click("bitbtnOk");
    };
    f.act("acFind");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
    QCOMPARE(f.shownIds(), found);
    if (!found.isEmpty())
        QCOMPARE(f.mf("fID").asInteger(), found.first());
}

// Real key clicks into the number box come out upper case, and that text finds voucher 2.
void TestLookupPaymentCustomer::numberTypedInUpperCase()
{
    VoucherFixture f;
    f.sql(QString::fromUtf8(kVouchers));
    f.openVouchers();
    TfrmBase::modalHook = [&](TfrmBase&) {
        auto* no = dialogControl<QLineEdit>("edtNO");
        no->setFocus();
        QTest::keyClicks(no, "fk2024060002");
        QCOMPARE(no->text(), QStringLiteral("FK2024060002"));
        click("bitbtnOk");
    };
    f.act("acFind");
    QCOMPARE(f.shownIds(), QList<int>{2});
}

// Typing the lower amount copies it into the upper; a raised upper amount stays.
void TestLookupPaymentCustomer::lowerAmountCopiedUp()
{
    VoucherFixture f;
    f.openVouchers();
    bool shown = false;
    TfrmBase::modalHook = [&](TfrmBase&) {
        shown = true;
        auto* low = dialogControl<QLineEdit>("payBegin");
        auto* high = dialogControl<QLineEdit>("payEnd");
        low->setFocus();
        QTest::keyClicks(low, "300");
        // Each key of 300 goes to the lower box, and the upper box follows it.
        QCOMPARE(high->text(), QStringLiteral("300"));
        // Setting the upper box from code leaves the lower one alone, so the copying runs one way
        // only.
        high->setText(QStringLiteral("2000"));
        QCOMPARE(low->text(), QStringLiteral("300"));
        // Cancel closes the dialog; the test needs only that the hook ran, which shown proves.
        click("bitbtnClose");
    };
    f.act("acFind");
    QVERIFY(shown);
}

// message is the start of the expected text; refusedCriteria checks only that prefix.
void TestLookupPaymentCustomer::refusedCriteria_data()
{
    QTest::addColumn<Criteria>("criteria");
    QTest::addColumn<QString>("message");
    QTest::newRow("lower amount above the upper") << Criteria{{"payBegin", "300"}, {"payEnd", "100"}}
                                                  << QStringLiteral("不能小于起始金额");
    QTest::newRow("audit date that is no date") << Criteria{{"edtSubmitDateBegin", "2024-13-01"}}
                                                << QStringLiteral("审核日期“2024-13-01”");
}

// A criterion that cannot be used: its message; the dialog stays open, the list unchanged.
void TestLookupPaymentCustomer::refusedCriteria()
{
    QFETCH(Criteria, criteria);
    QFETCH(QString, message);
    VoucherFixture f;
    f.sql(QString::fromUtf8(kVouchers));
    f.openVouchers();
    const QList<int> before = f.shownIds();
    bool stayedOpen = false;
    TfrmBase::modalHook = [&](TfrmBase& d) {
        fill(criteria);
        click("bitbtnOk");
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.lastText().startsWith(message), qPrintable(f.messages.lastText()));
        // mrNone with the dialog still visible means OK did not close it.
        stayedOpen = d.modalResult() == TfrmBase::mrNone && d.isVisible();
        // Cancel then closes it so acFind can return.
        click("bitbtnClose");
    };
    f.act("acFind");
    QVERIFY(stayedOpen);
    QCOMPARE(f.shownIds(), before);
}

// The first search combines criteria no voucher meets, so it finds nothing; the second opening
// must show them kept, and after 清除 every control is empty and OK lists all four vouchers.
void TestLookupPaymentCustomer::criteriaKeptAndCleared()
{
    VoucherFixture f;
    f.sql(QString::fromUtf8(kVouchers));
    f.openVouchers();
    TfrmBase::modalHook = [&](TfrmBase&) {
        fill({{"edtNO", "FK202406%"}, {"type", "2"}, {"supplier", "2"}, {"edtDateBegin", "2024-06-01"},
              {"edtSubmitDateBegin", "2024-06-01"}, {"edtMaker", "O'Brien"}, {"edtSubmitUser", "李四"}, {"payBegin", "1"}});
        click("bitbtnOk");
    };
    f.act("acFind");
    QCOMPARE(f.shownIds(), QList<int>{});
    TfrmBase::modalHook = [&](TfrmBase&) {
        QCOMPARE(dialogControl<QLineEdit>("edtNO")->text(), QStringLiteral("FK202406%"));
        // Index 2 reads back as 预收款单, and supplier id 2 as its code S02.
        QCOMPARE(dialogControl<QComboBox>("wwDBPayCustomer")->currentText(), QStringLiteral("预收款单"));
        QCOMPARE(dialogControl<widgets::DBLookupCombo>("lkcbCustomerCode")->text(), QStringLiteral("S02"));
        QCOMPARE(dialogControl<QLineEdit>("payBegin")->text(), QStringLiteral("1"));
        click("bitbtnClear");
        for (const char* name : {"edtNO", "edtMaker", "edtSubmitUser", "payBegin", "payEnd"})
            QVERIFY2(dialogControl<QLineEdit>(name)->text().isEmpty(), name);
        QVERIFY(dialogControl<widgets::DBLookupCombo>("lkcbCustomerCode")->text().isEmpty());
        QCOMPARE(dialogControl<QComboBox>("wwDBPayCustomer")->currentText(), QString());
        for (const char* name : {"edtDateBegin", "edtDateEnd", "edtSubmitDateBegin", "edtSubmitDateEnd"})
            QVERIFY2(dialogControl<widgets::DBDateEdit>(name)->isEmpty(), name);
        click("bitbtnOk");
    };
    f.act("acFind");
    QCOMPARE(f.shownIds(), (QList<int>{1, 2, 3, 4}));
}

void TestLookupPaymentCustomer::cancelKeepsList()
{
    VoucherFixture f;
    f.sql(QString::fromUtf8(kVouchers));
    f.openVouchers();
    QCOMPARE(f.shownIds(), (QList<int>{2, 3, 4}));  // the last 30 days
    bool shown = false;
    TfrmBase::modalHook = [&](TfrmBase&) {
        shown = true;
        fill({{"edtNO", "FK2024060001"}});
        click("bitbtnClose");
    };
    f.act("acFind");
    QVERIFY(shown);
    QCOMPARE(f.shownIds(), (QList<int>{2, 3, 4}));
    // The current record also stays on voucher 4, the last one listed.
    QCOMPARE(f.mf("fID").asInteger(), 4);
}

// acExit must free the voucher window and its dialog and show the main toolbar again; a dialog
// opened from a new voucher window then starts with an empty maker.
void TestLookupPaymentCustomer::closingWindowDestroysDialog()
{
    VoucherFixture f;
    f.openVouchers();
    TfrmBase::modalHook = [&](TfrmBase&) {
        fill({{"edtMaker", "张三"}});
        click("bitbtnOk");
    };
    f.act("acFind");
    QVERIFY(frmLookupPaymentCustomer);
    QPointer<TfrmLookupPaymentCustomer> dialog = frmLookupPaymentCustomer.data();
    f.act("acExit");
    // Runs pending deletes so the global pointers and the local QPointer see the objects gone.
    processDeletes();
    QVERIFY(!frmPaymentCustomer);
    QVERIFY(!frmLookupPaymentCustomer);
    QVERIFY(!dialog);
    QVERIFY(f.main.toolBarVisible);

    f.openVouchers();
    bool shown = false;
    TfrmBase::modalHook = [&](TfrmBase&) {
        shown = true;
        // The global was cleared, so this is a new dialog, and the maker 张三 from before is not
        // carried over.
        QVERIFY(dialogControl<QLineEdit>("edtMaker")->text().isEmpty());
        click("bitbtnClose");
    };
    f.act("acFind");
    QVERIFY(shown);
}

QTEST_MAIN(TestLookupPaymentCustomer)
#include "test_lookuppaymentcustomer.moc"
