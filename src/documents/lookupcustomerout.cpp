#include "documents/lookupcustomerout.h"

#include "data/datamodule.h"
#include "documents/customerout.h"
#include "platform/os/errors.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dblookupcombo.h"

#include <QGridLayout>
#include <QLabel>

namespace {

void connectClick(QPushButton* button, TfrmLookupCustomerOut* dialog, std::function<void()> handler)
{
    QObject::connect(button, &QPushButton::clicked, dialog, [handler = std::move(handler)] { os::guarded(handler); });
}

}  // namespace

TfrmLookupCustomerOut::TfrmLookupCustomerOut(QWidget* owner) : TfrmLookupBase(owner)
{
    setObjectName(QStringLiteral("frmLookupCustomerOut"));
    setWindowTitle(QStringLiteral("查询"));

    db::Connection* conn = dmClient ? dmClient->adocnClothing : nullptr;
    QCustomer = new db::Query(conn, this);
    QCustomer->setObjectName(QStringLiteral("QCustomer"));
    QCustomer->setSQL(QStringLiteral("Select fID,fCode,fName from tCustomer"));
    QStorage = new db::Query(conn, this);
    QStorage->setObjectName(QStringLiteral("QStorage"));
    QStorage->setSQL(QStringLiteral("select fId,fCode,fName from tStorage Order by fCode"));

    buildLayout();

    connectClick(bitbtnOk, this, [this] { bitbtnOkClick(); });
    connectClick(bitbtnClose, this, [this] { bitbtnCloseClick(); });
    connectClick(bitbtnClear, this, [this] { bitbtnClearClick(); });
    auto onDate = [this](widgets::DBDateEdit* edit, void (TfrmLookupCustomerOut::*handler)()) {
        connect(edit, &QDateEdit::dateChanged, this, [this, handler] { os::guarded([&] { (this->*handler)(); }); });
    };
    onDate(edtDateBegin, &TfrmLookupCustomerOut::edtDateBeginDateChange);
    onDate(edtDateEnd, &TfrmLookupCustomerOut::edtDateEndDateChange);
    onDate(edtSubmitDateBegin, &TfrmLookupCustomerOut::edtSubmitDateBeginDateChange);
    onDate(edtSubmitDateEnd, &TfrmLookupCustomerOut::edtSubmitDateEndDateChange);

    FormCreate();
}

TfrmLookupCustomerOut::~TfrmLookupCustomerOut()
{
    // The controls go before the lists they show.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void TfrmLookupCustomerOut::buildLayout()
{
    auto* grid = new QGridLayout(Panel1);
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, Panel1);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto lineEdit = [this](const char* name) {
        auto* e = new QLineEdit(Panel1);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto dateEdit = [this](const char* name) {
        auto* e = new widgets::DBDateEdit(Panel1);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto lookup = [this](const char* name, db::Query* list, const QString& key, const QString& display,
                         const QList<widgets::ListColumn>& columns) {
        auto* c = new widgets::DBLookupCombo(Panel1);
        c->setObjectName(QLatin1String(name));
        c->setListSource(list);
        c->setKeyField(key);
        c->setDisplayField(display);
        c->setColumns(columns);
        c->setDropOnType(true);
        c->setFreeText(false);
        c->setAllowClear(true);
        return c;
    };

    edtNO = lineEdit("edtNO");
    edtHandNO = lineEdit("edtHandNO");
    lkcbCustomerCode = lookup("lkcbCustomerCode", QCustomer, QStringLiteral("fID"), QStringLiteral("fCode"),
                              {{QStringLiteral("fCode"), QString(), 12}, {QStringLiteral("fName"), QString(), 24}});
    lkcbStorage = lookup("lkcbStorage", QStorage, QStringLiteral("fId"), QStringLiteral("fName"),
                         {{QStringLiteral("fName"), QString(), 20}, {QStringLiteral("fCode"), QString(), 10}});
    edtDateBegin = dateEdit("edtDateBegin");
    edtDateEnd = dateEdit("edtDateEnd");
    edtMaker = lineEdit("edtMaker");
    edtSubmitDateBegin = dateEdit("edtSubmitDateBegin");
    edtSubmitDateEnd = dateEdit("edtSubmitDateEnd");
    edtSubmitUser = lineEdit("edtSubmitUser");

    grid->addWidget(label("Label1", QStringLiteral("单　　号：")), 0, 0);
    grid->addWidget(edtNO, 0, 1);
    grid->addWidget(label("Label9", QStringLiteral("手工单号：")), 0, 2);
    grid->addWidget(edtHandNO, 0, 3);
    grid->addWidget(label("Label2", QStringLiteral("客户编码：")), 1, 0);
    grid->addWidget(lkcbCustomerCode, 1, 1);
    grid->addWidget(label("Label3", QStringLiteral("出货仓库：")), 1, 2);
    grid->addWidget(lkcbStorage, 1, 3);
    grid->addWidget(label("Label4", QStringLiteral("制单日期：")), 2, 0);
    grid->addWidget(edtDateBegin, 2, 1);
    grid->addWidget(label("Label5", QStringLiteral("至")), 2, 2, Qt::AlignRight);
    grid->addWidget(edtDateEnd, 2, 3);
    grid->addWidget(label("Label6", QStringLiteral("制 单 人：")), 3, 0);
    grid->addWidget(edtMaker, 3, 1);
    grid->addWidget(label("Label7", QStringLiteral("审核日期：")), 4, 0);
    grid->addWidget(edtSubmitDateBegin, 4, 1);
    grid->addWidget(label("Label8", QStringLiteral("至")), 4, 2, Qt::AlignRight);
    grid->addWidget(edtSubmitDateEnd, 4, 3);
    grid->addWidget(label("Label10", QStringLiteral("审 核 人：")), 5, 0);
    grid->addWidget(edtSubmitUser, 5, 1);

    // The manual number comes last although it stands second.
    const QList<QWidget*> order{edtNO,      lkcbCustomerCode,   lkcbStorage,      edtDateBegin,
                                edtDateEnd, edtMaker,           edtSubmitDateBegin, edtSubmitDateEnd,
                                edtSubmitUser, edtHandNO};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    setTabOrder(edtHandNO, bitbtnOk);
}

void TfrmLookupCustomerOut::FormCreate()
{
    QCustomer->open();
    QStorage->open();
}

QString TfrmLookupCustomerOut::baseSQL() { return QStringLiteral("Select * from tsellout where fID>=0"); }

TfrmLookupCustomerOut::Clause TfrmLookupCustomerOut::buildClause() const
{
    Clause c;
    // Prefix matches keep the user's own % and _ as wildcards; every value is bound.
    c.where += QStringLiteral(" and fNO like :no");
    c.params.insert(QStringLiteral("no"), QString(edtNO->text().trimmed() + QLatin1Char('%')));
    const QString hand = edtHandNO->text().trimmed();
    if (!hand.isEmpty()) {
        c.where += QStringLiteral(" and fHandWorkNO like :handno");
        c.params.insert(QStringLiteral("handno"), QString(hand + QLatin1Char('%')));
    }
    if (!lkcbCustomerCode->text().trimmed().isEmpty()) {
        c.where += QStringLiteral(" and fCustomerID = :customer");
        c.params.insert(QStringLiteral("customer"), pickedId(lkcbCustomerCode, QStringLiteral("客户编码")));
    }
    if (!lkcbStorage->text().trimmed().isEmpty()) {
        c.where += QStringLiteral(" and fOutDepot = :storage");
        c.params.insert(QStringLiteral("storage"), pickedId(lkcbStorage, QStringLiteral("出货仓库")));
    }
    // Date pairs, both ends included; an empty end has no upper bound, an empty begin no lower.
    addRange(c, QStringLiteral("fDate"), dateOf(edtDateBegin), dateOf(edtDateEnd), QStringLiteral("date"));
    addRange(c, QStringLiteral("fSubmitDate"), dateOf(edtSubmitDateBegin), dateOf(edtSubmitDateEnd), QStringLiteral("submitDate"));
    const QString maker = edtMaker->text().trimmed();
    if (!maker.isEmpty()) {
        c.where += QStringLiteral(" and fMaker = :maker");
        c.params.insert(QStringLiteral("maker"), maker);
    }
    const QString submitUser = edtSubmitUser->text().trimmed();
    if (!submitUser.isEmpty()) {
        c.where += QStringLiteral(" and fSubmitUser = :submitUser");
        c.params.insert(QStringLiteral("submitUser"), submitUser);
    }
    c.where += QStringLiteral(" order by fDate,fID");
    return c;
}

void TfrmLookupCustomerOut::bitbtnOkClick()
{
    commitPicker(lkcbCustomerCode, QStringLiteral("客户编码"));
    commitPicker(lkcbStorage, QStringLiteral("出货仓库"));
    const Clause clause = buildClause();

    TfrmCustomerOut* window = frmCustomerOut;
    if (!window) {
        // Opened from the viewer with no purchase order window: nothing to reload.
        os::showMessage(QStringLiteral("没有打开的采购单窗口，查询结果无处显示。"));
        return;
    }
    // Unsaved changes of the order window: its own question (Yes saves, No drops them,
    // Cancel keeps everything and searches nothing).
    if (!window->closeQuery())
        return;

    FWhere = clause.where;
    FParams = clause.params;
    window->showOrders(baseSQL() + clause.where, clause.params);
    close();
}

void TfrmLookupCustomerOut::bitbtnCloseClick() { close(); }

void TfrmLookupCustomerOut::bitbtnClearClick()
{
    edtNO->clear();
    edtHandNO->clear();
    lkcbCustomerCode->setValue(QVariant());
    lkcbStorage->setValue(QVariant());
    edtMaker->clear();
    edtSubmitUser->clear();
    for (widgets::DBDateEdit* e : {edtDateBegin, edtDateEnd, edtSubmitDateBegin, edtSubmitDateEnd})
        e->setValue(QDate());
}

void TfrmLookupCustomerOut::edtDateBeginDateChange() { beginChanged(edtDateBegin, edtDateEnd); }
void TfrmLookupCustomerOut::edtDateEndDateChange() { endChanged(edtDateBegin, edtDateEnd); }
void TfrmLookupCustomerOut::edtSubmitDateBeginDateChange() { beginChanged(edtSubmitDateBegin, edtSubmitDateEnd); }
void TfrmLookupCustomerOut::edtSubmitDateEndDateChange() { endChanged(edtSubmitDateBegin, edtSubmitDateEnd); }
