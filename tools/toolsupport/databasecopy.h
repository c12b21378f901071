#pragma once
// A working copy of a database, so that a run never writes the shared file.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tools {

// The copy lives in a temporary folder as long as this object; the folder can hold other
// files of the run.
class DatabaseCopy {
public:
    DatabaseCopy(const QString& source, const QString& name)
        : path_(filePath(name)), copied_(QFile::copy(source, path_))
    {
    }
    bool copied() const { return copied_; }
    const QString& path() const { return path_; }
    // A file beside the copy.
    QString filePath(const QString& name) const { return QDir(folder_.path()).filePath(name); }

private:
    QTemporaryDir folder_;
    QString path_;
    bool copied_;
};

}  // namespace tools
