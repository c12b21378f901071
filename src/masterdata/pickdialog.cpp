/*
 * Builds the shared pick layout and search, and the base dialog that joins them. chosenCode maps
 * the picker's key to the chosen node's fCode, and searchPick turns that code and the two edits
 * into a bound WHERE and reopens the result query. TfrmPickDialogBase keeps its PickSetup from
 * buildPick, and each button works from it: search reruns searchPick, OK takes SelectedID from the
 * current row, and Cancel and Clear reset. FCanClose drives FormCloseQuery, so only OK and Cancel
 * can close the dialog.
 */
#include "masterdata/pickdialog.h"

#include "data/global.h"
#include "platform/os/guarded.h"


#include <QGridLayout>
#include <QHeaderView>
#include <QTreeView>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace masterdata {

PickParts buildPickLayout(TfrmDailogBase* dialog, const QString& treeName, const QStringList& labels,
                          db::Query* treeList, db::DataSource* result, const QList<widgets::GridColumn>& columns)
{
    PickParts p;
    auto* root = new QVBoxLayout(dialog);
    p.GroupBox1 = new QGroupBox(QStringLiteral("检索条件"), dialog);
    p.GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* criteria = new QGridLayout(p.GroupBox1);
    auto label = [&](const char* name, const QString& text) {
        auto* l = new QLabel(text, p.GroupBox1);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    p.lblTree = label("Label1", labels.value(0));
    p.lblCode = label("Label2", labels.value(1));
    p.lblName = label("Label3", labels.value(2));
    p.picker = new widgets::DBTreePicker(p.GroupBox1);
    p.picker->setObjectName(treeName);
    p.picker->setListSource(treeList);
    p.picker->setKeyField(QStringLiteral("fID"));
    p.picker->setParentField(QStringLiteral("fParentID"));
    p.picker->setDisplayField(QStringLiteral("fName"));
    p.picker->setColumns({widgets::ListColumn{QStringLiteral("fName"), QString(), 30}});
    // Free text is off, so the picker stands only on nodes of the tree list.
    p.picker->setFreeText(false);
    p.picker->setAllowClear(true);
    p.edtCode = new QLineEdit(p.GroupBox1);
    p.edtCode->setObjectName(QStringLiteral("edtCode"));
    p.edtName = new QLineEdit(p.GroupBox1);
    p.edtName->setObjectName(QStringLiteral("edtName"));
    criteria->addWidget(p.lblTree, 0, 0);
    criteria->addWidget(p.picker, 0, 1);
    criteria->addWidget(p.lblCode, 1, 0);
    criteria->addWidget(p.edtCode, 1, 1);
    criteria->addWidget(p.lblName, 2, 0);
    criteria->addWidget(p.edtName, 2, 1);
    root->addWidget(p.GroupBox1);

    p.grid = new widgets::DBGrid(dialog);
    p.grid->setObjectName(QStringLiteral("DBGrid1"));
    p.grid->setDataSource(result);
    p.grid->setReadOnly(true);
    p.grid->setFooterVisible(false);
    p.grid->setGroupPanelVisible(false);
    p.grid->setColumns(columns);
    p.grid->setMinimumSize(480, 260);
    root->addWidget(p.grid, 1);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, dialog);
        b->setObjectName(QLatin1String(name));
        // autoDefault is off on every button, so Enter triggers only the default 检索 button and not
        // whichever button has focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch(1);
    p.btnSearch = button("btnSearch", QStringLiteral("检索[&F]"));
    p.btnOK = button("btnOK", QStringLiteral("确定[&O]"));
    p.btnCancel = button("btnCancel", QStringLiteral("取消[&E]"));
    p.btnClear = button("btnClear", QStringLiteral("清除[&C]"));
    p.btnSearch->setDefault(true);
    dialog->setDefaultButton(p.btnSearch);
    root->addLayout(buttons);
    return p;
}

QString chosenCode(const widgets::DBTreePicker* picker)
{
    const QVariant key = picker->value();
    db::Query* list = picker->listSource();
    // No chosen key, a null key, or a missing or closed tree list all give an empty code, which
    // searchPick reads as no tree condition.
    if (!key.isValid() || key.isNull() || !list || !list->isActive())
        return QString();
    const int keyField = list->fieldIndex(QStringLiteral("fID"));
    const int codeField = list->fieldIndex(QStringLiteral("fCode"));
    const QString wanted = widgets::keyText(key);
    // This is a linear scan in which the first row with the key wins and its code is trimmed; no
    // match gives an empty code.
    for (int r = 0; r < list->recordCount(); ++r)
        if (widgets::keyText(list->valueAt(r, keyField)) == wanted)
            return list->valueAt(r, codeField).toString().trimmed();
    return QString();
}

QString searchPick(db::Query* result, const QString& base, const QString& treeColumn, const QString& treeCode,
                   const QString& code, const QString& name, CodeMatch treeMatch)
{
    QStringList terms;
    QVariantMap params;
    const QString tree = treeCode.trimmed();
    if (!tree.isEmpty())
        terms << codeCondition(treeColumn, tree, treeMatch, params);
    // The code and name conditions are always present. An empty input becomes %%, which matches
    // any non-null value, and code 12 gives fCode like %12%.
    terms << QStringLiteral("fCode like :code") << QStringLiteral("fName like :name");
    params.insert(QStringLiteral("code"), QString(QLatin1Char('%') + code.trimmed() + QLatin1Char('%')));
    params.insert(QStringLiteral("name"), QString(QLatin1Char('%') + name.trimmed() + QLatin1Char('%')));
    const QString where = QStringLiteral(" where ") + terms.join(QStringLiteral(" and "));
    // The query is closed before its statement and parameters change, and it reopens only after
    // every parameter is set.
    result->close();
    result->setSQL(base + where);
    for (auto it = params.begin(); it != params.end(); ++it)
        result->setParam(it.key(), it.value());
    result->open();
    return where;
}

}  // namespace masterdata

TfrmPickDialogBase::TfrmPickDialogBase(QWidget* owner) : TfrmDailogBase(owner) {}

void TfrmPickDialogBase::buildPick(const PickSetup& setup)
{
    // The setup is kept whole because every later click reads the result query, the key field and
    // the tree settings from setup_.
    setup_ = setup;
    FBaseSQL = setup.baseSql;
    parts = masterdata::buildPickLayout(this, setup.treeName, setup.labels, setup.treeList, setup.resultSource,
                                        setup.columns);
    connect(parts.btnSearch, &QPushButton::clicked, this, [this] { os::guarded([this] { btnSearchClick(); }); });
    connect(parts.btnOK, &QPushButton::clicked, this, [this] { os::guarded([this] { btnOKClick(); }); });
    connect(parts.btnCancel, &QPushButton::clicked, this, [this] { os::guarded([this] { btnCancelClick(); }); });
    connect(parts.btnClear, &QPushButton::clicked, this, [this] { os::guarded([this] { btnClearClick(); }); });
    connect(parts.grid, &widgets::DBGrid::doubleClicked, this, [this] { os::guarded([this] { btnOKClick(); }); });
    setCancelButton(parts.btnCancel);
    if (!setup.treeList->isActive())
        setup.treeList->open();
    // The result is closed and given the bare statement. Without listAtOpen it stays closed until
    // the first search, and until then OK does nothing.
    setup.result->close();
    setup.result->setSQL(FBaseSQL);
    if (setup.listAtOpen)
        setup.result->open();
}

void TfrmPickDialogBase::fitNameColumn()
{
    widgets::DBGrid* grid = parts.grid;
    const int name = grid ? grid->columnOf(QStringLiteral("fName")) : -1;
    if (name < 0)
        return;
    QHeaderView* header = grid->header();
    // The name column's first measured width is kept as its minimum, so shrinking the dialog never
    // makes the column narrower than that.
    if (nameWidth_ == 0)
        nameWidth_ = header->sectionSize(name);
    int others = 0;
    for (int c = 0; c < header->count(); ++c)
        if (c != name && !header->isSectionHidden(c))
            others += header->sectionSize(c);
    // With a viewport of 600, other columns of 350 and a first width of 120, the name column gets
    // 250; with a viewport of 400 it stays at 120.
    header->resizeSection(name, qMax(nameWidth_, grid->view()->viewport()->width() - others));
}

void TfrmPickDialogBase::resizeEvent(QResizeEvent* event)
{
    TfrmDailogBase::resizeEvent(event);
    fitNameColumn();
}

void TfrmPickDialogBase::showEvent(QShowEvent* event)
{
    TfrmDailogBase::showEvent(event);
    fitNameColumn();
    // Each showing starts with no selection and closing refused, so a reopened dialog neither
    // returns the previous pick nor closes without OK or Cancel.
    SelectedID = 0;
    FCanClose = false;
    parts.edtName->setFocus();
}

void TfrmPickDialogBase::btnSearchClick()
{
    FWhere = masterdata::searchPick(setup_.result, FBaseSQL, setup_.treeColumn, masterdata::chosenCode(parts.picker),
                                    parts.edtCode->text(), parts.edtName->text(), setup_.treeMatch);
}

void TfrmPickDialogBase::searchName(const QString& name)
{
    parts.picker->setValue(QVariant());
    parts.edtCode->clear();
    parts.edtName->setText(name);
    btnSearchClick();
}

void TfrmPickDialogBase::btnOKClick()
{
    if (!setup_.result->isActive() || setup_.result->isEmpty())
        return;
    // FCanClose is set before close() so that FormCloseQuery lets this close through.
    FCanClose = true;
    // The key is read from the result's current row, so the grid's cursor decides which row is
    // picked.
    SelectedID = int(setup_.result->fieldByName(setup_.keyField).asInteger());
    setModalResult(mrOk);
    // close() runs only while the dialog is shown, so on a hidden dialog the call just records the
    // result.
    if (isVisible())
        close();
}

void TfrmPickDialogBase::btnCancelClick()
{
    FCanClose = true;
    setModalResult(mrCancel);
    if (isVisible())
        close();
}

void TfrmPickDialogBase::btnClearClick()
{
    parts.picker->setValue(QVariant());
    parts.edtCode->clear();
    parts.edtName->clear();
    // Clear also closes the result, so the grid empties and OK does nothing until the next search.
    setup_.result->close();
}
