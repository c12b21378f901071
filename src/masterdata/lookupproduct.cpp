#include "masterdata/lookupproduct.h"

#include "data/datamodule.h"
#include "masterdata/pickdialog.h"
#include "platform/os/guarded.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

namespace masterdata {

ProductSearch productSearch(const QString& typeCode, const QString& code, const QString& name)
{
    ProductSearch s;
    QStringList terms;
    const QString type = typeCode.trimmed();
    if (!type.isEmpty()) {
        terms << QStringLiteral("fTypeCode like :typeCode");
        s.params.insert(QStringLiteral("typeCode"), QString(type + QLatin1Char('%')));
    }
    auto compare = [&](const QString& column, const QString& param, const QString& input) {
        const QString text = input.trimmed();
        if (text.isEmpty())
            return;
        const bool pattern = text.contains(QLatin1Char('%'));
        terms << column + (pattern ? QStringLiteral(" like :") : QStringLiteral(" = :")) + param;
        s.params.insert(param, text);
    };
    compare(QStringLiteral("fCode"), QStringLiteral("code"), code);
    compare(QStringLiteral("fName"), QStringLiteral("name"), name);
    if (!terms.isEmpty())
        s.where = QStringLiteral(" where ") + terms.join(QStringLiteral(" and "));
    return s;
}

QString productSearchSql(const ProductSearch& search) { return QStringLiteral("select * from tproduct") + search.where; }

}  // namespace masterdata

TfrmLookupProduct::TfrmLookupProduct(QWidget* owner) : TfrmDailogBase(owner)
{
    // Closing hides the dialog; its owner frees it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("frmLookupProduct"));
    setWindowTitle(QStringLiteral("检索"));
    QProductType = new db::Query(dmClient ? dmClient->adocnClothing : nullptr, this);
    QProductType->setObjectName(QStringLiteral("QProductType"));
    QProductType->setSQL(QStringLiteral("select fID,fParentID,fCode,fCode||'_'||fName as fName from tProductType"));
    buildLayout();
    connect(btOk, &QPushButton::clicked, this, [this] { os::guarded([this] { btOkClick(); }); });
    connect(btClear, &QPushButton::clicked, this, [this] { os::guarded([this] { btClearClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, [this] { os::guarded([this] { btCancelClick(); }); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { os::guarded([this] { btCancelClick(); }); });
    FormCreate();
}

TfrmLookupProduct::~TfrmLookupProduct()
{
    if (frmLookupProduct == this)
        frmLookupProduct = nullptr;
}

void TfrmLookupProduct::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("检索条件"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(GroupBox1);
    auto label = [&](const char* name, const QString& text, int row) {
        auto* l = new QLabel(text, GroupBox1);
        l->setObjectName(QLatin1String(name));
        grid->addWidget(l, row, 0);
    };
    label("Label1", QStringLiteral("类　　别："), 0);
    label("Label2", QStringLiteral("代　　码："), 1);
    label("Label3", QStringLiteral("名　　称："), 2);
    lktvTypeCode = new widgets::DBTreePicker(GroupBox1);
    lktvTypeCode->setObjectName(QStringLiteral("lktvTypeCode"));
    lktvTypeCode->setListSource(QProductType);
    lktvTypeCode->setColumns({widgets::ListColumn{QStringLiteral("fName"), QString(), 30}});
    lktvTypeCode->setAllowClear(true);
    edtCode = new QLineEdit(GroupBox1);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtName = new QLineEdit(GroupBox1);
    edtName->setObjectName(QStringLiteral("edtName"));
    grid->addWidget(lktvTypeCode, 0, 1);
    grid->addWidget(edtCode, 1, 1);
    grid->addWidget(edtName, 2, 1);
    grid->setColumnMinimumWidth(1, 220);
    root->addWidget(GroupBox1);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btClear = button("btClear", QStringLiteral("清除[&C]"));
    buttons->addStretch(1);
    btOk = button("btOk", QStringLiteral("确定[&O]"));
    btCancel = button("btCancel", QStringLiteral("取消"));
    btOk->setDefault(true);
    setDefaultButton(btOk);
    root->addLayout(buttons);
}

void TfrmLookupProduct::FormCreate()
{
    if (!QProductType->isActive())
        QProductType->open();
}

void TfrmLookupProduct::setSearchEnabled(bool on) { btOk->setEnabled(on); }

void TfrmLookupProduct::btOkClick()
{
    if (!btOk->isEnabled())
        return;
    const masterdata::ProductSearch search = masterdata::productSearch(
        masterdata::chosenCode(lktvTypeCode), edtCode->text(), edtName->text());
    FWhere = search.where;
    if (onSearch)
        onSearch(search);
    hide();
}

void TfrmLookupProduct::btClearClick()
{
    lktvTypeCode->setValue(QVariant());
    edtCode->clear();
    edtName->clear();
}

void TfrmLookupProduct::btCancelClick() { hide(); }

void TfrmLookupProduct::closeEvent(QCloseEvent* event)
{
    // Only hidden: the criteria stay for the next time.
    event->accept();
}
