/*
 * Qt Test suite that drives a bill window through BillFixture: each test seeds tsellout and
 * tSellOutSub with f.sql, opens the window, fires actions by object name and checks action states,
 * dataset states, labels, footers and the rows in the database. Message boxes are answered from
 * f.messages, and the answer is set before the trigger that asks the question. Failing writes come
 * from database triggers added through f.check with addRefusal. Most tests also check
 * f.inTransaction() after a failure, so a write path must never leave a transaction open.
 */
#include "billfixture.h"

#include <QToolButton>

namespace {

// Order matters: enabledActions reports names in this order, so every expected list in
// enablingRule_data must follow it. acExit is left out and checked on its own.
const QStringList kActions{"acNew",  "acModify", "acDelete",  "acSave",    "acCancel",  "acFirst",   "acPrior",   "acNext",
                           "acLast", "acFind",   "acPrint",   "acAddLine", "acDelLine", "acConfirm", "acCounteract"};

// Collects, in kActions order, the names whose QAction found in the window is enabled.
QStringList enabledActions(const BillFixture& f)
{
    QStringList on;
    for (const QString& name : kActions)
        if (f.window->findChild<QAction*>(name)->isEnabled())
            on << name;
    return on;
}

// Encodes 首张/上张/下张/末张 as four digits, '1' for enabled; "0011" means the first two are off and the
// last two on.
QString navFlags(const BillFixture& f)
{
    QString s;
    for (const char* name : {"acFirst", "acPrior", "acNext", "acLast"})
        s += f.action(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Adds a before-insert trigger on tSellOutSub that refuses any line named '坏' with the message
// 明细被拒绝, so a save fails part-way through writing the lines.
void refuseLine(db::Connection& c)
{
    addRefusal(c, QStringLiteral("refuse_line"), QStringLiteral("before insert"), QStringLiteral("tSellOutSub"),
               QStringLiteral("new.FNAME = '坏'"), QStringLiteral("明细被拒绝"));
}

}  // namespace

class TestBillBase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void actions_data();
    void actions();
    void enablingRule_data();
    void enablingRule();
    void navigationFlags();
    void headerReadOnlyOutsideEditing();
    void newDocumentAndCancel();
    void newRefusedWithoutCounter();
    void saveWritesHeaderAndLines();
    void headerWriteFailureRollsBack();
    void lineWriteFailureRollsBack_data();
    void lineWriteFailureRollsBack();
    void deleteInOneTransaction();
    void deleteNewDocumentPostsFirst();
    void deleteOfDocumentGoneMeanwhile();
    void auditAndVoid();
    void auditOrVoidFailure_data();
    void auditOrVoidFailure();
    void auditOrVoidKeepsBlankLines_data();
    void auditOrVoidKeepsBlankLines();
    void closingQuestion_data();
    void closingQuestion();
};

// One row per action, acExit included. 删除 is the caption of both acDelete and acDelLine, so only
// the hint tells them apart. acConfirm and acCounteract expect an empty QKeySequence.
void TestBillBase::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QKeySequence>("shortcut");
    const QList<std::tuple<const char*, const char*, const char*, QKeySequence>> rows{
        {"acNew", "新建", "新建单据", QKeySequence(Qt::CTRL | Qt::Key_Insert)},
        {"acModify", "编辑", "编辑", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"acDelete", "删除", "删除单据", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"acSave", "保存", "保存", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"acCancel", "取消", "取消", QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
        {"acFirst", "首张", "首张", QKeySequence(Qt::Key_F2)},
        {"acPrior", "上张", "上张", QKeySequence(Qt::Key_F3)},
        {"acNext", "下张", "下张", QKeySequence(Qt::Key_F4)},
        {"acLast", "末张", "末张", QKeySequence(Qt::Key_F5)},
        {"acFind", "查找", "查找", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"acPrint", "打印", "打印", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"acExit", "关闭", "关闭", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"acAddLine", "增加", "增加明细", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"acDelLine", "删除", "删除明细", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"acConfirm", "审核", "审核", QKeySequence()},
        {"acCounteract", "冲销", "冲销", QKeySequence()},
    };
    // The row name is the action's object name. Captions and hints are UTF-8 literals, so they are
    // decoded with fromUtf8.
    for (const auto& [name, caption, hint, key] : rows)
        QTest::newRow(name) << QString(name) << QString::fromUtf8(caption) << QString::fromUtf8(hint) << key;
}

void TestBillBase::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QKeySequence, shortcut);
    BillFixture f;
    f.open();
    QAction* a = f.window->findChild<QAction*>(name);
    QVERIFY(a);
    QCOMPARE(a->text(), caption);
    QCOMPARE(a->toolTip(), hint);
    QCOMPARE(a->shortcut(), shortcut);
    QVERIFY(!a->icon().isNull());
}

// Expected lists follow kActions order. With two documents on the first row, 下张/末张 are on and
// 首张/上张 off. Once audited, acConfirm is off and acCounteract is on. Once voided, acCounteract is
// off as well.
void TestBillBase::enablingRule_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("empty list") << "empty" << QStringList{"acNew", "acModify", "acDelete", "acFind", "acPrint"};
    QTest::newRow("browse, first of two")
        << "browse" << QStringList{"acNew", "acModify", "acDelete", "acNext", "acLast", "acFind", "acPrint", "acConfirm"};
    QTest::newRow("insert") << "insert"
                            << QStringList{"acDelete", "acSave", "acCancel", "acPrint", "acAddLine", "acDelLine"};
    QTest::newRow("edit") << "edit" << QStringList{"acDelete", "acSave", "acCancel", "acPrint", "acAddLine", "acDelLine"};
    QTest::newRow("audited") << "audited"
                             << QStringList{"acNew", "acNext", "acLast", "acFind", "acPrint", "acCounteract"};
    QTest::newRow("voided") << "voided" << QStringList{"acNew", "acNext", "acLast", "acFind", "acPrint"};
}

void TestBillBase::enablingRule()
{
    QFETCH(QString, state);
    QFETCH(QStringList, enabled);
    BillFixture f;
    // Two documents are seeded, so browsing from the first row has a later row and 下张/末张 are
    // enabled.
    if (state == "browse" || state == "edit")
        f.sql("insert into tsellout (fID, fNO) values (1, 'A1'); insert into tsellout (fID, fNO) values (2, 'A2')");
    if (state == "audited")
        f.sql("insert into tsellout (fID, fSubmitFlag) values (1, 1)");
    // A voided row has both its submit and cancel flags set, with fBeCancel 1 and an empty
    // fCancelNO.
    if (state == "voided")
        f.sql("insert into tsellout (fID, fSubmitFlag, fCancelFlag, fBeCancel, fCancelNO) values (1, 1, 1, 1, '')");
    f.open();
    if (state == "insert")
        f.trigger("acNew");
    if (state == "edit")
        f.trigger("acModify");
    QCOMPARE(enabledActions(f), enabled);
    // acExit is outside kActions and must be enabled in every state.
    QVERIFY(f.action("acExit")->isEnabled());
    const bool editing = state == "insert" || state == "edit";
    // The detail grid accepts input only while inserting or editing.
    QCOMPARE(f.window->findChild<widgets::DBGrid*>("wwDGDetail")->isReadOnly(), !editing);
    const bool audited = state == "audited" || state == "voided";
    // Once audited or voided, acConfirm reads 弃审, even though the expected lists show it disabled
    // there.
    QCOMPARE(f.action("acConfirm")->text(), audited ? QStringLiteral("弃审") : QStringLiteral("审核"));
    QCOMPARE(!f.window->findChild<QLabel*>("lblSubmit")->isHidden(), audited);
    QCOMPARE(!f.window->findChild<QLabel*>("lblCancel")->isHidden(), state == "voided");
    QCOMPARE(!f.window->findChild<QLabel*>("lblCancelInfo")->isHidden(), state == "voided");
    if (state == "voided") {
        QCOMPARE(f.window->findChild<QLabel*>("lblCancel")->text(), QStringLiteral("*已冲销*"));
        QCOMPARE(f.window->findChild<QLabel*>("lblCancelInfo")->text(), QStringLiteral("被 单 冲销"));
    }
    // The tool button has its own caption 作废, not the action's 冲销, yet its enabled state must
    // match acCounteract.
    auto* voidButton = f.window->findChild<QToolButton*>("tbtCounteract");
    QCOMPARE(voidButton->text(), QStringLiteral("作废"));
    QCOMPARE(voidButton->isEnabled(), f.action("acCounteract")->isEnabled());
}

// 首张/上张/下张/末张 follow the beginning and end flags: stepping onto the last row leaves
// 下张 enabled until a further 下张 finds no later row.
void TestBillBase::navigationFlags()
{
    BillFixture f;
    f.sql("insert into tsellout (fID) values (1); insert into tsellout (fID) values (2); "
          "insert into tsellout (fID) values (3)");
    f.open();
    // acFirst and acLast set their flag at once ("0011", "1100"), while stepping needs one extra
    // move. From row 3, 上张 gives row 2 ("1111"), then row 1 ("1111"), and only the third 上张 finds
    // no earlier row ("0011").
    const QList<std::pair<const char*, QString>> steps{
        {nullptr, "0011"},   {"acNext", "1111"},  {"acNext", "1111"}, {"acNext", "1100"},
        {"acFirst", "0011"}, {"acLast", "1100"},  {"acPrior", "1111"}, {"acPrior", "1111"},
        {"acPrior", "0011"},
    };
    for (const auto& [step, flags] : steps) {
        if (step)
            f.trigger(step);
        QCOMPARE(navFlags(f), flags);
    }
    // The failed 上张 leaves the cursor on the first document.
    QCOMPARE(f.master()->fieldByName("fID").asInteger(), 1);
}

void TestBillBase::headerReadOnlyOutsideEditing()
{
    BillFixture f;
    f.sql("insert into tsellout (fID) values (1)");
    f.open();
    auto* remarks = f.window->findChild<widgets::DBEdit*>("edtRemarks");
    auto* memo = f.window->findChild<widgets::DBMemo*>("memNotes");
    auto* nested = f.window->findChild<widgets::DBEdit*>("edtNested");
    // While browsing, the header editors refuse input.
    QVERIFY(remarks->isDataReadOnly());
    QVERIFY(memo->isDataReadOnly());
    f.trigger("acModify");
    QVERIFY(!remarks->isDataReadOnly());
    QVERIFY(!memo->isDataReadOnly());
    QVERIFY(nested->isDataReadOnly());  // not directly on the header panel: keeps its setting
    // acCancel asks for confirmation, and Ok lets the cancel go through so the editors lock again.
    f.messages.answer(os::Ok);
    f.trigger("acCancel");
    QVERIFY(remarks->isDataReadOnly());
    QVERIFY(memo->isDataReadOnly());
}

void TestBillBase::newDocumentAndCancel()
{
    BillFixture f;
    f.open();
    f.trigger("acModify");  // on an empty list 编辑 starts a new document, as 新建 does
    QCOMPARE(f.master()->state(), db::DataSetState::Insert);
    // The internal id comes from the counter at the start of the document, not at save, as the
    // finnumber check below shows.
    QCOMPARE(f.master()->fieldByName("fID").asInteger(), 1);
    QCOMPARE(f.master()->fieldByName("fMaker").asString(), QStringLiteral("张三"));
    QCOMPARE(f.master()->fieldByName("fDate").asDate(), QDate(2024, 7, 5));
    // Counter row fID=2 has advanced its finnumber to 1 by the time the new document exists.
    QCOMPARE(f.value("select finnumber from tbilltype where fID=2").toInt(), 1);
    f.addLine("螺丝", "2", "3.5");

    // Cancel on the confirmation keeps the document in Insert. A second try answered Ok discards
    // the header and lines.
    f.messages.answer(os::Cancel);
    f.trigger("acCancel");
    QCOMPARE(f.messages.lastText(), QStringLiteral("您确定要取消修改吗?"));
    QCOMPARE(f.master()->state(), db::DataSetState::Insert);

    f.messages.answer(os::Ok);
    f.trigger("acCancel");
    QCOMPARE(f.master()->state(), db::DataSetState::Browse);
    QCOMPARE(f.master()->recordCount(), 0);
    QCOMPARE(f.detail()->recordCount(), 0);
    // Discarding writes nothing and leaves no open transaction.
    QVERIFY(!f.inTransaction());
    QCOMPARE(f.value("select count(*) from tsellout").toInt(), 0);
    QCOMPARE(f.value("select count(*) from tSellOutSub").toInt(), 0);
    // The id stays consumed.
    f.trigger("acNew");
    QCOMPARE(f.master()->fieldByName("fID").asInteger(), 2);
}

void TestBillBase::newRefusedWithoutCounter()
{
    BillFixture f;
    f.sql("delete from tbilltype where fID=2");
    f.open();
    f.trigger("acNew");
    // Without counter row fID=2, acNew fails with exactly one critical message, and the window
    // stays in browse with no record.
    QCOMPARE(f.messages.shown.size(), 1);
    // This message separates its parts with \r\n, not the \n\r of 存盘失败!, and startsWith pins that.
    QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("新增单据失败！\r\n单据计数器不存在")), qPrintable(f.messages.lastText()));
    QCOMPARE(f.messages.shown.last().icon, os::Icon::Critical);
    QCOMPARE(f.master()->state(), db::DataSetState::Browse);
    QCOMPARE(f.master()->recordCount(), 0);
    // 新建 stays enabled so the user can try again once the counter exists.
    QVERIFY(f.action("acNew")->isEnabled());
}

void TestBillBase::saveWritesHeaderAndLines()
{
    BillFixture f;
    f.open();
    f.trigger("acNew");
    f.addLine("螺丝", "2", "3.5");
    f.addLine("螺母", "1.5", "10");
    auto* footer = f.window->findChild<widgets::DBGrid*>("dxDGSumFooter");
    QCOMPARE(footer->footerText(0), QStringLiteral("合计："));
    // Footer column 1 sums the second addLine argument as a Decimal: 2 + 1.5 = 3.50, which is
    // Decimal(350, 2). Column 2 sums the third argument: 3.5 + 10 = 13.50.
    QCOMPARE(footer->footerValue(1).value<db::Decimal>(), db::Decimal(350, 2));
    QCOMPARE(footer->footerText(2), QStringLiteral("13.50"));
    // acDelLine removes the line just added (螺母), so column 2 drops to 3.50. Adding 垫片 at 0.25
    // brings it to 3.75.
    f.trigger("acDelLine");
    QCOMPARE(footer->footerText(2), QStringLiteral("3.50"));
    f.addLine("垫片", "4", "0.25");
    QCOMPARE(footer->footerText(2), QStringLiteral("3.75"));

    f.trigger("acSave");
    // A successful save shows no message. On failure, the joined texts explain why.
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
    QCOMPARE(f.master()->state(), db::DataSetState::Browse);
    QVERIFY(!f.inTransaction());
    // fNO is filled by the save. The retries in later tests show that each save attempt draws a
    // new sequence.
    QCOMPARE(f.value("select fNO||'/'||fMaker||'/'||fDate from tsellout where fID=1").toString(),
             QStringLiteral("CG2024070001/张三/2024-07-05"));
    // Sorting by id shows the saved lines in entry order, without the deleted one.
    QCOMPARE(f.value("select group_concat(FNAME, ',') from (select FNAME from tSellOutSub where fID=1 order by id) t").toString(),
             QStringLiteral("螺丝,垫片"));
    QCOMPARE(f.window->findChild<QLabel*>("dbtxtNo")->text(), QStringLiteral("CG2024070001"));
    // The lines shown are the ones read back.
    QCOMPARE(f.detail()->recordCount(), 2);
    // The detail was read back: nothing is pending, and id now holds a database value.
    QVERIFY(!f.detail()->updatesPending());
    QVERIFY(!f.detail()->fieldByName("id").isNull());
    QCOMPARE(footer->footerText(2), QStringLiteral("3.75"));
}

// A header that cannot be written: the message, an immediate rollback, the input and the cached
// lines kept; the next save writes everything with a new number.
void TestBillBase::headerWriteFailureRollsBack()
{
    BillFixture f;
    f.sql("insert into tsellout (fID, fNO) values (1, 'OLD')");  // takes the next id
    f.open();
    f.trigger("acNew");
    QCOMPARE(f.master()->fieldByName("fID").asInteger(), 1);
    f.master()->fieldByName("fRemarks").setAsString("急件");
    f.addLine("螺丝", "2", "3.5");
    f.trigger("acSave");
    QCOMPARE(f.messages.shown.size(), 1);
    const QString text = f.messages.lastText();
    // The header failure text starts with 存盘失败! and \n\r and includes an error code.
    QVERIFY2(text.startsWith(QStringLiteral("存盘失败!\n\r")) && text.contains(QStringLiteral(" (错误码:")), qPrintable(text));
    QCOMPARE(f.master()->state(), db::DataSetState::Insert);
    QCOMPARE(f.master()->fieldByName("fRemarks").asString(), QStringLiteral("急件"));
    QCOMPARE(f.detail()->recordCount(), 1);
    // The cached line is still pending, so the next save writes it again.
    QVERIFY(f.detail()->updatesPending());
    QVERIFY(!f.inTransaction());
    QCOMPARE(f.value("select count(*) from tSellOutSub").toInt(), 0);

    // With the colliding row gone, the retry keeps fID 1 but gets sequence 0002, because the
    // failed attempt used up 0001.
    f.sql("delete from tsellout where fID=1");
    f.messages.clear();
    f.trigger("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
    QCOMPARE(f.value("select fNO||'/'||fRemarks from tsellout where fID=1").toString(), QStringLiteral("CG2024070002/急件"));
    QCOMPARE(f.value("select count(*) from tSellOutSub where fID=1").toInt(), 1);
}

void TestBillBase::lineWriteFailureRollsBack_data()
{
    QTest::addColumn<bool>("newDocument");
    QTest::newRow("new document") << true;
    QTest::newRow("edited document") << false;
}

void TestBillBase::lineWriteFailureRollsBack()
{
    QFETCH(bool, newDocument);
    BillFixture f;
    // For the edited case, document 7 already has a number and one stored line.
    if (!newDocument)
        f.sql("insert into tsellout (fID, fNO) values (7, 'CG2024070009'); "
              "insert into tSellOutSub (fID, FNAME, fQty) values (7, '旧', 100)");
    refuseLine(*f.check);
    f.open();
    f.trigger(newDocument ? "acNew" : "acModify");
    const qint64 id = f.master()->fieldByName("fID").asInteger();
    f.master()->fieldByName("fRemarks").setAsString("改过");
    // The second line matches refuseLine's condition, so the save fails after the header and
    // possibly the first line were written. All of that must be undone.
    f.addLine("好", "1", "1");
    f.addLine("坏", "1", "2");
    f.trigger("acSave");
    QCOMPARE(f.messages.shown.size(), 1);
    // This failure text uses the full-width ！ and \r\n, unlike the header failure's ! and \n\r.
    QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("存盘失败！\r\n")) && f.messages.lastText().contains("明细被拒绝"),
             qPrintable(f.messages.lastText()));
    // The window returns to the state it saved from. An edited document keeps its old line, so it
    // has 3 lines against 2 for a new one.
    QCOMPARE(f.master()->state(), newDocument ? db::DataSetState::Insert : db::DataSetState::Edit);
    QCOMPARE(f.master()->fieldByName("fID").asInteger(), id);
    QCOMPARE(f.master()->fieldByName("fRemarks").asString(), QStringLiteral("改过"));
    QCOMPARE(f.detail()->recordCount(), newDocument ? 2 : 3);
    QVERIFY(f.detail()->updatesPending());
    QVERIFY(!f.inTransaction());
    // Nothing of the failed save is in the database.
    QCOMPARE(f.value("select count(*) from tsellout").toInt(), newDocument ? 0 : 1);
    QCOMPARE(f.value("select count(*) from tsellout where fRemarks='改过'").toInt(), 0);
    QCOMPARE(f.value("select count(*) from tSellOutSub").toInt(), newDocument ? 0 : 1);

    // Once the trigger is dropped, the retry writes everything under the same id. A new document
    // gets sequence 0002, because the failed attempt consumed 0001, while an edited document keeps
    // CG2024070009.
    dropTrigger(*f.check, "refuse_line", "tSellOutSub");
    f.messages.clear();
    f.trigger("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
    QCOMPARE(f.master()->state(), db::DataSetState::Browse);
    QCOMPARE(f.value(QString("select fNO||'/'||fRemarks from tsellout where fID=%1").arg(id)).toString(),
             newDocument ? QStringLiteral("CG2024070002/改过") : QStringLiteral("CG2024070009/改过"));
    QCOMPARE(f.value(QString("select count(*) from tSellOutSub where fID=%1").arg(id)).toInt(), newDocument ? 2 : 3);
}

// Lines and header go in one transaction: a header that cannot be deleted keeps its lines.
void TestBillBase::deleteInOneTransaction()
{
    BillFixture f;
    f.sql("insert into tsellout (fID) values (1); insert into tsellout (fID) values (2); "
          "insert into tSellOutSub (fID, FNAME) values (1, 'a'); insert into tSellOutSub (fID, FNAME) values (1, 'b'); "
          "insert into tSellOutSub (fID, FNAME) values (2, 'c')");
    // The trigger refuses to delete header 1, so that delete fails after confirmation.
    addRefusal(*f.check, "keep_one", "before delete", "tsellout", "old.fID = 1", "不许删");
    f.open();
    // Cancel on the confirmation deletes nothing.
    f.messages.answer(os::Cancel);
    f.trigger("acDelete");
    QCOMPARE(f.messages.lastText(), QStringLiteral("您确定要删除当前单据吗?"));
    QCOMPARE(f.value("select count(*) from tsellout").toInt(), 2);

    f.messages.answer(os::Ok);
    f.trigger("acDelete");
    // Three messages: the cancelled confirmation, the confirmed one, and the failure.
    QCOMPARE(f.messages.shown.size(), 3);
    QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("删除失败!\n\r不许删")), qPrintable(f.messages.lastText()));
    QVERIFY(!f.inTransaction());
    // Both lines of document 1 survive the refused header delete.
    QCOMPARE(f.value("select count(*) from tSellOutSub where fID=1").toInt(), 2);
    QCOMPARE(f.master()->recordCount(), 2);
    QCOMPARE(f.detail()->recordCount(), 2);

    f.trigger("acNext");
    f.messages.answer(os::Ok);
    f.trigger("acDelete");
    // A successful delete adds only its confirmation, with no further message.
    QCOMPARE(f.messages.shown.size(), 4);
    QCOMPARE(f.value("select count(*) from tsellout where fID=2").toInt(), 0);
    QCOMPARE(f.value("select count(*) from tSellOutSub where fID=2").toInt(), 0);
    QCOMPARE(f.value("select count(*) from tSellOutSub").toInt(), 2);
    QVERIFY(!f.inTransaction());
    // After the delete, the window moves to the remaining document.
    QCOMPARE(f.master()->fieldByName("fID").asInteger(), 1);
}

void TestBillBase::deleteNewDocumentPostsFirst()
{
    BillFixture f;
    f.open();
    f.trigger("acNew");
    f.addLine("螺丝", "1", "1");
    f.messages.answer(os::Ok);
    f.trigger("acDelete");
    // For a new document, only the delete confirmation is shown, with no save question or error.
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("您确定要删除当前单据吗?")});
    QCOMPARE(f.master()->recordCount(), 0);
    QCOMPARE(f.value("select count(*) from tsellout").toInt(), 0);
    QCOMPARE(f.value("select count(*) from tSellOutSub").toInt(), 0);
    QCOMPARE(f.value("select foutnumber from tbilltype where fID=2").toInt(), 1);  // it was numbered
}

// Deleted on another workstation since the list was read: nothing else is deleted instead.
void TestBillBase::deleteOfDocumentGoneMeanwhile()
{
    BillFixture f;
    f.sql("insert into tsellout (fID) values (1); insert into tsellout (fID) values (2)");
    f.open();
    // The row is removed behind the window's back, so the window still lists it when asked to
    // delete it.
    f.sql("delete from tsellout where fID=1");
    f.messages.answer(os::Ok);
    f.trigger("acDelete");
    QCOMPARE(f.messages.lastText(), QStringLiteral("当前单据已不存在，可能已被他人删除。"));
    // The other document is untouched.
    QCOMPARE(f.value("select count(*) from tsellout where fID=2").toInt(), 1);
    QVERIFY(!f.inTransaction());
}

void TestBillBase::auditAndVoid()
{
    BillFixture f;
    f.sql("insert into tsellout (fID) values (1); insert into tsellout (fID) values (2)");
    f.open();
    f.messages.answer(os::Ok);
    f.trigger("acConfirm");
    // A successful audit shows only its confirmation.
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("你确定要审核当前单据吗?")});
    QCOMPARE(f.value("select fSubmitFlag||'/'||fSubmitDate||'/'||fSubmitUser from tsellout where fID=1").toString(),
             QStringLiteral("1/2024-07-05/张三"));
    QCOMPARE(f.master()->state(), db::DataSetState::Browse);
    QVERIFY(!f.window->findChild<QLabel*>("lblSubmit")->isHidden());
    QCOMPARE(f.action("acConfirm")->text(), QStringLiteral("弃审"));
    // After auditing, acConfirm is renamed yet disabled, and editing and deleting are off. Only 冲销
    // remains.
    QVERIFY(!f.action("acConfirm")->isEnabled());
    QVERIFY(!f.action("acModify")->isEnabled());
    QVERIFY(!f.action("acDelete")->isEnabled());
    QVERIFY(f.action("acCounteract")->isEnabled());

    f.messages.answer(os::Ok);
    // The void is started from the tool button, to check that it takes the same path as
    // acCounteract.
    f.window->findChild<QToolButton*>("tbtCounteract")->click();
    QCOMPARE(f.messages.lastText(), QStringLiteral("你确定要作废当前单据吗?"));
    // The void stamps the cancel flag, date and user, with an empty fCancelNO and fBeCancel 1.
    QCOMPARE(f.value("select fCancelFlag||'/'||fCancelDate||'/'||fCancelUser||'/'||fCancelNO||'/'||fBeCancel "
                     "from tsellout where fID=1")
                 .toString(),
             QStringLiteral("1/2024-07-05/张三//1"));
    QCOMPARE(f.master()->fieldByName("fID").asInteger(), 1);
    QVERIFY(!f.window->findChild<QLabel*>("lblCancel")->isHidden());
    QCOMPARE(f.window->findChild<QLabel*>("lblCancelInfo")->text(), QStringLiteral("被 单 冲销"));
    QVERIFY(!f.action("acCounteract")->isEnabled());
    QVERIFY(!f.inTransaction());
}

void TestBillBase::auditOrVoidFailure_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("flag");
    QTest::newRow("audit") << "acConfirm" << "fSubmitFlag";
    QTest::newRow("void") << "acCounteract" << "fCancelFlag";
}

// The post fails in the database: its message, then "操作失败！"; the header is back in browse
// with what the database holds and no transaction stays open.
void TestBillBase::auditOrVoidFailure()
{
    QFETCH(QString, action);
    QFETCH(QString, flag);
    BillFixture f;
    // The void case starts from an audited document, because acCounteract is enabled only there.
    f.sql(QString("insert into tsellout (fID, fSubmitFlag) values (1, %1)").arg(action == "acCounteract" ? 1 : 0));
    // The trigger refuses any update that sets the tested flag to 1.
    addRefusal(*f.check, "refuse", "before update", "tsellout", QString("new.%1 = 1").arg(flag), "被拒绝");
    f.open();
    f.messages.answer(os::Ok);
    f.trigger(qPrintable(action));
    // Three messages: the confirmation, the save failure, then the abort notice.
    QCOMPARE(f.messages.shown.size(), 3);
    QVERIFY2(f.messages.texts().at(1).startsWith(QStringLiteral("存盘失败!\n\r被拒绝")), qPrintable(f.messages.texts().at(1)));
    QCOMPARE(f.messages.lastText(), QStringLiteral("操作失败！\r\n操作被中止。"));
    QCOMPARE(f.master()->state(), db::DataSetState::Browse);
    // The header shows the flag as it is in the database, still 0.
    QVERIFY(!f.master()->fieldByName(flag).asBoolean());
    QVERIFY(!f.inTransaction());
    QCOMPARE(f.value(QString("select %1 from tsellout where fID=1").arg(flag)).toInt(), 0);
    // The action stays enabled, so the user can retry.
    QVERIFY(f.action(qPrintable(action))->isEnabled());
}

void TestBillBase::auditOrVoidKeepsBlankLines_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("audited");
    QTest::newRow("audit") << "acConfirm" << 0;
    QTest::newRow("void") << "acCounteract" << 1;
}

// Lines with nothing entered are the user's to drop at a save: an audit or a void leaves the
// stored lines as they are.
void TestBillBase::auditOrVoidKeepsBlankLines()
{
    QFETCH(QString, action);
    QFETCH(int, audited);
    BillFixture f;
    // Besides one real line, two blank lines are stored: one with only fID, one with an empty name
    // and zero quantity.
    f.sql(QString("insert into tsellout (fID, fSubmitFlag) values (1, %1);"
                  "insert into tSellOutSub (fID, FNAME, fQty) values (1, '螺丝', 2);"
                  "insert into tSellOutSub (fID) values (1);"
                  "insert into tSellOutSub (fID, FNAME, fQty) values (1, '', 0)")
              .arg(audited));
    f.open();
    QCOMPARE(f.detail()->recordCount(), 3);
    f.messages.answer(os::Ok);
    f.trigger(qPrintable(action));
    // Only the confirmation appears, and all three stored lines remain.
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.value("select count(*) from tSellOutSub where fID = 1").toInt(), 3);
    QCOMPARE(f.detail()->recordCount(), 3);
    QVERIFY(!f.inTransaction());
}

void TestBillBase::closingQuestion_data()
{
    // Answers are stored as int, because messages.answer and the buttons mask below take ints.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("failingSave");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("saved");
    QTest::newRow("yes saves and closes") << int(os::Yes) << false << true << 1;
    QTest::newRow("yes with a failing save stays open") << int(os::Yes) << true << false << 0;
    QTest::newRow("no drops and closes") << int(os::No) << false << true << 0;
    QTest::newRow("cancel keeps window and edit") << int(os::Cancel) << false << false << 0;
}

void TestBillBase::closingQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, failingSave);
    QFETCH(bool, closes);
    QFETCH(int, saved);
    BillFixture f;
    // For the failing case, the line is named '坏' so refuseLine rejects the save that the Yes
    // answer starts.
    if (failingSave)
        refuseLine(*f.check);
    f.open();
    f.trigger("acNew");
    f.addLine(failingSave ? "坏" : "螺丝", "1", "1");
    // acExit on an unsaved document asks whether to save, with Yes, No and Cancel.
    f.messages.answer(answer);
    f.trigger("acExit");
    // Run before f.window is checked, so that a window that closed is gone by then.
    processDeletes();
    QCOMPARE(f.messages.texts().first(), QStringLiteral("是否保存当前的修改？"));
    // A failing save adds its failure message after the question, and the window stays open.
    QCOMPARE(f.messages.shown.size(), failingSave ? 2 : 1);
    QCOMPARE(f.messages.shown.first().buttons, int(os::Yes | os::No | os::Cancel));
    QCOMPARE(f.window.isNull(), closes);
    // The main window's toolbar is visible exactly when the bill window has closed.
    QCOMPARE(f.main.toolBarVisible, closes);
    QVERIFY(!f.inTransaction());
    QCOMPARE(f.value("select count(*) from tsellout").toInt(), saved);
    QCOMPARE(f.value("select count(*) from tSellOutSub").toInt(), saved);
    // A window that stayed open is still inserting its single line.
    if (!closes) {
        QCOMPARE(f.master()->state(), db::DataSetState::Insert);
        QCOMPARE(f.detail()->recordCount(), 1);
    }
}

QTEST_MAIN(TestBillBase)
#include "test_billbase.moc"
