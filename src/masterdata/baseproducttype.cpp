/*
 * Registers the product categories window and builds it on the shared coded-tree base, which takes
 * all its behaviour from one CodedTreeSetup: the list query over tProductType ordered by code, the
 * captions, the required and duplicate messages, and the product columns that back the in-use
 * message.
 */
#include "masterdata/baseproducttype.h"

#include "forms/mainframe.h"

static const WindowRegistration reg("frmBaseProductType", [] { return frmBaseProductType = new TfrmBaseProductType; });

namespace {

CodedTreeSetup productTypeSetup()
{
    CodedTreeSetup s;
    s.listSQL = QStringLiteral("Select * from tProductType\nOrder by fCode");
    s.table = QStringLiteral("tProductType");
    s.codeTitle = QStringLiteral("类型代码");
    s.nameTitle = QStringLiteral("类型名称");
    s.codeLabel = QStringLiteral("类型代码：");
    s.nameLabel = QStringLiteral("类型名称：");
    s.showParentCode = true;
    s.codeRequired = QStringLiteral("产品类别编号不能为空，请重新输入！");
    s.nameRequired = QStringLiteral("产品类别名称不能为空，请重新输入！");
    s.duplicate = QStringLiteral("产品类别编码重复，请重新输入");
    // tProduct's fTypeCode and fTypeID are the columns given to the base for finding products of a
    // category; inUse is the message that goes with them.
    s.userTable = QStringLiteral("tProduct");
    s.userCodeColumn = QStringLiteral("fTypeCode");
    s.userIDColumn = QStringLiteral("fTypeID");
    s.inUse = QStringLiteral("该产品类别已有产品使用，不能删除。");
    return s;
}

}  // namespace

TfrmBaseProductType::TfrmBaseProductType(QWidget* parent) : TfrmCodedTreeBase(productTypeSetup(), parent)
{
    setObjectName(QStringLiteral("frmBaseProductType"));
    setWindowTitle(QStringLiteral("产品类型基础资料"));
    FormCreate();
}
