/*
 * Builds the units window over tUnits. A read-only name list sits at the left of a splitter, and a
 * name-and-notes panel sits at the right, both bound to dsBaseInfo. The base frame does the
 * editing. This class adds the required-name check, the name search column, the focus on insert,
 * and the panel's read-only state, which follows the dataset state.
 */
#include "masterdata/baseunits.h"

#include "forms/mainframe.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>

static const WindowRegistration reg("frmbaseunits", [] { return frmBaseUnits = new TfrmBaseUnits; });

TfrmBaseUnits::TfrmBaseUnits(QWidget* parent) : TfrmBaseInfoBase(parent)
{
    setObjectName(QStringLiteral("frmBaseUnits"));
    setWindowTitle(QStringLiteral("计量单位基础资料"));
    resize(760, 460);
    QBaseInfo->setSQL(QStringLiteral("Select * from tUnits"));
    buildLayout();
    addRequiredField(QStringLiteral("fName"), QStringLiteral("单位名称不能为空，请重新输入！"));
    setFindColumns({{QStringLiteral("fName"), QStringLiteral("名称")}});
    watchGrid(DBGrid1);
    FormCreate();
}

void TfrmBaseUnits::buildLayout()
{
    auto* root = new QHBoxLayout(pnlClient);
    root->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, pnlClient);
    root->addWidget(splitter);

    DBGrid1 = new widgets::DBGrid(splitter);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(dsBaseInfo);
    // The list is never typed into; a row is changed only through the panel's controls.
    DBGrid1->setReadOnly(true);
    DBGrid1->setFooterVisible(false);
    DBGrid1->setGroupPanelVisible(false);
    DBGrid1->setColumns(masterdata::gridColumns({{"fName", "名称", nullptr, 16}}));

    Panel2 = new QWidget(splitter);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* grid = new QGridLayout(Panel2);
    grid->addWidget(new QLabel(QStringLiteral("单位名称："), Panel2), 0, 0, Qt::AlignRight);
    DBEdit2 = new widgets::DBEdit(Panel2);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->setDataSource(dsBaseInfo);
    DBEdit2->setDataField(QStringLiteral("fName"));
    grid->addWidget(DBEdit2, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("备    注："), Panel2), 1, 0, Qt::AlignRight | Qt::AlignTop);
    DBMemo1 = new widgets::DBMemo(Panel2);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setDataSource(dsBaseInfo);
    DBMemo1->setDataField(QStringLiteral("fNotes"));
    grid->addWidget(DBMemo1, 1, 1);
    grid->setColumnStretch(1, 1);
    // Row 2 holds nothing and takes the spare height, so the name and notes rows stay at the top.
    grid->setRowStretch(2, 1);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The list starts at 260 pixels and the panel at 640. Because of the stretch factors 0 and 1,
    // only the panel grows when the window is widened.
    splitter->setSizes({260, 640});
}

void TfrmBaseUnits::QBaseInfoAfterInsert() { DBEdit2->setFocus(); }

void TfrmBaseUnits::dsBaseInfoStateChange()
{
    TfrmBaseInfoBase::dsBaseInfoStateChange();
    // The base's handling runs first. Then every edit in Panel2 is made read-only unless the
    // dataset is in an editing state, so the detail cannot be typed into while browsing.
    setEditsReadOnly(Panel2, !isEditing());
}
