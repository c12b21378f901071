// Writes of the list windows that run in a transaction of the dataset's own (a salesman added
// through his dialog, a price corrected in the price list) while the line to the PostgreSQL
// server breaks at their COMMIT and the server stays out of reach: the outcome is said to be
// unknown, nothing typed is lost, and the write repeated once the server is back is stored once.
#include "listfixture.h"
#include "masterdata/bmsz_form.h"
#include "masterdata/bmszedit_unit.h"
#include "masterdata/khbj_form.h"
#include "platform/db/connection.h"
#include "platform/widgets/dbgrid.h"
#include "support/tcprelay.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>

namespace {

const char* kData =
    "insert into tseller (fcode, fname, fnotes) values ('01', '王五', '华东');"
    "insert into tkhbj (id, fkhcode, fkhname, fname, fspec, fcolor, funits, funitprice) values "
    "  (1, '01', '甲供应商', '螺丝', 'M4', '黑', '个', 0.5),"
    "  (2, '01', '甲供应商', '螺母', 'M4', '白', '个', 0.2),"
    "  (3, '01', '甲供应商', '垫片', 'M4', '', '片', 1.25)";

// A list window whose connection goes through a relay to the server.
template <class W>
struct Relayed : ListFixture<W> {
    std::unique_ptr<TcpRelay> relay;

    Relayed() : ListFixture<W>(QString::fromUtf8(kData))
    {
        const db::ConnectionTarget server = db::resolveConnectionString(this->tdb.initString());
        relay = std::make_unique<TcpRelay>(server.host, server.port);
        db::ConnectionTarget relayed = server;
        relayed.host = QStringLiteral("127.0.0.1");
        relayed.port = relay->port();
        DM->ADOCon->close();
        DM->ADOCon->setConnectionString(db::initStringOf(relayed));
        DM->ADOCon->open();
    }
    // The last message says the outcome is not known (and not that nothing was done).
    bool saidUnknown() const
    {
        const QString said = this->messages.lastText();
        return said.contains(QStringLiteral("无法确定这次操作是否已经完成")) && !said.contains(QStringLiteral("没有完成"));
    }
};

QLineEdit* dialogEdit(const char* name) { return bmszeditform->findChild<QLineEdit*>(QLatin1String(name)); }
void dialogClick(const char* button) { bmszeditform->findChild<QToolButton*>(QLatin1String(button))->click(); }

}  // namespace

class TestListLostCommit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (TestDatabase::postgresServer().isEmpty())
            QSKIP("runs with the PostgreSQL tests (PURCHASING_TEST_PG): a SQLite file has no line to a server");
    }

    // 保存 in the salesman dialog: unknown, said again while the server is out of reach with
    // the boxes kept, then stored once, shown current in the list and the boxes emptied.
    void salesmanAdded()
    {
        Relayed<Tbmszform> f;
        f.open();
        const auto copies = [&f] { return f.value(QStringLiteral("select count(*) from tseller where fcode = '03'")).toInt(); };
        QStringList afterUnknown, afterRepeat, afterStored;
        const auto boxes = [] {
            return QStringList{dialogEdit("FlatEdit1")->text(), dialogEdit("FlatEdit2")->text(),
                               bmszeditform->findChild<QPlainTextEdit*>(QStringLiteral("FlatMemo1"))->toPlainText()};
        };
        QList<int> stored;
        QList<bool> unknown;
        f.withDialog(
            [&] {
                dialogEdit("FlatEdit1")->setText(QStringLiteral("03"));
                dialogEdit("FlatEdit2")->setText(QStringLiteral("孙七"));
                bmszeditform->findChild<QPlainTextEdit*>(QStringLiteral("FlatMemo1"))->setPlainText(QStringLiteral("华南"));
                f.relay->cutAt("COMMIT", TcpRelay::Cut::Answer, 1, true, "insert into tseller");
                dialogClick("SpeedButton1");
                unknown << f.saidUnknown();
                stored << copies();
                afterUnknown = boxes();
                dialogClick("SpeedButton1");  // still out of reach
                unknown << f.saidUnknown();
                stored << copies();
                afterRepeat = boxes();
                f.relay->setRefusing(false);
                dialogClick("SpeedButton1");
                stored << copies();
                afterStored = boxes();
                dialogClick("SpeedButton2");
            },
            [&] { f.click("ToolButton1"); });
        QCOMPARE(unknown, (QList<bool>{true, true}));
        QCOMPARE(f.messages.shown.size(), 2);
        QCOMPARE(stored, (QList<int>{1, 1, 1}));
        const QStringList typed{"03", "孙七", "华南"};
        QCOMPARE(afterUnknown, typed);
        QCOMPARE(afterRepeat, typed);
        QCOMPARE(afterStored, (QStringList{"", "", ""}));
        QVERIFY(!DM->Qdepartment->isEditing());
        QCOMPARE(DM->Qdepartment->recordCount(), 2);
        QCOMPARE(DM->Qdepartment->fieldByName(QStringLiteral("fcode")).asString(), QStringLiteral("03"));
        QCOMPARE(DM->Qdepartment->fieldByName(QStringLiteral("fnotes")).asString(), QStringLiteral("华南"));
        QVERIFY(!DM->ADOCon->inTransaction());
    }

    // A price typed in the grid and written as the grid leaves its row: unknown, the row kept in
    // edit with the price typed; the same move while out of reach says so again; once back, the
    // move finds it stored, writes nothing and the list shows the stored price.
    void priceCorrected()
    {
        Relayed<Tkhbjform> f;
        f.open();
        db::Query* list = DM->QBj;
        auto* grid = f.template control<widgets::DBGrid>("DBGrid1");
        const auto gridTo = [grid](int row) {
            QTreeView* v = grid->view();
            v->setCurrentIndex(v->model()->index(row, 5));
        };
        const auto price = [&f] { return f.value(QStringLiteral("select funitprice from tkhbj where id = 2")).toString(); };
        const int row = int(ListFixture<Tkhbjform>::column(list, "id").indexOf(QStringLiteral("2")));
        const int other = row == 0 ? 1 : 0;
        gridTo(row);
        QCOMPARE(list->fieldByName(QStringLiteral("id")).asInteger(), 2);
        QVERIFY(DM->Sbj->edit());
        list->fieldByName(QStringLiteral("funitprice")).setAsString(QStringLiteral("0.375"));
        f.relay->cutAt("COMMIT", TcpRelay::Cut::Answer, 1, true, "update tkhbj");
        for (int attempt = 0; attempt < 2; ++attempt) {
            gridTo(other);
            QCOMPARE(f.messages.shown.size(), attempt + 1);
            QVERIFY2(f.saidUnknown(), qPrintable(f.messages.lastText()));
            QCOMPARE(price(), QStringLiteral("0.375"));
            QVERIFY(list->isEditing());
            QCOMPARE(list->fieldByName(QStringLiteral("id")).asInteger(), 2);
            QCOMPARE(list->fieldByName(QStringLiteral("funitprice")).asString(), QStringLiteral("0.375"));
            QTRY_COMPARE(grid->view()->currentIndex().row(), row);
        }
        f.relay->setRefusing(false);
        gridTo(other);
        QVERIFY2(f.messages.shown.size() == 2, qPrintable(f.messages.texts().join('|')));
        QVERIFY(!list->isEditing());
        QVERIFY(!DM->ADOCon->inTransaction());
        QCOMPARE(price(), QStringLiteral("0.375"));
        QCOMPARE(f.value(QStringLiteral("select count(*) from tkhbj")).toInt(), 3);
        QVERIFY(list->locate(QStringLiteral("id"), 2));
        QCOMPARE(list->fieldByName(QStringLiteral("funitprice")).asString(), QStringLiteral("0.375"));
    }
};

QTEST_MAIN(TestListLostCommit)
#include "test_listlostcommit.moc"
