#pragma once
#include "masterdata/baseinfobase.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dbtreelist.h"

#include <QPointer>

class QGridLayout;
class QGroupBox;
class QTabWidget;
class TfrmLookupProCus;

// The suppliers window "供应商基础资料" over tCustomer. Beside the list, the area tree: choosing
// an area lists the suppliers of that area and its sub-areas (its code, or its code followed
// by "-"), and a new supplier takes the chosen area. The highlighted node is always the filter
// in force: the window opens with no node highlighted and every supplier listed (a new
// supplier then has no area), and a search clears the highlight. The search dialog (frmLookupProCus) is
// created and shown with the window; 过滤 shows it again. While a supplier is being edited the
// area tree and the search are disabled, so no edit is dropped without a word. The area tree
// only chooses: it never writes areas.
class TfrmBaseCustomer : public TfrmBaseInfoBase {
    Q_OBJECT
public:
    explicit TfrmBaseCustomer(QWidget* parent = nullptr);
    ~TfrmBaseCustomer() override;

protected:
    void FormCreate() override;
    virtual void FormShow();
    virtual void dxDBTreeList1ChangeNode();
    void QBaseInfoAfterInsert() override;
    virtual void QBaseInfofAreaIDValidate(const QVariant& value);
    void dsBaseInfoStateChange() override;
    void acFilterExecute() override;
    void showEvent(QShowEvent* event) override;

    db::Query* QTypeTree = nullptr;
    db::DataSource* dsTypeTree = nullptr;
    db::Query* QArea = nullptr;
    db::DataSource* dsArea = nullptr;
    widgets::DBTreeList* dxDBTreeList1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QWidget* Panel4 = nullptr;
    QGroupBox* GroupBox1 = nullptr;   // "帐套启用前有效"
    widgets::DBEdit* dbedtCode = nullptr;
    widgets::DBTreePicker* dxDBLookupTreeView1 = nullptr;
    widgets::DBCurrencyEdit* DBedtPaySum = nullptr;
    widgets::DBCurrencyEdit* DBedtRemain = nullptr;
    widgets::DBGrid* DBGrid1 = nullptr;

private:
    // No area node highlighted (the list is left as it is).
    void clearChosenArea();
    // An area node is highlighted: QTypeTree stands on it.
    bool areaChosen() const;
    void createDatasets();
    void buildLayout();
    QWidget* buildBasicTab();
    QWidget* buildMoreTab();
    QWidget* buildFinanceTab();
    QWidget* buildNotesTab();
    // A data control of the list on a panel's grid, with its label before it.
    template <class C>
    C* place(QGridLayout* grid, int row, int column, const QString& label, const char* name, const char* field);

    bool filling_ = false;   // the area tree is being filled: no filter
    bool shown_ = false;
};

inline QPointer<TfrmBaseCustomer> frmBaseCustomer;
