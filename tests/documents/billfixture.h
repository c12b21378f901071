#pragma once
// A small document window over tsellout / tSellOutSub built on the framework, opened inside a
// stub main window on a fresh database, with scripted message boxes and a fixed date.
#include "data/datamodule.h"
#include "data/global.h"
#include "documents/billbase.h"
#include "documents/billnumbering.h"
#include "forms/mainframe.h"
#include "support/scriptedmessages.h"
#include "support/stubmainframe.h"
#include "support/testdb.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>
#include <memory>

// The concrete window of the tests: header remarks on the header panel (plus one inside a
// nested box, which the read-only rule leaves alone), lines with name, quantity and amount.
class TestBill : public TfrmBillBase {
public:
    TestBill()
    {
        setObjectName(QStringLiteral("frmTestBill"));
        setWindowTitle(QStringLiteral("采购单"));
        lblBillCaption->setText(QStringLiteral("采购单"));
        FBillTypeID = documents::PurchaseOrder;
        QMaster->setSQL(QStringLiteral("select * from tsellout order by fID"));
        QDetail->setSQL(QStringLiteral("select * from tSellOutSub where fID=:fID order by id"));

        auto* remarks = new widgets::DBEdit(pnlTop);
        remarks->setObjectName(QStringLiteral("edtRemarks"));
        remarks->setDataSource(dsMaster);
        remarks->setDataField(QStringLiteral("fRemarks"));
        remarks->setDataReadOnly(true);  // as a layout may set it: the rule overrides it
        pnlTopLayout->addWidget(remarks, 0, 0);
        auto* memo = new widgets::DBMemo(pnlTop);
        memo->setObjectName(QStringLiteral("memNotes"));
        memo->setDataSource(dsMaster);
        memo->setDataField(QStringLiteral("fkhbh"));
        pnlTopLayout->addWidget(memo, 1, 0);
        auto* box = new QWidget(pnlTop);
        auto* nested = new widgets::DBEdit(box);
        nested->setObjectName(QStringLiteral("edtNested"));
        nested->setDataSource(dsMaster);
        nested->setDataField(QStringLiteral("fwldh"));
        nested->setDataReadOnly(true);
        pnlTopLayout->addWidget(box, 0, 1);

        QList<widgets::GridColumn> columns;
        for (const char* f : {"FNAME", "fQty", "fMoney"}) {
            widgets::GridColumn c;
            c.fieldName = QLatin1String(f);
            columns << c;
        }
        wwDGDetail->setColumns(columns);
        setSumFooterFields(QStringLiteral("fQty"), QStringLiteral("fMoney"));
        FormCreate();
    }
    db::Query* master() const { return QMaster; }
    db::Query* detail() const { return QDetail; }
};


struct BillFixture {
    TestDatabase tdb;
    std::unique_ptr<db::Connection> check = tdb.connect(QStringLiteral("check"));
    ScriptedMessages messages;
    StubMain main{false};
    QPointer<TestBill> window;

    BillFixture()
    {
        OperatorName = QStringLiteral("张三");
        documents::setTodayProvider([] { return QDate(2024, 7, 5); });
        dmClient = new TdmClient(nullptr, tdb.connectionString());
    }
    ~BillFixture()
    {
        closeUnasked(window);
        delete dmClient;
        documents::setTodayProvider({});
    }

    TestBill* open()
    {
        window = new TestBill;
        main.addChildWindow(window);
        return window;
    }
    void sql(const QString& statements) { tdb.exec(*check, statements); }
    QVariant value(const QString& statement) { return check->scalar(statement); }

    QAction* action(const char* name) const { return window->findChild<QAction*>(QLatin1String(name)); }
    void trigger(const char* name) const { action(name)->trigger(); }
    db::Query* master() const { return window->master(); }
    db::Query* detail() const { return window->detail(); }
    bool inTransaction() const { return dmClient->adocnClothing->inTransaction(); }

    // Adds a line to the window's cache as the user would through 增加.
    void addLine(const QString& name, const QString& qty, const QString& money)
    {
        trigger("acAddLine");
        detail()->fieldByName(QStringLiteral("FNAME")).setAsString(name);
        detail()->fieldByName(QStringLiteral("fQty")).setAsString(qty);
        detail()->fieldByName(QStringLiteral("fMoney")).setAsString(money);
        detail()->post();
    }
};
