/*
 * Builds the areas window by filling a CodedTreeSetup for tArea and handing it to
 * TfrmCodedTreeBase; the factory registered under "frmbasearea" creates it and keeps it in
 * frmBaseArea.
 */
#include "masterdata/basearea.h"

#include "forms/mainframe.h"

static const WindowRegistration reg("frmbasearea", [] { return frmBaseArea = new TfrmBaseArea; });

namespace {

CodedTreeSetup areaSetup()
{
    CodedTreeSetup s;
    s.listSQL = QStringLiteral("Select * from tArea\nOrder by fCode");
    s.table = QStringLiteral("tArea");
    s.codeTitle = QStringLiteral("编号");
    s.nameTitle = QStringLiteral("名称");
    s.codeLabel = QStringLiteral("地区编号：");
    s.nameLabel = QStringLiteral("地区名称：");
    s.childSuffix = QStringLiteral("-");
    s.codeRequired = QStringLiteral("地区编码不能为空，请重新输入！");
    s.nameRequired = QStringLiteral("地区名称不能为空，请重新输入！");
    s.duplicate = QStringLiteral("地区编码重复，请重新输入");
    // userTable and its two columns name where suppliers refer to an area, by code and by id;
    // inUse is the message shown for an area they still refer to.
    s.userTable = QStringLiteral("tCustomer");
    s.userCodeColumn = QStringLiteral("fAreaCode");
    s.userIDColumn = QStringLiteral("fAreaID");
    s.inUse = QStringLiteral("该地区已有供应商使用，不能删除。");
    return s;
}

}  // namespace

TfrmBaseArea::TfrmBaseArea(QWidget* parent) : TfrmCodedTreeBase(areaSetup(), parent)
{
    setObjectName(QStringLiteral("frmBaseArea"));
    setWindowTitle(QStringLiteral("地区基础资料"));
    FormCreate();
}
