#pragma once
#include "forms/dailogbase.h"
#include "platform/db/query.h"
#include "platform/widgets/codedtree.h"

#include <QPointer>

class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTreeView;

namespace widgets {
class LookupListModel;
}

namespace masterdata {

// The find dialog of the master-data windows (caption "查找"): the rows of a dataset in the
// window's columns, narrowed to the rows where any shown column contains the typed text
// (without regard to case). choose() shows it modally and returns the dataset row picked with
// 确定 (Enter in the search box or in the list) or a double click, or -1 when the dialog is
// cancelled. Up and Down in the search box move in the list. The dataset is only read. Closing
// hides the dialog; its owner frees it.
class FindDialog : public TfrmDailogBase {
    Q_OBJECT
public:
    FindDialog(db::Query* dataSet, const QList<widgets::ListColumn>& columns, QWidget* owner = nullptr);

    int choose();

    QLineEdit* edtSearch = nullptr;
    QTreeView* grdLookup = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // The dataset row of the highlighted line (-1 when none).
    int currentRow() const;
    // Highlights the line of a dataset row among those shown.
    void setCurrentRow(int row);

protected:
    bool FormKeyPress(QWidget* control, int key) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void searchChanged(const QString& text);
    void accept();

    QPointer<db::Query> dataSet_;
    QList<widgets::ListColumn> columns_;
    widgets::LookupListModel* model_ = nullptr;
    QSortFilterProxyModel* filter_ = nullptr;
    int chosen_ = -1;
};

}  // namespace masterdata
