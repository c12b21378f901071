#pragma once
#include <QToolBar>

namespace widgets {

// A window's tool bar. Its tool buttons, made from actions or added as widgets, take no
// keyboard focus: Tab moves among the window's controls, and Space or Enter never presses one.
class ToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit ToolBar(QWidget* parent = nullptr);

protected:
    void actionEvent(QActionEvent* event) override;
};

}  // namespace widgets
