/*
 * Turns a category code, a code and a name into a WHERE text with bound values for the product
 * list, and runs the products window's search dialog that passes that search on. The dialog's 确定
 * builds the search from the picker's chosen code and the two edits, keeps the WHERE text for
 * where(), hands the search to onSearch and closes.
 */
#include "masterdata/lookupproduct.h"


namespace masterdata {

ProductSearch productSearch(const QString& typeCode, const QString& code, const QString& name)
{
    ProductSearch s;
    QStringList terms;
    const QString type = typeCode.trimmed();
    if (!type.isEmpty()) {
        terms << QStringLiteral("fTypeCode like :typeCode");
        // The category matches as a prefix: type code 01 gives the value 01%, so 0101 and 0102
        // match too.
        s.params.insert(QStringLiteral("typeCode"), QString(type + QLatin1Char('%')));
    }
    auto compare = [&](const QString& column, const QString& param, const QString& input) {
        const QString text = input.trimmed();
        if (text.isEmpty())
            return;
        // Only a typed % makes the input a like pattern: name ab% gives fName like :name, while ab
        // gives fName = :name.
        const bool pattern = text.contains(QLatin1Char('%'));
        terms << column + (pattern ? QStringLiteral(" like :") : QStringLiteral(" = :")) + param;
        s.params.insert(param, text);
    };
    compare(QStringLiteral("fCode"), QStringLiteral("code"), code);
    compare(QStringLiteral("fName"), QStringLiteral("name"), name);
    // With no input at all the WHERE text stays empty, so productSearchSql lists every product.
    if (!terms.isEmpty())
        s.where = QStringLiteral(" where ") + terms.join(QStringLiteral(" and "));
    return s;
}

QString productSearchSql(const ProductSearch& search) { return QStringLiteral("select * from tproduct") + search.where; }

}  // namespace masterdata

TfrmLookupProduct::TfrmLookupProduct(QWidget* owner)
    : TreeSearchDialog(owner, QStringLiteral("lktvTypeCode"), QStringLiteral("类　　别："),
                       QStringLiteral("select fID,fParentID,fCode,fCode||'_'||fName as fName from tProductType"))
{
    setObjectName(QStringLiteral("frmLookupProduct"));
    QProductType = treeList;
    QProductType->setObjectName(QStringLiteral("QProductType"));
    lktvTypeCode = picker;
    FormCreate();
}

TfrmLookupProduct::~TfrmLookupProduct()
{
    if (frmLookupProduct == this)
        frmLookupProduct = nullptr;
}

void TfrmLookupProduct::btOkClick()
{
    if (!btOk->isEnabled())
        return;
    const masterdata::ProductSearch search = masterdata::productSearch(chosenCode(), edtCode->text(), edtName->text());
    FWhere = search.where;
    if (onSearch)
        onSearch(search);
    close();
}
