/*
 * Builds a modal search dialog for vouchers: a grid of criteria boxes on Panel1, a customer list
 * query that feeds the customer lookup, and handlers wired in the constructor. On OK the amount
 * range is checked and the customer picker committed. buildClause then turns every filled
 * criterion into " and ..." text with named bound values. These are stored in FWhere and FParams
 * for the caller to read once the dialog has returned mrOk. Helpers inherited from TfrmLookupBase
 * do most of the per-criterion work: addPicked, addIssueAndAudit, addRange and the begin/end date
 * handlers.
 */
#include "documents/lookuppaymentcustomer.h"

#include "data/datamodule.h"
#include "platform/db/decimal.h"
#include "platform/os/errors.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dblookupcombo.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpressionValidator>

namespace {

// An amount typed into a range box, at the scale of fSum (Decimal(12,2)): null when empty;
// os::Error when it is no number.
QVariant amountOf(const QLineEdit* edit, const QString& what)
{
    // Blanks around the amount are ignored, so a box holding only blanks counts as empty and sets
    // no bound.
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return QVariant();
    bool ok = false;
    const db::Decimal d = db::Decimal::fromString(text, &ok);
    // A failed parse is reported through ok; the error names the criterion and repeats the text
    // the user typed.
    if (!ok)
        throw os::Error(what + QStringLiteral("“") + text + QStringLiteral("”不是金额。"));
    // The amount is rescaled to two decimals to match fSum's scale; for example "12.5" is bound as
    // 12.50.
    return QVariant::fromValue(d.rescaled(2));
}

}  // namespace

TfrmLookupPaymentCustomer::TfrmLookupPaymentCustomer(QWidget* owner) : TfrmLookupBase(owner)
{
    setObjectName(QStringLiteral("frmLookupPaymentCustomer"));
    setWindowTitle(QStringLiteral("收款单查询"));

    // The customer list uses the data module's connection when there is one; the dialog is its
    // parent.
    QCustomer = new db::Query(dmClient ? dmClient->adocnClothing : nullptr, this);
    QCustomer->setObjectName(QStringLiteral("QCustomer"));
    QCustomer->setSQL(QStringLiteral("select fID,fCode,fName from tCustomer order by fCode"));

    buildLayout();

    // Close leaves FWhere and FParams untouched, so the caller still sees the conditions of the
    // last OK.
    onClick(bitbtnOk, [this] { bitbtnOkClick(); });
    onClick(bitbtnClear, [this] { bitbtnClearClick(); });
    onClick(bitbtnClose, [this] {
        setModalResult(mrCancel);
        hide();
    });
    onDateChange(edtDateBegin, [this] { edtDateBeginDateChange(); });
    onDateChange(edtDateEnd, [this] { edtDateEndDateChange(); });
    onDateChange(edtSubmitDateBegin, [this] { edtSubmitDateBeginDateChange(); });
    onDateChange(edtSubmitDateEnd, [this] { edtSubmitDateEndDateChange(); });
    // Only user edits (textEdited) copy the low amount into the high box, so programmatic setText,
    // such as clearing, does not. Errors run through os::guarded.
    connect(payBegin, &QLineEdit::textEdited, this, [this] { os::guarded([this] { PayBeginChange(); }); });
    // The number is searched in upper case, as typed into the box.
    connect(edtNO, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The text is rewritten only when its case differs, which keeps the cursor position.
        // setText does not emit textEdited, so this handler does not call itself again.
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = edtNO->cursorPosition();
            edtNO->setText(upper);
            edtNO->setCursorPosition(pos);
        }
    });

    // The customer list is opened after buildLayout has bound the lookup to it.
    FormCreate();
}

TfrmLookupPaymentCustomer::~TfrmLookupPaymentCustomer() = default;

void TfrmLookupPaymentCustomer::buildLayout()
{
    // Column 0 holds the caption, column 1 the first box, column 2 the "至" label and column 3 the
    // second box of a range.
    auto* grid = new QGridLayout(Panel1);
    auto amountEdit = [this](const char* name) {
        QLineEdit* e = criteriaEdit(name);
        e->setAlignment(Qt::AlignRight);
        // Accepts an optional minus sign, up to ten integer digits and up to two decimals; for
        // example 1234.56 is allowed, but 1.234 cannot be typed.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,10}(\\.\\d{0,2})?")), e));
        return e;
    };

    edtNO = criteriaEdit("edtNO");
    lkcbCustomerCode = criteriaLookup("lkcbCustomerCode", QCustomer, QStringLiteral("fID"), QStringLiteral("fCode"),
                                      {{QStringLiteral("fCode"), QStringLiteral("编码"), 12},
                                       {QStringLiteral("fName"), QStringLiteral("名称"), 24}});
    wwDBPayCustomer = new QComboBox(Panel1);
    wwDBPayCustomer->setObjectName(QStringLiteral("wwDBPayCustomer"));
    // The blank item at index 0 means "any type", and buildClause tests currentIndex() > 0. The
    // other two items carry the data 0 and 1.
    wwDBPayCustomer->addItem(QString());
    wwDBPayCustomer->addItem(QStringLiteral("收款单"), 0);
    wwDBPayCustomer->addItem(QStringLiteral("预收款单"), 1);
    edtDateBegin = criteriaDate("edtDateBegin");
    edtDateEnd = criteriaDate("edtDateEnd");
    edtMaker = criteriaEdit("edtMaker");
    edtSubmitDateBegin = criteriaDate("edtSubmitDateBegin");
    edtSubmitDateEnd = criteriaDate("edtSubmitDateEnd");
    edtSubmitUser = criteriaEdit("edtSubmitUser");
    payBegin = amountEdit("payBegin");
    payEnd = amountEdit("payEnd");

    // put advances row after each call, so the calls below fill rows 0 to 7 in order.
    int row = 0;
    auto put = [&](const char* name, const QString& caption, QWidget* first, QWidget* second = nullptr,
                   const char* toName = nullptr) {
        grid->addWidget(criteriaLabel(name, caption), row, 0);
        grid->addWidget(first, row, 1);
        if (second) {
            grid->addWidget(criteriaLabel(toName, QStringLiteral("至")), row, 2, Qt::AlignRight);
            grid->addWidget(second, row, 3);
        }
        ++row;
    };
    put("Label1", QStringLiteral("单　　号："), edtNO);
    // The hint takes columns 2 and 3 of row 0, which the number row leaves free because it has no
    // second box.
    grid->addWidget(criteriaLabel("Label11", QStringLiteral("(\"%%\")")), 0, 2, 1, 2);
    put("Label2", QStringLiteral("客户编码："), lkcbCustomerCode);
    put("Label3", QStringLiteral("收款类型："), wwDBPayCustomer);
    put("Label4", QStringLiteral("制单日期："), edtDateBegin, edtDateEnd, "Label5");
    put("Label6", QStringLiteral("制 单 人："), edtMaker);
    put("Label7", QStringLiteral("审核日期："), edtSubmitDateBegin, edtSubmitDateEnd, "Label8");
    put("Label9", QStringLiteral("审 核 人："), edtSubmitUser);
    put("Label10", QStringLiteral("收款总额："), payBegin, payEnd, "Label12");
}

void TfrmLookupPaymentCustomer::FormCreate()
{
    // The list is opened only when it is not already active, so a repeated call does not reopen
    // it.
    if (!QCustomer->isActive())
        QCustomer->open();
}

TfrmLookupBase::Clause TfrmLookupPaymentCustomer::buildClause() const
{
    Clause c;
    // A number with "%" is a pattern (the user's % and _ are wildcards), otherwise it must match.
    const QString no = edtNO->text().trimmed();
    if (!no.isEmpty()) {
        // Only "%" switches to like. For example "A%" gives "fNO like :no", while "A_1" without
        // "%" is compared with = and its "_" is taken literally.
        c.where += no.contains(QLatin1Char('%')) ? QStringLiteral(" and fNO like :no") : QStringLiteral(" and fNO = :no");
        c.params.insert(QStringLiteral("no"), no);
    }
    // The customer condition and its bound value "customer" come from the picker's current choice.
    addPicked(c, QStringLiteral("fCustomerID"), lkcbCustomerCode, QStringLiteral("客户编码"), QStringLiteral("customer"));
    if (wwDBPayCustomer->currentIndex() > 0) {
        c.where += QStringLiteral(" and fPayType = :payType");
        // The item data is bound as text, so "0" or "1" is compared with fPayType.
        c.params.insert(QStringLiteral("payType"), wwDBPayCustomer->currentData().toString());
    }
    addIssueAndAudit(c, edtDateBegin, edtDateEnd, edtSubmitDateBegin, edtSubmitDateEnd, edtMaker, edtSubmitUser);
    // The amounts are parsed again here, so a direct call to buildClause also throws os::Error on
    // a bad amount. A null end sets no bound on its side.
    addRange(c, QStringLiteral("fSum"), amountOf(payBegin, QStringLiteral("收款总额")), amountOf(payEnd, QStringLiteral("收款总额")),
             QStringLiteral("sum"));
    return c;
}

void TfrmLookupPaymentCustomer::bitbtnOkClick()
{
    const QVariant low = amountOf(payBegin, QStringLiteral("收款总额"));
    const QVariant high = amountOf(payEnd, QStringLiteral("收款总额"));
    // The ends are compared only when both are given. For example, 100 to 50 shows the message,
    // keeps the dialog open and leaves FWhere unchanged.
    if (!low.isNull() && !high.isNull() && high.value<db::Decimal>() < low.value<db::Decimal>()) {
        criteriaError(QStringLiteral("不能小于起始金额"));
        return;
    }
    // The picker is committed before buildClause, so the clause reads it in its committed state.
    commitPicker(lkcbCustomerCode, QStringLiteral("客户编码"));
    // If buildClause throws, FWhere and FParams keep the values of the last OK and the dialog
    // stays shown.
    const Clause clause = buildClause();
    FWhere = clause.where;
    FParams = clause.params;
    setModalResult(mrOk);
    hide();
}

void TfrmLookupPaymentCustomer::bitbtnClearClick() { clearCriteria(); }

void TfrmLookupPaymentCustomer::edtDateBeginDateChange() { beginChanged(edtDateBegin, edtDateEnd); }
void TfrmLookupPaymentCustomer::edtDateEndDateChange() { endChanged(edtDateBegin, edtDateEnd); }
void TfrmLookupPaymentCustomer::edtSubmitDateBeginDateChange() { beginChanged(edtSubmitDateBegin, edtSubmitDateEnd); }
void TfrmLookupPaymentCustomer::edtSubmitDateEndDateChange() { endChanged(edtSubmitDateBegin, edtSubmitDateEnd); }

// Each edit of the low end overwrites the high end, so typing 100 searches 100 to 100 until the
// high end is changed.
void TfrmLookupPaymentCustomer::PayBeginChange() { payEnd->setText(payBegin->text()); }
