/*
 * Turns an escaping exception into the text the user sees and shows it: an os::Error gives its own
 * QString, anything else its what() read as UTF-8.
 */
#include "platform/os/guarded.h"

#include "platform/os/log.h"

namespace os {

QString errorText(const std::exception& e)
{
    if (auto* error = dynamic_cast<const Error*>(&e))
        return error->text();
    return QString::fromUtf8(e.what());
}

void reportError(const std::exception& e)
{
    qCWarning(lcOs).noquote() << "error reported:" << errorText(e);
    messageBox(errorText(e), applicationTitle(), Icon::Critical, Ok);
}

}  // namespace os
