#pragma once
// A voucher entered through the voucher window as a user does. Include only where the documents
// layer is linked.
#include "documents/paymentcustomer.h"
#include "platform/db/query.h"
#include "platform/widgets/dblookupcombo.h"
#include "windowtools.h"

#include <QAction>

namespace tools {

// 新建, the supplier of row supplierRow of the list, amount, mode, source "tag-n", remarks, 保存;
// every fifth one (n % 5 == 0) a discount voucher. True when the save went through.
inline bool enterVoucher(TfrmPaymentCustomer* w, int supplierRow, int n, const QString& tag)
{
    control<QAction>(w, "acNew")->trigger();
    control<widgets::DBLookupCombo>(w, "wwDBLookupCombo1")->choose(supplierRow);
    db::Query* m = w->masterQuery();
    if (n % 5 == 0)
        m->fieldByName(QStringLiteral("fPayType")).setAsString(QStringLiteral("1"));
    m->fieldByName(QStringLiteral("fSum")).setAsString(QString::number(100 + n % 977) + QStringLiteral(".50"));
    m->fieldByName(QStringLiteral("fPayMode")).setAsString(n % 2 ? QStringLiteral("电汇") : QStringLiteral("现金"));
    m->fieldByName(QStringLiteral("fPaySource")).setAsString(QStringLiteral("%1-%2").arg(tag).arg(n));
    m->fieldByName(QStringLiteral("fRemarks")).setAsString(QStringLiteral("第 %1 张").arg(n));
    control<QAction>(w, "acSave")->trigger();
    return !m->isEditing();
}

}  // namespace tools
