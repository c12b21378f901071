/*
 * Builds the search dialog's criteria group and button row, and shows the dialog either at once or
 * after its owner's first Show event. The wait is tracked by waitingForOwner_ with an event filter
 * on the owner. showOverOwner installs that filter, and the filter or FormClose removes it through
 * stopWaitingForOwner. Each button runs its handler inside os::guarded, and 确定 calls the pure
 * virtual btOkClick a descendant supplies. treeList feeds the tree picker and is opened by
 * FormCreate if not already active.
 */
#include "masterdata/treesearchdialog.h"

#include "data/datamodule.h"
#include "masterdata/pickdialog.h"
#include "platform/os/guarded.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace masterdata {

TreeSearchDialog::TreeSearchDialog(QWidget* owner, const QString& pickerName, const QString& treeLabel,
                                   const QString& treeSql)
    : TfrmDailogBase(owner)
{
    setWindowTitle(QStringLiteral("检索"));
    setAttribute(Qt::WA_DeleteOnClose, false);  // closing hides it; it goes with its window
    // A null connection is passed when dmClient is absent.
    treeList = new db::Query(dmClient ? dmClient->adocnClothing : nullptr, this);
    treeList->setSQL(treeSql);
    buildLayout(pickerName, treeLabel);
    setCancelButton(btCancel);
}

void TreeSearchDialog::showOverOwner()
{
    QWidget* owner = parentWidget();
    if (owner && !owner->isVisible()) {
        // The filter is installed once however often this is called before the owner shows, so the
        // single removal in stopWaitingForOwner undoes it.
        if (!waitingForOwner_) {
            waitingForOwner_ = true;
            owner->installEventFilter(this);
        }
        return;
    }
    showNow();
}

void TreeSearchDialog::showNow()
{
    show();
    raise();
    activateWindow();
}

void TreeSearchDialog::stopWaitingForOwner()
{
    if (!waitingForOwner_)
        return;
    waitingForOwner_ = false;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
}

bool TreeSearchDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only the owner's Show while waiting shows the dialog; the event is still passed on to the
    // base filter.
    if (waitingForOwner_ && watched == parentWidget() && event->type() == QEvent::Show) {
        stopWaitingForOwner();
        showNow();
    }
    return TfrmDailogBase::eventFilter(watched, event);
}

void TreeSearchDialog::FormClose() { stopWaitingForOwner(); }

void TreeSearchDialog::buildLayout(const QString& pickerName, const QString& treeLabel)
{
    auto* root = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("检索条件"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* criteria = new QGridLayout(GroupBox1);
    picker = new widgets::DBTreePicker(GroupBox1);
    picker->setObjectName(pickerName);
    picker->setListSource(treeList);
    picker->setKeyField(QStringLiteral("fID"));
    picker->setParentField(QStringLiteral("fParentID"));
    picker->setDisplayField(QStringLiteral("fName"));
    picker->setColumns({widgets::ListColumn{QStringLiteral("fName"), QString(), 30}});
    picker->setFreeText(false);
    picker->setAllowClear(true);
    edtCode = new QLineEdit(GroupBox1);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtName = new QLineEdit(GroupBox1);
    edtName->setObjectName(QStringLiteral("edtName"));
    int row = 0;
    // Rows 0 to 2 hold the tree picker, the code box and the name box, and their labels are named
    // Label1 to Label3 from the row index.
    for (const auto& [text, box] : {std::pair<QString, QWidget*>{treeLabel, picker},
                                    {QStringLiteral("代　　码："), edtCode},
                                    {QStringLiteral("名　　称："), edtName}}) {
        auto* label = new QLabel(text, GroupBox1);
        label->setObjectName(QStringLiteral("Label%1").arg(row + 1));
        criteria->addWidget(label, row, 0);
        criteria->addWidget(box, row++, 1);
    }
    criteria->setColumnMinimumWidth(1, 220);
    root->addWidget(GroupBox1);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const QString& text, void (TreeSearchDialog::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // With auto-default off, a focused button does not become the default, so Enter keeps
        // going to 确定.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        // The member pointer is called through this, so btOkClick reaches the descendant's
        // override.
        connect(b, &QPushButton::clicked, this, [this, handler] { os::guarded([&] { (this->*handler)(); }); });
        return b;
    };
    buttons->addStretch(1);
    btClear = button("btClear", QStringLiteral("清除[&C]"), &TreeSearchDialog::btClearClick);
    btOk = button("btOk", QStringLiteral("确定[&O]"), &TreeSearchDialog::btOkClick);
    btCancel = button("btCancel", QStringLiteral("取消"), &TreeSearchDialog::btCancelClick);
    btOk->setDefault(true);
    setDefaultButton(btOk);
    root->addLayout(buttons);
}

void TreeSearchDialog::FormCreate()
{
    // A list that is already active keeps its loaded rows.
    if (!treeList->isActive())
        treeList->open();
}

void TreeSearchDialog::setSearchEnabled(bool on) { btOk->setEnabled(on); }

void TreeSearchDialog::btClearClick()
{
    // An empty QVariant clears the picker's choice.
    picker->setValue(QVariant());
    edtCode->clear();
    edtName->clear();
}

void TreeSearchDialog::btCancelClick() { close(); }

QString TreeSearchDialog::chosenCode() const { return masterdata::chosenCode(picker); }

}  // namespace masterdata
