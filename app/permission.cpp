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
    const auto version = platform::current().workspace.systemVersion();
    if (version.major < 27) return "Accessibility";
    if (version.major == 27 && version.minor <= 2) return "Device Control and Data Access";
    return "System & App Protection Override (or Accessibility)";
}

} // namespace tessadex::Permission
