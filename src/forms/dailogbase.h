#pragma once
#include "forms/base.h"

// The dialog look over TfrmBase: fixed size, no minimise or maximise box, centred on its
// owner. Dialogs built on it pass their owner as parent and are ordinary (non-child) windows.
class TfrmDailogBase : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmDailogBase(QWidget* owner = nullptr);

protected:
    void placeWindow() override;
};
