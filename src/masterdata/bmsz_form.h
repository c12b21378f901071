#pragma once
#include "forms/baseuint.h"
#include "masterdata/searchbar.h"
#include "masterdata/writefailurelog.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>

class Tbmszeditform;

// The salesmen window "业务员资料" over tseller, through the shared DM->Qdepartment (which keeps
// the last search's statement after the window closes, so the window opens again on the last
// result). 增加 and 修改信息 (or a double click on a row) open the salesman dialog; 删除信息
// and Ctrl+Delete delete the current salesman after a question; 查询 searches by code and
// name, each matching anywhere in the text. Opened by the main menu as "bmszform".
class Tbmszform : public Tbaseform {
    Q_OBJECT
public:
    explicit Tbmszform(QWidget* parent = nullptr);
    ~Tbmszform() override;

    // The statement of a search and its parameters.
    static QString searchStatement(const QString& code, const QString& name, QVariantMap& params);

protected:
    void FormShow() override;             // the list opened
    virtual void ToolButton1Click();     // 增加: the dialog in add mode
    virtual void ToolButton2Click();     // 修改信息: the dialog in edit mode on the current row
    virtual void ToolButton3Click();     // 删除信息: asks, then deletes the current row
    virtual void dxDBGrid1DblClick() { ToolButton2Click(); }
    virtual void Button1Click();         // 查询 (also Enter in the code and name boxes)
    // Makes the edit-mode dialog (nullptr on an empty list: nothing to change).
    Tbmszeditform* testclick();
    // Shows a dialog modally; it is freed afterwards.
    virtual void showDialog(Tbmszeditform* dialog);

    masterdata::SearchBar* Panel2 = nullptr;
    QLineEdit* Edit1 = nullptr;    // 编码
    QLineEdit* Edit2 = nullptr;    // 名称
    QPushButton* Button1 = nullptr;

private:
    void buildLayout();
    void buildSearchBar();
    void buildGrid();
    std::unique_ptr<masterdata::WriteFailureLog> failureLog_;
};

inline QPointer<Tbmszform> bmszform;
