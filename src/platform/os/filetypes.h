#pragma once
#include <QFileIconProvider>

namespace os {

// Icons and type names of the file dialogs, decided by a file's name alone: nothing is opened
// or read. (Guessing a type from a file's content opens it, and closing any descriptor of a
// file drops every POSIX lock the process holds on it, such as SQLite's on the database.)
// Type names are Chinese: "文件夹", "Excel文件", "DB文件", "文件".
class FileTypeProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

}  // namespace os
