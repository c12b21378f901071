// What master data keeps for the rows that refer to it: a changed tree code carried to the
// descendants and to the suppliers' and products' copies, deletes of what others use refused,
// and a deleted product taking its own bill of materials and picture with it.
#include "infofixture.h"
#include "masterdata/basearea.h"
#include "masterdata/basecustomer.h"
#include "masterdata/baseproduct.h"
#include "masterdata/baseproducttype.h"
#include "masterdata/lookupproduct.h"
#include "platform/db/sql.h"
#include "platform/widgets/dbtreelist.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

namespace {

struct Links : InfoFixture<TfrmBaseInfoBase> {
    // Opens the window of a kind: areas, categories, suppliers or products.
    TfrmBaseInfoBase* openKind(const QString& kind)
    {
        if (kind == QLatin1String("areas"))
            window = new TfrmBaseArea;
        else if (kind == QLatin1String("categories"))
            window = new TfrmBaseProductType;
        else if (kind == QLatin1String("suppliers"))
            window = new TfrmBaseCustomer;
        else
            window = new TfrmBaseProduct;
        show(window);
        return window;
    }
    // The rows of a statement, each row's columns joined by "/".
    QStringList rows(const QString& statement)
    {
        QStringList out;
        QSqlQuery q = db::sql::exec(*check, statement);
        while (q.next()) {
            QStringList columns;
            for (int c = 0; c < q.record().count(); ++c)
                columns << q.value(c).toString();
            out << columns.join(QLatin1Char('/'));
        }
        return out;
    }
};

// Areas 01 > 01-02 > 01-02-03, an unrelated 010 and a leaf 02; categories 01 > 0102 > 010203,
// 010, a leaf 02 and 0602; suppliers and products holding each (but 0602).
const char* kTrees =
    "delete from tArea; delete from tProductType;"
    "insert into tArea (fID,fParentID,fCode,fName,fParentCode) values (1,0,'01','华东',''),(2,1,'01-02','上海','01-'),"
    "  (3,2,'01-02-03','浦东','01-02-'),(4,0,'010','海外',''),(5,0,'02','华南','');"
    "insert into tProductType (fID,fParentID,fCode,fName,fParentCode) values (1,0,'01','五金',''),(2,1,'0102','螺丝','01'),"
    "  (3,2,'010203','小螺丝','0102'),(4,0,'010','外购',''),(5,0,'02','配件',''),"
    "  (6,0,'0602','旧','');"
    "insert into tCustomer (fID,fCode,fName,fAreaID,fAreaCode) values (11,'S1','一',1,'01'),(12,'S2','二',2,'01-02'),"
    "  (13,'S3','三',3,'01-02-03'),(14,'S4','四',4,'010'),(15,'S5','五',5,'02'),(16,'S6','六',0,'');"
    "insert into tProduct (fID,fTypeID,fTypeCode,fCode,fName) values (21,1,'01','P1','甲'),(22,2,'0102','P2','乙'),"
    "  (23,3,'010203','P3','丙'),(24,4,'010','P4','丁'),(25,5,'02','P5','戊');";

// Suppliers S1 (an order), S2 (a voucher), S3 (area 02), S4 (free); categories 50 and 51;
// products P1 (category 50, holds P2, with a picture and a process file) and P2 (category 51).
const char* kUses =
    "insert into tArea (fID,fParentID,fCode,fName,fParentCode) values (1,0,'01','华东',''),(2,0,'02','华南','');"
    "insert into tCustomer (fID,fCode,fName,fAreaID,fAreaCode) values (11,'S1','一',1,'01'),(12,'S2','二',1,'01'),"
    "  (13,'S3','三',2,'02'),(14,'S4','四',0,'');"
    "insert into tsellout (fID,fNO,fCustomerID,fDate) values (1,'CG1',11,'2024-03-01');"
    "insert into tPayCustomer (fID,fNO,fPayType,fCustomerID,fDate) values (1,'FK1','0',12,'2024-03-01');"
    "insert into tProductType (fID,fParentID,fCode,fName,fParentCode) values (50,0,'50','整机',''),(51,0,'51','零件','');"
    "insert into tProduct (fID,fTypeID,fTypeCode,fCode,fName) values (101,50,'50','P1','整机'),(102,51,'51','P2','支架');"
    "insert into tBOM (fParentID,fPartID,fQty) values (101,102,100);"
    "insert into tProductTechnics (fProductID,fFilePath) values (101,'p1.doc');";

// The master data of kUses, with P1's picture.
void addUses(Links& f)
{
    f.sql(QString::fromUtf8(kUses));
    f.check->execute(QStringLiteral("insert into tProductImage (fProductID,fImage) values (101,:image)"),
                     {{QStringLiteral("image"), QByteArray("\xFF\xD8\xFF\xD9")}});
}

}  // namespace

class TestMasterDataLinks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A changed code goes to the node's descendants (code and parent code) and to the suppliers'
    // or products' copies, in the save; a descendant's new code that exists stops the save.
    void renameCarries_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("nodes");   // code/parent code, by id
        QTest::addColumn<QStringList>("users");   // the users' copies, by id
        const QStringList categories{"01/", "0102/01", "010203/0102", "010/", "02/", "0602/"};
        const QStringList products{"01", "0102", "010203", "010", "02"};
        QTest::newRow("area with children")
            << "areas" << "01" << "05" << ""
            << QStringList{"05/", "05-02/05-", "05-02-03/05-02-", "010/", "02/"}
            << QStringList{"05", "05-02", "05-02-03", "010", "02", ""};
        QTest::newRow("area in the middle")
            << "areas" << "01-02" << "01-07" << ""
            << QStringList{"01/", "01-07/01-", "01-07-03/01-07-", "010/", "02/"}
            << QStringList{"01", "01-07", "01-07-03", "010", "02", ""};
        QTest::newRow("area leaf used by a supplier")
            << "areas" << "02" << "03" << "" << QStringList{"01/", "01-02/01-", "01-02-03/01-02-", "010/", "03/"}
            << QStringList{"01", "01-02", "01-02-03", "010", "03", ""};
        QTest::newRow("category with children")
            << "categories" << "01" << "05" << "" << QStringList{"05/", "0502/05", "050203/0502", "010/", "02/", "0602/"}
            << QStringList{"05", "0502", "050203", "010", "02"};
        QTest::newRow("category leaf used by a product")
            << "categories" << "02" << "03" << "" << QStringList{"01/", "0102/01", "010203/0102", "010/", "03/", "0602/"}
            << QStringList{"01", "0102", "010203", "010", "03"};
        QTest::newRow("a descendant's new code exists")
            << "categories" << "01" << "06" << "下级的编码将改为0602，该编码已经存在，不能把01改为06。" << categories << products;
    }
    void renameCarries()
    {
        QFETCH(QString, kind);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QFETCH(QStringList, nodes);
        QFETCH(QStringList, users);
        Links f;
        f.sql(QString::fromUtf8(kTrees));
        f.openKind(kind);
        QVERIFY(f.list()->locate(QStringLiteral("fCode"), from));
        f.trigger("acModify");
        auto* code = f.window->findChild<QLineEdit*>(QStringLiteral("dbedtCode"));
        code->activateWindow();
        code->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(code->window()));
        code->selectAll();
        for (const QChar ch : to)
            QTest::keyClick(code->window()->windowHandle(), ch.toLatin1());
        QCOMPARE(code->text(), to);
        f.trigger("acSave");
        QCOMPARE(f.messages.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(f.list()->isEditing(), !message.isEmpty());
        const bool areas = kind == QLatin1String("areas");
        QCOMPARE(f.rows(QStringLiteral("select fCode, fParentCode from %1 order by fID").arg(areas ? "tArea" : "tProductType")), nodes);
        QCOMPARE(f.rows(areas ? QStringLiteral("select fAreaCode from tCustomer order by fID")
                              : QStringLiteral("select fTypeCode from tProduct order by fID")),
                 users);
        QVERIFY(!f.inTransaction());
        if (message.isEmpty()) {
            // The tree shows the new codes, the renamed node current.
            QCOMPARE(f.field("fCode").asString(), to);
            const auto* tree = f.window->findChild<widgets::DBTreeList*>(QStringLiteral("dxDBTreeList1"));
            QCOMPARE(tree->focusedNode().data().toString(), to);
            QStringList shown, stored;
            const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
                for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
                    const QModelIndex node = tree->model()->index(r, 0, parent);
                    shown << node.data().toString();
                    walk(node);
                }
            };
            walk({});
            for (const QString& node : nodes)
                stored << node.section(QLatin1Char('/'), 0, 0);
            shown.sort();
            stored.sort();
            QCOMPARE(shown, stored);
        }
    }

    // A delete of what others use is refused with what uses it, nothing deleted; a product that
    // may go takes its own bill of materials, picture and process file with it.
    void deletes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");   // empty: the question, then the delete
        QTest::addColumn<QString>("table");
        const QString supplierUsed = QStringLiteral("该供应商已有采购单或付款单，不能删除。");
        QTest::newRow("supplier with an order") << "suppliers" << "S1" << supplierUsed << "tCustomer";
        QTest::newRow("supplier with a voucher") << "suppliers" << "S2" << supplierUsed << "tCustomer";
        QTest::newRow("supplier used by nothing") << "suppliers" << "S4" << "" << "tCustomer";
        QTest::newRow("area used by a supplier") << "areas" << "02" << "该地区已有供应商使用，不能删除。" << "tArea";
        QTest::newRow("category used by a product") << "categories" << "51" << "该产品类别已有产品使用，不能删除。" << "tProductType";
        QTest::newRow("product used as a part") << "products" << "P2" << "该产品是其他产品物料清单中的子件，不能删除。" << "tProduct";
        QTest::newRow("product with its own lines and picture") << "products" << "P1" << "" << "tProduct";
    }
    void deletes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, table);
        Links f;
        addUses(f);
        TfrmBaseInfoBase* w = f.openKind(kind);
        if (kind == QLatin1String("products"))
            static_cast<TfrmBaseProduct*>(w)->searchProducts(masterdata::productSearch(QString(), code, QString()));
        QVERIFY(f.list()->locate(QStringLiteral("fCode"), code));
        const int before = f.count(table);
        f.messages.answer(os::Ok);
        f.trigger("acDelete");
        const QString question = QStringLiteral("您确定要删除当前记录吗?");
        QCOMPARE(f.messages.texts(), QStringList{message.isEmpty() ? question : message});
        QCOMPARE(f.count(table), message.isEmpty() ? before - 1 : before);
        QVERIFY(!f.inTransaction());
        if (kind == QLatin1String("products"))
            QCOMPARE(f.rows(QStringLiteral("select (select count(*) from tBOM), (select count(*) from tProductImage),"
                                           " (select count(*) from tProductTechnics)")),
                     QStringList{message.isEmpty() ? "0/0/0" : "1/1/1"});
    }

    // A use that another workstation adds while the question is open still stops the delete:
    // the check is made again inside the delete's transaction.
    void useAddedDuringTheQuestion()
    {
        struct Racing : os::MessagePresenter {
            Links* f = nullptr;
            os::MessagePresenter* previous = nullptr;
            QStringList texts;
            int present(const os::MessageRequest& r) override
            {
                texts << r.text;
                if (r.text == QStringLiteral("您确定要删除当前记录吗?"))
                    f->sql(QStringLiteral("insert into tsellout (fID,fNO,fCustomerID,fDate) values (2,'CG2',14,'2024-03-02')"));
                return os::Ok;
            }
        };
        Links f;
        addUses(f);
        f.openKind(QStringLiteral("suppliers"));
        QVERIFY(f.list()->locate(QStringLiteral("fCode"), QStringLiteral("S4")));
        Racing racing;
        racing.f = &f;
        racing.previous = os::setMessagePresenter(&racing);
        f.trigger("acDelete");
        os::setMessagePresenter(racing.previous);
        QCOMPARE(racing.texts, (QStringList{"您确定要删除当前记录吗?", "该供应商已有采购单或付款单，不能删除。"}));
        QCOMPARE(f.count(QStringLiteral("tCustomer")), 4);
        QVERIFY(!f.inTransaction());
        QCOMPARE(f.field("fCode").asString(), QStringLiteral("S4"));
    }
};

QTEST_MAIN(TestMasterDataLinks)
#include "test_masterdatalinks.moc"
