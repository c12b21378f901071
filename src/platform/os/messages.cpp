/*
 * Routes every message box through one replaceable presenter, by default a QMessageBox built from
 * a MessageRequest. One table maps the program's button flags to Qt's standard buttons both ways,
 * so callers only ever see Ok, Cancel, Yes or No. The helper functions fill in title, icon and
 * default button before handing the request to the current presenter.
 */
#include "platform/os/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace os {

namespace {

class WidgetPresenter : public MessagePresenter {
public:
    int present(const MessageRequest& r) override
    {
        // The box is parented to the active window, which may be none.
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(r.title);
        box.setText(r.text);
        switch (r.icon) {
        case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
        case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
        }
        struct Pair { int ours; QMessageBox::StandardButton qt; };
        // The same table turns flags into Qt buttons, picks the default and maps the answer back.
        // A defaultButton that is not a single flag matches no entry, and the box then keeps its
        // own default.
        const Pair pairs[] = {{Ok, QMessageBox::Ok}, {Cancel, QMessageBox::Cancel},
                              {Yes, QMessageBox::Yes}, {No, QMessageBox::No}};
        QMessageBox::StandardButtons buttons;
        for (const Pair& p : pairs)
            if (r.buttons & p.ours)
                buttons |= p.qt;
        box.setStandardButtons(buttons);
        for (const Pair& p : pairs)
            if (r.defaultButton == p.ours)
                box.setDefaultButton(p.qt);
        const int answer = box.exec();
        // An answer matching a table entry is returned as the program's flag.
        for (const Pair& p : pairs)
            if (answer == p.qt)
                return p.ours;
        // Escape or the close box: the box's cancelling answer.
        if (r.buttons & Cancel) return Cancel;
        // Without Cancel, No is taken as the refusing answer. A box with neither reports Ok.
        if (r.buttons & No) return No;
        return Ok;
    }
};

WidgetPresenter widgetPresenter;
MessagePresenter* current = &widgetPresenter;

}  // namespace

MessagePresenter* setMessagePresenter(MessagePresenter* presenter)
{
    MessagePresenter* previous = current;
    current = presenter ? presenter : &widgetPresenter;
    // nullptr stands for the built-in presenter, so a caller that passes the returned value back
    // restores what was there before.
    return previous == &widgetPresenter ? nullptr : previous;
}

QString applicationTitle()
{
    const QString name = QCoreApplication::applicationName();
    // A fixed Chinese title is used when the application has no name set.
    return name.isEmpty() ? QStringLiteral("采购单管理系统") : name;
}

void showMessage(const QString& text)
{
    current->present({applicationTitle(), text, Icon::None, Ok, Ok});
}

int messageBox(const QString& text, const QString& title, Icon icon, int buttons, int defaultButton)
{
    if (defaultButton == NoButton)
        defaultButton = (buttons & Ok) ? Ok : (buttons & Yes) ? Yes : buttons;
    return current->present({title, text, icon, buttons, defaultButton});
}

void showErrorDialog(const QString& text)
{
    current->present({QStringLiteral("Error"), text, Icon::Critical, Ok, Ok});
}

}  // namespace os
