#include "app/permission.h"

#include "windows/ax.h"

#include <array>

namespace tessadex {

namespace {
// Tried in order: the accessibility list, then the Privacy & Security page.
constexpr std::array settingsPages{
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
    "x-apple.systempreferences:com.apple.preference.security",
};
// Last resort: the settings application itself.
constexpr const char* settingsApplication = "/System/Applications/System Settings.app";
} // namespace

void Permission::request() const {
    // Asked for its effect only: the system's own request when not trusted.
    ax_.isTrusted(true);
    for (const char* page : settingsPages)
        if (workspace_.open(page)) return;
    workspace_.open(settingsApplication);
}

std::string Permission::paneName() const {
    // Here no setting grants the permission: a running window manager does.
    if (!ax_.isTrusted(false)) return "No window manager is running";
    const auto name = workspace_.windowManagerName();
    if (!name || name->empty()) return "Window manager: running, without a name";
    return "Window manager: " + *name;
}

} // namespace tessadex
