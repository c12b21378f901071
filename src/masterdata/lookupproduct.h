#pragma once
#include "forms/dailogbase.h"
#include "platform/db/query.h"
#include "platform/widgets/dblookupcombo.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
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

// Search dialog "检索" of the products window: criteria category (tree), code and name.
// Not modal; closing only hides it, so it keeps its criteria. 确定 hands the search to the
// products window (onSearch) and hides the dialog; it is disabled while the window edits a
// product (setSearchEnabled), so a search never drops unsaved changes.
class TfrmLookupProduct : public TfrmDailogBase {
    Q_OBJECT
public:
    explicit TfrmLookupProduct(QWidget* owner = nullptr);
    ~TfrmLookupProduct() override;

    // Runs the search on the products window's list.
    std::function<void(const masterdata::ProductSearch&)> onSearch;
    void setSearchEnabled(bool on);

    // The WHERE text of the last search.
    QString where() const { return FWhere; }

protected:
    virtual void FormCreate();
    void FormClose() override {}
    virtual void btOkClick();
    virtual void btClearClick();
    virtual void btCancelClick();
    void closeEvent(QCloseEvent* event) override;

    db::Query* QProductType = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    widgets::DBTreePicker* lktvTypeCode = nullptr;
    QLineEdit* edtCode = nullptr;
    QLineEdit* edtName = nullptr;
    QPushButton* btClear = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void buildLayout();
    QString FWhere;
};

inline QPointer<TfrmLookupProduct> frmLookupProduct;
