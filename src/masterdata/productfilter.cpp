#include "masterdata/productfilter.h"

#include "data/datamodule.h"
#include "data/global.h"
#include "platform/os/guarded.h"

#include <QShortcut>

TfrmProductFilter::TfrmProductFilter(QWidget* owner) : TfrmDailogBase(owner)
{
    setObjectName(QStringLiteral("frmProductFilter"));
    setWindowTitle(QStringLiteral("产品检索"));

    db::Connection* conn = dmClient ? dmClient->adocnClothing : nullptr;
    QProductType = new db::Query(conn, this);
    QProductType->setObjectName(QStringLiteral("QProductType"));
    QProductType->setSQL(QStringLiteral("select fID,fParentID,fCode,fCode||'_'||fName as fName from tProductType"));
    QProducts = new db::Query(conn, this);
    QProducts->setObjectName(QStringLiteral("QProducts"));
    dsProducts = new db::DataSource(QProducts, this);
    dsProducts->setObjectName(QStringLiteral("dsProducts"));

    QList<widgets::GridColumn> columns;
    for (const auto& [field, caption] : {std::pair{"fCode", "产品代码"}, std::pair{"fName", "产品名称"}, std::pair{"fSpec", "规格"},
                                         std::pair{"fColor", "颜色"}, std::pair{"fUnitsName", "单位"}}) {
        widgets::GridColumn c;
        c.fieldName = QString::fromUtf8(field);
        c.caption = QString::fromUtf8(caption);
        columns << c;
    }
    parts = masterdata::buildPickLayout(this, QStringLiteral("lktvTypeCode"),
                                        {QStringLiteral("类　　别："), QStringLiteral("产品代码："), QStringLiteral("名　　称：")},
                                        QProductType, dsProducts, columns);
    lktvTypeCode = parts.picker;

    connect(parts.btnSearch, &QPushButton::clicked, this, [this] { os::guarded([this] { btnSearchClick(); }); });
    connect(parts.btnOK, &QPushButton::clicked, this, [this] { os::guarded([this] { btnOKClick(); }); });
    connect(parts.btnCancel, &QPushButton::clicked, this, [this] { os::guarded([this] { btnCancelClick(); }); });
    connect(parts.btnClear, &QPushButton::clicked, this, [this] { os::guarded([this] { btnClearClick(); }); });
    connect(parts.grid, &widgets::DBGrid::doubleClicked, this, [this] { os::guarded([this] { btnOKClick(); }); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { os::guarded([this] { btnCancelClick(); }); });

    if (!QProductType->isActive())
        QProductType->open();
    FBaseSQL = QStringLiteral("Select fid,fCode,fTypeCode,fName,fSpec,fColor,fUnitsName from vProduct");
    // Every product is listed from the start.
    QProducts->setSQL(FBaseSQL);
    QProducts->open();
}

TfrmProductFilter::~TfrmProductFilter()
{
    if (frmProductFilter == this)
        frmProductFilter = nullptr;
}

void TfrmProductFilter::showEvent(QShowEvent* event)
{
    TfrmDailogBase::showEvent(event);
    SelectedID = 0;
    FCanClose = false;
    parts.edtName->setFocus();
}

void TfrmProductFilter::btnSearchClick()
{
    FWhere = masterdata::searchPick(QProducts, FBaseSQL, QStringLiteral("fTypeCode"), masterdata::chosenCode(lktvTypeCode),
                           parts.edtCode->text(), parts.edtName->text());
}

void TfrmProductFilter::btnOKClick()
{
    if (!QProducts->isActive() || QProducts->isEmpty())
        return;
    FCanClose = true;
    SelectedID = int(QProducts->fieldByName(QStringLiteral("fID")).asInteger());
    setModalResult(mrOk);
    if (isVisible())
        close();
}

void TfrmProductFilter::btnCancelClick()
{
    FCanClose = true;
    setModalResult(mrCancel);
    if (isVisible())
        close();
}

void TfrmProductFilter::btnClearClick()
{
    lktvTypeCode->setValue(QVariant());
    parts.edtCode->clear();
    parts.edtName->clear();
    QProducts->close();
}

void TfrmProductFilter::FormClose()
{
    TfrmDailogBase::FormClose();
    if (frmProductFilter == this)
        frmProductFilter = nullptr;
}
