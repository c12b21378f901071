#pragma once
#include "platform/os/errors.h"
#include "platform/os/messages.h"

#include <exception>

namespace os {

// The application's default error report: a message box with the error's text.
void reportError(const std::exception& e);

// Runs a handler; an escaping error becomes the default error report, an Abort passes silently.
// Every slot that can fail goes through it, so no exception crosses Qt's event loop.
template <class F>
void guarded(F&& handler)
{
    try {
        handler();
    } catch (const Abort&) {
    } catch (const std::exception& e) {
        reportError(e);
    }
}

}  // namespace os
