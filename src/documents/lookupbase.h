#pragma once
#include "forms/base.h"

#include <QPushButton>

class QWidget;

// Base of the document search dialogs: a criteria panel (Panel1) with "确定" (bitbtnOk, the
// default button: Enter in a text box presses it), "取消" (bitbtnClose: Escape presses it) and
// "清除" (bitbtnClear). Fixed border, centred on its owner, an ordinary (non-child) window.
// Closing only hides the dialog: it keeps its criteria until it is destroyed with its owner.
// The base binds no click handler; each dialog binds its own.
class TfrmLookupBase : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmLookupBase(QWidget* owner = nullptr);

protected:
    // Does nothing: the dialog is hidden, not freed.
    void FormClose() override {}
    void placeWindow() override;
    void keyPressEvent(QKeyEvent* event) override;

    QWidget* Panel1;
    QPushButton* bitbtnOk;
    QPushButton* bitbtnClose;
    QPushButton* bitbtnClear;
};
