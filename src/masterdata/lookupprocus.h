#pragma once
#include "masterdata/treesearchdialog.h"

#include <QPointer>
#include <functional>

// The suppliers window's search dialog "检索": area (a tree picker, any node), code and name
// fragments. 确定 replaces the window's list by the matching suppliers (area and its sub-areas,
// code and name anywhere) and hides the dialog; 取消 and the close box only hide it, so it keeps
// its criteria. Not modal; owned by its suppliers window, which disables 确定 while a supplier
// is being edited.
class TfrmLookupProCus : public masterdata::TreeSearchDialog {
    Q_OBJECT
public:
    // list: the suppliers window's list, replaced by the search.
    TfrmLookupProCus(db::Query* list, QWidget* owner);

    widgets::DBTreePicker* lktvArea = nullptr;
    // Run after a search has replaced the list.
    std::function<void()> onSearched;

protected:
    void btOkClick() override;

    db::Query* QArea = nullptr;

private:
    QPointer<db::Query> list_;
};

inline QPointer<TfrmLookupProCus> frmLookupProCus;
