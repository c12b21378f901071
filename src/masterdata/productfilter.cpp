#include "masterdata/productfilter.h"

#include "data/datamodule.h"

TfrmProductFilter::TfrmProductFilter(QWidget* owner) : TfrmPickDialogBase(owner)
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

    PickSetup setup;
    setup.treeName = QStringLiteral("lktvTypeCode");
    setup.labels = {QStringLiteral("类　　别："), QStringLiteral("产品代码："), QStringLiteral("名　　称：")};
    setup.treeList = QProductType;
    setup.result = QProducts;
    setup.resultSource = dsProducts;
    for (const auto& [field, caption] : {std::pair{"fCode", "产品代码"}, std::pair{"fName", "产品名称"}, std::pair{"fSpec", "规格"},
                                         std::pair{"fColor", "颜色"}, std::pair{"fUnitsName", "单位"}}) {
        widgets::GridColumn c;
        c.fieldName = QString::fromUtf8(field);
        c.caption = QString::fromUtf8(caption);
        setup.columns << c;
    }
    setup.baseSql = QStringLiteral("Select fid,fCode,fTypeCode,fName,fSpec,fColor,fUnitsName from vProduct");
    setup.keyField = QStringLiteral("fID");
    setup.treeColumn = QStringLiteral("fTypeCode");
    buildPick(setup);
    lktvTypeCode = parts.picker;

    // Every product is listed from the start.
    QProducts->setSQL(FBaseSQL);
    QProducts->open();
}

TfrmProductFilter::~TfrmProductFilter()
{
    if (frmProductFilter == this)
        frmProductFilter = nullptr;
}

void TfrmProductFilter::FormClose()
{
    TfrmDailogBase::FormClose();
    if (frmProductFilter == this)
        frmProductFilter = nullptr;
}
