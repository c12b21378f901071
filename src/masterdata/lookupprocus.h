#pragma once
#include "forms/dailogbase.h"
#include "platform/db/query.h"
#include "platform/widgets/dblookupcombo.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// The suppliers window's search dialog "检索": area (a tree picker, any node), code and name
// fragments. 确定 replaces the window's list by the matching suppliers (area and its sub-areas,
// code and name anywhere) and hides the dialog; 取消 and the close box only hide it, so it keeps
// its criteria. Not modal; owned by its suppliers window, which disables 确定 while a supplier
// is being edited.
class TfrmLookupProCus : public TfrmDailogBase {
    Q_OBJECT
public:
    // list: the suppliers window's list, replaced by the search.
    TfrmLookupProCus(db::Query* list, QWidget* owner);

    // 确定 runs only while the window's list is not being edited.
    void setSearchEnabled(bool on);

    QGroupBox* GroupBox1 = nullptr;
    widgets::DBTreePicker* lktvArea = nullptr;
    QLineEdit* edtCode = nullptr;
    QLineEdit* edtName = nullptr;
    QPushButton* btClear = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    virtual void FormCreate();
    virtual void btClearClick();
    virtual void btOkClick();
    virtual void btCancelClick();
    void FormClose() override {}

    db::Query* QArea = nullptr;

private:
    void buildLayout();
    QPointer<db::Query> list_;
};

inline QPointer<TfrmLookupProCus> frmLookupProCus;
