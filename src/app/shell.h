#pragma once
#include <QString>
#include <QStringList>

namespace app {

// What the program hands to the desktop: opening a document with its program, starting a
// program. Tests replace it to see the calls and make them fail.
class Shell {
public:
    virtual ~Shell() = default;
    // Opens a file with the program the desktop has for it; false when it cannot.
    virtual bool openDocument(const QString& path);
    // Starts a program detached; false when it cannot be started.
    virtual bool startProgram(const QString& program, const QStringList& arguments);
};

Shell& shell();
// Replaces the shell (nullptr restores the desktop's); returns the previous one.
Shell* setShell(Shell* replacement);

}  // namespace app
