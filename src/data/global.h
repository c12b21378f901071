#pragma once
#include <QString>

// State shared by windows of every part of the program.

// Name of the user who logged in last; stored as maker, auditor and voider of documents.
inline QString OperatorName;
// The program's directory with a trailing separator.
inline QString AppPath;
// fID picked in the pick dialog shown last; 0 while one is open and after a cancel.
inline int SelectedID = 0;
// The value every window's action rights are set from.
inline bool RightsGranted = true;
