#include "infofixture.h"
#include "masterdata/basecustomer.h"
#include "masterdata/lookupprocus.h"
#include "platform/os/guarded.h"
#include "platform/widgets/dbtreelist.h"

#include <QTabWidget>
#include <QTreeView>

namespace {

// Areas 01 with 01-02, an unrelated 010, and 02; suppliers in each, one without an area and
// one with a quote in its name.
const char* kData =
    "insert into tArea (fID,fParentID,fCode,fName,fParentCode) values (1,0,'01','华东',''),(2,1,'01-02','上海','01-'),"
    "  (3,0,'010','海外',''),(4,0,'02','华南','');"
    "insert into tCustomer (fID,fCode,fName,fAreaID,fAreaCode) values (11,'S1','一号',1,'01'),(12,'S2','二号',2,'01-02'),"
    "  (13,'S3','三号',3,'010'),(14,'S4','四号',0,''),(15,'S5','O''Brien 贸易',4,'02')";

struct Suppliers : InfoFixture<TfrmBaseCustomer> {
    explicit Suppliers(bool data = true)
    {
        if (data)
            sql(QString::fromUtf8(kData));
    }
    QStringList codes() const
    {
        QStringList c;
        db::Query* q = list();
        const int f = q->fieldIndex(QStringLiteral("fCode"));
        for (int r = 0; r < q->recordCount(); ++r)
            c << q->valueAt(r, f).toString();
        c.sort();
        return c;
    }
    widgets::DBTreeList* tree() const { return window->findChild<widgets::DBTreeList*>(QStringLiteral("dxDBTreeList1")); }
    // Clicks the area of the code in the tree.
    void chooseArea(const QString& code) const
    {
        auto* areas = window->findChild<db::Query*>(QStringLiteral("QTypeTree"));
        const int f = areas->fieldIndex(QStringLiteral("fCode"));
        for (int r = 0; r < areas->recordCount(); ++r)
            if (areas->valueAt(r, f).toString() == code)
                tree()->setCurrentIndex(tree()->nodeOfRow(r));
    }
    // Clicks the node of the area in the tree with the mouse.
    void clickArea(const QString& code) const
    {
        auto* areas = window->findChild<db::Query*>(QStringLiteral("QTypeTree"));
        const int f = areas->fieldIndex(QStringLiteral("fCode"));
        for (int r = 0; r < areas->recordCount(); ++r)
            if (areas->valueAt(r, f).toString() == code)
                QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(tree()->nodeOfRow(r)).center());
    }
    TfrmLookupProCus* dialog() const { return frmLookupProCus; }
    void search(const QVariant& area, const QString& code, const QString& name) const
    {
        dialog()->lktvArea->setValue(area);
        dialog()->edtCode->setText(code);
        dialog()->edtName->setText(name);
        dialog()->btOk->click();
    }
};

}  // namespace

class TestBaseCustomer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The window opens on every supplier, with its search dialog shown beside it; 取消 hides the
    // dialog and 过滤 brings it back with the criteria last typed.
    void openingShowsTheSearch()
    {
        Suppliers f;
        TfrmBaseCustomer* w = f.open();
        QCOMPARE(w->windowTitle(), QStringLiteral("供应商基础资料"));
        QCOMPARE(f.codes(), (QStringList{"S1", "S2", "S3", "S4", "S5"}));
        QVERIFY(f.dialog() && f.dialog()->isVisible());
        QCOMPARE(f.dialog()->windowTitle(), QStringLiteral("检索"));
        QVERIFY(f.dialog()->edtName->text().isEmpty());
        QVERIFY(f.action("acFilter")->isVisible());
        QVERIFY(!f.tree()->acceptDrops());  // the area tree only chooses: it never writes areas
        f.dialog()->edtName->setText(QStringLiteral("号"));
        f.dialog()->btCancel->click();
        QVERIFY(!f.dialog()->isVisible());
        QVERIFY(f.dialog());
        f.trigger("acFilter");
        QVERIFY(f.dialog()->isVisible());
        QCOMPARE(f.dialog()->edtName->text(), QStringLiteral("号"));
    }

    // An area lists its own suppliers and those of its sub-areas, not those of an area whose
    // code merely begins with its code.
    void areaFilter_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("01 with 01-02, without 010") << "01" << QStringList{"S1", "S2"};
        QTest::newRow("010") << "010" << QStringList{"S3"};
        QTest::newRow("01-02") << "01-02" << QStringList{"S2"};
    }
    void areaFilter()
    {
        QFETCH(QString, area);
        QFETCH(QStringList, codes);
        Suppliers f;
        f.open();
        f.chooseArea(QStringLiteral("02"));
        f.chooseArea(area);
        QCOMPARE(f.codes(), codes);
    }

    // A new supplier takes the focused area and is in use; with no areas it has area 0.
    void newSupplierDefaults_data()
    {
        QTest::addColumn<bool>("areas");
        QTest::newRow("area 01 focused") << true;
        QTest::newRow("no areas") << false;
    }
    void newSupplierDefaults()
    {
        QFETCH(bool, areas);
        Suppliers f(areas);
        TfrmBaseCustomer* w = f.open();
        if (areas)
            f.chooseArea(QStringLiteral("01"));
        auto* pages = w->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        pages->setCurrentIndex(2);
        f.trigger("acNew");
        QCOMPARE(f.field("fAreaID").asInteger(), areas ? 1 : 0);
        if (areas)
            QCOMPARE(f.field("fAreaCode").asString(), QStringLiteral("01"));
        else
            QVERIFY(f.field("fAreaCode").isNull());
        QVERIFY(f.field("fStatus").asBoolean());
        QCOMPARE(pages->currentIndex(), 0);
        f.field("fCode").setAsString(QStringLiteral("n1"));
        f.field("fName").setAsString(QStringLiteral("新供应商"));
        f.trigger("acSave");
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.value(QStringLiteral("select fAreaCode||'/'||fStatus from tCustomer where fCode='n1'")).toString(),
                 areas ? QStringLiteral("01/1") : QStringLiteral("/1"));
    }

    // The highlighted node is the filter in force: none at first (every supplier, a new one
    // without an area); a click on a node chooses it, also the first node and a node that was
    // highlighted before a search.
    void highlightedAreaIsTheFilter_data()
    {
        QTest::addColumn<QStringList>("steps");   // an area's code: a click on it; "search": an empty search
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("areaCode");    // the chosen area, shown and given to a new supplier
        const QStringList all{"S1", "S2", "S3", "S4", "S5"};
        QTest::newRow("first view") << QStringList{} << all << "";
        QTest::newRow("click on the first node") << QStringList{"01"} << QStringList{"S1", "S2"} << "01";
        QTest::newRow("a search clears the highlight") << QStringList{"01", "search"} << all << "";
        QTest::newRow("then a click on the same node") << QStringList{"01", "search", "01"} << QStringList{"S1", "S2"} << "01";
    }
    void highlightedAreaIsTheFilter()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, codes);
        QFETCH(QString, areaCode);
        Suppliers f;
        f.open();
        for (const QString& step : steps) {
            if (step == QLatin1String("search"))
                f.search(QVariant(), QString(), QString());
            else
                f.clickArea(step);
        }
        QCOMPARE(f.codes(), codes);
        const QModelIndex highlighted = f.tree()->currentIndex();
        QCOMPARE(highlighted.isValid() ? highlighted.siblingAtColumn(0).data().toString() : QString(), areaCode);
        f.trigger("acNew");
        QCOMPARE(f.field("fAreaID").asInteger(), areaCode.isEmpty() ? 0 : 1);
        QCOMPARE(f.field("fAreaCode").asString(), areaCode);
    }

    // Code and name anywhere, the area with its sub-areas; typed texts are values, a quote is
    // just a character. The list shows what the search found, never a failed search.
    void search_data()
    {
        QTest::addColumn<QVariant>("area");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("nothing: every supplier") << QVariant() << "" << "" << QStringList{"S1", "S2", "S3", "S4", "S5"};
        QTest::newRow("area 01") << QVariant(1) << "" << "" << QStringList{"S1", "S2"};
        QTest::newRow("area 01 and a name") << QVariant(1) << "" << "二" << QStringList{"S2"};
        QTest::newRow("code fragment") << QVariant() << " 3 " << "" << QStringList{"S3"};
        QTest::newRow("a quote in the name") << QVariant() << "" << "O'Brien" << QStringList{"S5"};
        QTest::newRow("a quote matching nothing") << QVariant() << "'" << "" << QStringList{};
        // Longer than SQLite takes in a search: searched, nothing holds it.
        QTest::newRow("32767 Chinese characters") << QVariant() << "" << QString(32767, QChar(0x534E)) << QStringList{};
    }
    void search()
    {
        QFETCH(QVariant, area);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QStringList, codes);
        Suppliers f;
        f.open();
        f.search(area, code, name);
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join(QLatin1Char('|'))));
        QVERIFY(f.list()->isActive());
        QCOMPARE(f.codes(), codes);
        QVERIFY(!f.dialog()->isVisible());
    }

    // While a supplier is edited, the area tree and the search are disabled (neither drops the
    // edit), the boxes are editable and the area picker opens; afterwards all is as before.
    void editing()
    {
        Suppliers f;
        TfrmBaseCustomer* w = f.open();
        auto* paySum = w->findChild<widgets::DBEdit*>(QStringLiteral("DBedtPaySum"));
        auto* picker = w->findChild<widgets::DBTreePicker*>(QStringLiteral("dxDBLookupTreeView1"));
        QVERIFY(paySum->isDataReadOnly());
        picker->dropDown();
        QVERIFY(!picker->isDroppedDown());
        f.trigger("acModify");
        QVERIFY(!f.tree()->isEnabled());
        QVERIFY(!f.dialog()->btOk->isEnabled());
        QVERIFY(!paySum->isDataReadOnly());
        picker->dropDown();
        QVERIFY(picker->isDroppedDown());
        picker->closeUp(false);
        f.field("fName").setAsString(QStringLiteral("一号改"));
        f.search(QVariant(), QStringLiteral("S5"), QString());
        QCOMPARE(f.list()->state(), db::DataSetState::Edit);
        QCOMPARE(f.codes().size(), 5);
        // Its own code: saved without a word.
        f.field("fCode").setAsString(QStringLiteral("S1"));
        f.trigger("acSave");
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.value(QStringLiteral("select fName from tCustomer where fCode='S1'")).toString(), QStringLiteral("一号改"));
        QVERIFY(f.tree()->isEnabled());
        QVERIFY(f.dialog()->btOk->isEnabled());
        QVERIFY(paySum->isDataReadOnly());
    }

    // The supplier messages: required code and name, duplicate code.
    void checks()
    {
        Suppliers f;
        f.open();
        f.trigger("acNew");
        f.trigger("acSave");
        os::guarded([&] { f.field("fCode").setAsString(QStringLiteral("S2")); });
        f.field("fCode").setAsString(QStringLiteral("S9"));
        f.trigger("acSave");
        QCOMPARE(f.messages.texts(), (QStringList{"客户编号不能为空，请重新输入！", "供应商编码重复，请重新输入",
                                                  "客户名称不能为空，请重新输入！"}));
        QCOMPARE(f.count(QStringLiteral("tCustomer")), 5);
    }

    // Codes compare as the program compares them, in the window's check and in the database:
    // blanks at either end and case do not count; a code is stored without its blanks.
    void blankCodes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // empty: refused as a duplicate of S1
        QTest::newRow("S1 and a blank") << "S1 " << "";
        QTest::newRow("a blank and S1") << " S1" << "";
        QTest::newRow("s1") << "s1" << "";
        QTest::newRow("S9 between blanks") << " S9 " << "S9";
    }
    void blankCodes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Suppliers f;
        TfrmBaseCustomer* w = f.open();
        f.trigger("acNew");
        w->activateWindow();
        w->findChild<QLineEdit*>(QStringLiteral("dbedtCode"))->setFocus();
        for (const QChar ch : typed)
            QTest::keyClick(w->window()->windowHandle(), ch.toLatin1());
        QTest::keyClick(w->window()->windowHandle(), Qt::Key_Tab);
        f.field("fName").setAsString(QStringLiteral("九号"));
        f.trigger("acSave");
        if (stored.isEmpty()) {
            QCOMPARE(f.messages.texts().value(0), QStringLiteral("供应商编码重复，请重新输入"));
            QCOMPARE(f.count(QStringLiteral("tCustomer")), 5);
            QCOMPARE(f.list()->state(), db::DataSetState::Insert);
        } else {
            QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.lastText()));
            QCOMPARE(f.value(QStringLiteral("select fCode from tCustomer where fName = '九号'")).toString(), stored);
        }
        // The database refuses the code as typed, beside the stored one.
        bool refused = false;
        try {
            f.check->execute(QStringLiteral("insert into tCustomer (fCode, fName) values (:c, '另一个')"),
                             {{QStringLiteral("c"), typed}});
        } catch (const db::DatabaseError&) {
            refused = true;
        }
        QVERIFY(refused);
    }

    // Clicking another supplier while a new one is entered: untouched (only its defaults) it is
    // dropped, complete it is saved, incomplete it stays with the check's message.
    void gridLeavesNewRow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("untouched: dropped") << "" << "" << 5 << QStringList{};
        QTest::newRow("complete: saved") << "S7" << "七号" << 6 << QStringList{};
        QTest::newRow("no name: stays") << "S7" << "" << 5 << QStringList{"客户名称不能为空，请重新输入！"};
    }
    void gridLeavesNewRow()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(int, rows);
        QFETCH(QStringList, messages);
        Suppliers f;
        TfrmBaseCustomer* w = f.open();
        f.chooseArea(QStringLiteral("01"));
        f.trigger("acNew");
        if (!code.isEmpty())
            f.field("fCode").setAsString(code);
        if (!name.isEmpty())
            f.field("fName").setAsString(name);
        auto* grid = w->findChild<widgets::DBGrid*>(QStringLiteral("DBGrid1"));
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {},
                          grid->view()->visualRect(grid->model()->indexOfRow(0, 0)).center());
        QCOMPARE(f.messages.texts(), messages);
        QCOMPARE(f.count(QStringLiteral("tCustomer")), rows);
        QCOMPARE(f.list()->isEditing(), !messages.isEmpty());
        if (messages.isEmpty())
            QCOMPARE(f.field("fCode").asString(), QStringLiteral("S1"));
    }

    // The area picker sets the area code with the area.
    void areaPicker()
    {
        Suppliers f;
        f.open();
        f.trigger("acModify");
        f.field("fAreaID").setAsInteger(2);
        QCOMPARE(f.field("fAreaCode").asString(), QStringLiteral("01-02"));
        f.field("fAreaID").setAsInteger(99);
        QCOMPARE(f.field("fAreaCode").asString(), QStringLiteral("01-02"));
    }
};

QTEST_MAIN(TestBaseCustomer)
#include "test_basecustomer.moc"
