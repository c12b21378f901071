/*
 * Salesperson list window on the Tbaseform frame: a grid bound to DM's S_department source, a
 * search bar on code and name, and add, edit and delete buttons. Add and edit open a modal
 * Tbmszeditform in the matching mode. Edit and delete act on DM->Qdepartment's current row,
 * opening the query if needed, and do nothing when it has no rows. A search reopens Qdepartment
 * with a parameterised select on tseller. Delete and search return at once when DM is null.
 */
#include "masterdata/bmsz_form.h"

#include "data/mainmodule.h"
#include "forms/mainframe.h"
#include "masterdata/bmszedit_unit.h"
#include "masterdata/codefilter.h"
#include "masterdata/infobase.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

static const WindowRegistration reg("bmszform", [] { return bmszform = new Tbmszform; });

Tbmszform::Tbmszform(QWidget* parent) : Tbaseform(parent)
{
    setObjectName(QStringLiteral("bmszform"));
    setWindowTitle(QStringLiteral("业务员资料"));
    // The failure log takes the window's object name, so setObjectName has to come first.
    failureLog_ = std::make_unique<masterdata::WriteFailureLog>(DM ? DM->Qdepartment : nullptr, objectName());
    buildLayout();
    // Each button and grid handler runs through os::guarded, as the search button's does.
    connect(ToolButton1, &QToolButton::clicked, this, [this] { os::guarded([this] { ToolButton1Click(); }); });
    connect(ToolButton2, &QToolButton::clicked, this, [this] { os::guarded([this] { ToolButton2Click(); }); });
    connect(ToolButton3, &QToolButton::clicked, this, [this] { os::guarded([this] { ToolButton3Click(); }); });
    connect(dxDBGrid1, &widgets::DBGrid::doubleClicked, this, [this] { os::guarded([this] { dxDBGrid1DblClick(); }); });
}

Tbmszform::~Tbmszform()
{
    // The shared data source outlives the window: the grid lets go of it first.
    dxDBGrid1->setDataSource(nullptr);
}

// --- layout --------------------------------------------------------------------------------

void Tbmszform::buildLayout()
{
    // Buttons 5 and 6 and their separators are hidden; only buttons 1 to 3 get handlers here.
    for (QWidget* w : std::initializer_list<QWidget*>{ToolButton6, ToolButtonSep6, ToolButton5, ToolButtonSep5})
        w->hide();
    ToolButton1->setToolTip(QStringLiteral("增加"));
    ToolButton1->setStatusTip(QStringLiteral("增加"));
    buildSearchBar();
    buildGrid();
}

void Tbmszform::buildSearchBar()
{
    Panel2 = new masterdata::SearchBar(this, [this] { os::guarded([this] { Button1Click(); }); });
    Edit1 = Panel2->addEdit(QStringLiteral("编码:"), "Edit1");
    Edit2 = Panel2->addEdit(QStringLiteral("名称:"), "Edit2");
    Button1 = Panel2->addSearchButton();
    // The search bar goes in at index 1 of the frame's vertical layout, just after its first item.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, Panel2);
}

void Tbmszform::buildGrid()
{
    dxDBGrid1->setColumns(masterdata::gridColumns({{"fcode", "编码", nullptr, 12}, {"fname", "名称", nullptr, 16},
                                                   {"fNotes", "备注", nullptr, 30}}));
    dxDBGrid1->setSort(QStringLiteral("fcode"));
    dxDBGrid1->setDataSource(DM ? DM->S_department : nullptr);
    // The grid keeps its width at the left instead of stretching across the window.
    auto* root = static_cast<QVBoxLayout*>(layout());
    // The grid is taken out and put back at the same index inside a row with a trailing stretch.
    // Stretch 1 keeps it taking the spare height.
    const int at = root->indexOf(dxDBGrid1);
    root->removeWidget(dxDBGrid1);
    auto* row = new QHBoxLayout;
    row->addWidget(dxDBGrid1);
    row->addStretch(1);
    dxDBGrid1->setMinimumWidth(520);
    dxDBGrid1->setMaximumWidth(620);
    root->insertLayout(at, row, 1);
}

// --- showing -------------------------------------------------------------------------------

void Tbmszform::FormShow()
{
    // Qdepartment is opened only if it is not active, so showing the window again keeps the rows
    // and any search result already in it.
    if (DM && !DM->Qdepartment->isActive())
        DM->Qdepartment->open();
}

// --- the dialog ----------------------------------------------------------------------------

void Tbmszform::showDialog(Tbmszeditform* dialog)
{
    // The dialog is modal: exec blocks until it is closed, then the dialog is deleted here.
    bmszeditform = dialog;
    dialog->exec();
    delete dialog;
}

void Tbmszform::ToolButton1Click() { showDialog(new Tbmszeditform(Tbmszeditform::Mode::Add, this)); }

Tbmszeditform* Tbmszform::testclick()
{
    // Without DM, or with an empty list, null is returned, and ToolButton2Click shows nothing.
    db::Query* list = DM ? DM->Qdepartment : nullptr;
    if (!list)
        return nullptr;
    if (!list->isActive())
        list->open();
    if (list->isEmpty())
        return nullptr;
    return new Tbmszeditform(Tbmszeditform::Mode::Edit, this);
}

void Tbmszform::ToolButton2Click()
{
    if (Tbmszeditform* dialog = testclick())
        showDialog(dialog);
}

// --- delete and search ---------------------------------------------------------------------

void Tbmszform::ToolButton3Click()
{
    if (!DM)
        return;
    db::Query* list = DM->Qdepartment;
    if (!list->isActive())
        list->open();
    if (list->isEmpty())
        return;
    // The name comes from the current row, which remove() deletes only when Ok is chosen; any
    // other answer leaves the row.
    const QString name = list->fieldByName(QStringLiteral("fname")).asString();
    if (os::messageBox(QStringLiteral("您确认要删除[ ") + name + QStringLiteral(" ]业务员信息吗？"), QStringLiteral("提示"),
                       os::Icon::Question, os::Ok | os::Cancel, os::Ok)
        == os::Ok)
        list->remove();
}

QString Tbmszform::searchStatement(const QString& code, const QString& name, QVariantMap& params)
{
    // Both terms are trimmed and wrapped in % for a contains match: " 01 " becomes "%01%". An
    // empty box gives "%%", which matches any non-null value.
    params.insert(QStringLiteral("c"), QString(QLatin1Char('%') + code.trimmed() + QLatin1Char('%')));
    params.insert(QStringLiteral("n"), QString(QLatin1Char('%') + name.trimmed() + QLatin1Char('%')));
    return QStringLiteral("select fID,fcode,fname,fnotes from tseller where fcode like :c and fname like :n order by fcode");
}

void Tbmszform::Button1Click()
{
    if (!DM)
        return;
    QVariantMap params;
    const QString sql = searchStatement(Edit1->text(), Edit2->text(), params);
    // After the reopen, the edit and delete buttons act on the search result, since they use
    // Qdepartment.
    masterdata::reopenWith(*DM->Qdepartment, sql, params);
}
