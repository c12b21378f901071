#pragma once
#include "platform/os/messages.h"

#include <QList>
#include <QQueue>

// Answers message boxes from a script and records every box shown; installed while it lives.
// A box with no scripted answer gets its default button.
class ScriptedMessages : public os::MessagePresenter {
public:
    ScriptedMessages() { previous_ = os::setMessagePresenter(this); }
    ~ScriptedMessages() override { os::setMessagePresenter(previous_); }

    void answer(int button) { answers_.enqueue(button); }
    int present(const os::MessageRequest& request) override
    {
        shown.append(request);
        return answers_.isEmpty() ? request.defaultButton : answers_.dequeue();
    }
    QStringList texts() const
    {
        QStringList t;
        for (const auto& r : shown)
            t << r.text;
        return t;
    }
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    void clear() { shown.clear(); answers_.clear(); }

    QList<os::MessageRequest> shown;

private:
    QQueue<int> answers_;
    os::MessagePresenter* previous_ = nullptr;
};
