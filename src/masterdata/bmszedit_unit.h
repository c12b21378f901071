#pragma once
#include "forms/baseedit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace db {
class Query;
}

// The salesman dialog "业务员设置" over the salesmen list DM->Qdepartment. In add mode each 保存
// (SpeedButton1) appends a salesman and empties the boxes for the next one; in edit mode 保存
// (editbutton) writes the row the list stood on when the dialog opened, whose code cannot be
// changed. Both refuse an empty name. Writes go to tseller at once; a write the database
// refuses leaves the list unchanged and the input in the boxes. Enter in any box moves on.
class Tbmszeditform : public Tbaseeditform {
    Q_OBJECT
public:
    enum class Mode { Add, Edit };
    // Edit mode shows the current row of the list.
    explicit Tbmszeditform(Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }

protected:
    virtual void SpeedButton1Click();   // 保存, add mode
    virtual void editbuttonClick();     // 保存, edit mode
    // Enter (any control, the memo too) is swallowed and moves the focus on; true when consumed.
    virtual bool FormKeyPress(QWidget* control, int key);

    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* FlatEdit1 = nullptr;       // 编号
    QLineEdit* FlatEdit2 = nullptr;       // 名称
    QPlainTextEdit* FlatMemo1 = nullptr;  // 备注
    QToolButton* editbutton = nullptr;

private:
    void buildLayout();
    // The name is given; otherwise the message, the focus in the name box, false.
    bool nameGiven();
    // The salesmen list, opened (nullptr without the data module).
    static db::Query* openList();
    // The boxes into the row being entered or edited, posted; a refused post drops the row's
    // change (the boxes keep it) and propagates.
    void writeRow(db::Query& list);

    Mode mode_;
    int row_ = -1;   // edit mode: the row of the list being changed
};

inline QPointer<Tbmszeditform> bmszeditform;
