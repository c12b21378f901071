// The statement of account window: the rebuild behind 查询, its refusals, a failed rebuild,
// printing with the supplier and the period.
#include "payablesfixture.h"
#include "reportfixture.h"
#include "reports/dzd2frm.h"

#include <QCheckBox>
#include <QtTest>

namespace {

// Opens the statement window through the factory, as the menu does, with the period set to March
// 2024.
Tfrmdzd2* openStatement(ReportFixture& f)
{
    Tfrmdzd2* w = f.open(static_cast<Tfrmdzd2*>(windowFactory(QStringLiteral("frmdzd2"))()));
    ReportFixture::setPeriod(w, QDate(2024, 3, 1), QDate(2024, 3, 31));
    return w;
}

}  // namespace

class TestDzd2frm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensAsTheMenuDoes();
    void statementOfChosenSupplier();
    void supplierRequired_data();
    void supplierRequired();
    void failedRebuildKeepsRowsShown();
    void printShowsSupplierAndPeriod();
};

// Checks the initial state: the global frmdzd2 points at the window, the captions, the payments
// box off, the supplier picker shown, Edit4 hidden and no query run; once closed and deleted, the
// pointer is null.
void TestDzd2frm::opensAsTheMenuDoes()
{
    ReportFixture f;
    Tfrmdzd2* w = openStatement(f);
    QCOMPARE(frmdzd2.data(), w);
    QCOMPARE(w->windowTitle(), QStringLiteral("对帐单"));
    QCOMPARE(child<QToolButton>(w, "ToolButton10")->text(), QStringLiteral("模板设计"));
    QVERIFY(!child<QCheckBox>(w, "CheckBox1")->isChecked());
    QVERIFY(!child<QWidget>(w, "dblk1")->isHidden());
    QVERIFY(child<QWidget>(w, "Edit4")->isHidden());
    QVERIFY(!w->resultQuery()->isActive());
    w->close();
    // processDeletes runs the pending deletions, after which frmdzd2 no longer points anywhere.
    processDeletes();
    QVERIFY(!frmdzd2);
}

void TestDzd2frm::statementOfChosenSupplier()
{
    // A1 (id 1) in March 2024: paid 999.00 in February; bought 20 + 5.5, a voided order of 100;
    // paid 100.00 and discounted 25.50.
    ReportFixture f;
    Tfrmdzd2* w = openStatement(f);
    QVERIFY(ReportFixture::chooseSupplier(w, QStringLiteral("A1")));
    ReportFixture::query(w);
    QCOMPARE(f.messages.texts(), QStringList());
    QCOMPARE(ReportFixture::column(w, QStringLiteral("fzy")),
             (QStringList{QStringLiteral("期初余额"), QStringLiteral("布 150 红"), QStringLiteral("线  白"),
                          QStringLiteral("小计"), QStringLiteral("付款 现金 P1"), QStringLiteral("小计"),
                          QStringLiteral("折扣 折扣 "), QStringLiteral("小计"), QStringLiteral("期末余额")}));
    // The opening row is dated the day before the period, 2024-02-29, since 2024 is a leap year.
    QCOMPARE(ReportFixture::column(w, QStringLiteral("fdate")).first(), QStringLiteral("2024-02-29"));
    db::Query* q = w->resultQuery();
    // The rows are read back from the tdzdtemp work table, ordered by id, then date, then number.
    QCOMPARE(q->sql(), QStringLiteral("select * from tdzdtemp order by id,fdate,fno"));
    q->last();
    // -999 + 25.5 - 100 - 25.5 = -1099; the voided order of 100 counts nowhere.
    QCOMPARE(q->fieldByName(QStringLiteral("fye")).asFloat(), -999.0 + 25.5 - 100 - 25.5);
    // The discount column is shown now that discounts are listed.
    auto* grid = child<widgets::DBGrid>(w, "dxDBGrid1");
    // fzkje is the discount column.
    QVERIFY(grid->columns().value(grid->columnOf(QStringLiteral("fzkje"))).visible);

    // 不含付款: the payments and their subtotal go; the discount stays.
    child<QCheckBox>(w, "CheckBox1")->setChecked(true);
    ReportFixture::query(w);
    // Nine rows minus the payment and its subtotal leave seven.
    QCOMPARE(ReportFixture::column(w, QStringLiteral("fzy")).size(), 7);
    QVERIFY(!ReportFixture::column(w, QStringLiteral("fzy")).contains(QStringLiteral("付款 现金 P1")));
    q->last();
    // Only the March payment drops out: -999 + 25.5 - 25.5 = -999.
    QCOMPARE(q->fieldByName(QStringLiteral("fye")).asFloat(), -999.0 + 25.5 - 25.5);
}

// Whitespace only counts as empty; a typed name with no matching supplier is refused with its own
// message.
void TestDzd2frm::supplierRequired_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QStringLiteral("  ") << QStringLiteral("对帐单供应商不能为空");
    QTest::newRow("no such supplier") << QStringLiteral("AB")
                                      << QStringLiteral("没有名称为“AB”的供应商，请从列表中选择供应商。");
}

// After a good statement for A1, a refused query must leave both the grid and tdzdtemp as they
// were, with just the one message.
void TestDzd2frm::supplierRequired()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    ReportFixture f;
    Tfrmdzd2* w = openStatement(f);
    QVERIFY(ReportFixture::chooseSupplier(w, QStringLiteral("A1")));
    ReportFixture::query(w);
    const QStringList shown = ReportFixture::column(w, QStringLiteral("fzy"));

    ReportFixture::type(w, "dblk1", typed);
    ReportFixture::query(w);
    QCOMPARE(f.messages.texts(), QStringList{message});
    QCOMPARE(ReportFixture::column(w, QStringLiteral("fzy")), shown);
    // The work table still holds exactly the rows shown.
    QCOMPARE(DM->ADOCon->scalar(QStringLiteral("select count(*) from tdzdtemp")).toInt(), shown.size());
}

void TestDzd2frm::failedRebuildKeepsRowsShown()
{
    ReportFixture f;
    Tfrmdzd2* w = openStatement(f);
    QVERIFY(ReportFixture::chooseSupplier(w, QStringLiteral("A1")));
    ReportFixture::query(w);
    const QStringList shown = ReportFixture::column(w, QStringLiteral("fzy"));
    // Inserting the closing row 期末余额 into tdzdtemp now fails, so A10's rebuild cannot write its
    // last row.
    refuseInserts(*DM->ADOCon, QStringLiteral("tdzdtemp"), QStringLiteral("fzy"), QStringLiteral("期末余额"));

    QVERIFY(ReportFixture::chooseSupplier(w, QStringLiteral("A10")));
    ReportFixture::query(w);
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY2(f.messages.lastText().contains(QStringLiteral("refused")), qPrintable(f.messages.lastText()));
    QCOMPARE(ReportFixture::column(w, QStringLiteral("fzy")), shown);
    // The failed rebuild leaves no transaction open, and tdzdtemp keeps A1's rows.
    QVERIFY(!DM->ADOCon->inTransaction());
    QCOMPARE(DM->ADOCon->scalar(QStringLiteral("select count(*) from tdzdtemp")).toInt(), shown.size());
}

// Prints A1's statement with dzd.rmf through the preview and looks for the heading, supplier,
// period and both balances.
void TestDzd2frm::printShowsSupplierAndPeriod()
{
    QVERIFY(installTemplate(QStringLiteral(REPORT_TEMPLATES "/dzd.rmf"), QStringLiteral("dzd.rmf")));
    ReportFixture f;
    Tfrmdzd2* w = openStatement(f);
    QVERIFY(ReportFixture::chooseSupplier(w, QStringLiteral("A1")));
    ReportFixture::query(w);
    const QString text = f.printThroughPreview(w);
    // This template prints amounts without thousands separators, -1099.00, unlike the summary's
    // -1,099.00.
    for (const QString& expected :
         {QStringLiteral("测试贸易有限公司"), QStringLiteral("供应商：A1 ABC"),
          QStringLiteral("期间：2024-03-01 至 2024-03-31"), QStringLiteral("期初余额"), QStringLiteral("-999.00"),
          QStringLiteral("付款 现金 P1"), QStringLiteral("期末余额"), QStringLiteral("-1099.00")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
}

QTEST_MAIN(TestDzd2frm)
#include "test_dzd2frm.moc"
