#pragma once
// The one executor of the program's commands, whether a shortcut, the tray menu or a
// script over the local socket made them: the window commands, the share session,
// the rules, the store, the Displays tab's assignment and the settings window. Each
// command gets one line in answer: what was done, or "error: " and why not.

#include "control/command.h"
#include "settings/settings_tab.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessadex {
class ConfigStore;
class Displays;
class DisplaysTab;
class RuleEngine;
class WindowCommands;
class ZoneShare;
namespace platform {
class DisplayService;
}
} // namespace tessadex

namespace tessadex::control {

class CommandExecutor {
public:
    struct Parts {
        WindowCommands& windows;
        ConfigStore& store;
        ZoneShare& zoneShare;
        RuleEngine& ruleEngine;
        DisplaysTab& displaysTab;
        const Displays& displays;
        const platform::DisplayService& screens;
        std::function<void(std::optional<SettingsTab>)> showSettings;
        // The desktop the program works on, as the status names it.
        std::string desktop;
    };

    explicit CommandExecutor(Parts parts) : parts_(std::move(parts)) {}

    // Told the one-line answer once the command is done (a window command, once the
    // desktop has told whether the window moved), on the main queue, perhaps before the
    // call returns; an empty one is not called.
    using Reply = std::function<void(std::string)>;

    // The answer to a request line (see command.h), without its newline.
    void answer(std::string_view requestLine, Reply reply);
    void run(const Command& command, Reply reply = {});

private:
    // What a command that needs no window moved answers.
    std::string runAtOnce(const Command& command);
    std::string share(const Command& command);
    std::string chooseLayout(const Command& command);

    Parts parts_;
};

} // namespace tessadex::control
