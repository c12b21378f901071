/*
 * Supplies the dialogs' icons and type column from a QFileInfo's name and directory flag, using
 * Qt's stock drive, folder and file icons. Known suffixes map to fixed Chinese type names, and any
 * other suffix becomes itself upper-cased followed by "文件".
 */
#include "platform/os/filetypes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace os {

QIcon FileTypeProvider::icon(const QFileInfo& info) const
{
    // Roots such as a drive or "/" get the drive icon. Other directories get the folder icon, and
    // everything else the file icon.
    if (info.isRoot())
        return icon(Drive);
    return icon(info.isDir() ? Folder : File);
}

QString FileTypeProvider::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QStringLiteral("文件夹");
    static const QHash<QString, QString> known = {
        {QStringLiteral("xls"), QStringLiteral("Excel文件")},
        {QStringLiteral("xlsx"), QStringLiteral("Excel文件")},
        {QStringLiteral("pdf"), QStringLiteral("PDF文件")},
        {QStringLiteral("rmf"), QStringLiteral("报表模板")},
        {QStringLiteral("rmp"), QStringLiteral("报表文件")},
        {QStringLiteral("jpg"), QStringLiteral("JPEG图片")},
        {QStringLiteral("jpeg"), QStringLiteral("JPEG图片")},
        {QStringLiteral("png"), QStringLiteral("PNG图片")},
        {QStringLiteral("txt"), QStringLiteral("文本文件")},
        {QStringLiteral("udl"), QStringLiteral("数据连接文件")},
    };
    // Lower-cased so "REPORT.PDF" matches "pdf". An unknown "db" gives "DB文件", and a name with no
    // suffix gives plain "文件".
    const QString suffix = info.suffix().toLower();
    if (suffix.isEmpty())
        return QStringLiteral("文件");
    return known.value(suffix, suffix.toUpper() + QStringLiteral("文件"));
}

}  // namespace os
