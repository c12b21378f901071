// The voucher framework through the payment and discount voucher window: defaults, numbering,
// the supplier check, pay type, the opening list, failed saves and cancel, maker and auditor
// boxes, audit, delete and printing.
#include "voucherfixture.h"
#include "support/failingcommits.h"

#include "platform/report/designerwindow.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>

namespace {


// Runs pdftotext with -layout on the given file and reads its text from standard output, since "-"
// as the output file means stdout. If the tool cannot start or has not finished within 20000 ms,
// the result is an empty string. Every contains check in printThroughPreview then fails, and its
// message shows the empty text.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(20000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// Each slot builds its own VoucherFixture, so vouchers, messages and counters start fresh for
// every row. Each _data slot feeds the slot of the same name through QtTest's naming rule.
class TestPaymentCustomer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void enablingRule_data();
    void enablingRule();
    void newVoucherDefaults();
    void saveWithoutSupplierTakesNoNumber();
    void discountClearsPaySum();
    void openingList_data();
    void openingList();
    void failedSave_data();
    void failedSave();
    void makerAndAuditorStayReadOnly();
    void auditAndDeleteButton();
    void auditFailureReturnsToBrowse();
    void deleteAsksThenRefreshes();
    void changedElsewhere_data();
    void changedElsewhere();
    void supplierPickAndSalesman();
    void printThroughPreview();
};

void TestPaymentCustomer::initTestCase()
{
    // The template goes into a report folder beside the test executable, which is where
    // TfrmPaymentCustomer::templatePath is expected to point.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/report");
    QDir().mkpath(dir);
    // The file is removed first because QFile::copy refuses to overwrite an existing file, and a
    // leftover copy from an earlier run would make the copy below fail.
    QFile::remove(dir + QStringLiteral("/fkd.rmf"));
    QVERIFY(QFile::copy(QStringLiteral(FKD_RMF), dir + QStringLiteral("/fkd.rmf")));
    // The expected path is passed through toNativeSeparators, so templatePath must return native
    // separators, e.g. backslashes on Windows.
    QCOMPARE(TfrmPaymentCustomer::templatePath(), QDir::toNativeSeparators(dir + QStringLiteral("/fkd.rmf")));
}

void TestPaymentCustomer::enablingRule_data()
{
    // The enabled column lists the actions expected to be on, in the order of the loop in
    // enablingRule. QCOMPARE on QStringList checks that order as well as the contents.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("enabled");
    // With no vouchers, acModify and acDelete are still expected on. openingList shows that
    // acModify then starts a new voucher and that acDelete asks nothing. No navigation action and
    // no acConfirm is on.
    QTest::newRow("empty list") << "empty" << QStringList{"acNew", "acModify", "acDelete", "acFind", "acPrint"};
    // The window opens on the last of the two vouchers, so acFirst and acPrior are on while acNext
    // and acLast are off.
    QTest::newRow("browse, last of two")
        << "browse" << QStringList{"acNew", "acModify", "acDelete", "acFirst", "acPrior", "acFind", "acPrint", "acConfirm"};
    QTest::newRow("insert") << "insert" << QStringList{"acDelete", "acSave", "acCancel", "acPrint"};
    QTest::newRow("edit") << "edit" << QStringList{"acDelete", "acSave", "acCancel", "acPrint"};
    // Voucher 2 is stored with fSubmitFlag 1, so acModify, acDelete and acConfirm drop out of the
    // browse list.
    QTest::newRow("audited") << "audited" << QStringList{"acNew", "acFirst", "acPrior", "acFind", "acPrint"};
}

// The voucher framework's rule: no lines and no void; audit needs a saved, unaudited voucher.
void TestPaymentCustomer::enablingRule()
{
    QFETCH(QString, state);
    QFETCH(QStringList, enabled);
    VoucherFixture f;
    // Two vouchers are inserted for every state except "empty". Only in the "audited" row does the
    // second, which the window opens on, get fSubmitFlag 1; otherwise it gets 0.
    if (state != "empty")
        f.sql(QString("insert into tPayCustomer (fID, fDate, fCustomerID) values (1, '2024-07-01', 1);"
                      "insert into tPayCustomer (fID, fDate, fCustomerID, fSubmitFlag) values (2, '2024-07-02', 1, %1)")
                  .arg(state == "audited" ? 1 : 0));
    f.openVouchers();
    // "insert" and "edit" start from the browsed voucher 2 before the actions are read.
    if (state == "insert")
        f.act("acNew");
    if (state == "edit")
        f.act("acModify");
    QStringList on;
    // This order must match the order of the lists in enablingRule_data.
    for (const char* name : {"acNew", "acModify", "acDelete", "acSave", "acCancel", "acFirst", "acPrior", "acNext", "acLast",
                             "acFind", "acPrint", "acConfirm"})
        if (f.action(name)->isEnabled())
            on << QString::fromLatin1(name);
    QCOMPARE(on, enabled);
    // acExit is checked apart from the compared list, because it is expected on in every state.
    QVERIFY(f.action("acExit")->isEnabled());
    // The line and counteract actions are not hidden or disabled but absent: findChild returns
    // null for them.
    for (const char* name : {"acAddLine", "acDelLine", "acCounteract"})
        QVERIFY2(!frmPaymentCustomer->findChild<QAction*>(QLatin1String(name)), name);
    QCOMPARE(f.action("acConfirm")->text(), QStringLiteral("审核"));
    // ToolButton2 opens the designer, as printThroughPreview shows, and is expected on in every
    // state, including an empty list.
    QVERIFY(f.control<QToolButton>("ToolButton2")->isEnabled());
}

void TestPaymentCustomer::newVoucherDefaults()
{
    VoucherFixture f;
    f.openVouchers();
    QCOMPARE(f.control<QLabel>("lblBillCaption")->text(), QStringLiteral("付款单"));
    f.act("acNew");
    // acNew gives the first voucher fID 1 on an empty table.
    QCOMPARE(f.m()->state(), db::DataSetState::Insert);
    QCOMPARE(f.mf("fID").asInteger(), 1);
    QCOMPARE(f.mf("fPayType").asString(), QStringLiteral("0"));
    QCOMPARE(f.control<QComboBox>("wwDBCBPayType")->currentText(), QStringLiteral("付款单"));
    // fUseRemain is filled with false, not left NULL, so it saves as 0;
    // saveWithoutSupplierTakesNoNumber expects that 0 at the end of its string.
    QVERIFY(!f.mf("fUseRemain").isNull());
    QVERIFY(!f.mf("fUseRemain").asBoolean());
    // The maker 张三 and the date 2024-07-05 are what the fixture supplies as the current user and
    // today. The audit in auditAndDeleteButton writes the same values.
    QCOMPARE(f.mf("fMaker").asString(), QStringLiteral("张三"));
    QCOMPARE(f.mf("fDate").asDate(), QDate(2024, 7, 5));
    // acNew moves finnumber of bill type 16 to 1 and leaves bill type 2 at 0.
    QCOMPARE(f.value("select finnumber from tbilltype where fID=16").toInt(), 1);
    QCOMPARE(f.value("select finnumber from tbilltype where fID=2").toInt(), 0);
}

// "请指定客户！" before anything is numbered or begun; the same voucher then saves with the
// voucher prefix and the next sequence.
void TestPaymentCustomer::saveWithoutSupplierTakesNoNumber()
{
    VoucherFixture f;
    // The counter is set to 4, so the next voucher gets sequence 5. FK + 202407 from the voucher
    // date + 0005 gives FK2024070005 at the end of this test.
    f.sql("update tbilltype set foutnumber = 4, fdate = '2024-07-01' where fID = 16");
    f.openVouchers();
    f.act("acNew");
    // "1234.5" is held as a decimal with two places: Decimal(123450, 2) in the field and 123450 in
    // the stored column.
    f.mf("fSum").setAsString("1234.5");
    f.mf("fRemarks").setAsString("首付");
    f.act("acSave");
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("请指定客户！")});
    // The refusal is a critical message, and the voucher stays in insert with what was typed.
    QCOMPARE(f.messages.shown.last().icon, os::Icon::Critical);
    QCOMPARE(f.m()->state(), db::DataSetState::Insert);
    QCOMPARE(f.mf("fSum").asDecimal(), db::Decimal(123450, 2));
    QCOMPARE(f.mf("fRemarks").asString(), QStringLiteral("首付"));
    // The refused save takes no number: fNO stays empty, foutnumber stays 4 and no transaction is
    // left open.
    QVERIFY(f.mf("fNO").asString().isEmpty());
    QCOMPARE(f.value("select foutnumber from tbilltype where fID=16").toInt(), 4);
    QVERIFY(!f.inTransaction());

    f.messages.clear();
    QVERIFY(f.chooseSupplier(2));
    f.act("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
    QCOMPARE(f.m()->state(), db::DataSetState::Browse);
    QVERIFY(!f.inTransaction());
    // Concatenating with || yields NULL if any column is NULL, so this one string also proves that
    // every listed column was written.
    QCOMPARE(f.value("select fNO||'|'||fPayType||'|'||fCustomerID||'|'||fSum||'|'||fRemarks||'|'||fMaker||'|'||fDate||'|'||fUseRemain "
                     "from tPayCustomer where fID=1")
                 .toString(),
             QStringLiteral("FK2024070005|0|2|123450|首付|张三|2024-07-05|0"));
    QCOMPARE(f.control<QLabel>("dbtxtNo")->text(), QStringLiteral("FK2024070005"));
    // After the save, the name box shows supplier 2's name.
    QCOMPARE(f.control<widgets::DBEdit>("dbedtCustomerName")->text(), QStringLiteral("二号供应商"));
}

// Discount clears fPaySum; back to payment does not bring it back.
void TestPaymentCustomer::discountClearsPaySum()
{
    VoucherFixture f;
    // Amounts are stored scaled by 100: fSum 10000 and fPaySum 30000 stand for 100 and 300.
    f.sql("insert into tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum, fPaySum) "
          "values (5, 'FK2024070001', '0', '2024-07-01', 1, 10000, 30000)");
    f.openVouchers();
    f.act("acModify");
    // Choosing 折扣单 sets fPayType to "1" and clears fPaySum to an empty Decimal.
    QVERIFY(f.choosePayType(QStringLiteral("折扣单")));
    QCOMPARE(f.mf("fPayType").asString(), QStringLiteral("1"));
    QCOMPARE(f.mf("fPaySum").asDecimal(), db::Decimal());
    f.mf("fPaySum").setAsString("12");
    // Going back to 付款单 keeps a fPaySum typed after the switch, here 12.
    QVERIFY(f.choosePayType(QStringLiteral("付款单")));
    QCOMPARE(f.mf("fPayType").asString(), QStringLiteral("0"));
    QCOMPARE(f.mf("fPaySum").asDecimal(), db::Decimal(12, 0));  // '0' changes nothing else
    // Discount then payment again clears the 12. The saved row shows fPaySum as 0, not NULL, since
    // the || string would otherwise be NULL.
    QVERIFY(f.choosePayType(QStringLiteral("折扣单")));
    QVERIFY(f.choosePayType(QStringLiteral("付款单")));
    f.act("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
    QCOMPARE(f.value("select fPayType||'|'||fPaySum||'|'||fSum||'|'||fNO from tPayCustomer where fID=5").toString(),
             QStringLiteral("0|0|10000|FK2024070001"));  // an edit keeps its number
}

void TestPaymentCustomer::openingList_data()
{
    // Each entry is "id:date", joined by commas; shown is the expected list of ids in order.
    QTest::addColumn<QString>("vouchers");  // fID:fDate, ...
    QTest::addColumn<QList<int>>("shown");
    // With today at 2024-07-05, the cut is 30 days back. 2024-06-05 is in, 2024-06-04 is out, and
    // the future 2024-08-10 is in. The ids shown sort to 2, 4, 7, 9 whatever the insert order.
    QTest::newRow("30 days back and the future, by id")
        << "9:2024-07-01,4:2024-07-03,3:2024-06-04,7:2024-06-05,2:2024-08-10" << QList<int>{2, 4, 7, 9};
    // One day past the window and a year back give an empty list.
    QTest::newRow("nothing within 30 days") << "1:2024-06-04,2:2023-07-05" << QList<int>{};
}

void TestPaymentCustomer::openingList()
{
    QFETCH(QString, vouchers);
    QFETCH(QList<int>, shown);
    VoucherFixture f;
    // p[0] is the id and p[1] the date, inserted as given.
    for (const QString& v : vouchers.split(QLatin1Char(','))) {
        const QStringList p = v.split(QLatin1Char(':'));
        f.sql(QStringLiteral("insert into tPayCustomer (fID, fDate, fCustomerID) values (%1, '%2', 1)").arg(p[0], p[1]));
    }
    f.openVouchers();
    QCOMPARE(f.shownIds(), shown);
    if (shown.isEmpty()) {
        // On an empty list acConfirm is off while acModify stays on.
        QVERIFY(!f.action("acConfirm")->isEnabled());
        QVERIFY(f.action("acModify")->isEnabled());
        f.act("acDelete");
        QVERIFY(f.messages.shown.isEmpty());  // nothing to delete, nothing asked
        f.act("acModify");                   // on an empty list 编辑 starts a new voucher
        QCOMPARE(f.m()->state(), db::DataSetState::Insert);
        QCOMPARE(f.mf("fPayType").asString(), QStringLiteral("0"));
    } else {
        // The window opens on the highest shown id, so acLast is off and acFirst on.
        QCOMPARE(f.mf("fID").asInteger(), shown.last());
        QVERIFY(f.action("acFirst")->isEnabled());
        QVERIFY(!f.action("acLast")->isEnabled());
    }
}

void TestPaymentCustomer::failedSave_data()
{
    QTest::addColumn<bool>("newVoucher");
    QTest::addColumn<bool>("thenCancel");
    // The two failure kinds differ. A row refusal comes from a trigger set up before the window
    // opens. A commit failure comes from FailingCommits, which exists only around the first save.
    QTest::addColumn<bool>("atCommit");  // the commit fails, not the row's write
    QTest::newRow("new voucher, saved again") << true << false << false;
    QTest::newRow("new voucher, cancelled") << true << true << false;
    QTest::newRow("edited voucher, saved again") << false << false << false;
    QTest::newRow("edited voucher, cancelled") << false << true << false;
    QTest::newRow("new voucher, commit fails, saved again") << true << false << true;
    QTest::newRow("edited voucher, commit fails, saved again") << false << false << true;
}

// A row that cannot be written: the message, an immediate rollback, the input kept. Saving
// again runs in a new transaction (a new voucher takes a new number); a cancel leaves nothing
// open and nothing written.
void TestPaymentCustomer::failedSave()
{
    QFETCH(bool, newVoucher);
    QFETCH(bool, thenCancel);
    QFETCH(bool, atCommit);
    VoucherFixture f;
    // The edited case starts from stored voucher 3, already numbered FK2024070009, with remarks 原样
    // and fSum 500.
    if (!newVoucher)
        f.sql("insert into tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum, fRemarks) "
              "values (3, 'FK2024070009', '0', '2024-07-02', 1, 500, '原样')");
    // The trigger refuses rows whose fRemarks is 坏 with 凭证被拒绝. It fires before insert for a new
    // voucher and before update for an edited one, so the later save with 好 passes.
    if (!atCommit)
        addRefusal(*f.check, "refuse_voucher", newVoucher ? "before insert" : "before update", "tPayCustomer",
                   "new.fRemarks = '坏'", "凭证被拒绝");
    f.openVouchers();
    f.act(newVoucher ? "acNew" : "acModify");
    if (newVoucher)
        QVERIFY(f.chooseSupplier(1));
    f.mf("fSum").setAsString("88");
    f.mf("fRemarks").setAsString("坏");
    {
        // The optional lives inside these braces, so FailingCommits is destroyed before the second
        // save below.
        std::optional<FailingCommits> failing;
        if (atCommit)
            failing.emplace(*dmClient->adocnClothing, QStringList{QStringLiteral("tPayCustomer")});
        f.act("acSave");
        QCOMPARE(f.messages.shown.size(), 1);
        const QString text = f.messages.lastText();
        // The two failures are expected with different message forms, each matched exactly as
        // written: "存盘失败！\r\n" for a failed commit and "存盘失败!\n\r" followed by the trigger's text
        // for a refused row.
        if (atCommit)
            QVERIFY2(text.startsWith(QStringLiteral("存盘失败！\r\n")) && text.contains(failing->message()), qPrintable(text));
        else
            QVERIFY2(text.startsWith(QStringLiteral("存盘失败!\n\r凭证被拒绝")), qPrintable(text));
    }
    // The voucher stays in insert or edit with the typed 88 and 坏, while the transaction has
    // already been rolled back.
    QCOMPARE(f.m()->state(), newVoucher ? db::DataSetState::Insert : db::DataSetState::Edit);
    QCOMPARE(f.mf("fSum").asDecimal(), db::Decimal(88, 0));
    QCOMPARE(f.mf("fRemarks").asString(), QStringLiteral("坏"));
    QVERIFY(!f.inTransaction());
    QCOMPARE(f.value("select count(*) from tPayCustomer").toInt(), newVoucher ? 0 : 1);
    // 88 would be stored as 8800, and no row holds it.
    QCOMPARE(f.value("select count(*) from tPayCustomer where fSum = 8800").toInt(), 0);

    f.messages.clear();
    if (thenCancel) {
        // The next question is answered Ok so the cancel goes through.
        f.messages.answer(os::Ok);
        f.act("acCancel");
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("您确定要取消修改吗?")});
        QCOMPARE(f.m()->state(), db::DataSetState::Browse);
        QVERIFY(!f.inTransaction());
        QCOMPARE(f.value("select count(*) from tPayCustomer").toInt(), newVoucher ? 0 : 1);
        if (!newVoucher)
            QCOMPARE(f.value("select fRemarks||'|'||fSum from tPayCustomer where fID=3").toString(), QStringLiteral("原样|500"));
        // Another window's write on the same connection is not swept into a leftover transaction.
        f.sql("insert into tseller (fcode, fname) values ('08', '赵六')");
        QVERIFY(!f.inTransaction());
        return;
    }
    f.mf("fRemarks").setAsString("好");
    f.act("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
    QCOMPARE(f.m()->state(), db::DataSetState::Browse);
    QVERIFY(!f.inTransaction());
    // A new voucher gets fID 1 and FK2024070002, a new sequence rather than the one its failed
    // attempt used. The edited voucher keeps FK2024070009.
    const int id = newVoucher ? 1 : 3;
    QCOMPARE(f.value(QStringLiteral("select fNO||'|'||fRemarks||'|'||fSum from tPayCustomer where fID=%1").arg(id)).toString(),
             newVoucher ? QStringLiteral("FK2024070002|好|8800") : QStringLiteral("FK2024070009|好|8800"));
}

// The maker and the auditor are the system's: their boxes never become writable.
void TestPaymentCustomer::makerAndAuditorStayReadOnly()
{
    VoucherFixture f;
    f.sql("insert into tPayCustomer (fID, fNO, fDate, fCustomerID, fMaker) values (1, 'FK1', '2024-07-01', 1, '李四')");
    f.openVouchers();
    auto* maker = f.control<widgets::DBEdit>("wwDBEdtMaker");
    auto* auditor = f.control<widgets::DBEdit>("wwDBEdtSubmitUser");
    auto* source = f.control<widgets::DBEdit>("dbedtPaySource");
    auto* date = f.control<widgets::DBDateEdit>("wwPKDate");
    QCOMPARE(maker->text(), QStringLiteral("李四"));
    // The pay-source box is the contrast: read-only in browse, writable in edit, read-only again
    // after the save.
    QVERIFY(source->isDataReadOnly());
    f.act("acModify");
    QVERIFY(!source->isDataReadOnly());
    QVERIFY(!date->isDataReadOnly());
    QVERIFY(maker->isDataReadOnly());
    QVERIFY(auditor->isDataReadOnly());
    maker->setFocus();
    // The typed X never reaches fMaker.
    QTest::keyClicks(maker, "X");
    QCOMPARE(f.mf("fMaker").asString(), QStringLiteral("李四"));
    // The date change shows that the save itself was stored, so the unchanged maker is not the
    // result of a failed save.
    date->setValue(QDate(2024, 7, 2));
    f.act("acSave");
    QCOMPARE(f.value("select fMaker||'|'||fDate from tPayCustomer where fID=1").toString(), QStringLiteral("李四|2024-07-02"));
    QVERIFY(source->isDataReadOnly());
    QVERIFY(maker->isDataReadOnly());
}

// An audit writes flag, date and user and shows the audit boxes; the delete button then looks
// enabled but does nothing, like Ctrl+Del.
void TestPaymentCustomer::auditAndDeleteButton()
{
    VoucherFixture f;
    f.sql("insert into tPayCustomer (fID, fNO, fDate, fCustomerID) values (1, 'FK1', '2024-07-01', 1)");
    f.openVouchers();
    // The audit boxes stay hidden until a voucher is audited.
    QVERIFY(f.control<QLabel>("lblSubmit")->isHidden());
    QVERIFY(f.control<widgets::DBEdit>("wwDBEdtSubmitUser")->isHidden());
    // The audit question is answered Ok.
    f.messages.answer(os::Ok);
    f.act("acConfirm");
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("你确定要审核当前单据吗?")});
    // Flag 1, the fixture's today and its user are written in one post, with no transaction left
    // afterward.
    QCOMPARE(f.value("select fSubmitFlag||'|'||fSubmitDate||'|'||fSubmitUser from tPayCustomer where fID=1").toString(),
             QStringLiteral("1|2024-07-05|张三"));
    QCOMPARE(f.m()->state(), db::DataSetState::Browse);
    QVERIFY(!f.inTransaction());
    for (const char* name : {"lblSubmit", "lblSubmitDate", "wwPKSubmitDate", "lblSubmitUser", "wwDBEdtSubmitUser"})
        QVERIFY2(!f.control<QWidget>(name)->isHidden(), name);
    QCOMPARE(f.control<widgets::DBEdit>("wwDBEdtSubmitUser")->text(), QStringLiteral("张三"));
    QCOMPARE(f.action("acConfirm")->text(), QStringLiteral("审核"));
    // Once audited, the voucher can no longer be audited, edited or deleted through its actions.
    for (const char* name : {"acConfirm", "acModify", "acDelete"})
        QVERIFY2(!f.action(name)->isEnabled(), name);

    // The toolbar button stays enabled even though acDelete is off. A click shows no question, and
    // the row count stays 1.
    auto* button = f.control<QToolButton>("tbtDelete");
    QVERIFY(button->isEnabled());
    f.messages.clear();
    button->click();
    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(f.value("select count(*) from tPayCustomer").toInt(), 1);
}

// A post the database refuses: its message, then "操作失败！"; the voucher is back in browse
// with what is stored and nothing stays open.
void TestPaymentCustomer::auditFailureReturnsToBrowse()
{
    VoucherFixture f;
    f.sql("insert into tPayCustomer (fID, fNO, fDate, fCustomerID) values (1, 'FK1', '2024-07-01', 1)");
    // The trigger refuses any update that sets fSubmitFlag to 1.
    addRefusal(*f.check, "refuse", "before update", "tPayCustomer", "new.fSubmitFlag = 1", "不许审核");
    f.openVouchers();
    f.messages.answer(os::Ok);
    f.act("acConfirm");
    // The three messages are the audit question, the database's refusal at index 1, and "操作失败！"
    // last.
    QCOMPARE(f.messages.shown.size(), 3);
    QVERIFY2(f.messages.texts().at(1).startsWith(QStringLiteral("存盘失败!\n\r不许审核")), qPrintable(f.messages.texts().at(1)));
    QCOMPARE(f.messages.lastText(), QStringLiteral("操作失败！\r\n操作被中止。"));
    QCOMPARE(f.m()->state(), db::DataSetState::Browse);
    // The field shows the stored flag 0 again, not the flag the failed post tried to write.
    QVERIFY(!f.mf("fSubmitFlag").asBoolean());
    QVERIFY(!f.inTransaction());
    // acConfirm is on again, so the audit can be tried once more.
    QVERIFY(f.action("acConfirm")->isEnabled());
    QCOMPARE(f.value("select fSubmitFlag from tPayCustomer").toInt(), 0);
}

void TestPaymentCustomer::deleteAsksThenRefreshes()
{
    VoucherFixture f;
    f.sql("insert into tPayCustomer (fID, fNO, fDate, fCustomerID) values (1, 'FK1', '2024-07-01', 1);"
          "insert into tPayCustomer (fID, fNO, fDate, fCustomerID) values (2, 'FK2', '2024-07-02', 1)");
    f.openVouchers();
    // The window opens on the last voucher, 2, so the deletes below act on it.
    QCOMPARE(f.mf("fID").asInteger(), 2);
    // Cancel to the question deletes nothing; both rows stay.
    f.messages.answer(os::Cancel);
    f.act("acDelete");
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("您确定要删除当前单据吗?")});
    QCOMPARE(f.value("select count(*) from tPayCustomer").toInt(), 2);

    // Written meanwhile on another workstation: the refresh after the delete shows it.
    f.sql("insert into tPayCustomer (fID, fNO, fDate, fCustomerID) values (3, 'FK3', '2024-07-03', 2)");
    f.messages.answer(os::Ok);
    f.act("acDelete");
    // Voucher 2 is gone. The list is reloaded from the table, so voucher 3, inserted after the
    // window opened, now shows.
    QCOMPARE(f.value("select group_concat(fID) from tPayCustomer").toString(), QStringLiteral("1,3"));
    QCOMPARE(f.shownIds(), (QList<int>{1, 3}));
    QVERIFY(!f.inTransaction());

    // A delete the database refuses: its message; the voucher stays, nothing stays open.
    addRefusal(*f.check, "keep", "before delete", "tPayCustomer", QString(), "不许删");
    f.messages.clear();
    f.messages.answer(os::Ok);
    f.act("acDelete");
    // The two messages are the delete question and the refusal.
    QCOMPARE(f.messages.shown.size(), 2);
    QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("删除失败!\n\r不许删")), qPrintable(f.messages.lastText()));
    QVERIFY(!f.inTransaction());
    QCOMPARE(f.value("select count(*) from tPayCustomer").toInt(), 2);
    QCOMPARE(f.shownIds(), (QList<int>{1, 3}));
}

void TestPaymentCustomer::changedElsewhere_data()
{
    // Each of the two changes is paired with each of the three actions, six rows in all. A deleted
    // voucher gives the same message whatever the action.
    QTest::addColumn<QString>("change");  // what another workstation did to voucher 1
    QTest::addColumn<QString>("action");  // what this window then does with its copy
    QTest::addColumn<QString>("message");
    const QString gone = QStringLiteral("当前单据已不存在，可能已被他人删除。");
    QTest::newRow("audited, edit") << "audited" << "edit" << QStringLiteral("该单据已被他人审核，不能修改。");
    QTest::newRow("audited, delete") << "audited" << "delete" << QStringLiteral("该单据已被他人审核，不能删除。");
    QTest::newRow("audited, audit") << "audited" << "audit" << QStringLiteral("该单据已被他人审核，不能再审核。");
    QTest::newRow("deleted, edit") << "deleted" << "edit" << gone;
    QTest::newRow("deleted, delete") << "deleted" << "delete" << gone;
    QTest::newRow("deleted, audit") << "deleted" << "audit" << gone;
}

// Another workstation audits or deletes the voucher the window shows; the window's write is
// refused with what happened, nothing is stored, and the window shows the stored state.
void TestPaymentCustomer::changedElsewhere()
{
    QFETCH(QString, change);
    QFETCH(QString, action);
    QFETCH(QString, message);
    VoucherFixture f;
    // Voucher 2 is never touched; its fSum is checked afterward to show the refusal changed
    // nothing else.
    f.sql("insert into tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum) values (1, 'FK1', '0', '2024-07-01', 1, 10000);"
          "insert into tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum) values (2, 'FK2', '0', '2024-07-02', 1, 20000)");
    // The voucher is read before and after the window acts. Equal strings show that the window
    // stored nothing over what the other workstation left.
    const auto voucher = [&f] {
        return f.value("select fNO||'|'||fSum||'|'||fSubmitFlag||'|'||coalesce(fSubmitUser, '') from tPayCustomer where fID=1")
            .toString();
    };
    f.openVouchers();
    // The window opens on voucher 2, so voucher 1 is located first.
    QVERIFY(f.m()->locate(QStringLiteral("fID"), 1));
    // For "edit" the window is already editing when the change comes; for delete and audit it acts
    // on a browsed copy that is out of date.
    if (action == QLatin1String("edit"))
        f.act("acModify");  // the change elsewhere comes while the window edits
    if (change == QLatin1String("audited"))
        f.sql("update tPayCustomer set fSubmitFlag = 1, fSubmitDate = '2024-07-04', fSubmitUser = '李四' where fID = 1");
    else
        f.sql("delete from tPayCustomer where fID = 1");
    const QString stored = voucher();

    if (action == QLatin1String("edit")) {
        // 999 would be stored as 99900.
        f.mf("fSum").setAsString("999");
        f.act("acSave");
    } else {
        f.messages.answer(os::Ok);
        f.act(action == QLatin1String("delete") ? "acDelete" : "acConfirm");
    }

    QCOMPARE(f.messages.lastText(), message);
    QCOMPARE(voucher(), stored);
    QCOMPARE(f.value("select fSum from tPayCustomer where fID = 2").toInt(), 20000);
    QVERIFY(!f.inTransaction());
    QCOMPARE(f.m()->state(), db::DataSetState::Browse);
    // A deleted voucher drops out of the reloaded list, leaving only 2.
    if (change == QLatin1String("deleted")) {
        QCOMPARE(f.shownIds(), QList<int>{2});
    } else {
        // An audited voucher is reloaded as stored: 李四 as auditor, fSum back to 100 (10000
        // stored), and acModify off.
        QCOMPARE(f.mf("fID").asInteger(), qint64(1));
        QCOMPARE(f.mf("fSubmitUser").asString(), QStringLiteral("李四"));
        QCOMPARE(f.mf("fSum").asDecimal(), db::Decimal(100, 0));
        QVERIFY(!f.action("acModify")->isEnabled());
    }
}

// The pick dialog only while editing; the salesman's code follows the chosen name.
void TestPaymentCustomer::supplierPickAndSalesman()
{
    VoucherFixture f;
    f.sql("insert into tPayCustomer (fID, fNO, fDate, fCustomerID) values (1, 'FK1', '2024-07-01', 1)");
    f.openVouchers();
    int shownDialogs = 0;
    // The hook stands in for the pick dialog. It counts each showing, sets SelectedID to 3 and
    // accepts, so the test needs no user.
    TfrmBase::modalHook = [&](TfrmBase& d) {
        ++shownDialogs;
        SelectedID = 3;
        d.setModalResult(TfrmBase::mrOk);
    };
    // In browse a double-click on the supplier box shows no dialog.
    Q_EMIT f.control<widgets::DBLookupCombo>("wwDBLookupCombo1")->doubleClicked();
    QCOMPARE(shownDialogs, 0);
    f.act("acModify");
    Q_EMIT f.control<widgets::DBLookupCombo>("wwDBLookupCombo1")->doubleClicked();
    QCOMPARE(shownDialogs, 1);
    // The chosen id 3 fills both fCustomerID and the looked-up name.
    QCOMPARE(f.mf("fCustomerID").asInteger(), 3);
    QCOMPARE(f.mf("sCustomerName").asString(), QStringLiteral("引号供应商"));

    auto* seller = f.control<widgets::DBLookupCombo>("dblk_ywy");
    QVERIFY(seller->listSource()->locate(QStringLiteral("fName"), QStringLiteral("王五")));
    QVERIFY(seller->choose(seller->listSource()->recNo()));
    // closedUp(true) is emitted as if the list closed on a choice; the save then stores 王五 with
    // code 07.
    Q_EMIT seller->closedUp(true);
    f.act("acSave");
    QCOMPARE(f.value("select fCustomerID||'|'||Fseller||'|'||Fsellercode from tPayCustomer where fID=1").toString(),
             QStringLiteral("3|王五|07"));
}

// 打印 shows the preview of fkd.rmf for the current voucher; printing from the preview writes
// what the template lays out.
void TestPaymentCustomer::printThroughPreview()
{
    VoucherFixture f;
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("voucher.pdf"));
    // Printing is redirected to a PDF in the temporary folder.
    report::Report::setPrintRedirect(pdf);
    // Voucher 2 is a discount (fPayType "1"), audited, with fSum 123450. The window opens on it,
    // and voucher 1 serves as the voucher that must not be printed.
    f.sql("insert into tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum, fPayMode, fPaySource, fRemarks, fMaker) "
          "values (1, 'FK2024070001', '0', '2024-07-01', 1, 99, '现金', '', '', '张三');"
          "insert into tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum, fPayMode, fPaySource, fRemarks, fMaker, "
          "fSubmitFlag, fSubmitDate, fSubmitUser) values (2, 'FK2024070002', '1', '2024-07-03', 2, 123450, '电汇', "
          "'DH-778', '七月返利', '张三', 1, '2024-07-04', '李四')");
    f.openVouchers();
    QCOMPARE(f.mf("fID").asInteger(), 2);
    f.act("acPrint");
    // acPrint itself writes no file; it only opens the preview.
    QVERIFY(!QFile::exists(pdf));  // no direct printing
    report::PreviewWindow* preview = nullptr;
    // The visible preview is found among the top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<report::PreviewWindow*>(w); p && p->isVisible())
            preview = p;
    QVERIFY(preview);
    QCOMPARE(preview->prepared().pageCount(), 1);
    preview->findChild<QAction*>(QStringLiteral("acPrint"))->trigger();
    // The redirect is cleared once the preview has printed.
    report::Report::setPrintRedirect(QString());
    QVERIFY(QFile::exists(pdf));
    const QString text = pdfText(pdf);
    // 1,234.50 is fSum 123450 read with two decimals and grouped by thousands. 折扣单 follows from
    // fPayType "1", and 李四 and 2024-07-04 come from the audit columns.
    for (const char* expected : {"杭州测试贸易有限公司", "折扣单", "FK2024070002", "2024-07-03", "S02", "二号供应商",
                                 "1,234.50", "电汇", "DH-778", "七月返利", "张三", "李四", "2024-07-04"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + "\n" + text));
    // Only the current voucher is printed; voucher 1's number must not appear.
    QVERIFY2(!text.contains(QStringLiteral("FK2024070001")), qPrintable(text));
    QVERIFY(f.messages.shown.isEmpty());

    // "设计" opens the designer on the same template.
    f.control<QToolButton>("ToolButton2")->click();
    // The designer is found the same way as the preview.
    report::DesignerWindow* designer = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<report::DesignerWindow*>(w); d && d->isVisible())
            designer = d;
    QVERIFY(designer);
    // The designer opens the same fkd.rmf copied in initTestCase, and its template has at least
    // one band.
    QCOMPARE(designer->templatePath(), TfrmPaymentCustomer::templatePath());
    QVERIFY(!designer->templateModel().bands.isEmpty());
    delete designer;
}

// QTEST_MAIN runs initTestCase before the other slots, then runs them in declaration order.
QTEST_MAIN(TestPaymentCustomer)
#include "test_paymentcustomer.moc"
