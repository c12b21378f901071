/*
 * Checks the report engine's output in three ways. The first fills a 150-row SQLite table with
 * varied texts and prepares it against a multi-band template. dump flattens each page and placed
 * item into one line, and the lines are compared one by one with the recorded file. The second
 * compares textHeight with QFontMetricsF layout at box widths just around a text's one-line width.
 * The third fills two pages' item containers, one sharing the other's styles, then checks exact
 * read-back and placeholder replacement.
 */
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/report/report.h"

#include <QFile>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <bit>

using namespace report;

// The items of a multi-page report (rectangles to full precision, texts, styles) against the
// layout recorded in preparedlayout.txt (set PREPARED_LAYOUT_RECORD=FILE to write the layout the
// code gives now to FILE instead); text heights against the text laid out as it is painted; a
// page's items read back as they were placed.
namespace {

// Groups, repeated headers, stretching cells (wrapped and not, several fonts), a line and a
// frame that follow a growing band, aggregates and page numbers on a short page.
const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="210" height="148" orientation="portrait" left="10" top="8" right="10" bottom="8"/>
  <band name="Title1" type="title" height="20">
    <text name="Co" x="0" y="0" width="190" height="9" size="16" bold="1" align="center">华东贸易有限公司</text>
    <text name="Sub" x="0" y="10" width="190" height="6" size="10.5" italic="1" align="center">明细 共[COUNT(t)]行</text>
  </band>
  <band name="PageHeader1" type="pageHeader" height="7" first-page="0">
    <text x="0" y="0" width="190" height="6" size="10" bold="1">华东贸易有限公司（续）</text>
  </band>
  <band name="Header1" type="header" height="7" band="Data1">
    <text x="0" y="0" width="12" height="7" bold="1" align="center" borders="ltrb">行</text>
    <text x="12" y="0" width="34" height="7" bold="1" align="center" borders="ltrb">品名</text>
    <text x="46" y="0" width="20" height="7" bold="1" align="center" borders="ltrb">规格</text>
    <text x="66" y="0" width="44" height="7" bold="1" align="center" borders="ltrb">备注</text>
    <text x="110" y="0" width="24" height="7" bold="1" align="center" borders="ltrb">日期</text>
    <text x="134" y="0" width="20" height="7" bold="1" align="center" borders="ltrb">数量</text>
    <text x="154" y="0" width="36" height="7" bold="1" align="center" borders="ltrb">金额</text>
  </band>
  <band name="Group1" type="groupHeader" height="6" band="Data1" condition="[t.grp]">
    <text x="0" y="0" width="190" height="6" size="10" bold="1">组 [t.grp]：[COUNT(t)] 行</text>
  </band>
  <band name="Data1" type="masterData" height="6" dataset="t">
    <text x="0" y="0" width="12" height="6" align="center" borders="ltrb">[LINE]</text>
    <text x="12" y="0" width="34" height="6" wrap="1" stretch="1" borders="ltrb">[t.name]</text>
    <text x="46" y="0" width="20" height="6" size="8" wrap="1" stretch="1" valign="top" borders="ltrb">[t.model]</text>
    <text x="66" y="0" width="44" height="6" size="10.5" stretch="1" borders="ltrb">[t.note]</text>
    <text x="110" y="0" width="24" height="6" align="center" borders="ltrb">[t.d|yyyy年MM月dd日]</text>
    <text x="134" y="0" width="20" height="6" align="right" wrap="1" stretch="1" borders="ltrb">[t.qty|0.00]</text>
    <text x="154" y="0" width="36" height="6" align="right" bold="1" wrap="1" stretch="1" borders="ltrb">[t.amount|#,##0.00]</text>
    <line x="0" y="6" width="190" height="0" line-width="0.3"/>
    <frame x="0" y="0" width="190" height="6" line-width="0.1"/>
  </band>
  <band name="GroupFooter1" type="groupFooter" height="6" band="Data1">
    <text x="0" y="0" width="134" height="6" align="right">小计 [t.grp]</text>
    <text x="134" y="0" width="20" height="6" align="right">[SUM(t.qty)|0.00]</text>
    <text x="154" y="0" width="36" height="6" align="right">[SUM(t.amount)|#,##0.00]</text>
  </band>
  <band name="Footer1" type="footer" height="7" band="Data1">
    <text x="0" y="0" width="134" height="7" bold="1" align="center" borders="ltrb">合    计</text>
    <text x="134" y="0" width="20" height="7" bold="1" align="right" borders="ltrb">[SUM(t.qty)|0.00]</text>
    <text x="154" y="0" width="36" height="7" bold="1" align="right" borders="ltrb">[SUM(t.amount)|#,##0.00]</text>
  </band>
  <band name="Summary1" type="summary" height="8">
    <text x="0" y="0" width="190" height="8" size="12" wrap="1" stretch="1">最大 [MAX(t.amount)|0.00] 最小 [MIN(t.amount)|0.00] 平均 [AVG(t.qty)|0.000] [t.name] [nosuch.field] [t.nosuch]</text>
  </band>
  <band name="PageFooter1" type="pageFooter" height="6">
    <text x="50" y="0" width="90" height="6" size="8" align="center">第 [PAGE] 页 / 共 [PAGES] 页</text>
  </band>
</report>
)";

// Names, models and notes of every length around the cells' widths, in the scripts a report
// meets: Chinese, Latin words and unbroken runs, digits, text the font lacks, line breaks, tabs.
QString nameOf(int i)
{
    static const QStringList pieces{QStringLiteral("全棉"), QStringLiteral("斜纹布"), QStringLiteral("Cotton "),
                                    QStringLiteral("涤纶"), QStringLiteral("ABCDEFGHIJKLMNOP"), QStringLiteral("里布"),
                                    QStringLiteral("wide twill "), QStringLiteral("150cm"), QStringLiteral("（加厚）")};
    QString s;
    // Joins 1 to 13 pieces, stepping 5 through the list from i: i = 2 takes pieces 2, 7 and 3,
    // giving "Cotton 150cm涤纶".
    for (int k = 0; k <= i % 13; ++k) s += pieces[(i + k * 5) % pieces.size()];
    return s;
}

QString modelOf(int i)
{
    // Nine kinds in turn by i % 9, among them a right-to-left script, an emoji outside the BMP,
    // only spaces, tabs, a line break and, in the default case, an empty string.
    switch (i % 9) {
    case 0: return QStringLiteral("145cm");
    // Between 1 and 11 copies: i = 1 gives 2, and i = 10 gives 11.
    case 1: return QString(i % 11 + 1, QChar(u'宽'));
    case 2: return QStringLiteral("12 x 34 x 56 mm");
    case 3: return QStringLiteral("مرحبا بالعالم");
    case 4: return QStringLiteral("😀 色 %1").arg(i);
    case 5: return QStringLiteral("   ");
    case 6: return QStringLiteral("a\tb\tc");
    case 7: return QStringLiteral("第一行\n第二行");
    default: return QString();
    }
}

QString noteOf(int i)
{
    // The checks go in order, so a multiple of 7 always gets the three-line note; otherwise the
    // count of 备 is i % 23, and for i = 115 that gives an empty note.
    if (i % 7 == 0) return QStringLiteral("加急\n请按期交货\n第三行");
    if (i % 5 == 0) return QString(i % 23, QChar(u'备'));
    if (i % 3 == 0) return QStringLiteral("Ünïcödé Straße ÄÖÜ façade");
    return QStringLiteral("备注%1").arg(i);
}

QString num(double v)
{
    // 17 significant digits identify every double exactly, so the dump shows any change down to
    // the last bit.
    return QString::number(v, 'g', 17);
}

QString escaped(QString s)
{
    // Backslashes are doubled first so the escapes added after them stay distinct; a text then
    // never spans lines in the dump.
    return s.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
}

// One line per page and per item, every field of the item.
QStringList dump(const PreparedReport& p)
{
    QStringList out;
    for (const auto& pg : p.pages) {
        out << QStringLiteral("page %1 %2").arg(num(pg.width), num(pg.height));
        for (const PreparedItem& it : pg.items) {
            // Fields in a fixed order; the three style flags pack into the values 1, 2 and 4, and
            // a picture contributes its byte count, not its bytes.
            out << QStringList{QString::number(int(it.type)), num(it.rect.x()), num(it.rect.y()), num(it.rect.width()),
                               num(it.rect.height()), num(it.lineWidth), it.font.family, num(it.font.size),
                               QString::number(int(it.font.bold) | int(it.font.italic) << 1 | int(it.font.underline) << 2),
                               QString::number(int(it.align)), QString::number(int(it.valign)),
                               QString::number(int(it.wordWrap)), QString::number(it.borders),
                               QString::number(int(it.keepAspect)), QString::number(it.image.size()), escaped(it.text)}
                       .join(u'|');
        }
    }
    return out;
}

}  // namespace

class TestPreparedLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The height of a text in boxes from well under to well over its width on one line: as
    // the text laid out at the painted size gives it, to the last bit.
    void textHeightAsLaidOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("wrap");
        QTest::newRow("chinese") << QStringLiteral("杭州纺织有限公司") << 9.0 << false << true;
        QTest::newRow("latin words") << QStringLiteral("wide twill cotton 150cm") << 9.0 << false << true;
        QTest::newRow("number bold") << QStringLiteral("1,234,567.89") << 9.0 << true << true;
        QTest::newRow("mixed 10.5") << QStringLiteral("涤纶里布 ABC-123（加厚）") << 10.5 << false << true;
        QTest::newRow("spaces") << QStringLiteral("a  b   c    ") << 8.0 << false << true;
        QTest::newRow("not wrapped") << QStringLiteral("全棉斜纹布 Cotton") << 16.0 << true << false;
        QTest::newRow("line break") << QStringLiteral("第一行\n第二行") << 9.0 << false << true;
        QTest::newRow("font lacks") << QStringLiteral("مرحبا 色") << 9.0 << false << true;
    }

    void textHeightAsLaidOut()
    {
        QFETCH(QString, text);
        QFETCH(double, size);
        QFETCH(bool, bold);
        QFETCH(bool, wrap);
        Font font;
        font.size = size;
        font.bold = bold;
        // The font and box as items are painted: pixel size in 1/100 mm, 0.6 mm padding.
        QFont painted(font.family);
        // Points to 1/100 mm: 9 pt is 3.175 mm, which is 317.5 and rounds to 318.
        painted.setPixelSize(qRound(size * 25.4 / 72.0 * 100));
        painted.setBold(bold);
        painted.setHintingPreference(QFont::PreferNoHinting);
        painted.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
        const QFontMetricsF fm(painted);
        // The text's width on one line, in 1/100 mm.
        const double natural = fm.horizontalAdvance(text);
        const int flags = Qt::AlignLeft | Qt::AlignTop | (wrap ? Qt::TextWordWrap : 0);
        // Factors cluster around 1.0, where a wrapped text goes from one line to two.
        for (const double f : {0.5, 0.9, 0.99, 0.995, 0.999, 1.0, 1.0005, 1.001, 1.005, 1.01, 1.1, 3.0}) {
            // Box width in mm with 1.2 mm added; the layout width takes it off again in 1/100 mm,
            // at least 1. A natural advance of 2000 at 0.5 gives 11.2 mm and a layout width of
            // 1000.
            const double width = natural * f / 100 + 1.2;
            // The height laid out at that width with no limit below, in 1/100 mm.
            const double laidOut = fm.boundingRect(QRectF(0, 0, qMax(1.0, (width - 1.2) * 100), 1e9), flags, text).height();
            QCOMPARE(textHeight(text, font, width, wrap), laidOut / 100 + 0.6);
        }
    }

    // Items of every kind and shape, read back whole, in order and one by one; a text replaced
    // in the items that hold it only.
    void pageItemsReadBack()
    {
        QList<PreparedItem> placed;
        PreparedItem text;
        text.rect = QRectF(10, 20, 30, 6);
        text.text = QStringLiteral("ABC 1.00");
        text.borders = BorderAll;
        placed << text;
        text.text = QStringLiteral("华东 \u00e9 😀");  // beyond Latin-1, a surrogate pair
        text.rect.setHeight(12.345678901234567);          // a stretched cell on the same row
        placed << text;
        text.text.clear();
        text.rect = QRectF(-0.0, 26.5, 30, 6);            // empty text, a new row, minus zero
        placed << text;
        PreparedItem line;
        line.type = ItemType::Line;
        line.rect = QRectF(10, 26.5, 190, 0);
        line.lineWidth = 0.3;
        placed << line;
        PreparedItem picture;
        picture.type = ItemType::Picture;
        picture.rect = QRectF(0, 1e-9, 20, 20);
        picture.keepAspect = false;
        // The size 8 is passed so the array keeps its embedded zero byte and the bytes after it.
        picture.image = QByteArray("\x89PNG\0\1\2", 8);
        placed << picture;
        text.rect = QRectF(10, 20, 30, 6);  // the first style again, on an earlier row
        // The text holds the placeholder run that replaceInTexts swaps out later.
        text.text = QStringLiteral("第 1 页 共 \uE000PAGES\uE001 页");
        text.font.bold = true;
        placed << text;

        PreparedPage first, second;
        for (const PreparedItem& it : placed) first.items << it;
        // Set before any item is added, so the second page reuses the first page's styles; its
        // items must still read back the same.
        second.items.shareStylesWith(first.items);
        for (const PreparedItem& it : placed) second.items << it;
        for (const PreparedPage* page : {&first, &second}) {
            QCOMPARE(page->items.toList(), placed);
            // Checked both as a whole list and item by item through the index operator.
            for (int i = 0; i < placed.size(); ++i) QCOMPARE(page->items[i], placed[i]);
            // Bit patterns are compared because -0.0 == 0.0 is true for doubles.
            QCOMPARE(std::bit_cast<quint64>(page->items[2].rect.x()), std::bit_cast<quint64>(-0.0));
        }
        QVERIFY(first == second);

        // Only the last item holds the placeholder; the first page keeps its text even though the
        // pages share styles, so the two pages differ.
        second.items.replaceInTexts(QStringLiteral("\uE000PAGES\uE001"), QStringLiteral("12"));
        placed.last().text = QStringLiteral("第 1 页 共 12 页");
        QCOMPARE(second.items.toList(), placed);
        QVERIFY(!(first == second));
    }

    void multiPageReportKeepsItsItems()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("layout.db"));
        QFile(file).open(QIODevice::WriteOnly);
        db::Connection con(QStringLiteral("layout"));
        con.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file);
        con.open();
        con.execute(QStringLiteral("create table t (id integer primary key, grp text, name text, model text, note text, "
                                   "d date, qty decimal(12,2), amount decimal(14,2))"));
        con.close();
        con.open();
        // 150 rows grouped by i / 40: 组0 to 组2 hold 40 rows each and 组3 holds the last 30.
        for (int i = 0; i < 150; ++i)
            con.execute(QStringLiteral("insert into t (grp, name, model, note, d, qty, amount) values (:g, :n, :s, :o, :d, :q, :a)"),
                        {{QStringLiteral("g"), QStringLiteral("组%1").arg(i / 40)},
                         {QStringLiteral("n"), nameOf(i)},
                         {QStringLiteral("s"), modelOf(i)},
                         {QStringLiteral("o"), noteOf(i)},
                         {QStringLiteral("d"), QDate(2025, 1, 1).addDays(i * 3).toString(Qt::ISODate)},
                         {QStringLiteral("q"), (i % 17) * 125 + 5},
                         {QStringLiteral("a"), qint64(i) * 1234567 % 99999999}});
        db::Query q(&con);
        // Ordered by group and then id, so rows stay in insertion order within a group.
        q.setSQL(QStringLiteral("select * from t order by grp, id"));
        Template t;
        QVERIFY(t.fromXml(kTemplate));
        Report r;
        r.setLayout(t);
        r.setDataSet(QStringLiteral("t"), &q);
        const QStringList actual = dump(r.prepare());

        const QByteArray record = qgetenv("PREPARED_LAYOUT_RECORD");
        // Record mode writes the current dump with a final newline and skips the comparison.
        if (!record.isEmpty()) {
            QFile out(QString::fromLocal8Bit(record));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write((actual.join(u'\n') + u'\n').toUtf8());
            QSKIP("layout recorded");
        }
        QFile in(QStringLiteral(PREPARED_LAYOUT));
        QVERIFY(in.open(QIODevice::ReadOnly));
        // SkipEmptyParts drops the empty part after the final newline; dump itself never yields an
        // empty line.
        const QStringList expected = QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(!expected.isEmpty());
        // Comparing line by line first reports the first page or item that differs; the count
        // check then catches extra or missing lines.
        for (int i = 0; i < qMin(actual.size(), expected.size()); ++i) QCOMPARE(actual[i], expected[i]);
        QCOMPARE(actual.size(), expected.size());
    }
};

// Creates the application and runs the slots; the moc include serves the Q_OBJECT class declared
// in this file.
QTEST_MAIN(TestPreparedLayout)
#include "test_preparedlayout.moc"
