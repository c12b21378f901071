#pragma once
#include "masterdata/baseinfobase.h"
#include "masterdata/lookupproduct.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dbtreelist.h"

#include <QPointer>
#include <QVariantList>

class QGridLayout;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;

// Products window "产品基础资料" over tProduct, on the master-data frame: the category tree
// filters the list by code prefix (the highlighted category is always the filter in force: a
// search clears the highlight, and a new product then takes no category until one is chosen); two data tabs, the bill of materials ("产品BOM": lines
// cached until saved, every part checked) and the picture ("产品图样", stored as JPEG); copy
// of a product (复制 under 新增); the search dialog frmLookupProduct, shown with the window.
//
// Saving an existing product checks everything first (required fields, no line without a
// part), then writes the product row, its picture and its bill of materials in one
// transaction; a failure writes nothing and leaves the input as it was, ready to save again.
// The close question's Yes runs the same save. A new product writes its row only; its bill of
// materials and picture can be edited once it is saved. 取消 drops the cached lines and a
// picture not yet saved. The category box keeps fTypeID and fTypeCode on the same category.
// A product that is another product's part is not deleted; a deleted product takes its own
// bill of materials and picture with it.
class TfrmBaseProduct : public TfrmBaseInfoBase {
    Q_OBJECT
public:
    explicit TfrmBaseProduct(QWidget* parent = nullptr);
    ~TfrmBaseProduct() override;

    // Replaces the list by the products that match a search (nothing while a product is edited).
    void searchProducts(const masterdata::ProductSearch& search);

protected:
    void FormCreate() override;
    void FormClose() override;
    void dsBaseInfoStateChange() override;
    void QBaseInfoAfterInsert() override;
    void QBaseInfoAfterPost() override;
    // The lines and the picture marked stored with the row, then the frame's step.
    void savedMeanwhile(const QVariant& key) override;
    // The frame's step (transaction, checks: no product uses it as a part), then the
    // product's own bill-of-materials lines, picture and process-document rows are deleted in
    // the same transaction as its row.
    void QBaseInfoBeforeDelete() override;

    void acNewExecute() override;
    void acSaveExecute() override;
    void acFilterExecute() override;
    virtual void acCopyExecute();

    // Category tree and box.
    virtual void dxDBTreeList1ChangeNode();
    virtual bool dxDBLookupTreeView1DropDown();

    // Bill of materials.
    virtual void acAddLineExecute();
    virtual void acDelLineExecute();
    virtual void acSaveLineExecute();
    virtual void acCancelLineExecute();
    virtual void acCopyBomExecute();
    virtual void QBOMBeforeInsert();
    virtual void QBOMAfterInsert();
    virtual void QBOMfPartIDValidate(db::Field& field, const QVariant& value);

    // Picture.
    virtual void dsProductImageDataChange();
    virtual void QProductImageAfterInsert();
    virtual void btSelectPicClick();
    virtual void btDeletePicClick();
    virtual void btPicSaveAsClick();

    // --- components -------------------------------------------------------------------------
    db::Query* QTypeTree = nullptr;
    db::DataSource* dsTypeTree = nullptr;
    db::Query* QProductType = nullptr;
    db::Query* adoqUnits = nullptr;
    db::Query* QProductImage = nullptr;
    db::DataSource* dsProductImage = nullptr;
    db::Query* QBOM = nullptr;
    db::DataSource* dsBOM = nullptr;
    db::Query* QProducts = nullptr;
    db::Query* QCopyBOM = nullptr;

    QAction* acCopy = nullptr;
    QMenu* pmCopy = nullptr;
    QAction* acAddLine = nullptr;
    QAction* acCopyBom = nullptr;
    QAction* acDelLine = nullptr;
    QAction* acSaveLine = nullptr;
    QAction* acCancelLine = nullptr;

    QSplitter* Splitter1 = nullptr;
    widgets::DBTreeList* dxDBTreeList1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;   // "基础资料1"
    QWidget* TabSheet2 = nullptr;   // "基础资料2"
    QWidget* TabSheet3 = nullptr;   // "产品BOM"
    QWidget* TabSheet4 = nullptr;   // "产品图样"
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    widgets::DBEdit* dbedtCode = nullptr;
    widgets::DBTreePicker* dxDBLookupTreeView1 = nullptr;
    widgets::DBLookupCombo* dblkUnits = nullptr;
    QToolBar* ToolBar2 = nullptr;
    widgets::DBGrid* wwDGBom = nullptr;
    widgets::DBImage* imgProduct = nullptr;
    QPushButton* btSelectPic = nullptr;
    QPushButton* btDeletePic = nullptr;
    QPushButton* btPicSaveAs = nullptr;
    widgets::DBGrid* dxDBGrid1 = nullptr;

private:
    void buildLayout();
    // A tab holding one panel of data controls in rows of caption, control, caption, control.
    static QGridLayout* panelTab(const char* tabName, const char* panelName, QWidget*& tab, QWidget*& panel);
    // A data control on dsBaseInfo's field with its caption, placed at row and column.
    template <class C>
    C* place(QGridLayout* grid, C* control, const char* name, const char* field, const QString& label, int row, int col);
    QWidget* buildDataTab1();
    QWidget* buildDataTab2();
    QWidget* buildBomTab();
    QWidget* buildPictureTab();
    void buildProductGrid();
    void buildActions();
    void wireDatasets();
    QAction* makeAction(const char* name, const QString& caption, const QString& hint, const QKeySequence& key,
                        int image, void (TfrmBaseProduct::*handler)());

    // A category node is highlighted (QTypeTree stands on it): the list's filter and a new
    // product's category.
    bool categoryChosen() const;
    bool editingExisting() const;
    qint64 productId() const;
    // A line without a part is reported (the grid moved onto it) and stops the save.
    void checkBomLines();
    void saveBomLines();
    // The product row, its picture and its lines in one transaction. Whatever fails, the commit
    // included, is reported ("存盘失败！") with everything rolled back and the input kept: the
    // product in edit, the picture in edit or insert, the lines held.
    void saveExistingProduct();
    // A write that the database refused because a line's part is already in the product's
    // stored bill of materials (added meanwhile elsewhere): "当前子件已经存在！" shown, as when
    // the part is chosen, with the lines tab in front; false for any other failure.
    bool reportPartStoredTwice(const std::exception& e);
    // The part list QProducts, read when it was never read or a product was saved since.
    void ensureParts();
    bool partsShown() const;

    bool FPartsStale = true;    // QProducts must be read before it is used
};

inline QPointer<TfrmBaseProduct> frmBaseProduct;
