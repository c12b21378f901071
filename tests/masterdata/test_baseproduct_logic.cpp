/*
 * Tests the product window's logic against a fresh test database loaded with kFixture. It covers
 * turning type, code and name criteria into a where clause with bound parameters and running it,
 * deciding whether a part may join a bill of materials, copying one bill's lines into another
 * product's cached lines, finding a line that has no part, and reading and writing picture files.
 * Each database test opens its own TestDatabase and loads the fixture, so no state passes between
 * tests.
 */
#include "masterdata/bom.h"
#include "masterdata/lookupproduct.h"
#include "masterdata/productpicture.h"
#include "platform/os/errors.h"
#include "picturefiles.h"
#include "support/testdb.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using masterdata::BomPartCheck;

namespace {

// Categories 001 > 00101, 002; products in them; a bill of materials 1 <- 2 <- 3 <- 4
// (4 holds 3, 3 holds 2, 2 holds 1), and 5 holding 6.
const char* kFixture =
    "insert into tProductType (fID, fParentID, fCode, fName) values (2, 1, '00101', '螺丝类');"
    "insert into tProductType (fID, fParentID, fCode, fName) values (3, 0, '002', '配件');"
    "insert into tProduct (fID, fCode, fName, fTypeCode) values (1, 'P1', '螺丝', '00101');"
    "insert into tProduct (fID, fCode, fName, fTypeCode) values (2, 'P2', '支架', '001');"
    "insert into tProduct (fID, fCode, fName, fTypeCode) values (3, 'P3', '框架', '001');"
    "insert into tProduct (fID, fCode, fName, fTypeCode) values (4, 'P4', '整机', '001');"
    "insert into tProduct (fID, fCode, fName, fTypeCode) values (5, 'A%1', 'O''Neil 管', '002');"
    "insert into tProduct (fID, fCode, fName, fTypeCode) values (6, 'A01', '弯管', '002');"
    "insert into tBOM (fParentID, fPartID, fQty) values (2, 1, 400);"
    "insert into tBOM (fParentID, fPartID, fQty) values (3, 2, 100);"
    "insert into tBOM (fParentID, fPartID, fQty) values (4, 3, 100);"
    "insert into tBOM (fParentID, fPartID, fQty) values (5, 6, 250);"
    "insert into tBOM (fParentID, fPartID, fQty) values (5, 1, 100)";

// The cached lines of product parentId, as the products window holds them.
std::unique_ptr<db::Query> openBom(db::Connection& c, qint64 parentId)
{
    auto q = std::make_unique<db::Query>(&c);
    q->setSQL(QStringLiteral("select * from tBOM where fParentID= :fID"));
    q->setParam(QStringLiteral("fID"), parentId);
    // Cached updates keep appended and posted lines in the query until applyUpdates, so
    // copyBomSkipsRefusedParts can count tBOM rows before and after writing.
    q->setCachedUpdates(true);
    q->open();
    return q;
}

}  // namespace

class TestBaseProductLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void search_data();
    void search();
    void bomCheck_data();
    void bomCheck();
    void copyBomSkipsRefusedParts();
    void linesWithoutPart();
    void pictureFiles();
};

void TestBaseProductLogic::search_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("codes");
    // With no criteria the where clause stays empty and every product comes back; the expected
    // codes are sorted because search() sorts what it finds.
    QTest::newRow("nothing") << "" << "" << "" << "" << QStringList{"A%1", "A01", "P1", "P2", "P3", "P4"};
    // Type 001 also returns P1, whose type is the subcategory 00101, because fTypeCode is matched
    // with like rather than equality.
    QTest::newRow("category and its subcategories")
        << "001" << "" << "" << " where fTypeCode like :typeCode" << QStringList{"P1", "P2", "P3", "P4"};
    QTest::newRow("subcategory") << "00101" << "" << "" << " where fTypeCode like :typeCode" << QStringList{"P1"};
    // The spaces around the code are trimmed, and without a % the code is compared with equality,
    // so P alone finds nothing.
    QTest::newRow("code exact, trimmed") << "" << " p2 " << "" << " where fCode = :code" << QStringList{"P2"};
    QTest::newRow("code exact is no pattern") << "" << "P" << "" << " where fCode = :code" << QStringList{};
    QTest::newRow("code with %") << "" << "P%" << "" << " where fCode like :code" << QStringList{"P1", "P2", "P3", "P4"};
    // Once % is typed, _ also acts as a wildcard, so A_1% matches both A%1 and A01.
    QTest::newRow("_ is a wildcard beside %") << "" << "A_1%" << "" << " where fCode like :code" << QStringList{"A%1", "A01"};
    // The quote in O'N% is part of the bound value and is not spliced into the SQL, so it matches
    // the fixture's O'Neil 管.
    QTest::newRow("name with % and a quote")
        << "" << "" << "O'N%" << " where fName like :name" << QStringList{"A%1"};
    QTest::newRow("name exact with a quote") << "" << "" << "O'Neil 管" << " where fName = :name" << QStringList{"A%1"};
    QTest::newRow("category and name")
        << "002" << "" << "%管" << " where fTypeCode like :typeCode and fName like :name" << QStringList{"A%1", "A01"};
    QTest::newRow("all three") << "001" << "P%" << "框架" << " where fTypeCode like :typeCode and fCode like :code and fName = :name"
                               << QStringList{"P3"};
}

// The statement binds every criterion; a quote is a character, % a wildcard only where typed.
void TestBaseProductLogic::search()
{
    QFETCH(QString, type);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, where);
    QFETCH(QStringList, codes);
    TestDatabase tdb;
    auto c = tdb.connect();
    tdb.exec(*c, kFixture);
    const masterdata::ProductSearch s = masterdata::productSearch(type, code, name);
    QCOMPARE(s.where, where);
    db::Query q(c.get());
    q.setSQL(masterdata::productSearchSql(s));
    // Every named parameter the search produced is bound before open; a criterion left empty adds
    // neither a condition nor a parameter.
    for (auto it = s.params.cbegin(); it != s.params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    QStringList found;
    for (q.first(); !q.eof(); q.next())
        found << q.fieldByName("fCode").asString();
    // The statement has no order by, so the codes are sorted before comparing.
    found.sort();
    QCOMPARE(found, codes);
}

void TestBaseProductLogic::bomCheck_data()
{
    QTest::addColumn<qint64>("parent");
    QTest::addColumn<qint64>("part");
    QTest::addColumn<QList<qint64>>("cached");
    QTest::addColumn<int>("result");
    QTest::newRow("the product itself") << qint64(3) << qint64(3) << QList<qint64>{} << int(BomPartCheck::SameAsParent);
    QTest::newRow("a saved part") << qint64(3) << qint64(2) << QList<qint64>{} << int(BomPartCheck::Exists);
    QTest::newRow("the direct parent") << qint64(2) << qint64(3) << QList<qint64>{} << int(BomPartCheck::Ancestor);
    // Parent 1 and part 4: 4 holds 3, 3 holds 2 and 2 holds 1, so 4 sits three levels above 1 and
    // adding it would close a loop.
    QTest::newRow("an ancestor three levels up") << qint64(1) << qint64(4) << QList<qint64>{} << int(BomPartCheck::Ancestor);
    // cached lists the parts of the parent's unsaved lines; 6 already appears there, so it counts
    // as present even though tBOM has no such row.
    QTest::newRow("a duplicate in the cache") << qint64(4) << qint64(6) << QList<qint64>{3, 6} << int(BomPartCheck::Exists);
    QTest::newRow("an unrelated part") << qint64(4) << qint64(6) << QList<qint64>{3} << int(BomPartCheck::Ok);
    // Product 1 lies two levels under 4 through 3, but it is not a direct part of 4, so the check
    // allows it.
    QTest::newRow("a grandchild may be added") << qint64(4) << qint64(1) << QList<qint64>{3} << int(BomPartCheck::Ok);
}

void TestBaseProductLogic::bomCheck()
{
    QFETCH(qint64, parent);
    QFETCH(qint64, part);
    QFETCH(QList<qint64>, cached);
    QFETCH(int, result);
    TestDatabase tdb;
    auto c = tdb.connect();
    tdb.exec(*c, kFixture);
    const BomPartCheck check = masterdata::checkBomPart(*c, parent, part, cached);
    QCOMPARE(int(check), result);
    // A check yields an empty message exactly when it is Ok, and a non-empty one for every
    // refusal.
    QCOMPARE(masterdata::bomCheckMessage(check).isEmpty(), check == BomPartCheck::Ok);
}

// Copying product 5's bill (parts 6 and 1) into product 2, which already holds part 1: part 6 is
// appended with its quantity, part 1 is refused and nothing else changes.
void TestBaseProductLogic::copyBomSkipsRefusedParts()
{
    TestDatabase tdb;
    auto c = tdb.connect();
    tdb.exec(*c, kFixture);
    auto bom = openBom(*c, 2);
    db::Query copy(c.get());
    copy.setSQL(QStringLiteral("Select fPartID,fQty from tBOM \nwhere fParentID=:ProductID"));
    // readBomLines binds 5 to :ProductID and reads product 5's parts 6 and 1 with their
    // quantities.
    const QList<masterdata::BomLine> source = masterdata::readBomLines(copy, 5);
    QCOMPARE(source.size(), 2);
    // Each refused entry pairs the source line with the reason it was refused; accepted lines are
    // appended to bom and posted, which leaves it in Browse.
    const auto refused = masterdata::appendBomLines(*bom, *c, 2, source);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().first.partId, qint64(1));
    QCOMPARE(int(refused.first().second), int(BomPartCheck::Exists));
    // Two records remain: the saved part 1 and the appended part 6.
    QCOMPARE(bom->recordCount(), 2);
    QCOMPARE(bom->state(), db::DataSetState::Browse);
    QCOMPARE(masterdata::bomParts(*bom), (QList<qint64>{1, 6}));
    bom->last();
    QCOMPARE(bom->fieldByName("fQty").asDecimal(), db::Decimal(250, 2));
    QCOMPARE(masterdata::firstLineWithoutPart(*bom), -1);
    // Nothing reaches the table before the lines are written.
    QCOMPARE(c->scalar("select count(*) from tBOM where fParentID = 2").toInt(), 1);
    bom->applyUpdates();
    QCOMPARE(c->scalar("select count(*) from tBOM where fParentID = 2").toInt(), 2);

    // Copying a bill into itself refuses every line; the parts of a copy count as cached.
    const auto again = masterdata::appendBomLines(*bom, *c, 2, source + source);
    QCOMPARE(again.size(), 4);
    QCOMPARE(bom->recordCount(), 2);
}

void TestBaseProductLogic::linesWithoutPart()
{
    TestDatabase tdb;
    auto c = tdb.connect();
    tdb.exec(*c, kFixture);
    auto bom = openBom(*c, 5);
    QCOMPARE(masterdata::firstLineWithoutPart(*bom), -1);
    // The appended line has only its parent set, so it has no part.
    bom->append();
    bom->fieldByName("fParentID").setAsInteger(5);
    bom->post();
    // The partless line is the third row, at zero-based index 2.
    QCOMPARE(masterdata::firstLineWithoutPart(*bom), 2);
    // Leaving a line out leaves out its part only.
    QList<qint64> others = masterdata::bomParts(*bom, 0) + masterdata::bomParts(*bom, 1);
    std::sort(others.begin(), others.end());
    QCOMPARE(others, (QList<qint64>{1, 6}));
}

// JPEG is stored as it is, PNG as JPEG; a file that is no picture is refused; saving writes JPEG.
void TestBaseProductLogic::pictureFiles()
{
    QTemporaryDir dir;
    // Both pictures use a half-transparent colour with alpha 128, so the PNG has transparency that
    // JPEG must flatten.
    const QByteArray jpeg = pictureBytes("JPEG", QSize(40, 30), QColor(200, 40, 40, 128));
    const QByteArray png = pictureBytes("PNG", QSize(40, 30), QColor(200, 40, 40, 128));
    QVERIFY(masterdata::isJpeg(jpeg));
    QVERIFY(!masterdata::isJpeg(png));

    QCOMPARE(masterdata::pictureFileBytes(writeFile(dir, "a.jpg", jpeg)), jpeg);
    const QByteArray fromPng = masterdata::pictureFileBytes(writeFile(dir, "b.png", png));
    QVERIFY(masterdata::isJpeg(fromPng));
    QImage decoded;
    QVERIFY(decoded.loadFromData(fromPng, "JPEG"));
    QCOMPARE(decoded.size(), QSize(40, 30));
    // Transparency turns to a light colour, not black.
    QVERIFY(qGray(decoded.pixel(20, 15)) > 100);

    // A file whose content is not a picture raises os::Error, as does a path that does not exist.
    QVERIFY_THROWS_EXCEPTION(os::Error, masterdata::pictureFileBytes(writeFile(dir, "c.jpg", "no picture")));
    QVERIFY_THROWS_EXCEPTION(os::Error, masterdata::pictureFileBytes(dir.filePath("missing.jpg")));

    const QString out = dir.filePath("out.jpg");
    // JPEG input is written byte for byte, so the file reads back equal to jpeg.
    masterdata::savePictureFile(jpeg, out);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), jpeg);
    // The file is closed so that it can be reopened after the second save overwrites it.
    f.close();
    // PNG input is converted, so the file now holds JPEG.
    masterdata::savePictureFile(png, out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(masterdata::isJpeg(f.readAll()));
    // Saving into a directory that does not exist raises os::Error and does not fail silently.
    QVERIFY_THROWS_EXCEPTION(os::Error, masterdata::savePictureFile(jpeg, dir.filePath("no/such/dir/x.jpg")));
}

QTEST_MAIN(TestBaseProductLogic)
#include "test_baseproduct_logic.moc"
