/*
 * Sets up the product pick dialog on the pick-dialog base. It creates the product type tree query
 * and the product result query on the clothing connection, then fills a PickSetup with captions,
 * columns, the vProduct statement and fID as key, and passes it to buildPick. Because listAtOpen
 * is set, every product is listed at once, and fTypeCode is matched to the chosen category with
 * the default CodePrefix match.
 */
#include "masterdata/productfilter.h"

#include "data/datamodule.h"
#include "masterdata/infobase.h"

TfrmProductFilter::TfrmProductFilter(QWidget* owner) : TfrmPickDialogBase(owner)
{
    setObjectName(QStringLiteral("frmProductFilter"));
    setWindowTitle(QStringLiteral("产品检索"));

    // Without dmClient, both queries get a null connection.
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
    setup.columns = masterdata::gridColumns(
        {{"fCode", "产品代码"}, {"fName", "产品名称"}, {"fSpec", "规格"}, {"fColor", "颜色"}, {"fUnitsName", "单位"}});
    setup.baseSql = QStringLiteral("Select fid,fCode,fTypeCode,fName,fSpec,fColor,fUnitsName from vProduct");
    setup.keyField = QStringLiteral("fID");
    setup.treeColumn = QStringLiteral("fTypeCode");
    setup.listAtOpen = true;
    buildPick(setup);
    lktvTypeCode = parts.picker;
}

TfrmProductFilter::~TfrmProductFilter()
{
    if (frmProductFilter == this)
        frmProductFilter = nullptr;
}

void TfrmProductFilter::FormClose()
{
    TfrmDailogBase::FormClose();
    // The global pointer is cleared on close as well as in the destructor, and only while it still
    // points to this dialog.
    if (frmProductFilter == this)
        frmProductFilter = nullptr;
}
