#include "masterdata/baseinfobase.h"

// The list of the frame already holds its rows in memory, read once per opening.
TfrmBaseInfoBase::TfrmBaseInfoBase(QWidget* parent) : TfrmInfoBase(parent) {}
