#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Every message box of the program goes through here, so tests can script the answers.
namespace os {

enum class Icon { None, Information, Warning, Critical, Question };

enum Button : int {
    NoButton = 0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
};

struct MessageRequest {
    QString title;
    QString text;
    Icon icon = Icon::None;
    int buttons = Ok;
    int defaultButton = Ok;
};

// Shows a box and returns the button chosen.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual int present(const MessageRequest& request) = 0;
};

// Replaces the presenter (nullptr restores the real message boxes); returns the previous one.
MessagePresenter* setMessagePresenter(MessagePresenter* presenter);

// The application title that plain boxes carry.
QString applicationTitle();

// Plain box: application title, the text, OK, no icon.
void showMessage(const QString& text);
// A box with a title of its own, an icon and buttons; returns the button chosen.
int messageBox(const QString& text, const QString& title, Icon icon, int buttons = Ok,
               int defaultButton = NoButton);
// The platform's error dialog: caption "Error", an error icon, one button "OK".
void showErrorDialog(const QString& text);

}  // namespace os
