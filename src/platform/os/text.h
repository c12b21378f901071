#pragma once
#include <QDate>
#include <QString>

namespace os {

// Width of a text in GBK bytes: one per ASCII character, two per other character
// (four for characters outside the basic plane).
int gbkLength(const QString& text);
// The longest prefix of text that fits in maxBytes GBK bytes, cut on a whole character.
QString gbkLeft(const QString& text, int maxBytes);

// Dates are always shown and compared as 'yyyy-MM-dd'.
QString formatDate(const QDate& date);
QDate parseDate(const QString& text);  // 'yyyy-MM-dd', optionally followed by a time
// A date as a user types it: 'yyyy-MM-dd' (month and day may have one digit) or 'yyyyMMdd';
// a null QDate when the text is no such date.
QDate parseTypedDate(const QString& text);

// Joins a path written with backslashes ("report\shd.rmf") onto a directory.
QString joinPath(const QString& dir, const QString& relative);

}  // namespace os
