/*
 * Builds the search dialog over tsellout and turns its criteria into a clause for the open
 * frmCustomerOut window. The constructor creates the two list queries, lays out the controls,
 * binds the handlers, and finally opens the lists in FormCreate. On OK, typed picker text is
 * committed, buildClause assembles conditions with bound values, and the window reloads with
 * baseSQL plus that clause. FWhere and FParams keep the clause of the last search that went
 * through.
 */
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

    // This comes after the queries, which criteriaLookup is handed, and before the handlers, which
    // need the control pointers.
    buildLayout();

    onClick(bitbtnOk, [this] { bitbtnOkClick(); });
    onClick(bitbtnClose, [this] { bitbtnCloseClick(); });
    onClick(bitbtnClear, [this] { bitbtnClearClick(); });
    onDateChange(edtDateBegin, [this] { edtDateBeginDateChange(); });
    onDateChange(edtDateEnd, [this] { edtDateEndDateChange(); });
    onDateChange(edtSubmitDateBegin, [this] { edtSubmitDateBeginDateChange(); });
    onDateChange(edtSubmitDateEnd, [this] { edtSubmitDateEndDateChange(); });

    FormCreate();
}

TfrmLookupCustomerOut::~TfrmLookupCustomerOut() = default;

void TfrmLookupCustomerOut::buildLayout()
{
    auto* grid = new QGridLayout(Panel1);
    edtNO = criteriaEdit("edtNO");
    edtHandNO = criteriaEdit("edtHandNO");
    // The customer picker keys on fID and shows fCode. The store picker keys on fId and shows
    // fName from a list ordered by fCode.
    lkcbCustomerCode = criteriaLookup("lkcbCustomerCode", QCustomer, QStringLiteral("fID"), QStringLiteral("fCode"),
                                      {{QStringLiteral("fCode"), QString(), 12}, {QStringLiteral("fName"), QString(), 24}});
    lkcbStorage = criteriaLookup("lkcbStorage", QStorage, QStringLiteral("fId"), QStringLiteral("fName"),
                                 {{QStringLiteral("fName"), QString(), 20}, {QStringLiteral("fCode"), QString(), 10}});
    edtDateBegin = criteriaDate("edtDateBegin");
    edtDateEnd = criteriaDate("edtDateEnd");
    edtMaker = criteriaEdit("edtMaker");
    edtSubmitDateBegin = criteriaDate("edtSubmitDateBegin");
    edtSubmitDateEnd = criteriaDate("edtSubmitDateEnd");
    edtSubmitUser = criteriaEdit("edtSubmitUser");

    grid->addWidget(criteriaLabel("Label1", QStringLiteral("单　　号：")), 0, 0);
    grid->addWidget(edtNO, 0, 1);
    grid->addWidget(criteriaLabel("Label9", QStringLiteral("手工单号：")), 0, 2);
    grid->addWidget(edtHandNO, 0, 3);
    grid->addWidget(criteriaLabel("Label2", QStringLiteral("客户编码：")), 1, 0);
    grid->addWidget(lkcbCustomerCode, 1, 1);
    grid->addWidget(criteriaLabel("Label3", QStringLiteral("出货仓库：")), 1, 2);
    grid->addWidget(lkcbStorage, 1, 3);
    grid->addWidget(criteriaLabel("Label4", QStringLiteral("制单日期：")), 2, 0);
    grid->addWidget(edtDateBegin, 2, 1);
    grid->addWidget(criteriaLabel("Label5", QStringLiteral("至")), 2, 2, Qt::AlignRight);
    grid->addWidget(edtDateEnd, 2, 3);
    grid->addWidget(criteriaLabel("Label6", QStringLiteral("制 单 人：")), 3, 0);
    grid->addWidget(edtMaker, 3, 1);
    grid->addWidget(criteriaLabel("Label7", QStringLiteral("审核日期：")), 4, 0);
    grid->addWidget(edtSubmitDateBegin, 4, 1);
    grid->addWidget(criteriaLabel("Label8", QStringLiteral("至")), 4, 2, Qt::AlignRight);
    grid->addWidget(edtSubmitDateEnd, 4, 3);
    grid->addWidget(criteriaLabel("Label10", QStringLiteral("审 核 人：")), 5, 0);
    grid->addWidget(edtSubmitUser, 5, 1);

    // The manual number comes last although it stands second.
    const QList<QWidget*> order{edtNO,      lkcbCustomerCode,   lkcbStorage,      edtDateBegin,
                                edtDateEnd, edtMaker,           edtSubmitDateBegin, edtSubmitDateEnd,
                                edtSubmitUser, edtHandNO};
    // The controls are chained pairwise, then the manual number hands Tab on to OK.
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

// Example: number "A1" with everything else empty gives " and fNO like :no order by fDate,fID"
// with no bound to "A1%". The leading " and" follows baseSQL's "where fID>=0".
TfrmLookupCustomerOut::Clause TfrmLookupCustomerOut::buildClause() const
{
    Clause c;
    // Prefix matches keep the user's own % and _ as wildcards; every value is bound.
    c.where += QStringLiteral(" and fNO like :no");
    c.params.insert(QStringLiteral("no"), QString(edtNO->text().trimmed() + QLatin1Char('%')));
    const QString hand = edtHandNO->text().trimmed();
    // Unlike the number, whose empty box still binds "%", an empty manual number adds no
    // condition.
    if (!hand.isEmpty()) {
        c.where += QStringLiteral(" and fHandWorkNO like :handno");
        c.params.insert(QStringLiteral("handno"), QString(hand + QLatin1Char('%')));
    }
    addPicked(c, QStringLiteral("fCustomerID"), lkcbCustomerCode, QStringLiteral("客户编码"), QStringLiteral("customer"));
    addPicked(c, QStringLiteral("fOutDepot"), lkcbStorage, QStringLiteral("出货仓库"), QStringLiteral("storage"));
    // Date pairs, both ends included; an empty end has no upper bound, an empty begin no lower.
    addIssueAndAudit(c, edtDateBegin, edtDateEnd, edtSubmitDateBegin, edtSubmitDateEnd, edtMaker, edtSubmitUser);
    // The order comes last, so nothing may be appended to the clause after it.
    c.where += QStringLiteral(" order by fDate,fID");
    return c;
}

void TfrmLookupCustomerOut::bitbtnOkClick()
{
    // Pickers commit first so that pending typing counts. An os::Error here or from buildClause
    // ends the click before any state changes.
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

    // These are stored only after closeQuery agreed, so a cancelled search leaves where() at the
    // last search that ran.
    FWhere = clause.where;
    FParams = clause.params;
    window->showOrders(baseSQL() + clause.where, clause.params);
    // close() only hides the dialog, because FormClose does nothing.
    close();
}

void TfrmLookupCustomerOut::bitbtnCloseClick() { close(); }

void TfrmLookupCustomerOut::bitbtnClearClick() { clearCriteria(); }

void TfrmLookupCustomerOut::edtDateBeginDateChange() { beginChanged(edtDateBegin, edtDateEnd); }
void TfrmLookupCustomerOut::edtDateEndDateChange() { endChanged(edtDateBegin, edtDateEnd); }
void TfrmLookupCustomerOut::edtSubmitDateBeginDateChange() { beginChanged(edtSubmitDateBegin, edtSubmitDateEnd); }
void TfrmLookupCustomerOut::edtSubmitDateEndDateChange() { endChanged(edtSubmitDateBegin, edtSubmitDateEnd); }
