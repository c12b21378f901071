/*
 * Wraps a QProgressDialog that appears after a second. step() pumps events at most every 50 ms,
 * which keeps a per-row call cheap, and reports cancellation.
 */
#include "platform/widgets/workprogress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace widgets {

namespace {
constexpr int kShowAfterMs = 1000;
constexpr int kPumpEveryMs = 50;
}  // namespace

WorkProgress::WorkProgress(QWidget* parent, const QString& label, bool cancellable) : cancellable_(cancellable)
{
    dialog_ = new QProgressDialog(label, cancellable ? QStringLiteral("取消") : QString(), 0, 0, parent);
    dialog_->setObjectName(QStringLiteral("workProgress"));
    dialog_->setWindowTitle(QStringLiteral("请稍候"));
    // The dialog neither closes nor resets at the maximum; it stays until this object is deleted.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(kShowAfterMs);
    if (cancellable)
        dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setValue(0);  // starts the clock of the minimum duration
    clock_.start();
}

WorkProgress::~WorkProgress() { delete dialog_; }

bool WorkProgress::step(qint64 done, qint64 total)
{
    if (!dialog_)
        return true;
    const qint64 now = clock_.elapsed();
    if (now - lastPump_ < kPumpEveryMs)
        return !dialog_->wasCanceled();
    lastPump_ = now;
    if (total > 0) {
        // The dialog counts in int; a per-mille scale fits any total.
        if (dialog_->maximum() != 1000)
            dialog_->setRange(0, 1000);
        // Clamped to 1..999 so the bar never looks empty or done: 5 of 8 gives 5000/8 = 625.
        dialog_->setValue(int(qBound(qint64(1), done * 1000 / total, qint64(999))));
    }
    if (now >= kShowAfterMs && !dialog_->isVisible())
        dialog_->show();
    // Without 取消, user input is held back so nothing the user does runs in the middle of the work.
    QCoreApplication::processEvents(cancellable_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    return !dialog_->wasCanceled();
}

bool WorkProgress::cancelled() const { return dialog_ && dialog_->wasCanceled(); }

}  // namespace widgets
