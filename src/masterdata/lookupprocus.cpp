#include "masterdata/lookupprocus.h"

#include "data/datamodule.h"
#include "masterdata/pickdialog.h"
#include "platform/os/guarded.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TfrmLookupProCus::TfrmLookupProCus(db::Query* list, QWidget* owner) : TfrmDailogBase(owner), list_(list)
{
    setObjectName(QStringLiteral("frmLookupProCus"));
    setWindowTitle(QStringLiteral("检索"));
    setAttribute(Qt::WA_DeleteOnClose, false);  // closing hides it; it goes with its window
    QArea = new db::Query(dmClient ? dmClient->adocnClothing : nullptr, this);
    QArea->setObjectName(QStringLiteral("QArea"));
    QArea->setSQL(QStringLiteral("select fID,fParentID,fCode,fCode||'_'||fName as fName\nfrom tArea"));
    buildLayout();
    FormCreate();
}

void TfrmLookupProCus::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("检索条件"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* criteria = new QGridLayout(GroupBox1);
    lktvArea = new widgets::DBTreePicker(GroupBox1);
    lktvArea->setObjectName(QStringLiteral("lktvArea"));
    lktvArea->setListSource(QArea);
    lktvArea->setKeyField(QStringLiteral("fID"));
    lktvArea->setParentField(QStringLiteral("fParentID"));
    lktvArea->setDisplayField(QStringLiteral("fName"));
    lktvArea->setColumns({widgets::ListColumn{QStringLiteral("fName"), QString(), 30}});
    lktvArea->setFreeText(false);
    lktvArea->setAllowClear(true);
    edtCode = new QLineEdit(GroupBox1);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtName = new QLineEdit(GroupBox1);
    edtName->setObjectName(QStringLiteral("edtName"));
    int row = 0;
    for (const auto& [text, box] : {std::pair<const char*, QWidget*>{"地　　区：", lktvArea}, {"代　　码：", edtCode}, {"名　　称：", edtName}}) {
        criteria->addWidget(new QLabel(QString::fromUtf8(text), GroupBox1), row, 0);
        criteria->addWidget(box, row++, 1);
    }
    criteria->setColumnMinimumWidth(1, 220);
    root->addWidget(GroupBox1);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const QString& text, void (TfrmLookupProCus::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, handler] { os::guarded([&] { (this->*handler)(); }); });
        return b;
    };
    buttons->addStretch(1);
    btClear = button("btClear", QStringLiteral("清除[&C]"), &TfrmLookupProCus::btClearClick);
    btOk = button("btOk", QStringLiteral("确定[&O]"), &TfrmLookupProCus::btOkClick);
    btCancel = button("btCancel", QStringLiteral("取消"), &TfrmLookupProCus::btCancelClick);
    setDefaultButton(btOk);
    root->addLayout(buttons);
}

void TfrmLookupProCus::FormCreate()
{
    if (!QArea->isActive())
        QArea->open();
}

void TfrmLookupProCus::setSearchEnabled(bool on) { btOk->setEnabled(on); }

void TfrmLookupProCus::btClearClick()
{
    lktvArea->setValue(QVariant());
    edtCode->clear();
    edtName->clear();
}

void TfrmLookupProCus::btOkClick()
{
    if (!list_ || !btOk->isEnabled())
        return;
    masterdata::searchPick(list_, QStringLiteral("Select * from tcustomer"), QStringLiteral("fAreaCode"),
                           masterdata::chosenCode(lktvArea), edtCode->text(), edtName->text(), masterdata::CodeMatch::CodeTree);
    close();
}

void TfrmLookupProCus::btCancelClick() { close(); }
