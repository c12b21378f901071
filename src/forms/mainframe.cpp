/*
 * Holds the process-wide window factories, keyed by lower-cased name so that every lookup ignores
 * case, and the one registered main-frame pointer.
 */
#include "forms/mainframe.h"

#include <QHash>

namespace {
MainFrame* registered = nullptr;

QHash<QString, WindowFactory>& factories()
{
    static QHash<QString, WindowFactory> map;  // key: lower-case window name
    return map;
}
}  // namespace

// Registering a name that is already present replaces its factory.
void registerWindow(const QString& name, WindowFactory factory) { factories().insert(name.toLower(), std::move(factory)); }
void unregisterWindow(const QString& name) { factories().remove(name.toLower()); }
WindowFactory windowFactory(const QString& name) { return factories().value(name.toLower()); }

MainFrame* mainFrame() { return registered; }
void setMainFrame(MainFrame* frame) { registered = frame; }
