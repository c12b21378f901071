/*
 * Sets simplified Chinese as the default locale. It then installs the first qtbase translation
 * found in translationFolders, so Qt's standard dialog texts follow the locale.
 */
#include "platform/os/locale.h"

#include "platform/os/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace os {

QStringList translationFolders()
{
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
}

bool installChineseLocale(QCoreApplication& application)
{
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    // Folders are tried in order and the first successful load wins. Each failed translator is
    // deleted at once, while the installed one stays as a child of the application.
    for (const QString& folder : translationFolders()) {
        auto* translator = new QTranslator(&application);
        // With prefix "_", load composes locale-based names such as qtbase_zh_CN.qm in the given
        // folder.
        if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            application.installTranslator(translator);
            return true;
        }
        delete translator;
    }
    qCWarning(lcOs).noquote() << "qtbase_zh_CN.qm not found in" << translationFolders().join(QStringLiteral(", "))
                              << "- standard dialogs stay in English";
    return false;
}

}  // namespace os
