#include "app/permission.h"

#include "platform/platform.h"
#include "windows/ax.h"

#include <array>

namespace tessadex::Permission {

namespace {
// Tried in order: the accessibility list, then the Privacy & Security page.
constexpr std::array settingsPages{
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
    "x-apple.systempreferences:com.apple.preference.security",
};
// Last resort: the settings application itself.
constexpr const char* settingsApplication = "/System/Applications/System Settings.app";
} // namespace

void request() {
    // Asked for its effect only: the system's own request when not trusted.
    AX::isTrusted(true);
    auto& workspace = platform::current().workspace;
    for (const char* page : settingsPages)
        if (workspace.open(page)) return;
    workspace.open(settingsApplication);
}

std::string paneName() {
    // Here no setting grants the permission: a running window manager does.
    if (!AX::isTrusted(false)) return "No window manager is running";
    const auto name = platform::current().workspace.windowManagerName();
    if (!name || name->empty()) return "Window manager: running, without a name";
    return "Window manager: " + *name;
}

} // namespace tessadex::Permission
