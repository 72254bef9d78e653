#pragma once
// The owner of the settings window: makes it on first use and keeps it for the rest
// of the run, opens it on a tab, and makes the program a regular application while
// it is open and an accessory one again, with the configuration written, once it
// closes.

#include "platform/application_shell.h"
#include "platform/platform.h"
#include "settings/settings_nav.h"
#include "settings/settings_tab.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tessadex {

class ConfigStore;

class SettingsWindowController {
public:
    static constexpr const char* title = "Tessadex";
    static constexpr std::uint64_t styleMask = platform::windowStyleTitled | platform::windowStyleClosable |
                                               platform::windowStyleMiniaturizable | platform::windowStyleResizable;
    static constexpr Size contentSize{900, 600};
    static constexpr Size minSize{820, 520};

    SettingsWindowController(platform::Platform& platform, ConfigStore& store);
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    // Opens the window (made the first time) on the tab, or on the tab showing last
    // when none is given, and brings the program and the window to the front.
    void show(std::optional<SettingsTab> tab);
    // The window is closing: writes the configuration and leaves the taskbar.
    void windowWillClose();
    SettingsNav& nav() { return nav_; }

private:
    void makeWindow();

    platform::Platform& platform_;
    ConfigStore& store_;
    // The navigation outlives the window, whose tab bar sets it; the tab bar's
    // observation of it ends first of all.
    SettingsNav nav_;
    std::unique_ptr<platform::SettingsWindow> window_;
    SettingsNav::Observation tabBarObservation_;
};

} // namespace tessadex
