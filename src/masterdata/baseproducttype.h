#pragma once
#include "masterdata/codedtreebase.h"

#include <QPointer>

// The product categories window "产品类型基础资料" over tProductType: a child's code begins
// with its parent's code (the dash the child is offered may be dropped). Opened by the main
// menu as "frmBaseProductType".
class TfrmBaseProductType : public TfrmCodedTreeBase {
    Q_OBJECT
public:
    explicit TfrmBaseProductType(QWidget* parent = nullptr);
};

inline QPointer<TfrmBaseProductType> frmBaseProductType;
