#pragma once
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace masterdata {

// The search bar of the list windows ("Panel2"): labelled boxes in a row and the button "查询"
// (Button1). Enter (key 13) in a box searches as the button does. A click on the bare bar
// does nothing.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    // search: run by the button and by Enter in a box (errors are the window's: it guards them).
    SearchBar(QWidget* parent, std::function<void()> search);

    // A box of at most 50 characters after its label.
    QLineEdit* addEdit(const QString& label, const char* name);
    // Any other control after its label.
    void addControl(const QString& label, QWidget* control);
    // The button "查询", after the boxes.
    QPushButton* addSearchButton();

private:
    QHBoxLayout* row_ = nullptr;
    std::function<void()> search_;
};

}  // namespace masterdata
