#pragma once
#include <QString>
#include <stdexcept>

namespace os {

// An error whose text is shown to the user as it stands.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString text() const { return text_; }

private:
    QString text_;
};

// Stops an operation silently: the default error report passes it by.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// The text of any escaping error, as the default error report shows it.
QString errorText(const std::exception& e);

}  // namespace os
