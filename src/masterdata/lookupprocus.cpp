/*
 * Builds the supplier search dialog on the tree-search base, with the area tree as its picker. On
 * 确定 it rebuilds the suppliers list from area, code and name, runs onSearched and closes.
 */
#include "masterdata/lookupprocus.h"

#include "masterdata/pickdialog.h"

TfrmLookupProCus::TfrmLookupProCus(db::Query* list, QWidget* owner)
    : TreeSearchDialog(owner, QStringLiteral("lktvArea"), QStringLiteral("地　　区："),
                       QStringLiteral("select fID,fParentID,fCode,fCode||'_'||fName as fName\nfrom tArea")),
      list_(list)
{
    setObjectName(QStringLiteral("frmLookupProCus"));
    QArea = treeList;
    QArea->setObjectName(QStringLiteral("QArea"));
    lktvArea = picker;
    FormCreate();
}

void TfrmLookupProCus::btOkClick()
{
    // Nothing happens once the list is gone or while 确定 is disabled.
    if (!list_ || !btOk->isEnabled())
        return;
    masterdata::searchPick(list_, QStringLiteral("Select * from tcustomer"), QStringLiteral("fAreaCode"),
                           chosenCode(), edtCode->text(), edtName->text(), masterdata::CodeMatch::CodeTree);
    if (onSearched)
        onSearched();
    close();
}

