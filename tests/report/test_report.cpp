/*
 * Exercises the report engine end to end against a throwaway SQLite database built in a temporary
 * directory. initTestCase creates the tables and wires a master query to a detail query through a
 * data source; init puts the master back on order 2 before every test; orderReport binds the
 * short-page order template to those queries. Tests prepare reports and check page texts, write
 * PDF, Excel and prepared-report files, drive the preview and designer windows, and feed templates
 * and prepared files whose single XML attributes have been patched. ScriptedMessages records the
 * message boxes shown and ScriptedFiles answers file dialogs, so each test can check exactly what
 * the user would have seen.
 */
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/os/guarded.h"
#include "platform/report/designerwindow.h"
#include "platform/report/engine.h"
#include "platform/report/numberfit.h"
#include "platform/report/previewwindow.h"
#include "platform/report/printers.h"
#include "platform/report/report.h"
#include "support/readxls.h"
#include "support/scriptedfiles.h"
#include "support/scriptedmessages.h"
#include "orderfixture.h"

#include <QAction>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPrinterInfo>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace report;

namespace {

// An order template on a short page: 8 lines fit on the first page, the rest go to the next.
const char* kOrderTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="210" height="100" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <band name="PageHeader1" type="pageHeader" height="10">
    <text name="Company" x="0" y="0" width="120" height="10" size="12" bold="1">[co.fCompanyName]</text>
  </band>
  <band name="Master1" type="masterData" height="8" dataset="m" range="current">
    <text name="No" x="0" y="0" width="80" height="8">单号：[m.fNO]</text>
    <text name="Date" x="100" y="0" width="80" height="8">日期：[m.fDate|yyyy年MM月dd日]</text>
  </band>
  <band name="Caption" type="header" height="6" band="Detail1">
    <text x="0" y="0" width="60" height="6" borders="ltrb">品名</text>
    <text x="60" y="0" width="40" height="6" borders="ltrb">金额</text>
  </band>
  <band name="Detail1" type="detailData" height="6" dataset="d" master="Master1">
    <text name="Line" x="0" y="0" width="60" height="6" borders="ltrb">[LINE]. [d.fName]</text>
    <text name="Money" x="60" y="0" width="40" height="6" align="right" borders="ltrb">[d.fMoney|#,##0.00]</text>
  </band>
  <band name="Footer1" type="footer" height="6" band="Detail1">
    <text x="0" y="0" width="100" height="6">合计：[SUM(d.fMoney)|#,##0.00] 共[COUNT(d)]行</text>
  </band>
  <band name="PageFooter1" type="pageFooter" height="6">
    <text x="0" y="0" width="190" height="6" align="center">第 [PAGE] 页 共 [PAGES] 页</text>
  </band>
</report>
)";

// Sets only type, name, height and data set; items, links and conditions keep Band's defaults, so
// callers fill band, master or condition themselves.
Band makeBand(BandType type, const QString& name, double height, const QString& dataSet = {})
{
    Band b;
    b.type = type;
    b.name = name;
    b.height = height;
    b.dataSet = dataSet;
    return b;
}

// Whether a prepared text lies inside its box as the painter lays it out at the item's font.
bool fitsItsBox(const PreparedItem& it, const Font& font)
{
    const QFontMetricsF fm(paintFont(font));
    // The layout rectangle is far larger than any text and no word-wrap flag is passed, so this is
    // the width of the text on a single line.
    const double width = fm.boundingRect(QRectF(0, 0, 1e9, 1e9), Qt::AlignLeft | Qt::AlignTop, it.text).width();
    // Both sides are in painter units: the box loses kTextPadding on each side and the millimetre
    // remainder is scaled by kUnitsPerMm, as the painter does when it lays out the text.
    return width <= (it.rect.width() - 2 * kTextPadding) * kUnitsPerMm;
}

// The XML with one attribute of the first element of that tag set to value (added when missing).
QByteArray withAttribute(const QByteArray& xml, const QString& element, const QString& attribute, const QString& value)
{
    QString text = QString::fromUtf8(xml);
    // Group 1 captures everything from the tag up to and including the attribute's opening quote;
    // the lazy [^>]*? keeps the match inside the first tag, and \b stops a longer tag name from
    // matching.
    const QRegularExpression present(QStringLiteral("(<%1\\b[^>]*?\\s%2=\")[^\"]*\"").arg(element, attribute));
    const QRegularExpressionMatch m = present.match(text);
    if (m.hasMatch()) {
        // Only the old value is swapped; the captured prefix and a closing quote are written back
        // around the new value.
        text.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + value + u'"');
    } else {
        // The space after the name keeps a longer tag that starts with the same letters from
        // matching.
        const qsizetype at = text.indexOf(u'<' + element + u' ');
        // The position after '<' and the name is the space before the first attribute, so the
        // result reads <element attribute="value" ...>; with no such tag at all the XML is
        // returned unchanged.
        if (at >= 0) text.insert(at + element.size() + 1, QStringLiteral(" %1=\"%2\"").arg(attribute, value));
    }
    return text.toUtf8();
}

// Sizes and positions out of range or no number, as a file edited by hand may give them.
struct BadNumber {
    // Data-row name; element and attribute choose what withAttribute patches, and value is the
    // text written into it, which the refusal message must quote as attribute="value".
    const char* row;
    const char* element;
    const char* attribute;
    const char* value;
};
// Shared by the template and prepared-report refusal tests, so both readers are held to the same
// limits on sizes, positions, font sizes and line widths.
const BadNumber kBadNumbers[] = {
    {"page 0 mm wide", "page", "width", "0"},
    {"page 10^9 mm high", "page", "height", "1e9"},
    {"text 10^308 mm wide", "text", "width", "1e308"},
    {"text x not a number", "text", "x", "nan"},
    {"text y infinite", "text", "y", "inf"},
    {"font of 10^308 pt", "text", "size", "1e308"},
    {"line width 10^308 mm", "text", "line-width", "1e308"},
    {"height no number", "text", "height", "abc"},
};

// Exact match against each prepared text of the page, not a substring search.
bool pageHas(const PreparedReport& r, int page, const QString& text)
{
    for (const auto& t : r.pageTexts(page))
        if (t == text) return true;
    return false;
}

}  // namespace

// Shared state for all slots: the connection and queries live for the whole run, and each test
// relies on init having reset the master position and closed the company query.
class TestReport : public QObject {
    Q_OBJECT

private:
    // Owned here; the queries below hold a raw pointer to it.
    std::unique_ptr<db::Connection> con;
    // Created in initTestCase with the test object as parent, so Qt deletes them with it.
    db::Query* master = nullptr;
    db::Query* detail = nullptr;
    db::Query* company = nullptr;
    db::DataSource* masterSource = nullptr;
    // Holds the database file and every file the tests write; it is removed when the test object
    // goes.
    QTemporaryDir dir;

    // A fresh report on every call, so tests can edit its layout without affecting each other.
    Report orderReport()
    {
        Report r;
        Template t;
        // The fixture must parse; a failure here would make every test meaningless, so the run
        // stops.
        if (!t.fromXml(kOrderTemplate)) qFatal("fixture template");
        r.setLayout(t);
        // The names m, d and co match the dataset prefixes used inside the template's bracketed
        // fields.
        r.setDataSet(QStringLiteral("m"), master);
        r.setDataSet(QStringLiteral("d"), detail);
        r.setDataSet(QStringLiteral("co"), company);
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        con = std::make_unique<db::Connection>(QStringLiteral("report"));
        QVERIFY(dir.isValid());
        QFile dbFile(dir.filePath(QStringLiteral("r.db")));  // an empty file is an empty database
        QVERIFY(dbFile.open(QIODevice::WriteOnly));
        dbFile.close();
        // The database path is the empty file created just above.
        con->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("r.db")));
        con->open();
        con->execute(QStringLiteral("create table tm (fID integer primary key, fNO text, fDate date)"));
        con->execute(QStringLiteral("create table td (id integer primary key, fID integer, fName text, fMoney decimal(12,2))"));
        con->execute(QStringLiteral("create table tc (id integer primary key, fCompanyName text)"));
        con->execute(QStringLiteral("create table tg (id integer primary key, kind text, amt decimal(12,2))"));
        con->execute(QStringLiteral("create table tp (id integer primary key, pic blob)"));
        // The column types are read when the connection opens.
        con->close();
        con->open();
        con->execute(QStringLiteral("insert into tc values (1, '华东贸易有限公司')"));
        con->execute(QStringLiteral("insert into tm values (1, 'CG0001', '2011-03-05'), (2, 'CG0002', '2011-03-06'), (3, 'CG0003', '2011-03-07')"));
        // Order 1: one line; order 2: twelve lines (1,000.10 .. 12,000.10); order 3: none.
        // Decimal(12,2) columns hold hundredths.
        con->execute(QStringLiteral("insert into td (fID, fName, fMoney) values (1, '别的单', 9900)"));
        // The money parameter is in hundredths: i = 1 gives 100010, printed as 1,000.10, and i =
        // 12 gives 1200010, printed as 12,000.10; together the twelve lines are 78,000 + 12 × 0.10
        // = 78,001.20.
        for (int i = 1; i <= 12; ++i)
            con->execute(QStringLiteral("insert into td (fID, fName, fMoney) values (2, :n, :m)"),
                         {{QStringLiteral("n"), QStringLiteral("产品%1").arg(i)}, {QStringLiteral("m"), i * 100000 + 10}});
        // Ordered by fID, so the row with fID 2 is the master's second row.
        master = new db::Query(con.get(), this);
        master->setSQL(QStringLiteral("select * from tm order by fID"));
        masterSource = new db::DataSource(master, this);
        detail = new db::Query(con.get(), this);
        // The :fID parameter is filled from the master's current row through masterSource, so the
        // detail shows only the lines of the current order.
        detail->setSQL(QStringLiteral("select * from td where fID=:fID order by id"));
        detail->setMasterSource(masterSource);
        company = new db::Query(con.get(), this);
        company->setSQL(QStringLiteral("select * from tc"));
        // Master first, so the detail has a current master row to take its parameter from.
        master->open();
        detail->open();
    }

    void init()
    {
        // Order 2 is the two-page order; locating it also refreshes the detail to its twelve
        // lines.
        master->locate(QStringLiteral("fID"), 2);
        // Closed so that tests can check prepare opens a dataset the template uses.
        company->close();
    }

    // Two pages of order 2 (the master's current row): header and column captions repeat,
    // the total and the page count are right, and lines of other orders stay out.
    void preparesPagesFromCurrentMasterRow()
    {
        ScriptedMessages boxes;
        Report r = orderReport();
        const PreparedReport p = r.prepare();
        QVERIFY(company->isActive());  // a closed dataset the template uses is opened
        // The page is 100 mm high with 10 mm margins: 80 mm less the page header 10, master 8,
        // captions 6 and page footer 6 leaves 50 mm, room for 8 detail rows of 6 mm; the other 4
        // lines and the footer go to page 2.
        QCOMPARE(p.pageCount(), 2);
        for (int page = 0; page < 2; ++page) {
            QVERIFY(pageHas(p, page, QStringLiteral("华东贸易有限公司")));
            QVERIFY(pageHas(p, page, QStringLiteral("品名")));
            QVERIFY(pageHas(p, page, QStringLiteral("第 %1 页 共 2 页").arg(page + 1)));
        }
        QVERIFY(pageHas(p, 0, QStringLiteral("单号：CG0002")));
        QVERIFY(pageHas(p, 0, QStringLiteral("日期：2011年03月06日")));
        // The master band prints once per master row, so the order number is on page 1 only, while
        // the page header and captions repeat.
        QVERIFY(!pageHas(p, 1, QStringLiteral("单号：CG0002")));
        int lines = 0;
        for (int page = 0; page < 2; ++page)
            for (const auto& t : p.pageTexts(page))
                if (t.contains(QStringLiteral(". 产品"))) ++lines;
        QCOMPARE(lines, 12);
        QVERIFY(pageHas(p, 0, QStringLiteral("1. 产品1")));
        QVERIFY(pageHas(p, 1, QStringLiteral("12. 产品12")));
        QVERIFY(pageHas(p, 1, QStringLiteral("12,000.10")));
        // Worked total: the twelve lines of 1,000.10 … 12,000.10 add up to 78,001.20, and COUNT(d)
        // counts 12.
        QVERIFY(pageHas(p, 1, QStringLiteral("合计：78,001.20 共12行")));
        for (int page = 0; page < 2; ++page)
            for (const auto& t : p.pageTexts(page)) QVERIFY2(!t.contains(QStringLiteral("别的单")), qPrintable(t));
        // The page footer sits at the bottom of each page; items stay inside the page.
        for (const auto& pg : p.pages)
            for (const auto& it : pg.items) QVERIFY(it.rect.bottom() <= pg.height - 10 + 0.01);
        // locate put fID 2 at recNo 1, so prepare must leave the master where it found it.
        QCOMPARE(master->recNo(), 1);  // the window's position is kept
        QVERIFY(boxes.shown.isEmpty());
    }

    // Every master row with its own lines, when the master band prints all rows.
    void masterRangeAllPrintsEachOrderWithItsLines()
    {
        Report r = orderReport();
        // currentOnly false makes the master band walk every row of tm instead of the current one.
        r.layout().findBand(QStringLiteral("Master1"))->currentOnly = false;
        const PreparedReport p = r.prepare();
        QStringList all;
        for (int i = 0; i < p.pageCount(); ++i) all << p.pageTexts(i);
        QVERIFY(all.contains(QStringLiteral("单号：CG0001")));
        QVERIFY(all.contains(QStringLiteral("单号：CG0003")));
        QVERIFY(all.contains(QStringLiteral("1. 别的单")));
        // Order 1's single line of 9900 hundredths sums to 99.00.
        QVERIFY(all.contains(QStringLiteral("合计：99.00 共1行")));
        QVERIFY(all.contains(QStringLiteral("合计：78,001.20 共12行")));
        // Order 3 has no lines, yet its footer still prints with a zero sum and a zero count.
        QVERIFY(all.contains(QStringLiteral("合计：0.00 共0行")));
        QCOMPARE(master->recNo(), 1);
        // Walking all masters moves the detail too; after prepare it must again hold order 2's
        // twelve lines.
        QCOMPARE(detail->recordCount(), 12);  // the detail follows the master back
    }

    void pdfCarriesTheText()
    {
        Report r = orderReport();
        const QString pdf = dir.filePath(QStringLiteral("order.pdf"));
        QVERIFY(r.printToPdf(pdf));
        QProcess p;
        // Needs pdftotext on the path; -layout keeps lines together and "-" writes the text to
        // standard output.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        // Blanks between CJK characters do not survive text extraction; compare without them.
        QString text = QString::fromUtf8(p.readAllStandardOutput());
        text.remove(u' ');
        // pdftotext ends each page with a form feed, so the split gives one string per page; the
        // trailing empty part is dropped.
        const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
        QVERIFY2(pages.size() >= 2, qPrintable(text));
        for (const QString& expected : {QStringLiteral("华东贸易有限公司"), QStringLiteral("单号：CG0002"),
                                        QStringLiteral("日期：2011年03月06日"), QStringLiteral("1.产品1"),
                                        QStringLiteral("金额"), QStringLiteral("第1页共2页")})
            QVERIFY2(pages[0].contains(expected), qPrintable(expected + u'\n' + text));
        for (const QString& expected : {QStringLiteral("华东贸易有限公司"), QStringLiteral("12.产品12"),
                                        QStringLiteral("12,000.10"), QStringLiteral("合计：78,001.20共12行"),
                                        QStringLiteral("第2页共2页")})
            QVERIFY2(pages[1].contains(expected), qPrintable(expected + u'\n' + text));
        // The order number belongs to the master band, which prints on the first page only.
        QVERIFY(!pages[1].contains(QStringLiteral("单号：CG0002")));
    }

    void prepareRobustness_data()
    {
        // Each row puts one text into a summary band and compares what is printed for it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown dataset") << "[nosuch.fName]" << "";
        QTest::newRow("unknown field") << "[m.nosuch]" << "";
        QTest::newRow("unknown in sum") << "[SUM(nosuch.x)|0.00]" << "";
        QTest::newRow("unknown field in sum") << "[SUM(d.nosuch)]" << "";
        // COUNT of an unknown dataset prints 0 rather than nothing.
        QTest::newRow("count of unknown") << "[COUNT(nosuch)]" << "0";
        // Text without a closing bracket is printed as it stands.
        QTest::newRow("no closing bracket") << "a [m.fNO" << "a [m.fNO";
        QTest::newRow("empty brackets") << "x[]y" << "xy";
        // A number format on a text field is ignored and the text is printed unchanged.
        QTest::newRow("format on text") << "[m.fNO|0.00]" << "CG0002";
        QTest::newRow("mixed") << "[m.fNO]/[nosuch.a]/[co.fCompanyName]" << "CG0002//华东贸易有限公司";
    }
    void prepareRobustness()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        ScriptedMessages boxes;
        Report r = orderReport();
        // A summary band prints once after all data, so its text lands on the last page.
        Band b;
        b.type = BandType::Summary;
        b.name = QStringLiteral("S");
        Item it;
        it.text = text;
        // Wide enough that no expected text is clipped or wrapped.
        it.width = 150;
        b.items << it;
        r.layout().bands << b;
        const PreparedReport p = r.prepare();
        const QStringList texts = p.pageTexts(p.pageCount() - 1);
        if (expected.isEmpty()) {
            // With nothing printed for the item, the check is only that the report still prepared
            // both pages and reached the footer of the last one.
            QVERIFY(texts.contains(QStringLiteral("第 2 页 共 2 页")));  // prepared, nothing printed for it
        } else {
            QVERIFY2(texts.contains(expected), qPrintable(texts.join(u'|')));
        }
        QVERIFY(boxes.shown.isEmpty());
    }

    // An order without lines, and a missing template: no crash, no message.
    void emptyDetailAndMissingTemplate()
    {
        ScriptedMessages boxes;
        // Order 3 has no lines, so the detail goes empty once the master moves there.
        master->locate(QStringLiteral("fID"), 3);
        QCOMPARE(detail->recordCount(), 0);
        Report r = orderReport();
        PreparedReport p = r.prepare();
        // With no detail rows, header, master, captions, footer and page footer fit on one page.
        QCOMPARE(p.pageCount(), 1);
        QVERIFY(pageHas(p, 0, QStringLiteral("合计：0.00 共0行")));
        QVERIFY(pageHas(p, 0, QStringLiteral("第 1 页 共 1 页")));

        // A missing file keeps the layout loaded before.
        const Template before = r.layout();
        QVERIFY(!r.loadFromFile(dir.filePath(QStringLiteral("report/none.rmf"))));
        QVERIFY(r.layout() == before);
        // A fresh report stays empty and prepares one blank page.
        Report fresh;
        QVERIFY(!fresh.loadFromFile(dir.filePath(QStringLiteral("none.rmf"))));
        // loadFromFile leaves the empty default layout of a new report as it was.
        QVERIFY(fresh.layout().isEmpty());
        p = fresh.prepare();
        QCOMPARE(p.pageCount(), 1);
        // A report without bands still yields one page, with no items on it.
        QVERIFY(p.pages[0].items.isEmpty());
        QVERIFY(fresh.printToPdf(dir.filePath(QStringLiteral("blank.pdf"))));
        // A file that is not a template loads nothing either.
        QFile junk(dir.filePath(QStringLiteral("junk.rmf")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not xml at all <");
        junk.close();
        // Text that does not parse as a template fails like a missing file and keeps the layout.
        QVERIFY(!r.loadFromFile(junk.fileName()));
        QVERIFY(r.layout() == before);
        QVERIFY(boxes.shown.isEmpty());
    }

    // A template file that exists but is no whole template: the preview and printing say so,
    // naming the file, and show nothing; the designer still opens. A missing one stays silent.
    void unreadableTemplateIsReported_data()
    {
        QTest::addColumn<QByteArray>("content");  // "-": no file
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("names");       // what the message names besides the file
        // A full template in the form toXml writes, used to make shortened and damaged copies.
        const QByteArray whole = orderReport().layout().toXml();
        QTest::newRow("empty") << QByteArray() << true << QString();
        // Half of the bytes ends the document inside an element.
        QTest::newRow("cut short") << whole.left(whole.size() / 2) << true << QString();
        // Renaming every closing band tag breaks the element nesting.
        QTest::newRow("malformed") << QByteArray(whole).replace("</band>", "</bands>") << true << QString();
        // Well-formed XML whose root is not a report.
        QTest::newRow("other xml") << QByteArray("<?xml version=\"1.0\"?><layout/>") << true << QString();
        // The "-" marker makes the test remove the file and write nothing, so the path does not
        // exist.
        QTest::newRow("missing") << QByteArray("-") << false << QString();
        QTest::newRow("whole") << whole << false << QString();
        // withAttribute patches the first band, the page header, to a negative height.
        QTest::newRow("band of negative height")
            << withAttribute(kOrderTemplate, "band", "height", "-8") << true << QStringLiteral("height=\"-8\"");
        // Each bad number goes into the first element of its tag in the order template.
        for (const BadNumber& bad : kBadNumbers)
            QTest::newRow(bad.row) << withAttribute(kOrderTemplate, bad.element, bad.attribute, bad.value) << true
                                   << QStringLiteral("%1=\"%2\"").arg(bad.attribute, bad.value);
        // A number shows at most 38 decimals.
        const QByteArray decimals39 = "[d.fMoney|0." + QByteArray(39, '0') + ']';
        // One decimal above the 38 allowed; the message must quote the whole bracketed field.
        QTest::newRow("format of 39 decimals")
            << QByteArray(kOrderTemplate).replace("[d.fMoney|#,##0.00]", decimals39) << true << QString::fromLatin1(decimals39);
        const QByteArray sum40 = "[SUM(d.fMoney)|#,##0." + QByteArray(40, '#') + ']';
        // Forty optional digits after the point, again above the limit, on the footer's sum.
        QTest::newRow("sum format of 40 decimals")
            << QByteArray(kOrderTemplate).replace("[SUM(d.fMoney)|#,##0.00]", sum40) << true << QString::fromLatin1(sum40);
    }
    void unreadableTemplateIsReported()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, reported);
        QFETCH(QString, names);
        // The same path every row; the file is removed first so an earlier row's content cannot
        // remain.
        const QString path = dir.filePath(QStringLiteral("broken/shd.rmf"));
        // The broken folder must exist before the file can be written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        if (content != "-") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        ScriptedMessages boxes;
        Report r = orderReport();
        // An empty layout, so a rejected file cannot be hidden by the template loaded before.
        r.setLayout(Template());
        r.loadFromFile(path);
        QPointer<PreviewWindow> preview;
        // showPreview returns a null window when the template is refused; the QPointer also goes
        // null if the window is deleted.
        os::guarded([&] { preview = r.showPreview(); });
        const QString pdf = dir.filePath(QStringLiteral("broken.pdf"));
        QFile::remove(pdf);
        // Printing goes to this PDF, so the test does not depend on an installed printer; the
        // redirect is cleared right after.
        Report::setPrintRedirect(pdf);
        os::guarded([&] { r.print(); });
        Report::setPrintRedirect(QString());
        if (reported) {
            // The message starts with a fixed text followed by the path in native separators.
            const QString message = QStringLiteral("无法读取报表模板 ") + QDir::toNativeSeparators(path);
            // One message from the preview and one from printing, both with the same text.
            QCOMPARE(boxes.shown.size(), 2);
            QVERIFY2(boxes.texts()[0].startsWith(message) && boxes.texts()[0].contains(names), qPrintable(boxes.texts()[0]));
            QCOMPARE(boxes.texts()[1], boxes.texts()[0]);
            // On refusal no preview window stays open and no PDF is written.
            QVERIFY(!preview);
            QVERIFY(!QFile::exists(pdf));
            // Unlike preview and printing, the designer still opens the broken file so it can be
            // repaired.
            QPointer<DesignerWindow> designer = r.design(nullptr, path);
            QVERIFY(designer);
            designer->close();
        } else {
            QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'|')));
            // A missing file is silent: the empty layout still previews and prints a blank page.
            QVERIFY(preview);
            QVERIFY(QFile::exists(pdf));
        }
        if (preview)
            preview->close();
    }

    // A prepared report that is no whole report, or holds a size or position out of range, is
    // refused when the preview opens it, naming the file; the preview keeps what it showed.
    void unreadablePreparedReportIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("names");  // what the message names besides the file
        // A valid prepared report of two pages in XML form, used to make damaged copies.
        const QByteArray whole = orderReport().prepare().toXml();
        // Cut in half, the document stops inside an element.
        QTest::newRow("cut short") << whole.left(whole.size() / 2) << QString();
        QTest::newRow("other xml") << QByteArray("<?xml version=\"1.0\"?><layout/>") << QString();
        for (const BadNumber& bad : kBadNumbers)
            QTest::newRow(bad.row) << withAttribute(whole, bad.element, bad.attribute, bad.value)
                                   << QStringLiteral("%1=\"%2\"").arg(bad.attribute, bad.value);
    }
    void unreadablePreparedReportIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, names);
        const QString path = dir.filePath(QStringLiteral("broken.rmp"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        ScriptedMessages boxes;
        // The preview gets a freshly prepared report, and WA_DeleteOnClose frees it when the test
        // closes it.
        auto* w = new PreviewWindow(orderReport());
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        // A copy of what the window shows before the bad file is offered.
        const PreparedReport shown = w->prepared();
        // openPrepared fails and shows exactly one message.
        QVERIFY(!w->openPrepared(path));
        QCOMPARE(boxes.shown.size(), 1);
        const QString message = QStringLiteral("无法打开报表文件 %1：").arg(QDir::toNativeSeparators(path));
        QVERIFY2(boxes.texts()[0].startsWith(message) && boxes.texts()[0].contains(names), qPrintable(boxes.texts()[0]));
        // A refused file leaves the prepared report in the window unchanged.
        QVERIFY(w->prepared() == shown);
        w->close();
    }

    // Bands linked in a circle (edited templates) print nothing of the circle and end.
    void circularMasterLinksEnd()
    {
        Report r = orderReport();
        Band* detail = r.layout().findBand(QStringLiteral("Detail1"));
        // A band that names itself as master has no real master and is printed as a plain data
        // band over the detail, which still follows order 2.
        detail->master = QStringLiteral("Detail1");
        PreparedReport p = r.prepare();
        QVERIFY(pageHas(p, 0, QStringLiteral("1. 产品1")));  // a band of its own master stands alone
        Band* master = r.layout().findBand(QStringLiteral("Master1"));
        // Master1 turns into a detail of Detail1 while Detail1 is a detail of Master1, so neither
        // band has a root to start from.
        master->type = BandType::DetailData;
        master->master = QStringLiteral("Detail1");
        detail->master = QStringLiteral("Master1");
        p = r.prepare();
        // Only the bands outside the circle print, and they fit on one page.
        QCOMPARE(p.pageCount(), 1);
        QVERIFY(!pageHas(p, 0, QStringLiteral("单号：CG0002")));
    }

    // Groups: header per distinct value, footer with the group's own sum.
    void groupsSumTheirOwnRows()
    {
        // Amounts in hundredths: A has 150 and 225, B 1000, C 50 and 50.
        con->execute(QStringLiteral("insert into tg (kind, amt) values ('A', 150), ('A', 225), ('B', 1000), ('C', 50), ('C', 50)"));
        db::Query g(con.get());
        g.setSQL(QStringLiteral("select * from tg order by id"));  // left closed: prepare opens it
        Template t;
        Band data = makeBand(BandType::MasterData, QStringLiteral("Rows"), 5, QStringLiteral("g"));
        Item v;
        v.text = QStringLiteral("[g.amt|0.00]");
        data.items << v;
        Band gh = makeBand(BandType::GroupHeader, QStringLiteral("GH"), 5);
        gh.band = QStringLiteral("Rows");
        // The group header starts a new group whenever the value of this expression changes
        // between rows.
        gh.condition = QStringLiteral("[g.kind]");
        v.text = QStringLiteral("组 [g.kind]");
        gh.items << v;
        Band gf = makeBand(BandType::GroupFooter, QStringLiteral("GF"), 5);
        gf.band = QStringLiteral("Rows");
        // The footer's SUM and COUNT cover only the rows of the group that just ended.
        v.text = QStringLiteral("小计 [g.kind] [SUM(g.amt)|0.00] [COUNT(g)]");
        gf.items << v;
        Band sum = makeBand(BandType::Summary, QStringLiteral("Sum"), 5);
        v.text = QStringLiteral("总计 [SUM(g.amt)|0.00]");
        sum.items << v;
        t.bands = {data, gh, gf, sum};
        Report r;
        r.setLayout(t);
        // Registered as "G" while the template writes "g"; the expected texts require the dataset
        // lookup to ignore case.
        r.setDataSet(QStringLiteral("G"), &g);
        const QStringList texts = r.prepare().pageTexts(0);
        // Worked totals: A 1.50 + 2.25 = 3.75 over 2 rows, B 10.00 over 1, C 0.50 + 0.50 = 1.00
        // over 2; the summary gives 3.75 + 10.00 + 1.00 = 14.75.
        QCOMPARE(texts, (QStringList{QStringLiteral("组 A"), QStringLiteral("1.50"), QStringLiteral("2.25"),
                                     QStringLiteral("小计 A 3.75 2"), QStringLiteral("组 B"), QStringLiteral("10.00"),
                                     QStringLiteral("小计 B 10.00 1"), QStringLiteral("组 C"), QStringLiteral("0.50"),
                                     QStringLiteral("0.50"), QStringLiteral("小计 C 1.00 2"), QStringLiteral("总计 14.75")}));
    }

    // Stretching text grows its band; cells reaching the band's bottom grow with it.
    void stretchingTextGrowsTheBand()
    {
        Template t;
        Band b = makeBand(BandType::Title, QStringLiteral("T"), 6);
        Item memo;
        // Two hundred characters cannot fit on one line of a 40 mm box, so wrapping and stretching
        // make it grow.
        memo.text = QString(200, QChar(u'长'));
        memo.width = 40;
        memo.height = 6;
        memo.wordWrap = true;
        memo.stretch = true;
        memo.borders = BorderAll;
        // A copy of the memo keeps its y and height, so the cell also reaches the band's bottom.
        Item cell = memo;
        cell.x = 40;
        cell.text = QStringLiteral("x");
        // The cell does not stretch itself; it grows only because it touches the bottom of a band
        // that grew.
        cell.stretch = false;
        b.items << memo << cell;
        Band after = makeBand(BandType::Title, QStringLiteral("T2"), 6);
        Item tail;
        tail.text = QStringLiteral("after");
        after.items << tail;
        t.bands = {b, after};
        Report r;
        r.setLayout(t);
        const PreparedReport p = r.prepare();
        const auto& items = p.pages[0].items;
        QCOMPARE(items.size(), 3);
        // Far more than the 6 mm the memo was given.
        QVERIFY(items[0].rect.height() > 30);
        QCOMPARE(items[1].rect.height(), items[0].rect.height());
        // The next band starts below the grown band rather than at the 6 mm it was designed with;
        // 0.001 allows for rounding.
        QVERIFY(items[2].rect.top() >= items[0].rect.bottom() - 0.001);
    }

    // A number wider than its box is printed whole at the largest smaller size (in steps of
    // 0.1 pt) that fits, kept with the prepared item; past the smallest size as '#' marks.
    // Other texts keep their font.
    void numberFitsItsBox_data()
    {
        // Each row sets a text, the box width in mm, the font size in points, and whether the item
        // wraps and stretches.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<QString>("expect");  // kept (fits), clipped (no number: kept), shrunk, marks
        QTest::newRow("fits") << QStringLiteral("1,234.50") << 25.0 << 8.0 << false << QStringLiteral("kept");
        QTest::newRow("too wide") << QStringLiteral("13,749,513,043.77") << 25.0 << 8.0 << false << QStringLiteral("shrunk");
        QTest::newRow("negative") << QStringLiteral("-13,749,513,043.77") << 25.0 << 8.0 << false << QStringLiteral("shrunk");
        QTest::newRow("wrapped, stretching") << QStringLiteral("-22924462836.00") << 24.0 << 9.0 << true << QStringLiteral("shrunk");
        QTest::newRow("huge") << QStringLiteral("-92,233,720,368,547,758.07") << 25.0 << 9.0 << false << QStringLiteral("shrunk");
        // In a 9 mm box no size down to the smallest one fits, so the number is printed as '#'
        // marks.
        QTest::newRow("past smallest size") << QStringLiteral("-13,749,513,043.77") << 9.0 << 9.0 << false << QStringLiteral("marks");
        // A font already below the smallest size is never shrunk; a number too wide for it goes
        // straight to marks.
        QTest::newRow("own font below smallest") << QStringLiteral("123456789") << 5.0 << 3.5 << false << QStringLiteral("marks");
        // Text mixing a label with a number is not treated as a number: it keeps its font and is
        // clipped.
        QTest::newRow("label and number") << QStringLiteral("合计：13,749,513,043.77") << 25.0 << 8.0 << false << QStringLiteral("clipped");
        QTest::newRow("date") << QStringLiteral("2024-03-01") << 8.0 << 9.0 << false << QStringLiteral("clipped");
    }

    void numberFitsItsBox()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(double, size);
        QFETCH(bool, wrap);
        QFETCH(QString, expect);
        Item it;
        it.text = text;
        it.width = width;
        // A stretching item lower than a line: it grows to its line at the printed font.
        it.height = wrap ? 4 : 6;
        it.font.size = size;
        it.font.bold = true;
        it.align = HAlign::Right;
        it.wordWrap = wrap;
        it.stretch = wrap;
        // The band is exactly as tall as the item, so any growth comes from stretching.
        Band b = makeBand(BandType::Title, QStringLiteral("T"), it.height);
        b.items << it;
        Template t;
        t.bands << b;
        Report r;
        r.setLayout(t);
        // Printing as marks logs a warning that names the number; ignoreMessage makes it expected,
        // so any other warning still fails.
        if (expect == QLatin1String("marks"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("1 number.*printed as '#'.*") + QRegularExpression::escape(text)));
        const PreparedReport p = r.prepare();
        QCOMPARE(p.pages[0].items.size(), 1);
        const PreparedItem printed = p.pages[0].items[0];
        // printedText gives what the painter draws for the stored text at that font and width: the
        // number itself or its marks.
        const QString painted = printedText(printed.text, printed.font, width);
        // A wrapping item grows to the height of the painted text at the font it ends up with;
        // others keep their set height.
        QCOMPARE(printed.rect.height(), qMax(it.height, wrap ? textHeight(painted, printed.font, width, true) : 0));
        Font larger = printed.font;
        // One 0.1 pt step up, to show that the chosen size is the largest that fits.
        larger.size += 0.1;
        // The prepared item keeps the number whatever is painted of it.
        QCOMPARE(printed.text, text);
        if (expect == QLatin1String("kept") || expect == QLatin1String("clipped")) {
            QCOMPARE(painted, text);
            QCOMPARE(printed.font, it.font);
            // Kept texts fit their box, clipped ones do not, and both keep the item's font.
            QCOMPARE(fitsItsBox(printed, printed.font), expect == QLatin1String("kept"));
        } else if (expect == QLatin1String("shrunk")) {
            QCOMPARE(painted, text);
            QVERIFY2(fitsItsBox(printed, printed.font), qPrintable(QString::number(printed.font.size)));
            // The item's own font is too wide, which is why it was shrunk.
            QVERIFY(!fitsItsBox(printed, it.font));
            QVERIFY2(!fitsItsBox(printed, larger), qPrintable(QString::number(printed.font.size)));
            QVERIFY(printed.font.size >= kSmallestNumberSize);
            // Sizes are chosen in steps of 0.1 pt, so ten times the size is a whole number.
            QCOMPARE(printed.font.size * 10, std::round(printed.font.size * 10));
        } else {
            QVERIFY(!painted.isEmpty());
            // Marks only: every painted character is '#'.
            QCOMPARE(painted, QString(painted.size(), u'#'));
            QCOMPARE(printed.font, it.font);
            // The marks themselves must fit the box at the item's unchanged font.
            PreparedItem marks = printed;
            marks.text = painted;
            QVERIFY(fitsItsBox(marks, printed.font));
        }
        // The font travels with the prepared report: saved and opened again, it is the same.
        PreparedReport back;
        // Writing the prepared report to XML and reading it back must keep the shrunk size.
        QVERIFY(back.fromXml(p.toXml()));
        QCOMPARE(back.pages[0].items[0].font, printed.font);
    }

    // A number painted as '#' marks is still the number in the preview: found, exported to
    // Excel as a number, saved in the prepared report; only the painted page shows the marks.
    void numberPaintedAsMarksKeepsItsValue()
    {
        ScriptedMessages boxes;
        Report r = orderReport();
        Template t = r.layout();
        for (Item& it : t.findBand(QStringLiteral("Detail1"))->items)
            if (it.name == QLatin1String("Money")) it.width = 5;  // no amount fits even at the smallest size
        r.setLayout(t);
        // The first amount laid out, 1,000.10, triggers the expected warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("number.*printed as '#'.*1,000.10")));
        auto* w = new PreviewWindow(r);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();

        // The search looks at stored texts, so it finds the number although only marks are
        // painted.
        QVERIFY(w->findText(QStringLiteral("12,000.10")));
        // lastHit gives page and item indices of the find result within the prepared report.
        const PreparedItem hit = w->prepared().pages[w->lastHit().page].items[w->lastHit().item];
        QCOMPARE(hit.text, QStringLiteral("12,000.10"));

        const QString xls = dir.filePath(QStringLiteral("marks.xls"));
        QVERIFY(w->saveAsExcel(xls));
        const QStringList sheet = readXls(xls);
        // The Excel row holds the line text and the amount as the number 12000.1, not as marks.
        QVERIFY2(sheet.contains(QStringLiteral("12. 产品12|12000.1|")), qPrintable(sheet.join(u'\n')));
        QCOMPARE(sheet.join(u'\n').count(u'#'), 1);  // the sheet's name line only

        const QString rmp = dir.filePath(QStringLiteral("marks.rmp"));
        QVERIFY(w->savePrepared(rmp));
        PreparedReport saved;
        QVERIFY(saved.load(rmp));
        QVERIFY(saved == w->prepared());
        QVERIFY(saved.find(QStringLiteral("12,000.10")).isValid());
        // The saved XML keeps numbers, never their marks.
        QVERIFY(!saved.toXml().contains("##"));

        // Painted: the page as if each amount were its marks.
        const PreparedPage& page = w->prepared().pages[0];
        PreparedReport marked;
        // A page of the same size with no items yet, filled from the real page below.
        marked.pages << PreparedPage{page.width, page.height, {}};
        int amounts = 0;
        for (PreparedItem it : page.items) {
            // The amounts are the only text items 5 mm wide; their texts are replaced by what gets
            // painted for them.
            if (it.type == ItemType::Text && qAbs(it.rect.width() - 5) < 0.001) {
                it.text = printedText(it.text, it.font, it.rect.width());
                QVERIFY2(!it.text.isEmpty() && it.text == QString(it.text.size(), u'#'), qPrintable(it.text));
                ++amounts;
            }
            marked.pages[0].items << it;
        }
        // Page 1 holds 8 detail lines, each with one amount.
        QCOMPARE(amounts, 8);
        const auto picture = [](const PreparedReport& report) {
            // 210 × 100 mm at a scale of 2.0 gives a 420 × 200 image that takes the whole page.
            QImage img(420, 200, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter painter(&img);
            report.paintPage(0, &painter, 2.0);
            return img;
        };
        // Painting the real page equals painting a page whose texts already are the marks, so
        // marks appear only when painting.
        QCOMPARE(picture(w->prepared()), picture(marked));
        QVERIFY(boxes.texts() == QStringList{});
        w->close();
    }

    // Items and bands without a name are named as they are read: the lowest number of their
    // prefix that no band or item before them uses, names compared without regard to case.
    void unnamedItemsGetTheLowestFreeNumber()
    {
        Template t;
        QVERIFY(t.fromXml(R"(<report version="1">
  <band type="title" height="10">
    <text x="0" y="0" width="10" height="5"/>
    <text name="item3" x="0" y="0" width="10" height="5"/>
    <line x="0" y="0" width="10" height="0"/>
    <frame x="0" y="0" width="10" height="5"/>
    <text name="Band2" x="0" y="0" width="10" height="5"/>
  </band>
  <band type="summary" height="10">
    <text x="0" y="0" width="10" height="5"/>
    <text name="Item9" x="0" y="0" width="10" height="5"/>
  </band>
  <band name="BAND3" type="pageFooter" height="10"/>
  <band type="pageHeader" height="10">
    <picture x="0" y="0" width="10" height="5"/>
  </band>
</report>)"));
        QStringList names;
        for (const Band& b : t.bands) {
            names << b.name;
            for (const Item& it : b.items) names << it.name;
        }
        // Trace: the first band takes Band1 and its first text Item1; item3 is kept; the line
        // takes Item2; the frame skips Item3, already used by item3 without regard to case, and
        // takes Item4; the text named Band2 keeps its name. The next band skips Band2 and takes
        // Band3, its text takes Item5 and Item9 is kept; BAND3 is kept although it repeats Band3
        // without regard to case; the last band takes Band4 and its picture Item6.
        QCOMPARE(names, QStringList({"Band1", "Item1", "item3", "Item2", "Item4", "Band2", "Band3", "Item5", "Item9",
                                     "BAND3", "Band4", "Item6"}));
        // Item7 is the lowest free number after Item1 to Item6; Item9 does not matter.
        QCOMPARE(t.uniqueName(QStringLiteral("Item")), QStringLiteral("Item7"));
        // The given prefix keeps its own case; Band1 to Band4 make 5 the lowest free number.
        QCOMPARE(t.uniqueName(QStringLiteral("band")), QStringLiteral("band5"));
    }

    // A number as the report prints it goes to Excel as a number when it has at most 15
    // significant digits, however long its text; longer ones and codes stay texts.
    void excelTakesNumbersByTheirDigits_data()
    {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("cell");  // as read back: numbers by repr(float)
        // Separators and trailing zeros do not count against the limit; the cell is the number
        // 12345678901.
        QTest::newRow("11 digits and separators") << QStringLiteral("12,345,678,901.00") << QStringLiteral("12345678901.0");
        QTest::newRow("negative") << QStringLiteral("-12,345,678,901.25") << QStringLiteral("-12345678901.25");
        QTest::newRow("15 digits") << QStringLiteral("1,234,567,890,123.45") << QStringLiteral("1234567890123.45");
        // Only significant digits count, so the leading zeros of the fraction do not push it over
        // 15.
        QTest::newRow("leading zeros of a fraction") << QStringLiteral("0.000000000000001") << QStringLiteral("1e-15");
        // Sixteen significant digits would lose precision as a number, so the printed text is
        // kept.
        QTest::newRow("16 digits") << QStringLiteral("12,345,678,901,234.56") << QStringLiteral("12,345,678,901,234.56");
        QTest::newRow("short") << QStringLiteral("7") << QStringLiteral("7.0");
        // A leading zero marks a code; it stays text so the zeros survive.
        QTest::newRow("code") << QStringLiteral("007") << QStringLiteral("007");
    }
    void excelTakesNumbersByTheirDigits()
    {
        QFETCH(QString, printed);
        QFETCH(QString, cell);
        PreparedReport prepared;
        PreparedPage page{210, 297, {}};
        PreparedItem label;
        label.rect = QRectF(10, 10, 30, 6);
        label.text = QStringLiteral("金额");
        PreparedItem number = label;
        number.rect.moveLeft(40);
        number.text = printed;
        page.items << label << number;
        prepared.pages << page;
        // The preview takes a hand-built prepared report of one page: a label and, right beside
        // it, the number.
        auto* w = new PreviewWindow(prepared);
        w->setAttribute(Qt::WA_DeleteOnClose);
        const QString xls = dir.filePath(QStringLiteral("digits.xls"));
        QVERIFY(w->saveAsExcel(xls));
        const QStringList sheet = readXls(xls);
        QVERIFY2(sheet.contains(QStringLiteral("金额|") + cell), qPrintable(sheet.join(u'\n')));
        w->close();
    }

    void templateRoundTrip()
    {
        Report r = orderReport();
        const QString path = dir.filePath(QStringLiteral("rt/report/order.rmf"));  // folders created
        QVERIFY(r.layout().save(path));
        Report again = orderReport();
        again.setLayout(Template());
        // Written with backslashes, as the windows name their templates.
        QVERIFY(again.loadFromFile(dir.filePath(QStringLiteral("rt")) + QStringLiteral("\\report\\order.rmf")));
        QVERIFY(again.layout() == r.layout());
        QCOMPARE(again.layout().toXml(), r.layout().toXml());
        // The template read back prepares to the same pages as the one written.
        QVERIFY(again.prepare() == r.prepare());
        // Attributes are written in a fixed order: a template saved twice is byte-identical.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), again.layout().toXml());
    }

    void preparedReportRoundTrip()
    {
        Report r = orderReport();
        PreparedReport p = r.prepare();
        // A picture travels inside the prepared report.
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        QVERIFY(img.save(&buf, "JPEG"));
        PreparedItem pic;
        pic.type = ItemType::Picture;
        pic.rect = QRectF(150, 20, 20, 20);
        pic.image = jpeg;
        p.pages[0].items << pic;
        const QString path = dir.filePath(QStringLiteral("order.rmp"));
        QVERIFY(p.save(path));
        PreparedReport back;
        QVERIFY(back.load(path));
        QCOMPARE(back.pageCount(), 2);
        // The picture's JPEG bytes survive save and load along with every text.
        QVERIFY(back == p);
    }

    void pictureFromBlobField()
    {
        QImage img(20, 10, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        QVERIFY(img.save(&buf, "JPEG"));
        // The blob parameter takes the JPEG bytes as they are.
        con->execute(QStringLiteral("insert into tp (pic) values (:p)"), {{QStringLiteral("p"), jpeg}});
        db::Query q(con.get());
        q.setSQL(QStringLiteral("select * from tp"));
        Template t;
        Band b = makeBand(BandType::MasterData, QStringLiteral("B"), 20, QStringLiteral("p"));
        Item it;
        it.type = ItemType::Picture;
        // For a picture item the bracketed field names the column holding the image bytes.
        it.text = QStringLiteral("[p.pic]");
        it.width = it.height = 20;
        b.items << it;
        t.bands << b;
        Report r;
        r.setLayout(t);
        r.setDataSet(QStringLiteral("p"), &q);
        const PreparedReport p = r.prepare();
        QCOMPARE(p.pages[0].items.size(), 1);
        QImage back;
        QVERIFY(back.loadFromData(p.pages[0].items[0].image));
        // The bytes decode back to an image of the original 20 × 10 size.
        QCOMPARE(back.size(), img.size());
    }

    void printWithoutPrinterShowsMessage()
    {
        Report r = orderReport();
        const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
        Report::setPrintRedirect(pdf);
        // With the redirect, print writes the PDF and succeeds whether or not a printer exists.
        QVERIFY(r.print());
        Report::setPrintRedirect(QString());
        QVERIFY(QFile::exists(pdf));
        // The no-printer message can only be checked on a machine with no printer.
        if (!QPrinterInfo::availablePrinters().isEmpty()) QSKIP("a printer is installed here");
        ScriptedMessages boxes;
        // Without the redirect and without printers, print fails and shows exactly that message.
        QVERIFY(!r.print());
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("没有安装打印机，无法打印。")});
    }

    // A print service that accepts and never answers (or is not there) costs a moment, not
    // the client library's time-outs: the no-printer message comes, from print() and from the
    // preview, and nothing is printed.
    void printWithHungPrintService()
    {
        QTcpServer hung;
        // The server listens but never reads or answers, so a client waiting for a reply would
        // hang.
        QVERIFY(hung.listen(QHostAddress::LocalHost));
        const QByteArray before = qgetenv("CUPS_SERVER");
        // The CUPS client takes its server from this variable; here it points at the silent local
        // port.
        qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(hung.serverPort()));
        ScriptedMessages boxes;
        Report r = orderReport();
        QVERIFY(!r.print());
        auto* w = new PreviewWindow(r);
        // The preview's print action must fail the same way and show the same message.
        w->findChild<QAction*>(QStringLiteral("acPrint"))->trigger();
        w->close();
        // One message from print() and one from the preview's action.
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("没有安装打印机，无法打印。"), QStringLiteral("没有安装打印机，无法打印。")}));
        // The earlier value is put back, or the variable removed if it was unset.
        if (before.isNull()) qunsetenv("CUPS_SERVER");
        else qputenv("CUPS_SERVER", before);
    }

    void printServerAsTheClientFindsIt_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("socket");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // No port given: 631 is used.
        QTest::newRow("host") << "print.example" << "" << "print.example" << 631;
        QTest::newRow("host and port") << "10.0.0.5:8631" << "" << "10.0.0.5" << 8631;
        // The brackets around an IPv6 address are dropped, and the port after them is kept.
        QTest::newRow("IPv6 and port") << "[::1]:700" << "" << "::1" << 700;
        // A setting starting with "/" is a local socket path; no host is set and the port stays
        // 631.
        QTest::newRow("local socket") << "/tmp/cups.sock" << "/tmp/cups.sock" << "" << 631;
    }
    void printServerAsTheClientFindsIt()
    {
        QFETCH(QString, setting);
        QFETCH(QString, socket);
        QFETCH(QString, host);
        QFETCH(int, port);
        const QByteArray before = qgetenv("CUPS_SERVER");
        qputenv("CUPS_SERVER", setting.toUtf8());
        // The variable is restored right after reading, before any check can return early.
        const PrintServer s = printServer();
        if (before.isNull()) qunsetenv("CUPS_SERVER");
        else qputenv("CUPS_SERVER", before);
        QCOMPARE(s.socketPath, socket);
        QCOMPARE(s.host, host);
        QCOMPARE(int(s.port), port);
    }

    // 页宽 fills the window's width, also once the window is laid out and when it grows.
    void pageWidthFillsTheWindow()
    {
        auto* w = new PreviewWindow(orderReport());
        w->resize(900, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // A new preview starts in page-width zoom.
        QCOMPARE(w->findChild<QComboBox*>(QStringLiteral("cbZoom"))->currentText(), QStringLiteral("页宽"));
        auto* scroll = w->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        auto* page = w->findChild<QWidget*>(QStringLiteral("pageView"));
        auto fills = [&] {
            // The page must fill the viewport's width with less than 30 pixels spare and never
            // overflow into a horizontal scroll bar.
            const int free = scroll->viewport()->width() - page->width();
            return free >= 0 && free < 30 && !scroll->horizontalScrollBar()->isVisible();
        };
        // QTRY waits until the window has been laid out and the zoom recomputed.
        QTRY_VERIFY2(fills(), qPrintable(QStringLiteral("page %1 in %2").arg(page->width()).arg(scroll->viewport()->width())));
        const double before = w->zoom();
        w->resize(1300, 700);
        QTRY_VERIFY(fills());
        // Growing the window raises the zoom, so the page keeps filling the width.
        QVERIFY(w->zoom() > before);
        w->close();
    }

    // The preview's save offers PDF beside the prepared report and writes through the engine.
    void saveOffersPdf_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::newRow("PDF filter, no suffix") << "saved" << "*.pdf" << "saved.pdf";
        QTest::newRow(".pdf typed") << "saved.PDF" << "*.rmp" << "saved.PDF";
        QTest::newRow("prepared report") << "saved" << "*.rmp" << "saved.rmp";
    }
    void saveOffersPdf()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        QTemporaryDir out;
        ScriptedFiles files;
        // The dialog answers with this path and this chosen filter.
        files.answer = out.filePath(typed);
        files.filter = filter;
        ScriptedMessages boxes;
        auto* w = new PreviewWindow(orderReport());
        // Triggering the save action opens the file dialog, which ScriptedFiles answers.
        w->findChild<QAction*>(QStringLiteral("acSave"))->trigger();
        w->close();
        QCOMPARE(files.asked.size(), 1);
        // One dialog, offering the prepared-report and PDF types in that order.
        QCOMPARE(files.asked[0].filter, QStringLiteral("报表文件|*.rmp|PDF文件|*.pdf"));
        QFile f(out.filePath(written));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(written));
        const QByteArray head = f.read(5);
        // A file counts as PDF when it starts with the "%PDF-" header, which must be true exactly
        // for names ending in pdf.
        QCOMPARE(head == "%PDF-", written.endsWith(QLatin1String("pdf"), Qt::CaseInsensitive));
        QCOMPARE(boxes.texts(), QStringList());
    }

    // The shipped purchase order template on the program's own tables and dataset names.
    void purchaseOrderTemplate()
    {
        ScriptedMessages boxes;
        OrderFixture fx;
        Report r;
        // SHD_RMF is the path of the shipped template, given when the test is built.
        QVERIFY(r.loadFromFile(QStringLiteral(SHD_RMF)));
        // The fixture supplies the datasets under the names the shipped template uses.
        fx.offer(r);
        const PreparedReport p = r.prepare();
        QCOMPARE(p.pageCount(), 1);
        const QStringList texts = p.pageTexts(0);
        for (const QString& expected :
             {QStringLiteral("华东贸易有限公司"), QStringLiteral("采  购  单"), QStringLiteral("订单号：杭州纺织11030002"),
              QStringLiteral("单据号：CG2011030002"), QStringLiteral("日    期：2011-03-05"), QStringLiteral("供应商：杭州纺织"),
              QStringLiteral("地    址：杭州市文三路1号"), QStringLiteral("电    话：0571-888"), QStringLiteral("收货人：王五"),
              QStringLiteral("业务员：李四"), QStringLiteral("送货车号：沪A12345"), QStringLiteral("物流公司：顺丰物流"),
              QStringLiteral("物流单号：SF100200"), QStringLiteral("备    注：请按期交货"), QStringLiteral("全棉斜纹布"),
              QStringLiteral("150cm"), QStringLiteral("藏青"), QStringLiteral("2.50"), QStringLiteral("12.5000"),
              QStringLiteral("31.25"), QStringLiteral("DD001"), QStringLiteral("加急"), QStringLiteral("涤纶里布"),
              QStringLiteral("12.50"), QStringLiteral("64.25"), QStringLiteral("共 2 行"), QStringLiteral("制单人：张三"),
              QStringLiteral("第 1 页 / 共 1 页")})
            QVERIFY2(texts.contains(expected), qPrintable(expected + QStringLiteral(" not in ") + texts.join(u'|')));
        // Lines of other orders must stay out of this order.
        QVERIFY(!texts.contains(QStringLiteral("旧产品")));
        // Several fields in one text, with an empty last field printed as nothing.
        QVERIFY(texts.contains(QStringLiteral("地址：上海市世纪大道100号    电话：021-5555    传真：")));
        QVERIFY(boxes.shown.isEmpty());

        // The shipped file is in the form the designer writes: saving it changes nothing.
        QFile f(QStringLiteral(SHD_RMF));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared as text, so any difference shows as readable lines when the check fails.
        QCOMPARE(QString::fromUtf8(r.layout().toXml()), QString::fromUtf8(f.readAll()));
    }

    void previewNavigatesFindsAndReprepares()
    {
        ScriptedMessages boxes;
        auto* w = new PreviewWindow(orderReport());
        w->show();
        // A new preview opens on its first page.
        QCOMPARE(w->currentPage(), 0);
        auto* label = w->findChild<QLabel*>(QStringLiteral("lbPages"));
        QVERIFY(label->text().contains(QStringLiteral("共 2 页")));
        w->findChild<QAction*>(QStringLiteral("acNext"))->trigger();
        QCOMPARE(w->currentPage(), 1);
        // On the last page the next-page action is disabled.
        QVERIFY(!w->findChild<QAction*>(QStringLiteral("acNext"))->isEnabled());
        w->findChild<QAction*>(QStringLiteral("acFirst"))->trigger();
        QCOMPARE(w->currentPage(), 0);

        // Find moves to the hit's page and marks it; the next find goes on from there.
        QVERIFY(w->findText(QStringLiteral("合计")));
        QCOMPARE(w->currentPage(), 1);
        QCOMPARE(w->prepared().pages[1].items[w->lastHit().item].text, QStringLiteral("合计：78,001.20 共12行"));
        // The find goes on from the total and lands on page 1.
        QVERIFY(w->findText(QStringLiteral("产品1")));
        QCOMPARE(w->currentPage(), 0);
        // A text found nowhere makes findText return false.
        QVERIFY(!w->findText(QStringLiteral("不存在的字")));

        // 200 percent is a zoom factor of 2.0.
        w->setZoomPercent(200);
        QVERIFY(qAbs(w->zoom() - 2.0) < 0.01);
        // A whole page in the window needs less than 2.0 here.
        w->setZoomMode(PreviewWindow::ZoomMode::WholePage);
        QVERIFY(w->zoom() < 2.0);

        // Save and open a prepared report.
        const QString rmp = dir.filePath(QStringLiteral("preview.rmp"));
        QVERIFY(w->savePrepared(rmp));
        const PreparedReport saved = w->prepared();
        // Page set-up prepares again: a taller page holds every line.
        PageSetup page = orderReport().layout().page;
        page.height = 297;
        w->applyPageSetup(page);
        // 297 mm less 20 mm of margins holds all twelve lines on one page.
        QCOMPARE(w->prepared().pageCount(), 1);
        // Opening the saved file brings back the two-page report.
        QVERIFY(w->openPrepared(rmp));
        QVERIFY(w->prepared() == saved);

        // Excel: the report's text cells, one row per printed line.
        const QList<QStringList> cells = reportCells(w->prepared());
        // Texts on one printed line form one row, in order from left to right.
        QVERIFY(cells.contains(QStringList{QStringLiteral("12. 产品12"), QStringLiteral("12,000.10")}));
        const QString xls = dir.filePath(QStringLiteral("preview"));
        // Given no suffix, saveAsExcel writes the file with ".xls" appended.
        QVERIFY(w->saveAsExcel(xls));
        QFile f(xls + QStringLiteral(".xls"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The first eight bytes must be the signature of the binary workbook format, not some
        // other file type.
        QCOMPARE(f.read(8).toHex(), QByteArray("d0cf11e0a1b11ae1"));
        QVERIFY(boxes.texts() == QStringList{});
        w->close();
    }
};

// Creates the application object QtTest needs for widgets and runs every private slot in order,
// with init before each.
QTEST_MAIN(TestReport)
#include "test_report.moc"
