#pragma once
#include <QString>

class QCoreApplication;

namespace os {

// Makes the standard dialogs speak Chinese: loads Qt's own translations (qtbase_zh_CN.qm,
// from Qt's translations folder or a "translations" folder beside the program) into the
// application and sets the Chinese locale as the default, so message-box buttons, file
// dialogs and calendars read in Chinese. Returns false, after logging it, when no
// translation file was found; the locale is set in every case.
bool installChineseLocale(QCoreApplication& application);

// The folders searched for qtbase_zh_CN.qm, in order.
QStringList translationFolders();

}  // namespace os
