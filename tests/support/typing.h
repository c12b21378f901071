/*
 * Sends a press and a release straight to the widget for each character, without passing through
 * the window system, so any Unicode character arrives as the events' text.
 */
#pragma once
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

// Types text into a widget key by key (QTest::keyClicks takes only ASCII).
inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar ch : text) {
        // A newline becomes Return with text "\r", digits get Qt::Key_0 to Key_9, and every other
        // character carries key 0 and only its text.
        const int key = ch == QLatin1Char('\n') ? int(Qt::Key_Return) : ch.isDigit() ? Qt::Key_0 + ch.digitValue() : 0;
        const QString t = ch == QLatin1Char('\n') ? QStringLiteral("\r") : QString(ch);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, t);
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, t);
        QCoreApplication::sendEvent(w, &release);
    }
}
