#pragma once
// The voucher window on a fresh database with three suppliers and one salesman, opened as the
// main menu opens it, with scripted message boxes and the date fixed at 2024-07-05.
#include "billfixture.h"
#include "documents/lookuppaymentcustomer.h"
#include "documents/paymentcustomer.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dblookupcombo.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

inline const char* kVoucherData =
    "insert into tCustomer (fID, fCode, fName) values (1, 'S01', '一号供应商');"
    "insert into tCustomer (fID, fCode, fName) values (2, 'S02', '二号供应商');"
    "insert into tCustomer (fID, fCode, fName) values (3, 'S''03', '引号供应商');"
    "insert into tseller (fcode, fname) values ('07', '王五');"
    "update tCompanyInfo set fCompanyName = '杭州测试贸易有限公司';";

struct VoucherFixture : BillFixture {
    VoucherFixture() { sql(QString::fromUtf8(kVoucherData)); }
    ~VoucherFixture()
    {
        TfrmBase::modalHook = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<report::PreviewWindow*>(w))
                delete w;
        closeUnasked(frmPaymentCustomer);
        processDeletes();
    }

    // "付款单" of the main menu: the window registered under its name.
    TfrmPaymentCustomer* openVouchers()
    {
        const WindowFactory factory = windowFactory(QStringLiteral("frmPaymentCustomer"));
        if (!factory)
            qFatal("frmPaymentCustomer is not registered");
        QWidget* w = factory();
        main.addChildWindow(w);
        return frmPaymentCustomer;
    }
    template <class T>
    T* control(const char* name) const
    {
        T* c = frmPaymentCustomer->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    QAction* action(const char* name) const { return control<QAction>(name); }
    void act(const char* name) const { control<QAction>(name)->trigger(); }
    db::Query* m() const { return frmPaymentCustomer->masterQuery(); }
    db::Field& mf(const char* name) const { return m()->fieldByName(QLatin1String(name)); }

    // Chooses a supplier in "供应商：" as the user does from its list; false when it cannot.
    [[nodiscard]] bool chooseSupplier(int id) const
    {
        auto* box = control<widgets::DBLookupCombo>("wwDBLookupCombo1");
        return box->listSource()->locate(QStringLiteral("fid"), id) && box->choose(box->listSource()->recNo());
    }
    // Chooses an entry of "付款类型：" as the user does; false when the box has no such entry.
    [[nodiscard]] bool choosePayType(const QString& text) const
    {
        auto* box = control<QComboBox>("wwDBCBPayType");
        const int i = box->findText(text);
        if (i < 0)
            return false;
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
        return true;
    }
    QList<int> shownIds() const
    {
        QList<int> ids;
        const int fi = m()->fieldIndex(QStringLiteral("fID"));
        for (int r = 0; r < m()->recordCount(); ++r)
            ids << m()->valueAt(r, fi).toInt();
        return ids;
    }
};
