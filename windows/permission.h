#pragma once
// The accessibility permission: asking for it and where the user grants it. Whether
// it is granted is `Windows::isTrusted(false)`, asked afresh at every decision.

#include "platform/workspace.h"

#include <string>

namespace tessadex {

class Windows;

class Permission {
public:
    Permission(const Windows& windows, platform::Workspace& workspace) : windows_(windows), workspace_(workspace) {}

    // Asks the desktop for the permission: here only a window manager that starts
    // grants it, so this notes that none runs and opens nothing.
    void request() const;
    // What lets this program move windows on this desktop, in the user's words: the
    // window manager that runs, or that none does.
    std::string paneName() const;

private:
    const Windows& windows_;
    platform::Workspace& workspace_;
};

} // namespace tessadex
