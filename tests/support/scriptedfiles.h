#pragma once
#include "platform/os/filedialogs.h"

#include <QList>

// Answers file dialogs with a chosen path (and filter) and records every request; installed
// while it lives.
class ScriptedFiles : public os::FileDialogPresenter {
public:
    QString answer;
    QString filter;  // the pattern reported as chosen ("*.pdf")
    QList<os::FileDialogRequest> asked;
    ScriptedFiles() { previous_ = os::setFileDialogPresenter(this); }
    ~ScriptedFiles() override { os::setFileDialogPresenter(previous_); }
    QString present(const os::FileDialogRequest& r) override
    {
        asked << r;
        if (r.selectedFilter)
            *r.selectedFilter = filter;
        return answer;
    }

private:
    os::FileDialogPresenter* previous_ = nullptr;
};
