#pragma once
// The accessibility permission: asking for it and where the user grants it. Whether
// it is granted is `AX::isTrusted(false)`, asked afresh at every decision.

#include <string>

namespace tessadex::Permission {

// Shows the system's own request (when not trusted) and opens the settings page
// where the permission is granted.
void request();
// What lets this program move windows on this desktop, in the user's words: the
// window manager that runs, or that none does.
std::string paneName();

} // namespace tessadex::Permission
