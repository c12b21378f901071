#include "masterdata/customerfilter.h"

#include "data/datamodule.h"
#include "masterdata/infobase.h"

TfrmCustomerFilter::TfrmCustomerFilter(QWidget* owner) : TfrmPickDialogBase(owner)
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

    PickSetup setup;
    setup.treeName = QStringLiteral("lktvArea");
    setup.labels = {QStringLiteral("地　　区："), QStringLiteral("客户代码："), QStringLiteral("名　　称：")};
    setup.treeList = QArea;
    setup.result = QCustomer;
    setup.resultSource = dsCustomer;
    setup.columns = masterdata::gridColumns({{"fCode", "代码"}, {"fAreaCode", "地区码"}, {"fName", "名称"}});
    setup.baseSql = QStringLiteral("Select fid,fCode,fAreaCode,fName from vCustomer");
    setup.keyField = QStringLiteral("fid");
    setup.treeColumn = QStringLiteral("fAreaCode");
    setup.treeMatch = masterdata::CodeMatch::CodeTree;
    buildPick(setup);
    lktvArea = parts.picker;
}

TfrmCustomerFilter::~TfrmCustomerFilter() = default;

bool TfrmCustomerFilter::FormKeyPress(QWidget* control, int key)
{
    // Enter is not passed on as Tab here; in a criteria edit it runs the search.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (control == parts.edtCode || control == parts.edtName)) {
        parts.btnSearch->click();
        return true;
    }
    return false;
}

void TfrmCustomerFilter::FormClose()
{
    // Hidden, not freed: the reference is cleared so the next use creates a fresh dialog.
    if (frmCustomerFilter == this)
        frmCustomerFilter = nullptr;
}
