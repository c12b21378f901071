#pragma once
#include "masterdata/baseinfobase.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"

#include <QPointer>

// The units window "计量单位基础资料" over tUnits: a list of names beside the detail panel.
// Units are offered by name elsewhere, so two units may bear the same name (no unique code).
// Opened by the main menu as "frmbaseunits".
class TfrmBaseUnits : public TfrmBaseInfoBase {
    Q_OBJECT
public:
    explicit TfrmBaseUnits(QWidget* parent = nullptr);

protected:
    void QBaseInfoAfterInsert() override;   // the focus into the name box
    void dsBaseInfoStateChange() override;  // the detail panel read-only outside editing

    widgets::DBGrid* DBGrid1 = nullptr;
    QWidget* Panel2 = nullptr;
    widgets::DBEdit* DBEdit2 = nullptr;
    widgets::DBMemo* DBMemo1 = nullptr;

private:
    void buildLayout();
};

inline QPointer<TfrmBaseUnits> frmBaseUnits;
