// Numbers typed into an order line (quantity, price) and a voucher amount: each is stored
// exactly or refused where it is typed, with a message naming the limit and the typed text kept;
// an amount that does not fit its column is refused when its line is posted.
#include "voucherfixture.h"
#include "documents/customerout.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"

#include "platform/report/report.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

struct NumberFixture : VoucherFixture {
    QTemporaryDir out;
    NumberFixture() { report::Report::setPrintRedirect(out.filePath(QStringLiteral("print.pdf"))); }
    ~NumberFixture()
    {
        report::Report::setPrintRedirect(QString());
        closeUnasked(frmCustomerOut);
    }

    TfrmCustomerOut* openOrders()
    {
        frmCustomerOut = new TfrmCustomerOut;
        main.addChildWindow(frmCustomerOut);
        return frmCustomerOut;
    }
    widgets::DBGrid* lines() const { return frmCustomerOut->findChild<widgets::DBGrid*>(QStringLiteral("wwDGDetail")); }
    db::Field& df(const char* name) const { return frmCustomerOut->detailQuery()->fieldByName(QLatin1String(name)); }
    void orderAct(const char* name) const { frmCustomerOut->findChild<QAction*>(QLatin1String(name))->trigger(); }

    // Types text into a cell of the current line and presses Enter, as the user does; returns
    // the editor when it is still open (the text was refused).
    QLineEdit* typeInCell(const char* field, const QString& text)
    {
        widgets::DBGrid* grid = lines();
        grid->view()->setFocus();
        grid->setCurrentColumn(grid->columnOf(QLatin1String(field)));
        QTest::keyClick(grid->view(), Qt::Key_F2);
        QLineEdit* edit = nullptr;  // the open editor; closed ones wait hidden for deletion
        for (QLineEdit* e : grid->view()->findChildren<QLineEdit*>())
            if (e->isVisible())
                edit = e;
        if (!edit)
            return nullptr;
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        return edit->isVisible() ? edit : nullptr;
    }
};

class TestNumberLimits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typedNumbers_data();
    void typedNumbers();
    void amountPastItsColumn();
};

// window "order": price then quantity typed into a new line of supplier 1, then 保存;
// window "voucher": the amount typed into a new payment of supplier 1, then 保存.
// stored: the saved "quantity|price|amount" or "amount" as stored (scaled), "-" for empty;
// message: the refusal shown, empty when nothing is refused.
void TestNumberLimits::typedNumbers_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("price");  // the voucher's amount
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");
    const QString qtyLimit = QStringLiteral("不是有效的数值：整数部分最多 8 位");
    const QString priceLimit = QStringLiteral("不是有效的数值：整数部分最多 5 位");
    const QString sumLimit = QStringLiteral("不是有效的数值：整数部分最多 10 位");
    auto refused = [](const QString& typed, const QString& limit) { return QStringLiteral("“%1”%2").arg(typed, limit); };
    QTest::newRow("order ordinary") << "order" << "12.5" << "3.2" << "" << "1250|320000|4000000";
    QTest::newRow("order largest quantity") << "order" << "99999999.99" << "2" << "" << "9999999999|200000|19999999998000";
    // The amount is held to four decimals.
    QTest::newRow("order largest price") << "order" << "1" << "99999.99999" << "" << "100|9999999999|10000000000";
    QTest::newRow("order largest both") << "order" << "-99999999.99" << "99999.99999" << ""
                                        << "-9999999999|9999999999|-999999999800000000";
    QTest::newRow("order quantity one past") << "order" << "100000000" << "2" << refused("100000000", qtyLimit)
                                             << "-|200000|0";
    QTest::newRow("order quantity of 12 digits") << "order" << "123456789012" << "2" << refused("123456789012", qtyLimit)
                                                 << "-|200000|0";
    QTest::newRow("order quantity past 64 bits") << "order" << "100000000000000000" << "2"
                                                 << refused("100000000000000000", qtyLimit) << "-|200000|0";
    QTest::newRow("order quantity far past 64 bits") << "order" << "99999999999999999999999" << "2"
                                                     << refused("99999999999999999999999", qtyLimit) << "-|200000|0";
    QTest::newRow("order price one past") << "order" << "3" << "100000" << refused("100000", priceLimit) << "300|-|0";
    QTest::newRow("order price past 64 bits") << "order" << "3" << "100000000000000" << refused("100000000000000", priceLimit)
                                              << "300|-|0";
    QTest::newRow("voucher ordinary") << "voucher" << "" << "1234.56" << "" << "123456";
    QTest::newRow("voucher largest") << "voucher" << "" << "9999999999.99" << "" << "999999999999";
    QTest::newRow("voucher one past") << "voucher" << "" << "10000000000" << refused("10000000000", sumLimit) << "-";
    QTest::newRow("voucher past 64 bits") << "voucher" << "" << "99999999999999999" << refused("99999999999999999", sumLimit)
                                          << "-";
}

void TestNumberLimits::typedNumbers()
{
    QFETCH(QString, window);
    QFETCH(QString, qty);
    QFETCH(QString, price);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    NumberFixture f;
    int refusals = 0;
    auto checkRefusal = [&](QLineEdit* editor, const QString& typed) {
        if (!f.messages.shown.isEmpty()) {
            ++refusals;
            QCOMPARE(f.messages.texts(), QStringList{message});
            QVERIFY2(editor, "the editor stays open");
            QCOMPARE(editor->text(), typed);  // for correcting
            f.messages.clear();
            editor->clear();  // the user gives up on it
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            QVERIFY(!editor);
        }
    };
    if (window == QLatin1String("order")) {
        f.openOrders();
        frmCustomerOut->activateWindow();
        f.orderAct("acNew");
        auto* box = frmCustomerOut->findChild<widgets::DBLookupCombo*>(QStringLiteral("wwDBLookupCombo2"));
        QVERIFY(box->listSource()->locate(QStringLiteral("fID"), 1));
        QVERIFY(box->choose(box->listSource()->recNo()));
        f.orderAct("acAddLine");
        f.df("FNAME").setAsString(QStringLiteral("螺丝"));
        checkRefusal(f.typeInCell("fUnitPrice", price), price);
        if (QTest::currentTestFailed())
            return;
        checkRefusal(f.typeInCell("fQty", qty), qty);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(refusals, message.isEmpty() ? 0 : 1);
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
        f.orderAct("acSave");
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
        QCOMPARE(f.value("select coalesce(cast(fQty as text), '-') || '|' || coalesce(cast(fUnitPrice as text), '-') || '|' || coalesce(cast(fMoney as text), '-') "
                         "from tSellOutSub").toString(),
                 stored);
        return;
    }
    f.openVouchers();
    frmPaymentCustomer->activateWindow();
    f.act("acNew");
    QVERIFY(f.chooseSupplier(1));
    auto* sum = f.control<widgets::DBCurrencyEdit>("dbedtSum");
    sum->setFocus();
    sum->selectAll();
    QTest::keyClicks(sum, price);
    QTest::keyClick(sum, Qt::Key_Return);
    if (message.isEmpty()) {
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
    } else {
        QCOMPARE(f.messages.lastText(), message);
        QCOMPARE(sum->text(), price);  // for correcting
        sum->clear();
        QTest::keyClick(sum, Qt::Key_Return);
    }
    f.messages.clear();
    f.act("acSave");
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
    QCOMPARE(f.value("select coalesce(cast(fSum as text), '-') from tPayCustomer").toString(), stored);
}

// A line stored by an earlier build with a quantity past its column: a new price makes an amount
// past fMoney's 13 digits. It is left empty while typed, and the line is refused when posted,
// with a message; the stored order keeps its line as it was.
void TestNumberLimits::amountPastItsColumn()
{
    NumberFixture f;
    f.sql("insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate) values (1, 'CG1', 'CG1', 1, '2024-07-05');"
          "insert into tSellOutSub (fID, FNAME, fQty, fUnitPrice, fMoney) values (1, '螺丝', 12345678901200, 100000, 123456789012000000);");
    f.openOrders();
    frmCustomerOut->activateWindow();
    db::Query* order = frmCustomerOut->masterQuery();
    QVERIFY(order->locate(QStringLiteral("fID"), 1));
    f.orderAct("acModify");
    QVERIFY(order->isEditing());
    const QString before = f.value("select fQty || '|' || fUnitPrice || '|' || fMoney from tSellOutSub").toString();
    QVERIFY(!f.typeInCell("fUnitPrice", QStringLiteral("99999.99999")));
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('|')));
    QVERIFY(f.df("fMoney").isNull());
    f.orderAct("acSave");
    QCOMPARE(f.messages.texts().value(0),
             QStringLiteral("金额（数量 123456789012.00 × 单价 99999.99999）超出范围：整数部分最多 13 位"));
    QVERIFY(frmCustomerOut->detailQuery()->isEditing());
    QCOMPARE(f.value("select fQty || '|' || fUnitPrice || '|' || fMoney from tSellOutSub").toString(), before);
}

QTEST_MAIN(TestNumberLimits)
#include "test_numberlimits.moc"
