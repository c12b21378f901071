#pragma once
// Pictures of windows saved to files by the benchmark and screenshot programs.
#include "windowtools.h"

#include <QApplication>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>

namespace tools {

// How a saved picture is reported on standard output.
enum class PictureNote { None, Saved, SavedOrFailed };

// Saves a picture of a widget at path; true when written. Before the grab, settleMs > 0 lets
// events run that long, 0 handles the pending ones, below 0 nothing.
inline bool savePicture(QWidget* w, const QString& path, int settleMs = -1, PictureNote note = PictureNote::None)
{
    if (settleMs > 0)
        QTest::qWait(settleMs);
    else if (settleMs == 0)
        QApplication::processEvents();
    const bool saved = w->grab().save(path);
    if (note == PictureNote::Saved)
        say(QStringLiteral("saved ") + path);
    else if (note == PictureNote::SavedOrFailed)
        say(QStringLiteral("%1 %2").arg(saved ? QStringLiteral("saved") : QStringLiteral("FAILED"), path));
    return saved;
}

// The visible top-level window of a kind (a print preview), brought to size, saved at path
// after settleMs and closed; false when none is open.
template <class T>
bool saveVisibleWindow(const QString& path, QSize size, int settleMs)
{
    T* w = visibleWindow<T>();
    if (!w)
        return false;
    w->resize(size);
    savePicture(w, path, settleMs);
    w->close();
    return true;
}

}  // namespace tools
