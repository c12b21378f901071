#pragma once
// Helpers of the programs under tools/ that drive the program's windows without a user.
#include "platform/os/messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <cstdio>

namespace tools {

// A line on standard output, at once.
inline void say(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// A control of a window by its object name; stops the program when there is none.
template <class T>
T* control(QObject* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// The visible top-level window of a kind (a preview the program opened), or nullptr.
template <class T>
T* visibleWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<T*>(top); w && w->isVisible())
            return w;
    return nullptr;
}

// Message boxes are counted, printed and answered with their default button: nothing waits for
// a user. Installed while it lives.
struct PrintedMessages : os::MessagePresenter {
    QElapsedTimer clock;  // when started, a message is printed with the time since
    QString source;       // when set, printed before "message:"
    bool silent = false;  // answers without printing
    int fallbackAnswer = os::Ok;  // the answer to a box without a default button
    int count = 0;        // messages met

    PrintedMessages() { previous_ = os::setMessagePresenter(this); }
    ~PrintedMessages() override { os::setMessagePresenter(previous_); }
    int present(const os::MessageRequest& r) override
    {
        ++count;
        if (silent)
            return answer(r);
        if (clock.isValid())
            say(QStringLiteral("  %1 ms: %2").arg(clock.nsecsElapsed() / 1e6, 0, 'f', 1).arg(r.text));
        else if (!source.isEmpty())
            say(QStringLiteral("%1 message: %2").arg(source, r.text));
        else
            say(QStringLiteral("message: ") + r.text);
        return answer(r);
    }

private:
    int answer(const os::MessageRequest& r) const { return r.defaultButton ? r.defaultButton : fallbackAnswer; }
    os::MessagePresenter* previous_ = nullptr;
};

}  // namespace tools
