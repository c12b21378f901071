#pragma once
// The purchase order window and its search dialog on a fresh database holding a few suppliers,
// warehouses and orders chosen to tell the criteria apart.
#include "billfixture.h"
#include "documents/customerout.h"
#include "documents/lookupcustomerout.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dblookupcombo.h"

#include <QLineEdit>
#include <QPushButton>

// fID | fNO          | fHandWorkNO | supplier | warehouse | fDate      | fMaker  | audited on | by
//  1  | CG2024060001 | ABC24060001 | 1 C01    | 31        | 2024-06-01 | 张三    | 2024-06-03 | 李四
//  2  | CG2024060002 | ''          | 10 C10   | 31        | 2024-06-30 | 王五    |            |
//  3  | CG2024070001 | AB'C        | 2 C'02   | 5 S05     | 2024-07-01 | 张三    | 2024-07-02 | 李四
//  4  | CG2024070002 | XYZ         | 1 C01    | 5 S05     | 2024-07-05 | O'Brien | 2024-07-05 | 李四
//  5  | CG2024050001 | ''          | 10 C10   | 31        | 2024-05-31 | 张三    |            |
// Lines: order 3 has two, orders 4 and 5 one each. New orders get internal ids from 101.
inline const char* kSearchData =
    "insert into tCustomer (fID, fCode, fName) values (1, 'C01', '一号供应商');"
    "insert into tCustomer (fID, fCode, fName) values (2, 'C''02', '引号供应商');"
    "insert into tCustomer (fID, fCode, fName) values (10, 'C10', '十号供应商');"
    "insert into tStorage (fId, fCode, fName) values (5, 'S05', '五号仓');"
    "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fOutDepot, fDate, fMaker, fSubmitFlag, fSubmitDate, fSubmitUser)"
    "  values (1, 'CG2024060001', 'ABC24060001', 1, 31, '2024-06-01', '张三', 1, '2024-06-03', '李四');"
    "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fOutDepot, fDate, fMaker)"
    "  values (2, 'CG2024060002', '', 10, 31, '2024-06-30', '王五');"
    "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fOutDepot, fDate, fMaker, fSubmitFlag, fSubmitDate, fSubmitUser)"
    "  values (3, 'CG2024070001', 'AB''C', 2, 5, '2024-07-01', '张三', 1, '2024-07-02', '李四');"
    "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fOutDepot, fDate, fMaker, fSubmitFlag, fSubmitDate, fSubmitUser)"
    "  values (4, 'CG2024070002', 'XYZ', 1, 5, '2024-07-05', 'O''Brien', 1, '2024-07-05', '李四');"
    "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fOutDepot, fDate, fMaker)"
    "  values (5, 'CG2024050001', '', 10, 31, '2024-05-31', '张三');"
    "insert into tSellOutSub (fID, FNAME, fQty, fUnitPrice, fMoney) values (3, '螺丝', 200, 50000, 10000000);"
    "insert into tSellOutSub (fID, FNAME, fQty, fUnitPrice, fMoney) values (3, '螺母', 100, 20000, 2000000);"
    "insert into tSellOutSub (fID, FNAME, fQty, fUnitPrice, fMoney) values (4, '垫片', 300, 10000, 3000000);"
    "insert into tSellOutSub (fID, FNAME, fQty, fUnitPrice, fMoney) values (5, '弹簧', 100, 10000, 1000000);"
    "update tbilltype set finnumber = 100 where fID = 2;";

struct SearchFixture : BillFixture {
    SearchFixture() { sql(QString::fromUtf8(kSearchData)); }
    ~SearchFixture()
    {
        closeUnasked(frmCustomerOut);
        delete frmLookupCustomerOut;
        processDeletes();
    }

    // The purchase order window, opened as the main menu opens it.
    TfrmCustomerOut* openOrders()
    {
        frmCustomerOut = new TfrmCustomerOut;
        main.addChildWindow(frmCustomerOut);
        return frmCustomerOut;
    }
    // "查找" of a window: the search dialog it shows.
    static TfrmLookupCustomerOut* find(QWidget* window)
    {
        window->findChild<QAction*>(QStringLiteral("acFind"))->trigger();
        return frmLookupCustomerOut;
    }

    template <class T>
    static T* control(const char* name)
    {
        T* c = frmLookupCustomerOut->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    static void type(const char* name, const QString& text) { control<QLineEdit>(name)->setText(text); }
    // A picker filled by typing, as the user does.
    static void pick(const char* name, const QString& text)
    {
        auto* box = control<widgets::DBLookupCombo>(name);
        box->setFocus();
        box->selectAll();
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80)
                QTest::keyClick(box, ch.toLatin1());
            else  // typed through an input method: a key event carrying the character
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        if (box->isDroppedDown())
            box->closeUp(false);
    }
    static void date(const char* name, const QDate& d) { control<widgets::DBDateEdit>(name)->setValue(d); }
    static QDate dateOf(const char* name) { return control<widgets::DBDateEdit>(name)->value(); }
    static void ok() { control<QPushButton>("bitbtnOk")->click(); }

    static QList<int> ids(db::Query* q)
    {
        QList<int> list;
        const int fi = q->fieldIndex(QStringLiteral("fID"));
        for (int r = 0; r < q->recordCount(); ++r)
            list << q->valueAt(r, fi).toInt();
        return list;
    }
    static QList<int> shownOrders() { return ids(frmCustomerOut->masterQuery()); }
};
