/*
 * Checks the purchasing database schema through both raw SQL and the data layer: it covers table
 * and view columns and their kinds, seeded rows, defaults, auto numbers, per-connection work
 * tables, case-insensitive texts, the line-product lookup of view_cpfh_mx with its triggers,
 * refusal of foreign databases, code uniqueness, and the initdb and gendata tools. Most tests
 * share one connection opened in initTestCase, and they delete the rows they add so later tests
 * still see only the seeded rows. Tests that need fixed ids or an altered schema build their own
 * TestDatabase. Data-driven tests pair a _data method that fills QTest rows with a method that
 * QFETCHes each row. The tool tests start the built executables with QProcess and check exit
 * codes, standard error and the files left behind.
 */
#include "data/database.h"
#include "data/pgschema.h"
#include "platform/db/query.h"
#include "platform/db/sql.h"
#include "platform/os/errors.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Splits a space-separated list of names and skips empty parts, so doubled spaces give no empty
// name. For example, "fID  fNO" gives the two names fID and fNO. The long lists below are joined
// literals that end in a space, so the pieces still split cleanly.
QStringList cols(const char* list) { return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Runs the statement with its named parameters and copies each result row into a list of values,
// in select order. A query with no rows gives an empty list, so callers that index [0] rely on at
// least one matching row.
QList<QVariantList> rows(db::Connection& c, const QString& sql, const QVariantMap& params = {})
{
    QSqlQuery q = db::sql::exec(c, sql, params);
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}

}  // namespace

class TestSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test, so conn_ stays open for every test that uses the shared
    // database.
    void initTestCase() { conn_ = db_.connect(); }

    // Qt runs these slots in the order they are declared. Tests on the shared connection undo
    // their inserts, so later rows such as initialRows still see the seeded state.
    void tableColumns_data();
    void tableColumns();
    void viewColumns_data();
    void viewColumns();
    void columnKinds_data();
    void columnKinds();
    void initialRows();
    void defaults();
    void rowsWrittenThroughDatasets();
    void autoNumberNeverReused_data();
    void autoNumberNeverReused();
    void workTablesArePerConnection();
    void textsCompareWithoutCase();
    void purchaseLinesView();
    void lineProductFollowsChanges_data();
    void lineProductFollowsChanges();
    void lineProductsOfAnEarlierRuleUpdatedOnOpening();
    void refusesTablesWithoutTheirColumns_data();
    void refusesTablesWithoutTheirColumns();
    void codesUniqueAsCompared();
    void olderDatabaseWithCodesStoredTwice();
    void createRefusesExistingFile();
    void initdbTool();
    void gendataRefusesBadArguments_data();
    void gendataRefusesBadArguments();
    void initdbToolOnPostgres();

private:
    // Passes the statements to TestDatabase on the shared connection. Several callers give many
    // statements separated by semicolons in one string.
    void exec(const QString& sql) { db_.exec(*conn_, sql); }

    // Owns the test database that the shared connection and the named connections of
    // workTablesArePerConnection are opened on.
    TestDatabase db_;
    // The shared connection, set in initTestCase and used by exec and most of the tests.
    std::unique_ptr<db::Connection> conn_;
};

// One row per table, with its columns in declared order, because tableColumns compares the whole
// list, order included.
void TestSchema::tableColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("tsellout") << "tsellout" << cols(
        "fID fNO fHandWorkNO fCustomerID fDate fMaker fSubmitFlag fSubmitDate fSubmitUser fCancelFlag "
        "fCancelDate fCancelUser fCancelNO fBeCancel fOutType fOutDepot fPaySum fRemain fseller fsellercode "
        "fShch fwlgs fwldh fwlfy fRemarks fkhbh fShipper fSOID fSellDep");
    QTest::newRow("tSellOutSub") << "tSellOutSub" << cols(
        "id fID FNAME FSPEC FCOLOR FUNITS fQty fUnitPrice fMoney fddh fnotes fcode fResID fPrePrice fSOQty fProductCode");
    QTest::newRow("tPayCustomer") << "tPayCustomer" << cols(
        "fID fNO fPayType fDate fCustomerID fSum fPayMode fPaySource fPaySum fUseRemain fMustPaySum "
        "fCanUseRemain fRemain fCashier Fseller Fsellercode fMaker fSubmitFlag fSubmitDate fSubmitUser fRemarks");
    QTest::newRow("tbilltype") << "tbilltype" << cols("fID finnumber foutnumber fdate fcode");
    QTest::newRow("tCompanyInfo") << "tCompanyInfo" << cols(
        "id fCompanyName fEnglishName fAddress fTel ffax fPostCode fLawMan fTaxAccout fBank fBankAccount "
        "fHomePage fNatureMoney fDefaultPrice fTaxRate frows fXstag fIsAutoAlarm fIsAudit fIsMultiMoney "
        "fsldot fdjdot fjedot fAccountID fStatus fBeginDate fCurrentDate fEndDate fversion fWhich "
        "fCompanyType fTaxAddRate");
    QTest::newRow("tuser") << "tuser" << cols("fcode fname fpwd");
    QTest::newRow("tAccountC") << "tAccountC" << cols("fCustomerID fPaySum fRemain");
    QTest::newRow("tdzdtemp") << "tdzdtemp" << cols("id fno fdate fzy funits fqty funitprice fmoney fskje fzkje fye");
    QTest::newRow("bill_ysk_tmp") << "bill_ysk_tmp" << cols("id fcustomerid fcode fname fqcje fbqfs fbqsk fqmje");
    QTest::newRow("tCustomer") << "tCustomer" << cols(
        "fID fCode fName fFullName fAreaID fAreaCode fTypeID fAddress fPostCode fTel fFax fRelation "
        "fMobilePhone fPosition fEmail fTaxAccount fBank fBankAccount fHomePage fEnglishName fNotes fStatus "
        "fBeginDate fCreditMoney fCreditDate fOriginSum fRemain fMaxPaySum fMaxRemain fRate");
    QTest::newRow("tArea") << "tArea" << cols("fID fParentID fCode fName fNotes fParentCode");
    QTest::newRow("tProductType") << "tProductType" << cols("fID fParentID fCode fName fNotes fParentCode");
    QTest::newRow("tProduct") << "tProduct" << cols(
        "fID fTypeID fTypeCode fCode fName fSpec fColor fUnitsName fEnglishName fLevel fNotes fWholePrice "
        "fRetailPrice fPrePrice fRefPrice fMethodOFPrice fMaxNum fMinNum fMaxSum fMinSum fCurNum fCurSum "
        "fInWayNum fUsedNum fStatus fIsPackage fbarcode fmodel fxs Fstock fmoney fdcf funitsname2 fkeycode "
        "fbasecode fcolorcode fcurnum2");
    QTest::newRow("tBOM") << "tBOM" << cols("fParentID fPartID fQty");
    QTest::newRow("tProductTechnics") << "tProductTechnics" << cols("fProductID fFilePath");
    QTest::newRow("tProductImage") << "tProductImage" << cols("fProductID fImage");
    QTest::newRow("tUnits") << "tUnits" << cols("fID fName fNotes");
    QTest::newRow("tseller") << "tseller" << cols("fID fcode fname fnotes");
    QTest::newRow("tkhbj") << "tkhbj" << cols("id fkhcode fkhname fname fspec fcolor funits funitprice");
    QTest::newRow("tStorage") << "tStorage" << cols("fId fCode fName");
}

// Every named column exists, and the table has no column besides them.
void TestSchema::tableColumns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    // Other spellings of the names, as the windows write them, must reach the same objects.
    QSqlQuery q = db::sql::exec(*conn_, QStringLiteral("select %1 from %2").arg(columns.join(','), table.toUpper()));
    // The column count must equal the number of names, so each name resolves to exactly one column
    // even though the table is named in upper case.
    QCOMPARE(q.record().count(), columns.size());

    // The schema metadata is looked up under the spelling from the data row. Comparing the full
    // ordered list fails on a missing column, an extra one or a column out of order.
    const db::TableInfo* info = conn_->schema().table(table);
    QVERIFY(info);
    QStringList actual;
    for (const auto& c : info->columns)
        actual << c.name;
    QCOMPARE(actual, columns);
}

// Each row lists only the columns that the program reads from the view, not every column it has.
void TestSchema::viewColumns_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("view_cpfh_mx") << "view_cpfh_mx" << cols(
        "order_fid fID fHandWorkNO fDate fShch fseller fRemarks fMaker fCancelFlag fSubmitFlag fSubmitDate "
        "fSubmitUser line_fname line_id fspec fcolor FUNITS fqty funitprice fMoney fddh customer_fcode "
        "customer_fname product_fcode");
    QTest::newRow("view_skd") << "view_skd" << cols(
        "fID fNO fDate fPayType fSum fPayMode fPaySource fRemarks fMaker fCode fName");
    QTest::newRow("vCustomer") << "vCustomer" << cols("fid fCode fAreaCode fName");
    QTest::newRow("vProduct") << "vProduct" << cols("fID fCode fTypeCode fName fSpec fColor fUnitsName");
    QTest::newRow("VIEW_SHCH") << "VIEW_SHCH" << cols("fShch");
    QTest::newRow("VIEW_wlgs") << "VIEW_wlgs" << cols("fwlgs");
    QTest::newRow("view_cpname") << "view_cpname" << cols("fname");
    QTest::newRow("view_cpgg") << "view_cpgg" << cols("fspec");
    QTest::newRow("view_cpys") << "view_cpys" << cols("fcolor");
    QTest::newRow("view_cpinfo") << "view_cpinfo" << cols("fname");
    QTest::newRow("vSOWorking") << "vSOWorking" << cols("fID fNO fCustomerID");
    QTest::newRow("vStorageManager") << "vStorageManager" << cols("fID fCode fName");
    QTest::newRow("vCashier") << "vCashier" << cols("fID fCode fName");
}

// Every column read from a view exists, is unambiguous and has a known kind.
void TestSchema::viewColumns()
{
    QFETCH(QString, view);
    QFETCH(QStringList, columns);
    QSqlQuery q = db::sql::exec(*conn_, QStringLiteral("select %1 from %2").arg(columns.join(','), view));
    QCOMPARE(q.record().count(), columns.size());

    const db::TableInfo* info = conn_->schema().table(view);
    QVERIFY(info);
    QVERIFY(info->isView);
    // Each name must be present with a known kind. It is also counted case-insensitively against
    // every view column, so two columns such as fID and fid would make same equal 2 and fail.
    for (const QString& c : columns) {
        const db::ColumnInfo* col = info->column(c);
        QVERIFY2(col, qPrintable(c));
        QVERIFY2(col->type.type != db::FieldType::Unknown, qPrintable(c));
        int same = 0;
        for (const auto& other : info->columns)
            same += other.name.compare(c, Qt::CaseInsensitive) == 0;
        QVERIFY2(same == 1, qPrintable(c));
    }
}

void TestSchema::columnKinds_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("size");
    // Short aliases for the FieldType values as ints, because the kind column of the data holds an
    // int. Size is checked only for strings and scale only for decimals; the other rows expect 0
    // for both.
    const int S = int(db::FieldType::String), I = int(db::FieldType::Integer), D = int(db::FieldType::Decimal),
              F = int(db::FieldType::Double), T = int(db::FieldType::Date), B = int(db::FieldType::Boolean),
              L = int(db::FieldType::Blob);
    QTest::newRow("order number widened") << "tsellout" << "fNO" << S << 0 << 50;
    QTest::newRow("manual number widened") << "tsellout" << "fHandWorkNO" << S << 0 << 50;
    QTest::newRow("void number") << "tsellout" << "fCancelNO" << S << 0 << 20;
    QTest::newRow("voucher auditor widened") << "tPayCustomer" << "fSubmitUser" << S << 0 << 50;
    QTest::newRow("product unit widened") << "tProduct" << "fUnitsName" << S << 0 << 50;
    QTest::newRow("order date") << "tsellout" << "fDate" << T << 0 << 0;
    QTest::newRow("void flag") << "tsellout" << "fCancelFlag" << B << 0 << 0;
    QTest::newRow("freight") << "tsellout" << "fwlfy" << F << 0 << 0;
    QTest::newRow("line quantity") << "tSellOutSub" << "fQty" << D << 2 << 0;
    // A decimal with scale 5 and no size. The view row "view line amount" expects the same, so the
    // view keeps the kind of the table column.
    QTest::newRow("line unit price") << "tSellOutSub" << "fUnitPrice" << D << 5 << 0;
    QTest::newRow("line amount") << "tSellOutSub" << "fMoney" << D << 5 << 0;
    QTest::newRow("cost price") << "tSellOutSub" << "fPrePrice" << D << 4 << 0;
    QTest::newRow("currency") << "tCustomer" << "fCreditMoney" << D << 4 << 0;
    QTest::newRow("deposit ratio") << "tCustomer" << "fRate" << D << 2 << 0;
    QTest::newRow("picture") << "tProductImage" << "fImage" << L << 0 << 0;
    QTest::newRow("price list price") << "tkhbj" << "funitprice" << F << 0 << 0;
    QTest::newRow("counter") << "tbilltype" << "finnumber" << I << 0 << 0;
    QTest::newRow("work table date") << "tdzdtemp" << "fdate" << T << 0 << 0;
    QTest::newRow("work table amount") << "tdzdtemp" << "fmoney" << F << 0 << 0;
    QTest::newRow("view line amount") << "view_cpfh_mx" << "fMoney" << D << 5 << 0;
    QTest::newRow("view order date") << "view_cpfh_mx" << "fDate" << T << 0 << 0;
    QTest::newRow("view product code") << "view_cpfh_mx" << "product_fcode" << S << 0 << 50;
    QTest::newRow("view supplier name") << "view_cpfh_mx" << "customer_fname" << S << 0 << 50;
    QTest::newRow("view voucher sum") << "view_skd" << "fSum" << D << 2 << 0;
}

// The kinds the data layer reads from the declared types.
void TestSchema::columnKinds()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, kind);
    QFETCH(int, scale);
    QFETCH(int, size);
    const db::TableInfo* info = conn_->schema().table(table);
    QVERIFY(info);
    const db::ColumnInfo* c = info->column(column);
    QVERIFY(c);
    // The enum is cast to int to compare with the data row.
    QCOMPARE(int(c->type.type), kind);
    QCOMPARE(c->type.scale, scale);
    QCOMPARE(c->type.size, size);
}

// The seeded rows: two counters with fID 2 and 16, both at zero, with a yyyy-MM-dd date; one
// company row; account 001 with a three-digit password; product type 1 with code 001; and storage
// 31.
void TestSchema::initialRows()
{
    auto counters = rows(*conn_, QStringLiteral("select fID, finnumber, foutnumber, fdate, fcode from tbilltype order by fID"));
    QCOMPARE(counters.size(), 2);
    QCOMPARE(counters[0][0].toInt(), 2);
    QCOMPARE(counters[1][0].toInt(), 16);
    for (const auto& r : counters) {
        QCOMPARE(r[1].toInt(), 0);
        // toInt turns a Null into 0 as well, so the counters are checked separately to make sure
        // they hold a real 0 and not a Null.
        QVERIFY(!r[1].isNull() && !r[2].isNull());
        QCOMPARE(r[2].toInt(), 0);
        QVERIFY(QDate::fromString(r[3].toString(), QStringLiteral("yyyy-MM-dd")).isValid());
    }
    // Only the second counter, fID 16, must carry a code.
    QVERIFY(!counters[1][4].toString().isEmpty());

    auto company = rows(*conn_, QStringLiteral("select frows, fXstag, fCompanyName from tCompanyInfo"));
    QCOMPARE(company.size(), 1);
    QVERIFY(company[0][0].toInt() > 0);
    QVERIFY(!company[0][1].toString().isEmpty());
    QVERIFY(!company[0][2].toString().isEmpty());

    auto users = rows(*conn_, QStringLiteral("select fname, fpwd from tuser where fcode = :c"), {{"c", "001"}});
    QCOMPARE(users.size(), 1);
    QVERIFY(!users[0][0].toString().isEmpty());
    // The password must be exactly three digits: "123" matches, while "12" and "1234" do not.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{3}$")).match(users[0][1].toString()).hasMatch());

    QCOMPARE(conn_->scalar(QStringLiteral("select fCode from tProductType where fID = 1")).toString(), QStringLiteral("001"));
    QCOMPARE(conn_->scalar(QStringLiteral("select count(*) from tStorage where fId = 31")).toInt(), 1);
}

// Each insert here is undone by the delete at the end, so later tests see the seeded rows only.
void TestSchema::defaults()
{
    // A new order with only its id counts in the reports and is not audited.
    exec(QStringLiteral("insert into tsellout (fID) values (900)"));
    auto r = rows(*conn_, QStringLiteral("select fSubmitFlag, fCancelFlag, fBeCancel, fNO, fShch from tsellout where fID = 900"));
    // The flags read back as 0 and the texts as empty strings. The next line rules out Nulls,
    // which a comparison of values alone could let through.
    QCOMPARE(r[0], (QVariantList{0, 0, 0, QString(), QString()}));
    QVERIFY(!r[0][3].isNull() && !r[0][4].isNull());
    // An explicit Null (a cleared field) is stored as the default as well, on insert and update.
    exec(QStringLiteral("insert into tsellout (fID, fShch, fCancelFlag) values (901, NULL, NULL)"));
    exec(QStringLiteral("update tsellout set fseller = NULL, fSubmitFlag = NULL where fID = 901"));
    // An "is null" test yields 0 for a stored value. Here all four columns are set to their
    // defaults even though they were given Null explicitly.
    r = rows(*conn_, QStringLiteral("select fShch is null, fCancelFlag, fseller is null, fSubmitFlag from tsellout where fID = 901"));
    QCOMPARE(r[0], (QVariantList{0, 0, 0, 0}));
    // Every row of the view has fCancelFlag 0, so no line of the orders just added shows up with a
    // Null flag.
    QCOMPARE(conn_->scalar(QStringLiteral("select count(*) from view_cpfh_mx where fCancelFlag = 0")).toInt(),
             conn_->scalar(QStringLiteral("select count(*) from view_cpfh_mx")).toInt());

    // Vouchers: not audited, remain not used.
    exec(QStringLiteral("insert into tPayCustomer (fID) values (900)"));
    r = rows(*conn_, QStringLiteral("select fSubmitFlag, fUseRemain from tPayCustomer where fID = 900"));
    QCOMPARE(r[0], (QVariantList{0, 0}));

    // Statement work table: unnamed amounts are 0, an explicit Null stays Null.
    exec(QStringLiteral("insert into tdzdtemp (fzy) values ('期初余额')"));
    exec(QStringLiteral("insert into tdzdtemp (fzy, fmoney) values ('小计', NULL)"));
    r = rows(*conn_, QStringLiteral("select fmoney, fskje, fzkje, fye from tdzdtemp order by id"));
    QCOMPARE(r[0], (QVariantList{0.0, 0.0, 0.0, 0.0}));
    // Unlike the order columns, the amount of the work table keeps an explicit Null.
    QVERIFY(r[1][0].isNull());
    // Only the row without the subtotal text counts, and all its amounts are 0, so fye + fmoney -
    // fskje - fzkje sums to 0.
    QCOMPARE(conn_->scalar(QStringLiteral("select sum(fye + fmoney - fskje - fzkje) from tdzdtemp where fzy <> '小计'")).toDouble(), 0.0);
    exec(QStringLiteral("delete from tdzdtemp; delete from tsellout where fID >= 900; delete from tPayCustomer where fID = 900;"));
}

// The data layer leaves unset columns out of an insert and writes a cleared field as Null.
void TestSchema::rowsWrittenThroughDatasets()
{
    // The select matches no row, which yields an empty dataset that still carries every column of
    // tsellout to append into.
    db::Query order(conn_.get());
    order.setSQL(QStringLiteral("select * from tsellout where fID = 0"));
    order.open();
    order.append();
    order[QStringLiteral("fID")].setAsInteger(950);
    // Only fID was set, so the insert leaves the other columns to their defaults. After the post,
    // the field holds the stored value false.
    order.post();
    QCOMPARE(order[QStringLiteral("fCancelFlag")].asBoolean(), false);
    QCOMPARE(conn_->scalar(QStringLiteral("select count(*) from tsellout where fID = 950 and fCancelFlag = 0 "
                                          "and fSubmitFlag = 0 and fShch = ''")).toInt(), 1);
    order.edit();
    order[QStringLiteral("fShch")].setAsString(QStringLiteral("沪A1"));
    order.post();
    order.edit();
    // Clearing writes Null. The schema stores that as the default, so the read below returns an
    // empty string and not a Null.
    order[QStringLiteral("fShch")].clear();
    order.post();
    QCOMPARE(conn_->scalar(QStringLiteral("select fShch from tsellout where fID = 950")), QVariant(QString()));

    // Accounts have no key: a row is found by all its values, also after a text was cleared.
    db::Query users(conn_.get());
    users.setSQL(QStringLiteral("select * from tuser"));
    users.open();
    users.append();
    users[QStringLiteral("fcode")].setAsString(QStringLiteral("002"));
    users[QStringLiteral("fname")].setAsString(QStringLiteral("张三"));
    users.post();
    users.edit();
    users[QStringLiteral("fname")].clear();
    users.post();
    users.edit();
    users[QStringLiteral("fpwd")].setAsString(QStringLiteral("456"));
    users.post();
    QCOMPARE(conn_->scalar(QStringLiteral("select fpwd from tuser where fcode = '002'")).toString(), QStringLiteral("456"));
    // Removes the account added above. This leaves only the seeded account 001, so the count is 1.
    users.remove();
    QCOMPARE(conn_->scalar(QStringLiteral("select count(*) from tuser")).toInt(), 1);
    exec(QStringLiteral("delete from tsellout where fID = 950"));
}

// Each row gives a table, its auto-numbered key and a text column to insert 'x' into.
void TestSchema::autoNumberNeverReused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("column");
    QTest::newRow("lines") << "tSellOutSub" << "id" << "FNAME";
    QTest::newRow("suppliers") << "tCustomer" << "fID" << "fName";
    QTest::newRow("areas") << "tArea" << "fID" << "fName";
    QTest::newRow("categories") << "tProductType" << "fID" << "fName";
    QTest::newRow("products") << "tProduct" << "fID" << "fName";
    QTest::newRow("units") << "tUnits" << "fID" << "fName";
    QTest::newRow("salesmen") << "tseller" << "fID" << "fname";
    QTest::newRow("price list") << "tkhbj" << "id" << "fname";
    QTest::newRow("statement work table") << "tdzdtemp" << "id" << "fzy";
    QTest::newRow("payables work table") << "bill_ysk_tmp" << "id" << "fname";
}

// Example: if two inserts get keys 7 and 8, second is 8. Deleting 8 and inserting gives 9 (second
// + 1), not 8 again. Deleting keys >= 7 empties what was added, and the next insert still gets 10
// (second + 2). The last delete leaves the table as it was.
void TestSchema::autoNumberNeverReused()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, column);
    const QString insert = QStringLiteral("insert into %1 (%2) values ('x')").arg(table, column);
    const QString last = QStringLiteral("select max(%1) from %2").arg(key, table);
    exec(insert);
    exec(insert);
    const qint64 second = conn_->scalar(last).toLongLong();
    // A positive key shows that the two inserts received numbers.
    QVERIFY(second > 0);
    exec(QStringLiteral("delete from %1 where %2 = %3").arg(table, key).arg(second));
    exec(insert);
    QCOMPARE(conn_->scalar(last).toLongLong(), second + 1);
    // Emptying the table does not restart the numbering either.
    exec(QStringLiteral("delete from %1 where %2 >= %3").arg(table, key).arg(second - 1));
    exec(insert);
    QCOMPARE(conn_->scalar(last).toLongLong(), second + 2);
    exec(QStringLiteral("delete from %1 where %2 >= %3").arg(table, key).arg(second - 1));
}

// Two extra connections with their own names stand for two workstations on the same database.
void TestSchema::workTablesArePerConnection()
{
    auto a = db_.connect(QStringLiteral("a"));
    auto b = db_.connect(QStringLiteral("b"));
    db_.exec(*a, QStringLiteral("insert into tdzdtemp (fzy, fmoney) values ('A', 1);\n"
                                "insert into bill_ysk_tmp (fcode, fname) values ('S1', 'A');"));
    db_.exec(*b, QStringLiteral("insert into tdzdtemp (fzy) values ('B');"));
    // Each connection sees only the work-table rows it wrote itself.
    QCOMPARE(a->scalar(QStringLiteral("select group_concat(fzy) from tdzdtemp")).toString(), QStringLiteral("A"));
    QCOMPARE(b->scalar(QStringLiteral("select group_concat(fzy) from tdzdtemp")).toString(), QStringLiteral("B"));
    QCOMPARE(b->scalar(QStringLiteral("select count(*) from bill_ysk_tmp")).toInt(), 0);
    // A run deleting every row of its work table leaves the other workstation's rows alone.
    db_.exec(*b, QStringLiteral("delete from tdzdtemp;"));
    QCOMPARE(a->scalar(QStringLiteral("select count(*) from tdzdtemp")).toInt(), 1);
    // Reopening gives fresh, empty work tables.
    a->open();
    QCOMPARE(a->scalar(QStringLiteral("select count(*) from tdzdtemp")).toInt(), 0);
    QVERIFY(a->schema().table(QStringLiteral("tdzdtemp")));
    // Nothing of them reaches the database itself.
    QCOMPARE(a->scalar(a->provider() == db::Provider::SQLite
                           ? QStringLiteral("select count(*) from main.sqlite_master where name in ('tdzdtemp','bill_ysk_tmp')")
                           : QStringLiteral("select count(*) from pg_tables where tablename in ('tdzdtemp','bill_ysk_tmp') "
                                            "and schemaname not like 'pg_temp%'"))
                 .toInt(),
             0);
}

// Everything inserted here is deleted at the end, including all the customers, price-list rows and
// products.
void TestSchema::textsCompareWithoutCase()
{
    exec(QStringLiteral(
        "insert into tCustomer (fCode, fName) values ('ABC01', 'Acme');\n"
        "insert into tkhbj (fkhcode, fname, fspec, fcolor, funits, funitprice) values ('ABC01', 'Bolt', 'M3', 'Black', 'Pcs', 1.5);\n"
        "insert into tuser (fcode, fname, fpwd) values ('X1', 'x', 'Secret');"));
    // Codes and texts match regardless of case through =, like and in, with the values given as
    // parameters.
    QCOMPARE(conn_->scalar(QStringLiteral("select fName from tCustomer where fCode = :c"), {{"c", "abc01"}}).toString(),
             QStringLiteral("Acme"));
    QCOMPARE(conn_->scalar(QStringLiteral("select count(*) from tCustomer where fCode like :p"), {{"p", "ab%"}}).toInt(), 1);
    QCOMPARE(conn_->scalar(QStringLiteral("select count(*) from tCustomer where fCode in (:c)"), {{"c", "Abc01"}}).toInt(), 1);
    // All five text keys of the price list compare without case, so differently cased search
    // values still find the 1.5 price.
    QCOMPARE(conn_->scalar(QStringLiteral("select funitprice from tkhbj where fkhcode = :k and fname = :n and fspec = :s "
                                          "and fcolor = :c and funits = :u"),
                           {{"k", "abc01"}, {"n", "BOLT"}, {"s", "m3"}, {"c", "black"}, {"u", "PCS"}})
                 .toDouble(),
             1.5);
    // Ordering and grouping ignore case as well.
    exec(QStringLiteral("insert into tProduct (fName) values ('bolt');\ninsert into tProduct (fName) values ('BOLT');"));
    // view_cpname gives 'bolt' and 'BOLT' as one name, so a search for 'Bolt' counts 1 and not 2.
    QCOMPARE(conn_->scalar(QStringLiteral("select count(*) from view_cpname where fname = 'Bolt'")).toInt(), 1);
    // Passwords compare exactly.
    QCOMPARE(conn_->scalar(QStringLiteral("select count(*) from tuser where fcode = 'x1' and fpwd = :p"), {{"p", "secret"}}).toInt(), 0);
    QCOMPARE(conn_->scalar(QStringLiteral("select count(*) from tuser where fcode = 'x1' and fpwd = :p"), {{"p", "Secret"}}).toInt(), 1);
    exec(QStringLiteral("delete from tCustomer; delete from tkhbj; delete from tuser where fcode = 'X1'; delete from tProduct;"));
}

// A database of its own, so the ids below are fixed and the shared rows are untouched.
void TestSchema::purchaseLinesView()
{
    TestDatabase fresh;
    auto c = fresh.connect();
    fresh.exec(*c, QStringLiteral(
        "insert into tCustomer (fID, fCode, fName) values (1, 'S1', '甲供应商');\n"
        "insert into tProduct (fID, fCode, fName, fSpec, fColor, fUnitsName) values (5, 'P-A', '螺丝', 'M3', '黑', '个');\n"
        "insert into tProduct (fID, fCode, fName, fSpec, fColor, fUnitsName) values (6, 'P-B', '螺丝', 'M3', '黑', '个');\n"
        "insert into tProduct (fID, fCode, fName, fSpec, fColor, fUnitsName) values (4, 'P-C', '螺丝', 'M3', '白', '个');\n"
        "insert into tsellout (fID, fHandWorkNO, fCustomerID, fDate, fCancelFlag) values (10, 'H10', 1, '2024-01-05', 0);\n"
        "insert into tsellout (fID, fHandWorkNO, fCustomerID, fDate, fCancelFlag) values (11, 'H11', 1, '2024-01-06', 1);\n"
        "insert into tsellout (fID, fHandWorkNO, fCustomerID, fDate) values (12, 'H12', NULL, '2024-01-07');\n"
        "insert into tSellOutSub (id, fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fMoney) values (100, 10, '螺丝', 'm3', '黑', '个', 200, 1000);\n"
        "insert into tSellOutSub (id, fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fMoney) values (101, 10, '螺母', 'M3', '黑', '个', 100, 500);\n"
        "insert into tSellOutSub (id, fID, FNAME) values (102, 11, '螺丝');\n"
        "insert into tSellOutSub (id, fID, FNAME) values (103, 12, '垫片');\n"
        "insert into tSellOutSub (id, fID, FNAME) values (104, 99, '无单');"));

    const auto r = rows(*c, QStringLiteral(
        "select line_id, order_fid, fID, fHandWorkNO, customer_fcode, customer_fname, line_fname, fspec, "
        "product_fcode, fCancelFlag, fqty from view_cpfh_mx order by line_id"));
    // One row per line of an existing order: two products with the same texts do not double it.
    QCOMPARE(r.size(), 4);
    QCOMPARE(r[0], (QVariantList{100, 10, 10, "H10", "S1", "甲供应商", "螺丝", "m3", "P-A", 0, 200}));
    QVERIFY(r[1][8].isNull());            // no product with these texts
    QCOMPARE(r[2][9].toInt(), 1);         // voided orders are rows, flagged
    QCOMPARE(r[3][1].toInt(), 12);        // an order without supplier keeps its lines
    QVERIFY(r[3][4].isNull());

    // Filters on the aliases, as the reports write them (prefix of the supplier code, dates).
    QCOMPARE(c->scalar(QStringLiteral("select sum(fMoney) from view_cpfh_mx where customer_fcode like :c "
                                      "and fDate >= :d1 and fDate <= :d2 and fCancelFlag = 0"),
                       {{"c", "s%"}, {"d1", QDate(2024, 1, 5)}, {"d2", QDate(2024, 1, 5)}})
                 .toLongLong(),
             1500);

    // No order here sets fShch, so the view of vehicle numbers has nothing to offer.
    const auto v = rows(*c, QStringLiteral("select fShch from VIEW_SHCH"));
    QVERIFY(v.isEmpty());  // blank vehicle numbers are not offered
}

void TestSchema::lineProductFollowsChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("codes");  // product_fcode of lines 100, 101, 102, 103
    QTest::newRow("as written") << "" << "P5,P4,,P9";
    QTest::newRow("line texts changed") << "update tSellOutSub set FCOLOR = '白' where id = 100" << "P4,P4,,P9";
    QTest::newRow("line texts of no product") << "update tSellOutSub set FNAME = '无' where id = 103" << "P5,P4,,";
    QTest::newRow("product for a line without")
        << "insert into tProduct (fID, fCode, fName, fSpec, fColor) values (20, 'P20', '螺母', 'M3', '黑')" << "P5,P4,P20,P9";
    QTest::newRow("product with a lower fID")
        << "insert into tProduct (fID, fCode, fName, fSpec, fColor) values (3, 'P3', '螺丝', 'M3', '黑')" << "P3,P4,,P9";
    QTest::newRow("product with a higher fID")
        << "insert into tProduct (fID, fCode, fName, fSpec, fColor) values (30, 'P30', '螺丝', 'm3', '黑')" << "P5,P4,,P9";
    QTest::newRow("first of two deleted") << "delete from tProduct where fID = 5" << "P6,P4,,P9";
    QTest::newRow("only product deleted") << "delete from tProduct where fID = 9" << "P5,P4,,";
    QTest::newRow("product texts changed away") << "update tProduct set fSpec = 'M4' where fID = 5" << "P6,P4,,P9";
    QTest::newRow("product texts changed to a line's") << "update tProduct set fName = '螺母' where fID = 6" << "P5,P4,P6,P9";
    QTest::newRow("product code changed") << "update tProduct set fCode = 'NEW' where fID = 5" << "NEW,P4,,P9";
    QTest::newRow("product renumbered") << "update tProduct set fID = 7 where fID = 5" << "P6,P4,,P9";
    QTest::newRow("line in another unit") << "update tSellOutSub set FUNITS = '公斤' where id = 100" << ",P4,,P9";
    QTest::newRow("line in the unit of the higher fID")
        << "update tProduct set fUnitsName = '个' where fID = 5;\n"
           "update tProduct set fUnitsName = '公斤' where fID = 6;\n"
           "update tSellOutSub set FUNITS = '公斤' where id = 100" << "P6,P4,,P9";
    QTest::newRow("product in the line's unit added")
        << "update tSellOutSub set FUNITS = '公斤' where id = 100;\n"
           "insert into tProduct (fID, fCode, fName, fSpec, fColor, fUnitsName) values (30, 'P30', '螺丝', 'M3', '黑', '公斤')"
        << "P30,P4,,P9";
    QTest::newRow("product unit changed away") << "update tProduct set fUnitsName = '个' where fID = 5" << "P6,P4,,P9";
    QTest::newRow("product unit changed to the line's, other case")
        << "update tSellOutSub set FUNITS = 'KG' where id = 101;\n"
           "update tProduct set fUnitsName = 'kg' where fID = 4" << "P5,P4,,P9";
}

// A line's product is the one with the lowest fID among those whose name, size, colour and unit
// equal the line's (without regard to case), whatever changed last: the line or the products.
void TestSchema::lineProductFollowsChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, codes);
    TestDatabase fresh;
    auto c = fresh.connect();
    fresh.exec(*c, QStringLiteral(
        "insert into tProduct (fID, fCode, fName, fSpec, fColor) values (6, 'P6', '螺丝', 'M3', '黑');\n"
        "insert into tProduct (fID, fCode, fName, fSpec, fColor) values (5, 'P5', '螺丝', 'M3', '黑');\n"
        "insert into tProduct (fID, fCode, fName, fSpec, fColor) values (4, 'P4', '螺丝', 'M3', '白');\n"
        "insert into tsellout (fID, fDate) values (10, '2024-01-05');\n"
        "insert into tSellOutSub (id, fID, FNAME, FSPEC, FCOLOR) values (100, 10, '螺丝', 'm3', '黑');\n"
        "insert into tSellOutSub (id, fID, FNAME, FSPEC, FCOLOR) values (101, 10, '螺丝', 'M3', '白');\n"
        "insert into tSellOutSub (id, fID, FNAME, FSPEC, FCOLOR) values (102, 10, '螺母', 'M3', '黑');\n"
        "insert into tSellOutSub (id, fID, FNAME) values (103, 10, '垫片');\n"
        "insert into tProduct (fID, fCode, fName) values (9, 'P9', '垫片')"));
    // An empty change checks the base state.
    if (!change.isEmpty())
        fresh.exec(*c, change);
    QStringList shown;
    // A line without a product gives a Null, and toString turns it into an empty entry between the
    // commas.
    for (const QVariantList& r : rows(*c, QStringLiteral("select product_fcode from view_cpfh_mx order by line_id")))
        shown << r[0].toString();
    QCOMPARE(shown.join(QLatin1Char(',')), codes);
    // The same as searching the products by the texts.
    const QString search = QStringLiteral("(select p.fCode from tProduct p where p.fName = v.line_fname and p.fSpec = v.fspec "
                                          "and p.fColor = v.fcolor and p.fUnitsName = v.FUNITS order by p.fID limit 1)");
    QCOMPARE(c->scalar(QStringLiteral("select count(*) from view_cpfh_mx v where not (%1)")
                           .arg(db::sql::nullSafeEquals(c->provider(), QStringLiteral("v.product_fcode"), search)))
                 .toInt(),
             0);
}

// A database whose lines' product codes follow the earlier rule (name, size and colour, the
// unit not counted) gets the current triggers and its codes computed again when it is opened,
// once: opened again, nothing is computed.
void TestSchema::lineProductsOfAnEarlierRuleUpdatedOnOpening()
{
    // The test database outlives both connections, so the second connection opens what the first
    // one changed.
    TestDatabase tdb;
    {
        auto c = tdb.connect();
        tdb.exec(*c, QStringLiteral(
            "insert into tProduct (fID, fCode, fName, fSpec, fColor, fUnitsName) values (5, 'P5', '螺丝', 'M3', '黑', '个');\n"
            "insert into tProduct (fID, fCode, fName, fSpec, fColor, fUnitsName) values (6, 'P6', '螺丝', 'M3', '黑', '公斤');\n"
            "insert into tsellout (fID, fDate) values (10, '2024-01-05')"));
        // The earlier triggers: the same without the unit.
        static const QRegularExpression unit(QStringLiteral(R"(\s+AND\s+(p\.fUnitsName|FUNITS)\s*=\s*(NEW|OLD)\.\w+|, (FUNITS|fUnitsName)(?= ON ))"),
                                             QRegularExpression::CaseInsensitiveOption);
        const bool pg = c->provider() == db::Provider::PostgreSQL;
        // Only the statements that set fProductCode, or PostgreSQL triggers that run a tr_
        // function, are rewritten. Every other statement is skipped.
        for (QString s : pg ? data::postgresStatements() : data::schemaStatements()) {
            if (!s.contains(QLatin1String("fProductCode = ")) && !s.contains(QLatin1String("EXECUTE FUNCTION tr_")))
                continue;
            // The third word, cut at '(', is the trigger or function name. The word after " ON "
            // is the table, which PostgreSQL needs in order to drop a trigger.
            const QString name = s.section(QLatin1Char(' '), 2, 2).section(QLatin1Char('('), 0, 0);
            const QString table = s.section(QStringLiteral(" ON "), 1, 1).section(QLatin1Char(' '), 0, 0);
            s.remove(unit);
            // A trigger must be dropped before it is created again, while a function is replaced
            // in place with CREATE OR REPLACE.
            if (s.startsWith(QLatin1String("CREATE TRIGGER")))
                c->execute(pg ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table) : QStringLiteral("DROP TRIGGER ") + name);
            else
                s.replace(QStringLiteral("CREATE FUNCTION"), QStringLiteral("CREATE OR REPLACE FUNCTION"));
            c->execute(s);
        }
        tdb.exec(*c, QStringLiteral("insert into tSellOutSub (id, fID, FNAME, FSPEC, FCOLOR, FUNITS) values (100, 10, '螺丝', 'M3', '黑', '公斤');\n"
                                    "insert into tSellOutSub (id, fID, FNAME, FSPEC, FCOLOR, FUNITS) values (101, 10, '螺丝', 'M3', '黑', '个')"));
        QCOMPARE(c->scalar(QStringLiteral("select fProductCode from tSellOutSub where id = 100")).toString(), QString("P5"));
    }
    auto c = tdb.connect();
    const auto codes = [&] {
        QStringList out;
        for (const QVariantList& r : rows(*c, QStringLiteral("select product_fcode from view_cpfh_mx order by line_id")))
            out << r[0].toString();
        return out.join(QLatin1Char(','));
    };
    QCOMPARE(codes(), QString("P6,P5"));
    // The triggers are the current ones: a product in the line's unit with a lower fID takes it.
    tdb.exec(*c, QStringLiteral("insert into tProduct (fID, fCode, fName, fSpec, fColor, fUnitsName) values (3, 'P3', '螺丝', 'M3', '黑', '公斤')"));
    QCOMPARE(codes(), QString("P3,P5"));

    // Current already: opening computes nothing (a code written by hand stays).
    c->execute(QStringLiteral("update tSellOutSub set fProductCode = 'BY HAND' where id = 101"));
    // The connection is closed and opened again. A code that opening recomputed would overwrite
    // 'BY HAND'.
    c.reset();
    c = tdb.connect();
    QCOMPARE(codes(), QString("P3,BY HAND"));
}

void TestSchema::refusesTablesWithoutTheirColumns_data()
{
    QTest::addColumn<QString>("change");
    // The first word names the table and the second the column expected in the error. The
    // "earlier" row expects the database to open.
    QTest::addColumn<QString>("missing");  // "table column" named, empty: the database opens
    QTest::newRow("every table, with an unrelated column") << "unrelated" << "tsellout fID";
    QTest::newRow("one column dropped") << "alter table tkhbj drop column funitprice" << "tkhbj funitprice";
    QTest::newRow("earlier build: no product code of the lines") << "earlier" << "";
}

// A database with the system's tables but not their columns is refused before anything is
// written, naming the first table and column missing; one made by an earlier build, lacking only
// what the program added itself, opens.
void TestSchema::refusesTablesWithoutTheirColumns()
{
    QFETCH(QString, change);
    QFETCH(QString, missing);
    TestDatabase tdb;
    {
        auto c = tdb.connect();
        const bool pg = c->provider() == db::Provider::PostgreSQL;
        // The views go first, and on PostgreSQL each table is dropped with cascade. Every table is
        // then made again with a single column that the system does not know, so the very first
        // check, tsellout fID, fails.
        if (change == QLatin1String("unrelated")) {
            for (const QString& view : c->database().tables(QSql::Views))
                c->execute(QStringLiteral("drop view %1").arg(view));
            for (const QString& table : data::schemaTables()) {
                c->execute(QStringLiteral("drop table %1%2").arg(table, pg ? QStringLiteral(" cascade") : QString()));
                c->execute(QStringLiteral("create table %1 (unrelated integer)").arg(table));
            }
        } else if (change == QLatin1String("earlier")) {
            // Mimics an earlier build: the triggers and the view that use fProductCode go first,
            // and then the column itself.
            for (const char* t : {"tr_tselloutsub_product_insert", "tr_tselloutsub_product_update"})
                dropTrigger(*c, QLatin1String(t), QStringLiteral("tSellOutSub"));
            for (const char* t : {"tr_tproduct_lines_insert", "tr_tproduct_lines_delete", "tr_tproduct_lines_update"})
                dropTrigger(*c, QLatin1String(t), QStringLiteral("tProduct"));
            c->execute(QStringLiteral("drop view view_cpfh_mx"));
            c->execute(QStringLiteral("alter table tSellOutSub drop column fProductCode"));
        } else {
            c->execute(change);
        }
        if (!pg)  // a rollback journal: a switch to write-ahead logging would show
            c->execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    // The bytes of the file before opening. If the file cannot be opened, this is an empty array.
    const QByteArray before = [&] { QFile f(tdb.path()); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();
    // A connection prepared the way the program prepares its own. Its open is what must refuse the
    // database.
    db::Connection c(QStringLiteral("test"));
    data::prepareConnection(c);
    c.setConnectionString(tdb.connectionString());
    QString error;
    // A refused open throws, and its text is kept in order to compare the message.
    try {
        c.open();
    } catch (const std::exception& e) {
        error = os::errorText(e);
    }
    if (missing.isEmpty()) {
        QCOMPARE(error, QString());
        // The earlier build opened and still holds the seeded account.
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from tuser")).toInt(), 1);
        return;
    }
    // The message names the database on PostgreSQL and the native file path on SQLite, then the
    // table and column missing, and states that nothing was changed.
    const QString name = tdb.isPostgres() ? c.target().database : QDir::toNativeSeparators(tdb.path());
    QCOMPARE(error, QStringLiteral("%1 不是本系统的数据库（数据表 %2 缺少列 %3），程序没有改动它。")
                        .arg(name, missing.section(u' ', 0, 0), missing.section(u' ', 1, 1)));
    QVERIFY(!c.isOpen());
    if (!tdb.isPostgres()) {
        QFile f(tdb.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Identical bytes and no -wal file show that the refused open wrote nothing, not even a
        // switch of the journal.
        QVERIFY(f.readAll() == before);
        QVERIFY(!QFile::exists(tdb.path() + QStringLiteral("-wal")));
    }
}

// Codes are unique without regard to blanks at either end or case (empty codes excepted), and a
// part stands once in a bill of materials.
void TestSchema::codesUniqueAsCompared()
{
    TestDatabase tdb;
    auto c = tdb.connect();
    // Returns true only when the statement throws db::DatabaseError. Any other exception passes
    // through and fails the test.
    const auto refused = [&](const QString& sql) {
        try {
            c->execute(sql);
        } catch (const db::DatabaseError&) {
            return true;
        }
        return false;
    };
    for (const char* table : {"tCustomer", "tArea", "tProductType", "tProduct"}) {
        // %1 is filled with the table now, and %2 later with each code to try.
        const QString insert = QStringLiteral("insert into %1 (fCode, fName) values ('%2', 'x')").arg(QLatin1String(table));
        QVERIFY(!refused(insert.arg(QStringLiteral("K1"))));
        // 'K1' again, ' k1 ' with blanks and 'k1' in lower case all count as the code already
        // stored.
        for (const char* twin : {"K1", " k1 ", "k1"})
            QVERIFY2(refused(insert.arg(QLatin1String(twin))), table);
        // A blank code trims to empty and counts as no code, so two of them are both accepted.
        for (int empty = 0; empty < 2; ++empty)  // empty codes are no codes: any number of them
            QVERIFY2(!refused(insert.arg(QStringLiteral(" "))), table);
    }
    QVERIFY(!refused(QStringLiteral("insert into tBOM (fParentID, fPartID, fQty) values (1, 2, 100)")));
    // The same parent and part are refused again, even with another quantity.
    QVERIFY(refused(QStringLiteral("insert into tBOM (fParentID, fPartID, fQty) values (1, 2, 300)")));
}

// A database made by an earlier build lacks the unique indexes of the codes: it opens and works
// as before, and the codes it holds twice are named.
void TestSchema::olderDatabaseWithCodesStoredTwice()
{
    // The shared database holds no duplicate codes.
    QVERIFY(data::codesStoredTwice(*conn_).isEmpty());
    TestDatabase tdb;
    {
        auto c = tdb.connect();
        // Dropping the five unique indexes gives a database shaped like one made by an earlier
        // build.
        for (const char* index : {"ux_tcustomer_fcode", "ux_tarea_fcode", "ux_tproducttype_fcode", "ux_tproduct_fcode", "ux_tbom_fpartid"})
            c->execute(QStringLiteral("drop index ") + QLatin1String(index));
    }
    auto c = tdb.connect();
    // 'S1' and 's1 ' are one code stored twice, and so are 'P1' and ' P1'. The two empty product
    // codes are not reported, and the BOM pair 1/2 appears twice while 1/3 appears once.
    tdb.exec(*c, QStringLiteral("insert into tCustomer (fCode, fName) values ('S1', 'a'), ('s1 ', 'b'), ('S2', 'c');"
                                "insert into tProduct (fCode, fName) values ('P1', 'a'), (' P1', 'b'), ('', 'c'), ('', 'd');"
                                "insert into tBOM (fParentID, fPartID, fQty) values (1, 2, 100), (1, 2, 200), (1, 3, 100)"));
    // Each entry reads "table: code ×count", and a BOM entry is written as parent/part.
    QCOMPARE(data::codesStoredTwice(*c), (QStringList{"tCustomer: S1 ×2", "tProduct: P1 ×2", "tBOM: 1/2 ×2"}));
}

void TestSchema::createRefusesExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.db"));
    data::createDatabase(path);
    // A snapshot of the new file, compared again after the refused second create.
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    try {
        data::createDatabase(path);
        QFAIL("an existing database was overwritten");
    } catch (const os::Error& e) {
        // The error must say that the file already exists and must name it.
        QVERIFY(e.text().contains(QStringLiteral("已存在")));
        QVERIFY(e.text().contains(QStringLiteral("a.db")));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);

    // A path whose directory does not exist also throws, and it leaves no file behind.
    QVERIFY_THROWS_EXCEPTION(os::Error, data::createDatabase(dir.filePath(QStringLiteral("missing/b.db"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing/b.db"))));
}

void TestSchema::gendataRefusesBadArguments_data()
{
    // "FILE" is replaced with the path of the file to make.
    QTest::addColumn<QStringList>("arguments");  // FILE stands for the file to make
    QTest::addColumn<QString>("said");
    QTest::newRow("lines per order that overflowed") << QStringList{"FILE", "1", "1", "10", "300000000"} << "lines per order 300000000 outside 0 to 1000";
    // 1000000 × 1000 gives 1000000000 lines in all, which is more than the limit of 100000000.
    QTest::newRow("lines in all past the limit") << QStringList{"FILE", "1", "1", "1000000", "1000"} << "lines 1000000000 exceed the limit of 100000000";
    QTest::newRow("orders past the limit") << QStringList{"FILE", "1", "1", "10000001", "0"} << "orders 10000001 outside 0 to 10000000";
    QTest::newRow("one count") << QStringList{"FILE", "5"} << "give all four counts or none";
    QTest::newRow("three counts") << QStringList{"FILE", "5", "5", "5"} << "give all four counts or none";
    QTest::newRow("arguments after the counts") << QStringList{"FILE", "5", "5", "5", "5", "5"} << "too many arguments";
    QTest::newRow("unknown option") << QStringList{"--bogus", "FILE"} << "unknown option \"--bogus\"";
}

// gendata refuses what it cannot do, saying why, before it makes any file.
void TestSchema::gendataRefusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.db"));
    // The anchors replace only an argument that is exactly FILE.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), path);
    QProcess p;
    // The working directory is the temporary one, so any file the tool made would show up in the
    // listing below.
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(GENDATA_EXE), arguments);
    QVERIFY(p.waitForFinished(60000));
    // Exit code 2 marks a refused argument.
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("gendata: ") + said), qPrintable(err));
    // The directory must be empty, so the tool made no file at all, not even a partial one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void TestSchema::initdbTool()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shop.db"));
    QProcess p;
    // initdb creates the database and writes condb.udl beside it, in the same directory.
    p.start(QStringLiteral(INITDB_EXE), {path});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QFile::exists(path));
    const QString udl = dir.filePath(QStringLiteral("condb.udl"));
    // The .udl names the file relative to its own directory.
    QCOMPARE(db::readUdlFile(udl), QStringLiteral("Provider=SQLite;Data Source=shop.db"));

    // The .udl leads to the new database, which carries the first account.
    {
        db::Connection c(QStringLiteral("initdb"));
        // "FILE NAME=" makes the connection read its settings from the .udl.
        c.setConnectionString(QStringLiteral("FILE NAME=") + udl);
        c.open();
        QCOMPARE(c.scalar(QStringLiteral("select fname from tuser where fcode = '001'")).toString(),
                 QStringLiteral("系统管理员"));
        // A row that the refused second run must keep.
        c.execute(QStringLiteral("insert into tUnits (fName) values ('箱')"));
    }

    // A second run refuses the existing file and keeps its rows.
    p.start(QStringLiteral(INITDB_EXE), {path});
    QVERIFY(p.waitForFinished(30000));
    // Exit code 1 marks the refusal of an existing file, and its message names the file.
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("shop.db")));
    db::Connection c(QStringLiteral("initdb2"));
    c.setConnectionString(QStringLiteral("FILE NAME=") + udl);
    c.open();
    // The unit added above is the only one, so the refused run neither emptied nor refilled the
    // table.
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from tUnits")).toInt(), 1);
}

// initdb --pg fills an empty PostgreSQL database and writes the condb.udl that leads to it.
void TestSchema::initdbToolOnPostgres()
{
    // Runs only when a PostgreSQL server is given. Otherwise the test is skipped with the reason
    // shown.
    if (TestDatabase::postgresServer().isEmpty())
        QSKIP("no PostgreSQL server given (PURCHASING_TEST_PG)");
    db::ConnectionTarget target = db::targetFromConnInfo(TestDatabase::postgresServer());
    db::Connection admin(QStringLiteral("admin"));
    admin.setConnectionString(db::initStringOf(target));
    admin.open();
    // The process id keeps the database name unique to this run.
    const QString name = QStringLiteral("purchasing_initdb_%1").arg(QCoreApplication::applicationPid());
    admin.execute(QStringLiteral("create database %1").arg(name));
    target.database = name;
    // The port is added only when it is not 0.
    QString connInfo = QStringLiteral("dbname=") + name + QStringLiteral(" host=") + target.host
                       + QStringLiteral(" user=") + target.user;
    if (target.port)
        connInfo += QStringLiteral(" port=%1").arg(target.port);

    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(INITDB_EXE), {QStringLiteral("--pg"), connInfo});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QString udl = dir.filePath(QStringLiteral("condb.udl"));
    // The .udl must hold the same init string as the target, which now names the new database.
    QCOMPARE(db::readUdlFile(udl), db::initStringOf(target));
    {
        db::Connection c(QStringLiteral("initdb"));
        data::prepareConnection(c);
        c.setConnectionString(QStringLiteral("FILE NAME=") + udl);
        c.open();
        QCOMPARE(c.scalar(QStringLiteral("select fname from tuser where fcode = '001'")).toString(),
                 QStringLiteral("系统管理员"));
        c.execute(QStringLiteral("insert into tUnits (fName) values ('箱')"));
    }
    // A second run refuses the filled database and keeps its rows.
    p.start(QStringLiteral(INITDB_EXE), {QStringLiteral("--pg"), connInfo});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    // The refusal message names the database.
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(name));
    {
        db::Connection c(QStringLiteral("initdb2"));
        c.setConnectionString(QStringLiteral("FILE NAME=") + udl);
        c.open();
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from tUnits")).toInt(), 1);
    }
    // "with (force)" ends other sessions still connected, so the drop is not blocked.
    admin.execute(QStringLiteral("drop database %1 with (force)").arg(name));
}

#include "test_schema.moc"
// Supplies a main with a QCoreApplication and runs the private slots as tests, in declaration
// order.
QTEST_GUILESS_MAIN(TestSchema)
