#pragma once
#include "masterdata/treesearchdialog.h"

#include <QPointer>
#include <QVariantMap>
#include <functional>

namespace masterdata {

// A search of the product list: the WHERE text (empty, or " where " and the conditions) and
// its bound values.
struct ProductSearch {
    QString where;
    QVariantMap params;
};

// The product search from a category code (products of the category and of every category
// whose code begins with it), a code and a name. Inputs are trimmed; an empty one adds no
// condition. A code or name holding "%" is a like pattern (% and _ are wildcards), otherwise
// it is compared exactly; a quote is just a character.
ProductSearch productSearch(const QString& typeCode, const QString& code, const QString& name);

// The statement of the product list for a search: "select * from tproduct" and its WHERE.
QString productSearchSql(const ProductSearch& search);

}  // namespace masterdata

// Search dialog "检索" of the products window: category (tree), code and name. 确定 hands the
// search to the products window (onSearch) and hides the dialog.
class TfrmLookupProduct : public masterdata::TreeSearchDialog {
    Q_OBJECT
public:
    explicit TfrmLookupProduct(QWidget* owner = nullptr);
    ~TfrmLookupProduct() override;

    // Runs the search on the products window's list.
    std::function<void(const masterdata::ProductSearch&)> onSearch;

    // The WHERE text of the last search.
    QString where() const { return FWhere; }

protected:
    void btOkClick() override;

    db::Query* QProductType = nullptr;
    widgets::DBTreePicker* lktvTypeCode = nullptr;

private:
    QString FWhere;
};

inline QPointer<TfrmLookupProduct> frmLookupProduct;
