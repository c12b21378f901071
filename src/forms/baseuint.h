#pragma once
#include "platform/os/filedialogs.h"
#include "platform/widgets/dbgrid.h"

#include <QToolButton>
#include <QWidget>

class QFrame;

// Base of the list windows (salesmen, supplier price list) and of the report windows: a
// maximised child window with a tool bar of captioned buttons above the result grid.
// The base implements export to Excel (ToolButton4) and close (ToolButton9); the other
// buttons are for the descendant to bind or hide. 修改信息 and 删除信息 act on the grid's current
// record: they are disabled while a group row of the grid is current.
class Tbaseform : public QWidget {
    Q_OBJECT
public:
    explicit Tbaseform(QWidget* parent = nullptr);
    ~Tbaseform() override;

    // Adds a button of the descendant's to the tool bar, before `before` (at the end when
    // nullptr), preceded by a separator; returns the separator.
    QFrame* addToolButton(QToolButton* button, QWidget* before = nullptr);

protected:
    // Export every row of dxDBGrid1 to the .xls file chosen in SaveDialog1.
    virtual void ToolButton4Click();
    // Close the window; then the main tool bar is shown when at most this window was open,
    // else hidden.
    virtual void ToolButton9Click();
    // The window is closing (however it is closed): it is freed afterwards and the main tool
    // bar is shown.
    virtual void FormClose();
    // The window is shown for the first time (nothing in the base).
    virtual void FormShow() {}

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Closes the window (its child-window frame when it has one).
    void closeWindow();

    QFrame* ToolBar1 = nullptr;
    QToolButton* ToolButton1 = nullptr;  // 增加
    QToolButton* ToolButton2 = nullptr;  // 修改信息
    QToolButton* ToolButton3 = nullptr;  // 删除信息
    QToolButton* ToolButton6 = nullptr;  // 查询
    QToolButton* ToolButton4 = nullptr;  // 导出EXCEL
    QToolButton* ToolButton5 = nullptr;  // 打印
    QToolButton* ToolButton9 = nullptr;  // 关闭
    // Separators after ToolButton1, 2, 3, 6, 4 and 5 (hidden with the buttons they follow).
    QFrame* ToolButtonSep1 = nullptr;
    QFrame* ToolButtonSep2 = nullptr;
    QFrame* ToolButtonSep3 = nullptr;
    QFrame* ToolButtonSep6 = nullptr;
    QFrame* ToolButtonSep4 = nullptr;
    QFrame* ToolButtonSep5 = nullptr;
    widgets::DBGrid* dxDBGrid1 = nullptr;
    os::SaveDialog* SaveDialog1 = nullptr;

private:
    bool shownOnce_ = false;
    QToolButton* makeButton(const QString& name, const QString& caption, const QString& hint, int icon);
    QFrame* makeSeparator(const QString& name);
    void buildLayout();
};
