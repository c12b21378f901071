#pragma once
#include "forms/base.h"

// The dialog look over TfrmBase: fixed size, no minimise or maximise box, centred on its
// owner. Dialogs built on it pass their owner as parent and are ordinary (non-child) windows.
// Esc cancels the dialog: it presses the cancel button, or closes the dialog when there is none.
class TfrmDailogBase : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmDailogBase(QWidget* owner = nullptr);

    QAbstractButton* cancelButton() const { return cancelButton_; }
    void setCancelButton(QAbstractButton* button) { cancelButton_ = button; }

protected:
    void placeWindow() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QAbstractButton> cancelButton_;
};
