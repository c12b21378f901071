#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace widgets {

// The progress of work that may take more than about a second (an export, a long query): a
// progress dialog that shows itself once the work has lasted a second, and goes with this
// object. step() keeps the windows painted; it is cheap enough to call for every row.
//
// Cancellable work gets 取消, and the dialog is then window-modal: the user's clicks reach only
// it. Other work handles no input meanwhile (timers and painting only), so nothing the user
// does runs inside it.
class WorkProgress {
public:
    WorkProgress(QWidget* parent, const QString& label, bool cancellable);
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // done of total (total 0: how much is left is unknown). False once the user chose 取消.
    bool step(qint64 done = 0, qint64 total = 0);
    bool cancelled() const;

private:
    QPointer<QProgressDialog> dialog_;
    QElapsedTimer clock_;
    qint64 lastPump_ = 0;
    bool cancellable_ = false;
};

}  // namespace widgets
