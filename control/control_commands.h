#pragma once
// Runs the commands scripts send over the program's local socket with the program's
// own operations: the window commands, the store, the Displays tab's assignment and
// the settings window. Each request gets one line in answer: what was done, or
// "error: " and why not.

#include "control/control_request.h"
#include "settings/settings_tab.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessadex {
class AppDelegate;
class ConfigStore;
class Coords;
class Displays;
class DisplaysTab;
class ZoneShare;
namespace platform {
class DisplayService;
}
} // namespace tessadex

namespace tessadex::control {

class ControlCommands {
public:
    struct Parts {
        AppDelegate& delegate;
        ConfigStore& store;
        ZoneShare& zoneShare;
        DisplaysTab& displaysTab;
        const Displays& displays;
        const Coords& coords;
        const platform::DisplayService& screens;
        std::function<void(std::optional<SettingsTab>)> showSettings;
    };

    explicit ControlCommands(Parts parts) : parts_(std::move(parts)) {}

    // The answer to a request line (see control_request.h), without its newline.
    std::string answer(std::string_view requestLine);
    std::string run(const Request& request);

private:
    std::string chooseLayout(const Request& request);

    Parts parts_;
};

} // namespace tessadex::control
