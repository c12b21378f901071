#pragma once
#include "masterdata/infobase.h"

// The master-data frame as the windows use it: its list is static (read once when it is
// opened; other users' changes show only after it is read again). Every master-data window
// derives from this class; see TfrmInfoBase for how a window plugs in.
class TfrmBaseInfoBase : public TfrmInfoBase {
    Q_OBJECT
public:
    explicit TfrmBaseInfoBase(QWidget* parent = nullptr);
};
