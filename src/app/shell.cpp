#include "app/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace app {

namespace {
Shell desktopShell;
Shell* current = &desktopShell;
}  // namespace

bool Shell::openDocument(const QString& path)
{
    // The desktop starts its opener even for a missing file; a missing file cannot be opened.
    if (!QFileInfo(path).isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool Shell::startProgram(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

Shell& shell() { return *current; }

Shell* setShell(Shell* replacement)
{
    Shell* previous = current;
    current = replacement ? replacement : &desktopShell;
    return previous == &desktopShell ? nullptr : previous;
}

}  // namespace app
