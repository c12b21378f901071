#pragma once
#include "masterdata/codedtreebase.h"

#include <QPointer>

// The areas window "地区基础资料" over tArea: a child's code carries its parent's code and a
// dash (the child of 01 is 01-...). Opened by the main menu as "frmbasearea".
class TfrmBaseArea : public TfrmCodedTreeBase {
    Q_OBJECT
public:
    explicit TfrmBaseArea(QWidget* parent = nullptr);
};

inline QPointer<TfrmBaseArea> frmBaseArea;
