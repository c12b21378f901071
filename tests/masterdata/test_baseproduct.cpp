#include "data/global.h"
#include "infofixture.h"
#include "masterdata/baseproduct.h"
#include "masterdata/lookupproduct.h"
#include "masterdata/productfilter.h"
#include "masterdata/productpicture.h"
#include "picturefiles.h"
#include "support/failingcommits.h"
#include "platform/os/filedialogs.h"
#include "platform/os/guarded.h"

#include <QBuffer>
#include <optional>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QTemporaryDir>

namespace {

// Categories 001 > 00101, 002 and an empty 003; products 10 (001), 11 and 12 (00101), 13 (002).
// Bills of materials: 10 holds 11, 11 holds 12, 13 holds 12 and 11.
const char* kFixture =
    "insert into tProductType (fID, fParentID, fCode, fName, fParentCode) values (2, 1, '00101', '螺丝类', '001');"
    "insert into tProductType (fID, fParentID, fCode, fName) values (3, 0, '002', '配件');"
    "insert into tProductType (fID, fParentID, fCode, fName) values (4, 0, '003', '空类');"
    "insert into tUnits (fName) values ('个');"
    "insert into tUnits (fName) values ('套');"
    "insert into tProduct (fID, fTypeID, fTypeCode, fCode, fName, fSpec, fUnitsName, fStatus, fIsPackage, fPrePrice)"
    " values (10, 1, '001', 'P10', '整机', 'X1', '套', 1, 1, 123450);"
    "insert into tProduct (fID, fTypeID, fTypeCode, fCode, fName, fUnitsName, fStatus, fIsPackage)"
    " values (11, 2, '00101', 'P11', '支架', '个', 1, 0);"
    "insert into tProduct (fID, fTypeID, fTypeCode, fCode, fName, fUnitsName, fStatus, fIsPackage)"
    " values (12, 2, '00101', 'P12', '螺丝', '个', 1, 0);"
    "insert into tProduct (fID, fTypeID, fTypeCode, fCode, fName, fColor, fUnitsName, fStatus, fIsPackage, fRetailPrice)"
    " values (13, 3, '002', 'A13', 'O''Neil 管', '红', '个', 1, 1, 990);"
    "insert into tBOM (fParentID, fPartID, fQty) values (10, 11, 100);"
    "insert into tBOM (fParentID, fPartID, fQty) values (11, 12, 400);"
    "insert into tBOM (fParentID, fPartID, fQty) values (13, 12, 200);"
    "insert into tBOM (fParentID, fPartID, fQty) values (13, 11, 300)";

// Answers file dialogs from a script and records them; installed while it lives.
class ScriptedFiles : public os::FileDialogPresenter {
public:
    ScriptedFiles() { previous_ = os::setFileDialogPresenter(this); }
    ~ScriptedFiles() override { os::setFileDialogPresenter(previous_); }
    QString present(const os::FileDialogRequest& r) override
    {
        asked << r;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QStringList answers;
    QList<os::FileDialogRequest> asked;

private:
    os::FileDialogPresenter* previous_ = nullptr;
};

struct ProductFixture : InfoFixture<TfrmBaseProduct> {
    ScriptedFiles files;
    QTemporaryDir dir;

    ProductFixture()
    {
        sql(QString::fromUtf8(kFixture));
        frmBaseProduct = open();  // as the window's factory does
    }
    ~ProductFixture() { TfrmBase::modalHook = nullptr; }

    template <class T> T* child(const char* name) const { return window->findChild<T*>(QLatin1String(name)); }
    db::Query* query(const char* name) const { return child<db::Query>(name); }
    db::Query* bom() const { return query("QBOM"); }
    db::Query* image() const { return query("QProductImage"); }
    QStringList listCodes() const
    {
        QStringList codes;
        db::Query* q = list();
        if (q->isActive())
            for (int r = 0; r < q->recordCount(); ++r)
                codes << q->valueAt(r, q->fieldIndex("fCode")).toString();
        codes.sort();
        return codes;
    }
    // Focuses a category in the tree as a click would.
    void chooseCategory(int id)
    {
        auto* tree = child<widgets::DBTreeList>("dxDBTreeList1");
        db::Query* types = query("QTypeTree");
        for (int r = 0; r < types->recordCount(); ++r)
            if (types->valueAt(r, types->fieldIndex("fID")).toInt() == id)
                tree->setCurrentIndex(tree->nodeOfRow(r));
    }
    void edit(int productId)
    {
        QVERIFY(list()->locate(QStringLiteral("fID"), productId));
        trigger("acModify");
        QCOMPARE(list()->state(), db::DataSetState::Edit);
    }
    // Assigns a part to the current line as the part cell does (its data source starts the edit).
    void setPart(int partId)
    {
        os::guarded([&] {
            if (!bom()->isEditing())
                bom()->edit();
            bom()->fieldByName("fPartID").setAsInteger(partId);
        });
    }
    void addLine(int partId)
    {
        trigger("acAddLine");
        setPart(partId);
    }
    QList<int> savedParts(int productId)
    {
        QList<int> parts;
        db::Query q(check.get());
        q.setSQL(QStringLiteral("select fPartID from tBOM where fParentID = :p order by fPartID"));
        q.setParam(QStringLiteral("p"), productId);
        q.open();
        for (q.first(); !q.eof(); q.next())
            parts << int(q.fieldByName("fPartID").asInteger());
        return parts;
    }
    QByteArray savedPicture(int productId)
    {
        return value(QStringLiteral("select fImage from tProductImage where fProductID = %1").arg(productId)).toByteArray();
    }
    void selectPicture(const QString& path)
    {
        files.answers << path;
        child<QPushButton>("btSelectPic")->click();
    }
};

}  // namespace

class TestBaseProduct : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensOnFirstCategoryWithNewDefaults();
    void duplicateCode();
    void categoryBoxAndCopyKeepBothCategoryColumns();
    void refusedSaveAfterBomChangeWritesNothing();
    void failedWriteRollsBackProductLinesAndPicture_data();
    void failedWriteRollsBackProductLinesAndPicture();
    void closeWithYesSavesBomLines();
    void partChecksAndLinesWithoutPart();
    void copyBomSkipsConflictingPart();
    void partCellChoosesThroughProductBox();
    void partTypedThenTabMovesToQuantity();
    void tabFromLastBomCellPassesToolButtonsBy();
    void quantityReadsOneWayWhenSaved_data();
    void quantityReadsOneWayWhenSaved();
    void picture_data();
    void picture();
    void pictureSaveAsAndDelete();
    void searchDialog();
    void searchClearsTheHighlightedCategory();
    void cancelDropsLinesAndPendingPicture();
};

// The window opens on category 001 (lowest code) and its subcategory, with the search dialog;
// 新增 prefills the code and the category from the tree's node and ticks both flags.
void TestBaseProduct::opensOnFirstCategoryWithNewDefaults()
{
    ProductFixture f;
    QCOMPARE(f.listCodes(), (QStringList{"P10", "P11", "P12"}));
    QVERIFY(frmLookupProduct && frmLookupProduct->isVisible());
    QCOMPARE(frmBaseProduct.data(), f.window.data());
    auto* box = f.child<widgets::DBTreePicker>("dxDBLookupTreeView1");
    QVERIFY(!box->canDropDown());

    f.chooseCategory(2);
    QCOMPARE(f.listCodes(), (QStringList{"P11", "P12"}));
    f.trigger("acNew");
    QCOMPARE(f.list()->state(), db::DataSetState::Insert);
    QCOMPARE(f.field("fCode").asString(), QStringLiteral("00101"));
    QCOMPARE(f.field("fTypeCode").asString(), QStringLiteral("00101"));
    QCOMPARE(f.field("fTypeID").asInteger(), 2);
    QVERIFY(f.field("fStatus").asBoolean() && f.field("fIsPackage").asBoolean());
    QVERIFY(box->canDropDown());
    QVERIFY(!f.action("acCopy")->isEnabled());
    QVERIFY(!f.action("acAddLine")->isEnabled());  // a new product has no bill of materials yet
    QVERIFY(!f.child<widgets::DBTreeList>("dxDBTreeList1")->isEnabled());
    QVERIFY(!frmLookupProduct->findChild<QPushButton*>("btOk")->isEnabled());

    // The required fields, in order; then a new product writes its row alone.
    f.trigger("acSave");
    QCOMPARE(f.messages.lastText(), QStringLiteral("产品名称不能为空，请重新输入！"));
    f.field("fName").setAsString(QStringLiteral("垫片"));
    f.trigger("acSave");
    QCOMPARE(f.messages.lastText(), QStringLiteral("计量单位不能为空，请重新输入！"));
    QVERIFY(f.child<widgets::DBLookupCombo>("dblkUnits")->choose(0));
    f.field("fCode").setAsString(QStringLiteral("00101-9"));
    f.trigger("acSave");
    QCOMPARE(f.list()->state(), db::DataSetState::Browse);
    QCOMPARE(f.value("select fTypeID || fTypeCode || fUnitsName from tProduct where fCode = '00101-9'").toString(),
             QStringLiteral("200101个"));
    QVERIFY(!f.inTransaction());
    // The part list is read when the bill of materials is shown, and offers the saved product.
    QVERIFY(!f.query("QProducts")->isActive());
    f.child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    QVERIFY(f.query("QProducts")->locate(QStringLiteral("fCode"), QStringLiteral("00101-9")));
    // Saved while the bill of materials is shown: offered as soon as another product is shown.
    f.chooseCategory(1);
    f.edit(10);
    f.field("fCode").setAsString(QStringLiteral("P10X"));
    f.trigger("acSave");
    QVERIFY(f.list()->locate(QStringLiteral("fID"), 11));
    QVERIFY(f.query("QProducts")->locate(QStringLiteral("fCode"), QStringLiteral("P10X")));
}

// A product code is unique: the code prefilled from the category is checked when saved, a typed
// one when typed (blanks at either end and case not counting); the refused save keeps the input.
void TestBaseProduct::duplicateCode()
{
    ProductFixture f;
    f.sql(QStringLiteral("insert into tProduct (fID, fTypeID, fTypeCode, fCode, fName, fUnitsName, fStatus, fIsPackage)"
                         " values (20, 3, '002', '00101', '旧垫片', '个', 1, 0)"));
    f.chooseCategory(2);
    f.trigger("acNew");
    QVERIFY(f.messages.shown.isEmpty());
    f.field("fName").setAsString(QStringLiteral("垫片"));
    QVERIFY(f.child<widgets::DBLookupCombo>("dblkUnits")->choose(0));
    f.trigger("acSave");
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("产品编码重复，请重新输入")});
    QCOMPARE(f.list()->state(), db::DataSetState::Insert);
    QCOMPARE(f.field("fName").asString(), QStringLiteral("垫片"));
    QVERIFY(!f.inTransaction());
    os::guarded([&] { f.field("fCode").setAsString(QStringLiteral("p10 ")); });
    QCOMPARE(f.messages.shown.size(), 2);
    QCOMPARE(f.field("fCode").asString(), QStringLiteral("00101"));
    f.field("fCode").setAsString(QStringLiteral("00101-8 "));
    f.trigger("acSave");
    QCOMPARE(f.list()->state(), db::DataSetState::Browse);
    QCOMPARE(f.value("select count(*) from tProduct where fCode = '00101-8' and fName = '垫片'").toInt(), 1);
}

// Choosing a category in the box sets fTypeID and fTypeCode together; a copy takes the tree's
// category for both, also on an empty list.
void TestBaseProduct::categoryBoxAndCopyKeepBothCategoryColumns()
{
    ProductFixture f;
    f.edit(10);
    auto* box = f.child<widgets::DBTreePicker>("dxDBLookupTreeView1");
    db::Query* types = f.query("QProductType");
    QVERIFY(types->locate(QStringLiteral("fID"), 3));
    QVERIFY(box->choose(types->recNo()));
    QCOMPARE(f.field("fTypeID").asInteger(), 3);
    QCOMPARE(f.field("fTypeCode").asString(), QStringLiteral("002"));
    f.trigger("acSave");
    QCOMPARE(f.value("select fTypeID || '/' || fTypeCode from tProduct where fID = 10").toString(), QStringLiteral("3/002"));

    // Copy of the listed product 13 while the tree stands on category 002.
    f.chooseCategory(3);
    QCOMPARE(f.listCodes(), (QStringList{"A13", "P10"}));
    QVERIFY(f.list()->locate(QStringLiteral("fID"), 13));
    f.trigger("acCopy");
    QCOMPARE(f.list()->state(), db::DataSetState::Insert);
    QCOMPARE(f.field("fName").asString(), QStringLiteral("O'Neil 管"));
    QCOMPARE(f.field("fColor").asString(), QStringLiteral("红"));
    QCOMPARE(f.field("fRetailPrice").asDecimal(), db::Decimal(990, 2));
    QCOMPARE(f.field("fCode").asString(), QStringLiteral("002"));
    QCOMPARE(f.field("fTypeID").asInteger(), 3);
    QVERIFY(f.field("fIsPackage").asBoolean());
    f.messages.answer(os::Ok);
    f.trigger("acCancel");

    // An empty category: texts empty, numbers 0, flags false, the category the node's.
    f.chooseCategory(4);
    QVERIFY(f.list()->isEmpty());
    f.trigger("acCopy");
    QCOMPARE(f.field("fTypeID").asInteger(), 4);
    QCOMPARE(f.field("fTypeCode").asString(), QStringLiteral("003"));
    QCOMPARE(f.field("fName").asString(), QString());
    QCOMPARE(f.field("fPrePrice").asDecimal(), db::Decimal());
    QVERIFY(!f.field("fStatus").asBoolean() && !f.field("fIsPackage").asBoolean());
}

// A save refused by a required field writes neither the new bill-of-materials line nor the
// picture; both stay pending with the product in edit.
void TestBaseProduct::refusedSaveAfterBomChangeWritesNothing()
{
    ProductFixture f;
    f.edit(10);
    f.addLine(13);
    f.selectPicture(writeFile(f.dir, "a.jpg", pictureBytes("JPEG")));
    QCOMPARE(f.image()->state(), db::DataSetState::Insert);
    f.field("fName").setAsString(QString());
    f.trigger("acSave");
    QCOMPARE(f.messages.lastText(), QStringLiteral("产品名称不能为空，请重新输入！"));
    QCOMPARE(f.savedParts(10), (QList<int>{11}));
    QCOMPARE(f.count("tProductImage"), 0);
    QCOMPARE(f.list()->state(), db::DataSetState::Edit);
    QCOMPARE(f.bom()->recordCount(), 2);
    QCOMPARE(f.image()->state(), db::DataSetState::Insert);
    QVERIFY(!f.inTransaction());

    f.field("fName").setAsString(QStringLiteral("整机二"));
    f.trigger("acSave");
    QCOMPARE(f.list()->state(), db::DataSetState::Browse);
    QCOMPARE(f.savedParts(10), (QList<int>{11, 13}));
    QCOMPARE(f.savedPicture(10), pictureBytes("JPEG"));
    QCOMPARE(f.value("select fName from tProduct where fID = 10").toString(), QStringLiteral("整机二"));
}

// A write or a commit that fails in the database rolls back the product row, the picture and
// the lines together; the input stays on screen and a second save writes all of it.
void TestBaseProduct::failedWriteRollsBackProductLinesAndPicture_data()
{
    QTest::addColumn<bool>("atCommit");
    QTest::newRow("line refused") << false;
    QTest::newRow("commit fails") << true;
}

void TestBaseProduct::failedWriteRollsBackProductLinesAndPicture()
{
    QFETCH(bool, atCommit);
    ProductFixture f;
    f.edit(10);
    f.field("fName").setAsString(QStringLiteral("整机改"));
    f.addLine(13);
    f.selectPicture(writeFile(f.dir, "a.jpg", pictureBytes("JPEG")));
    QString reason = QStringLiteral("bom refused");
    {
        std::optional<FailingCommits> failing;
        if (atCommit)
            reason = failing.emplace(*dmClient->adocnClothing, QStringList{QStringLiteral("tProduct")}).message();
        else
            addRefusal(*f.check, "refuse_bom", "before insert", "tBOM", QString(), "bom refused");
        f.trigger("acSave");
    }
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY2(f.messages.lastText().startsWith(QStringLiteral("存盘失败！\r\n")), qPrintable(f.messages.lastText()));
    QVERIFY2(f.messages.lastText().contains(reason), qPrintable(f.messages.lastText()));
    QCOMPARE(f.value("select fName from tProduct where fID = 10").toString(), QStringLiteral("整机"));
    QCOMPARE(f.count("tProductImage"), 0);
    QCOMPARE(f.savedParts(10), (QList<int>{11}));
    QVERIFY(!f.inTransaction());
    // The input is kept: the product in edit with its changes, the line cached, the picture pending.
    QCOMPARE(f.list()->state(), db::DataSetState::Edit);
    QCOMPARE(f.field("fName").asString(), QStringLiteral("整机改"));
    QCOMPARE(f.bom()->recordCount(), 2);
    QVERIFY(f.bom()->updatesPending());
    QCOMPARE(f.image()->state(), db::DataSetState::Insert);
    QCOMPARE(f.image()->fieldByName("fImage").asBytes(), pictureBytes("JPEG"));

    if (!atCommit)
        dropTrigger(*f.check, "refuse_bom", "tBOM");
    f.trigger("acSave");
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.list()->state(), db::DataSetState::Browse);
    QCOMPARE(f.value("select fName from tProduct where fID = 10").toString(), QStringLiteral("整机改"));
    QCOMPARE(f.savedParts(10), (QList<int>{11, 13}));
    QCOMPARE(f.savedPicture(10), pictureBytes("JPEG"));
}

// Closing with unsaved lines: Yes runs the whole save; a refused save keeps the window open.
void TestBaseProduct::closeWithYesSavesBomLines()
{
    ProductFixture f;
    f.edit(10);
    f.addLine(12);
    f.field("fUnitsName").setAsString(QString());
    f.messages.answer(os::Yes);
    QVERIFY(!f.window->close());
    QCOMPARE(f.messages.lastText(), QStringLiteral("计量单位不能为空，请重新输入！"));
    QCOMPARE(f.savedParts(10), (QList<int>{11}));

    f.field("fUnitsName").setAsString(QStringLiteral("套"));
    f.messages.answer(os::Yes);
    QVERIFY(f.window->close());
    QCOMPARE(f.messages.shown.at(f.messages.shown.size() - 1).text, QStringLiteral("是否保存当前的修改？"));
    QCOMPARE(f.savedParts(10), (QList<int>{11, 12}));
    processDeletes();
    QVERIFY(!frmBaseProduct && !frmLookupProduct);
}

// The part check in the window: the product itself, a saved part, a parent, a part already
// cached; a line left without a part is never saved.
void TestBaseProduct::partChecksAndLinesWithoutPart()
{
    ProductFixture f;
    f.edit(11);
    QVERIFY(f.action("acAddLine")->isEnabled());
    f.addLine(11);
    QCOMPARE(f.messages.lastText(), QStringLiteral("不能与父件相同！"));
    QCOMPARE(f.messages.shown.last().title, QStringLiteral("Error"));
    QVERIFY(f.bom()->fieldByName("fPartID").isNull());
    QCOMPARE(f.bom()->fieldByName("fQty").asDecimal(), db::Decimal(100, 2));
    f.setPart(12);
    QCOMPARE(f.messages.lastText(), QStringLiteral("当前子件已经存在！"));
    f.setPart(13);
    QCOMPARE(f.messages.lastText(), QStringLiteral("选择的子件是当前产品的父类！"));
    f.setPart(10);
    QCOMPARE(f.messages.lastText(), QStringLiteral("选择的子件是当前产品的父类！"));
    QVERIFY(f.bom()->fieldByName("fPartID").isNull());

    // The tab's 保存 and the window's 保存 refuse the line without a part and write nothing.
    f.trigger("acSaveLine");
    QCOMPARE(f.messages.lastText(), QStringLiteral("子件不能为空，请选择子件或删除该行！"));
    QCOMPARE(f.savedParts(11), (QList<int>{12}));
    f.field("fName").setAsString(QStringLiteral("支架二"));
    f.messages.clear();
    f.trigger("acSave");
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("子件不能为空，请选择子件或删除该行！")});
    QCOMPARE(f.value("select fName from tProduct where fID = 11").toString(), QStringLiteral("支架"));
    QCOMPARE(f.list()->state(), db::DataSetState::Edit);

    // A part added twice before saving: the second is refused from the cache.
    f.sql("insert into tProduct (fID, fCode, fName, fTypeCode) values (14, 'P14', '垫圈', '00101')");
    f.setPart(14);
    QCOMPARE(f.bom()->fieldByName("fPartID").asInteger(), 14);
    f.addLine(14);
    QCOMPARE(f.messages.lastText(), QStringLiteral("当前子件已经存在！"));
    f.trigger("acDelLine");
    f.trigger("acSaveLine");
    QCOMPARE(f.savedParts(11), (QList<int>{12, 14}));
    QCOMPARE(f.list()->state(), db::DataSetState::Edit);  // the tab's save leaves the product in edit
}

// 复制 under the bill-of-materials tab: product 13's lines (12 and 11) into product 10, which
// holds 11 already: 12 is appended, 11 is skipped and named.
void TestBaseProduct::copyBomSkipsConflictingPart()
{
    ProductFixture f;
    f.edit(10);
    TfrmBase::modalHook = [](TfrmBase& dialog) {
        auto* products = dialog.findChild<db::Query*>(QStringLiteral("QProducts"));
        QVERIFY(products->locate(QStringLiteral("fID"), 13));
        dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    };
    f.trigger("acCopyBom");
    QCOMPARE(SelectedID, 13);
    QCOMPARE(f.messages.lastText(), QStringLiteral("以下子件未复制：\nP11 支架：当前子件已经存在！"));
    QCOMPARE(f.bom()->recordCount(), 2);
    QCOMPARE(f.bom()->state(), db::DataSetState::Browse);
    QVERIFY(f.bom()->locate(QStringLiteral("fPartID"), 12));
    QCOMPARE(f.bom()->fieldByName("fQty").asDecimal(), db::Decimal(200, 2));
    QCOMPARE(f.bom()->fieldByName("sPartName").asString(), QStringLiteral("螺丝"));
    QCOMPARE(f.savedParts(10), (QList<int>{11}));  // nothing written before the save

    // A cancelled pick copies nothing.
    bool shown = false;
    TfrmBase::modalHook = [&shown](TfrmBase& dialog) {
        shown = true;
        dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    };
    f.messages.clear();
    f.trigger("acCopyBom");
    TfrmBase::modalHook = nullptr;
    QVERIFY(shown);
    QCOMPARE(SelectedID, 0);
    QCOMPARE(f.bom()->recordCount(), 2);
    QVERIFY(f.messages.shown.isEmpty());

    f.trigger("acSave");
    QCOMPARE(f.savedParts(10), (QList<int>{11, 12}));
}

// The part cell shows the part's code; its product box writes the chosen product's fID, and a
// refused part leaves the cell as it was.
void TestBaseProduct::partCellChoosesThroughProductBox()
{
    ProductFixture f;
    f.child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    f.edit(10);
    auto* grid = f.child<widgets::DBGrid>("wwDGBom");
    QTreeView* view = grid->view();
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("11"));
    QCOMPARE(qobject_cast<QStyledItemDelegate*>(view->itemDelegateForColumn(0))->displayText(view->model()->index(0, 0).data(), QLocale()), QStringLiteral("P11"));

    auto choose = [&](int productId) {
        const QModelIndex cell = view->model()->index(f.bom()->recNo(), 0);
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto* box = qobject_cast<widgets::DBLookupCombo*>(view->indexWidget(cell));
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("wwDBLKProductCode"));
        db::Query* products = f.query("QProducts");
        QVERIFY(products->locate(QStringLiteral("fID"), productId));
        QVERIFY(box->choose(products->recNo()));
        QTest::keyClick(box, Qt::Key_Tab);
        processDeletes();
    };
    f.trigger("acAddLine");
    choose(10);
    QCOMPARE(f.messages.lastText(), QStringLiteral("不能与父件相同！"));
    QVERIFY(f.bom()->fieldByName("fPartID").isNull());
    choose(13);
    QCOMPARE(f.bom()->fieldByName("fPartID").asInteger(), 13);
    QCOMPARE(f.bom()->fieldByName("sPartName").asString(), QStringLiteral("O'Neil 管"));
    f.trigger("acSave");
    QCOMPARE(f.savedParts(10), (QList<int>{11, 13}));
}

// A part code typed into the part cell as the window system delivers the keys (the list opens
// at the first key and has the focus window after it); Tab chooses the part and moves on to the
// quantity, so the quantity typed next lands there.
void TestBaseProduct::partTypedThenTabMovesToQuantity()
{
    ProductFixture f;
    f.child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    f.edit(10);
    auto* grid = f.child<widgets::DBGrid>("wwDGBom");
    QTreeView* view = grid->view();
    f.trigger("acAddLine");
    view->window()->activateWindow();
    QVERIFY(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == view->window()->windowHandle(); }));
    view->setFocus();
    view->setCurrentIndex(view->model()->index(f.bom()->recNo(), 0));
    for (const char key : {'P', '1', '2'})
        QTest::keyClick(QApplication::focusWindow(), key);
    QVERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::focusWindow(), Qt::Key_Tab);

    processDeletes();
    QCOMPARE(f.bom()->fieldByName("fPartID").asInteger(), 12);
    QCOMPARE(view->currentIndex().column(), grid->columnOf(QStringLiteral("fQty")));
    QTest::keyClick(QApplication::focusWindow(), '4');
    QTest::keyClick(QApplication::focusWindow(), Qt::Key_Return);
    QCOMPARE(f.bom()->fieldByName("fQty").asDecimal(), db::Decimal(400, 2));
    QCOMPARE(f.bom()->fieldByName("fPartID").asInteger(), 12);
}

// Tab from the last line's 用量 goes on among the window's controls, never to a tool button: the
// Space typed next presses nothing (no question to delete the product).
void TestBaseProduct::tabFromLastBomCellPassesToolButtonsBy()
{
    ProductFixture f;
    f.child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    QVERIFY(f.list()->locate(QStringLiteral("fID"), 10));
    auto* grid = f.child<widgets::DBGrid>("wwDGBom");
    QTreeView* view = grid->view();
    QVERIFY(view->model()->rowCount() > 0);
    view->window()->activateWindow();
    QVERIFY(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == view->window()->windowHandle(); }));
    view->setFocus();
    view->setCurrentIndex(view->model()->index(view->model()->rowCount() - 1, grid->columnOf(QStringLiteral("fQty"))));
    // Tab on round the window: the keyboard goes from control to control, never to a tool button.
    QStringList buttons;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWindow(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus && f.window->isAncestorOf(focus));
        if (qobject_cast<QToolButton*>(focus))
            buttons << focus->objectName();
    }
    QCOMPARE(buttons, QStringList());
    QTest::keyClick(QApplication::focusWindow(), Qt::Key_Space);
    QCOMPARE(f.messages.texts(), QStringList());
    QCOMPARE(f.value("select count(*) from tProduct where fID = 10").toInt(), 1);
}

void TestBaseProduct::quantityReadsOneWayWhenSaved_data()
{
    QTest::addColumn<QString>("save");
    QTest::newRow("保存 of the window") << "acSave";
    QTest::newRow("取消 of the window") << "acCancel";
}

// 用量 shows two decimals: a new line's 1, and a quantity typed into its cell when the product
// is saved (or its edit dropped) with the cell's editor still open, which then closes.
void TestBaseProduct::quantityReadsOneWayWhenSaved()
{
    QFETCH(QString, save);
    ProductFixture f;
    f.child<QTabWidget>("PageControl1")->setCurrentIndex(2);
    f.edit(10);
    auto* grid = f.child<widgets::DBGrid>("wwDGBom");
    QTreeView* view = grid->view();
    const int qty = grid->columnOf(QStringLiteral("fQty"));
    f.trigger("acAddLine");
    f.setPart(12);
    const QModelIndex cell = view->model()->index(f.bom()->recNo(), qty);
    QCOMPARE(cell.data().toString(), QStringLiteral("1.00"));
    view->window()->activateWindow();
    QVERIFY(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == view->window()->windowHandle(); }));
    view->setFocus();
    view->setCurrentIndex(cell);
    QTest::keyClick(QApplication::focusWindow(), '3');
    QVERIFY(qobject_cast<QLineEdit*>(view->indexWidget(cell)));
    f.messages.answer(os::Ok);
    f.trigger(save.toLatin1().constData());
    QCOMPARE(f.list()->state(), db::DataSetState::Browse);
    QVERIFY(!view->indexWidget(cell));
    QStringList texts;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        texts << view->model()->index(r, qty).data().toString();
    QCOMPARE(texts, save == QLatin1String("acSave") ? (QStringList{"1.00", "3.00"}) : (QStringList{"1.00"}));
}

void TestBaseProduct::picture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("JPEG stored as it is") << "a.jpg" << pictureBytes("JPEG") << true;
    QTest::newRow("PNG stored as JPEG") << "b.png" << pictureBytes("PNG") << false;
}

// A picture file is shown at once, written by 保存 and shown again when the product comes back.
void TestBaseProduct::picture()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, unchanged);
    ProductFixture f;
    auto* saveAs = f.child<QPushButton>("btPicSaveAs");
    auto* shown = f.child<widgets::DBImage>("imgProduct");
    QVERIFY(!f.child<QPushButton>("btSelectPic")->isEnabled());
    f.edit(10);
    QVERIFY(!saveAs->isEnabled());
    f.selectPicture(writeFile(f.dir, file, bytes));
    QCOMPARE(f.files.asked.last().caption, QStringLiteral("选择图片"));
    QVERIFY(shown->hasImage());
    QCOMPARE(shown->image().size(), QSize(64, 48));
    QVERIFY(saveAs->isEnabled());
    f.trigger("acSave");
    const QByteArray stored = f.savedPicture(10);
    QVERIFY(masterdata::isJpeg(stored));
    QCOMPARE(stored == bytes, unchanged);

    QVERIFY(f.list()->locate(QStringLiteral("fID"), 11));
    QVERIFY(!shown->hasImage());
    QVERIFY(!saveAs->isEnabled());
    QVERIFY(f.list()->locate(QStringLiteral("fID"), 10));
    QVERIFY(shown->hasImage());

    // A file that holds no picture is refused and changes nothing.
    f.trigger("acModify");
    f.selectPicture(writeFile(f.dir, "c.jpg", "no picture"));
    QVERIFY(f.messages.lastText().contains(QStringLiteral("不是有效的图片文件")));
    QCOMPARE(f.image()->state(), db::DataSetState::Browse);
    QCOMPARE(f.image()->fieldByName("fImage").asBytes(), stored);
}

// 图片另存 proposes the product code, asks before overwriting and writes JPEG; 删除图片 asks and
// deletes the row at once.
void TestBaseProduct::pictureSaveAsAndDelete()
{
    ProductFixture f;
    const QByteArray jpeg = pictureBytes("JPEG");
    f.check->execute(QStringLiteral("insert into tProductImage (fProductID, fImage) values (10, :img)"), {{"img", jpeg}});
    QVERIFY(f.list()->locate(QStringLiteral("fID"), 11));
    QVERIFY(f.list()->locate(QStringLiteral("fID"), 10));  // the picture is read with the product
    auto* saveAs = f.child<QPushButton>("btPicSaveAs");
    QVERIFY(saveAs->isEnabled());

    const QString target = f.dir.filePath(QStringLiteral("P10"));
    f.files.answers << target;
    saveAs->click();
    QCOMPARE(f.files.asked.last().directory, QStringLiteral("P10"));
    QCOMPARE(f.files.asked.last().caption, QStringLiteral("保存图片"));
    QFile written(target + QStringLiteral(".jpg"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), jpeg);
    written.close();

    // An existing file: Cancel keeps it, OK overwrites it.
    writeFile(f.dir, "P10.jpg", "old");
    f.files.answers << written.fileName();
    f.messages.answer(os::Cancel);
    saveAs->click();
    QCOMPARE(f.messages.lastText(), QStringLiteral("文件已经存在，是否覆盖？"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("old"));
    written.close();
    f.files.answers << f.dir.filePath(QStringLiteral("no/such/folder/x.jpg"));
    saveAs->click();
    QCOMPARE(f.messages.lastText(), QStringLiteral("保存文件失败！"));

    f.edit(10);
    f.messages.answer(os::Cancel);
    f.child<QPushButton>("btDeletePic")->click();
    QCOMPARE(f.messages.lastText(), QStringLiteral("您确定要删除当前图片吗?"));
    QCOMPARE(f.count("tProductImage"), 1);
    f.messages.answer(os::Ok);
    f.child<QPushButton>("btDeletePic")->click();
    QCOMPARE(f.count("tProductImage"), 0);
    QVERIFY(!f.child<widgets::DBImage>("imgProduct")->hasImage());
    QVERIFY(!saveAs->isEnabled());
    QVERIFY(!f.inTransaction());
}

// The search dialog replaces the list by its result until the tree's node changes; its 确定 is
// disabled while a product is edited, so no edit is ever dropped by a search.
void TestBaseProduct::searchDialog()
{
    ProductFixture f;
    TfrmLookupProduct* dialog = frmLookupProduct;
    auto* ok = dialog->findChild<QPushButton*>("btOk");
    dialog->findChild<QLineEdit*>("edtName")->setText(QStringLiteral("O'Neil%"));
    ok->click();
    QCOMPARE(f.listCodes(), (QStringList{"A13"}));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->where(), QStringLiteral(" where fName like :name"));

    f.trigger("acFilter");
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLineEdit*>("edtName")->text(), QStringLiteral("O'Neil%"));  // kept
    dialog->findChild<QPushButton*>("btClear")->click();
    auto* type = dialog->findChild<widgets::DBTreePicker*>("lktvTypeCode");
    type->setValue(1);
    dialog->findChild<QLineEdit*>("edtCode")->setText(QStringLiteral("P1%"));
    ok->click();
    QCOMPARE(f.listCodes(), (QStringList{"P10", "P11", "P12"}));

    f.edit(10);
    f.field("fName").setAsString(QStringLiteral("改"));
    f.trigger("acFilter");
    QVERIFY(!f.action("acFilter")->isEnabled());
    QVERIFY(!ok->isEnabled());
    ok->click();
    QCOMPARE(f.list()->state(), db::DataSetState::Edit);
    QCOMPARE(f.field("fName").asString(), QStringLiteral("改"));
    f.messages.answer(os::Ok);
    f.trigger("acCancel");
    QVERIFY(ok->isEnabled());
}

// After a search no category is highlighted (a new product takes none); a click on the
// category highlighted before filters by it again.
void TestBaseProduct::searchClearsTheHighlightedCategory()
{
    ProductFixture f;
    auto* tree = f.child<widgets::DBTreeList>("dxDBTreeList1");
    const QModelIndex first = tree->currentIndex();
    QCOMPARE(first.siblingAtColumn(0).data().toString(), QStringLiteral("001"));
    frmLookupProduct->findChild<QLineEdit*>("edtName")->setText(QStringLiteral("O'Neil%"));
    frmLookupProduct->findChild<QPushButton*>("btOk")->click();
    QCOMPARE(f.listCodes(), (QStringList{"A13"}));
    QVERIFY(!tree->currentIndex().isValid());
    f.trigger("acNew");
    QVERIFY(f.field("fTypeID").isNull());
    QCOMPARE(f.field("fTypeCode").asString(), QString());
    f.messages.answer(os::Ok);
    f.trigger("acCancel");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->nodeOfRow(0)).center());
    QCOMPARE(f.listCodes(), (QStringList{"P10", "P11", "P12"}));
    f.trigger("acNew");
    QCOMPARE(f.field("fTypeID").asInteger(), 1);
}

// 取消 drops the cached lines and a picture chosen but not saved.
void TestBaseProduct::cancelDropsLinesAndPendingPicture()
{
    ProductFixture f;
    f.edit(10);
    f.addLine(12);
    f.bom()->first();
    f.trigger("acDelLine");
    f.selectPicture(writeFile(f.dir, "a.jpg", pictureBytes("JPEG")));
    f.messages.answer(os::Ok);
    f.trigger("acCancel");
    QCOMPARE(f.list()->state(), db::DataSetState::Browse);
    QCOMPARE(f.bom()->recordCount(), 1);
    QCOMPARE(f.bom()->fieldByName("fPartID").asInteger(), 11);
    QVERIFY(!f.bom()->updatesPending());
    QCOMPARE(f.image()->state(), db::DataSetState::Browse);
    QVERIFY(!f.child<widgets::DBImage>("imgProduct")->hasImage());

    // The tab's 取消 asks, then restores the lines as last read.
    f.edit(10);
    f.addLine(12);
    f.messages.answer(os::Ok);
    f.trigger("acCancelLine");
    QCOMPARE(f.messages.lastText(), QStringLiteral("您确定要取消BOM的修改吗?"));
    QCOMPARE(f.bom()->recordCount(), 1);
    QCOMPARE(f.list()->state(), db::DataSetState::Edit);
    QCOMPARE(f.count("tBOM"), 4);
}

QTEST_MAIN(TestBaseProduct)
#include "test_baseproduct.moc"
