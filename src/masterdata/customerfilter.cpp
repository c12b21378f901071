#include "masterdata/customerfilter.h"

#include "data/datamodule.h"
#include "data/global.h"
#include "platform/os/guarded.h"

#include <QShortcut>

TfrmCustomerFilter::TfrmCustomerFilter(QWidget* owner) : TfrmDailogBase(owner)
{
    setObjectName(QStringLiteral("frmCustomerFilter"));
    setWindowTitle(QStringLiteral("客户检索"));
    // Closing hides the dialog; it goes with its owner.
    setAttribute(Qt::WA_DeleteOnClose, false);

    db::Connection* conn = dmClient ? dmClient->adocnClothing : nullptr;
    QArea = new db::Query(conn, this);
    QArea->setObjectName(QStringLiteral("QArea"));
    QArea->setSQL(QStringLiteral("select fID,fParentID,fCode,fCode||'_'||fName as fName\nfrom tArea"));
    QCustomer = new db::Query(conn, this);
    QCustomer->setObjectName(QStringLiteral("QCustomer"));
    dsCustomer = new db::DataSource(QCustomer, this);
    dsCustomer->setObjectName(QStringLiteral("dsCustomer"));

    QList<widgets::GridColumn> columns;
    for (const auto& [field, caption] : {std::pair{"fCode", "代码"}, std::pair{"fAreaCode", "地区码"}, std::pair{"fName", "名称"}}) {
        widgets::GridColumn c;
        c.fieldName = QString::fromUtf8(field);
        c.caption = QString::fromUtf8(caption);
        columns << c;
    }
    parts = masterdata::buildPickLayout(this, QStringLiteral("lktvArea"),
                                        {QStringLiteral("地　　区："), QStringLiteral("客户代码："), QStringLiteral("名　　称：")},
                                        QArea, dsCustomer, columns);
    lktvArea = parts.picker;

    connect(parts.btnSearch, &QPushButton::clicked, this, [this] { os::guarded([this] { btnSearchClick(); }); });
    connect(parts.btnOK, &QPushButton::clicked, this, [this] { os::guarded([this] { btnOKClick(); }); });
    connect(parts.btnCancel, &QPushButton::clicked, this, [this] { os::guarded([this] { btnCancelClick(); }); });
    connect(parts.btnClear, &QPushButton::clicked, this, [this] { os::guarded([this] { btnClearClick(); }); });
    connect(parts.grid, &widgets::DBGrid::doubleClicked, this, [this] { os::guarded([this] { btnOKClick(); }); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { os::guarded([this] { btnCancelClick(); }); });

    if (!QArea->isActive())
        QArea->open();
    FBaseSQL = QStringLiteral("Select fid,fCode,fAreaCode,fName from vCustomer");
}

TfrmCustomerFilter::~TfrmCustomerFilter() = default;

void TfrmCustomerFilter::showEvent(QShowEvent* event)
{
    TfrmDailogBase::showEvent(event);
    SelectedID = 0;
    FCanClose = false;
    parts.edtName->setFocus();
}

bool TfrmCustomerFilter::FormKeyPress(QWidget* control, int key)
{
    // Enter is not passed on as Tab here; in a criteria edit it runs the search.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (control == parts.edtCode || control == parts.edtName)) {
        parts.btnSearch->click();
        return true;
    }
    return false;
}

void TfrmCustomerFilter::btnSearchClick()
{
    FWhere = masterdata::searchPick(QCustomer, FBaseSQL, QStringLiteral("fAreaCode"), masterdata::chosenCode(lktvArea),
                           parts.edtCode->text(), parts.edtName->text(), masterdata::CodeMatch::CodeTree);
}

void TfrmCustomerFilter::btnOKClick()
{
    if (!QCustomer->isActive() || QCustomer->isEmpty())
        return;
    FCanClose = true;
    SelectedID = int(QCustomer->fieldByName(QStringLiteral("fid")).asInteger());
    setModalResult(mrOk);
    if (isVisible())
        close();
}

void TfrmCustomerFilter::btnCancelClick()
{
    FCanClose = true;
    setModalResult(mrCancel);
    if (isVisible())
        close();
}

void TfrmCustomerFilter::btnClearClick()
{
    lktvArea->setValue(QVariant());
    parts.edtCode->clear();
    parts.edtName->clear();
    QCustomer->close();
}

void TfrmCustomerFilter::FormClose()
{
    // Hidden, not freed: the reference is cleared so the next use creates a fresh dialog.
    if (frmCustomerFilter == this)
        frmCustomerFilter = nullptr;
}
