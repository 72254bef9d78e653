#pragma once
// The one command path on the simulated desktop, wired as the program wires it: the
// window commands and the executor that every shortcut, menu item and socket request
// goes through, with the settings window's openings recorded.

#include "config/config_store.h"
#include "control/command_executor.h"
#include "rules/rule_engine.h"
#include "settings/displays_tab.h"
#include "share/zone_share.h"
#include "windows/window_commands.h"

#include "support/sim_system.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessadex::testing_support {

struct SimCommands {
    SimCommands(SimSystem& system, ConfigStore& store, RuleEngine& ruleEngine, ZoneShare& zoneShare)
        : queue(system.desktop.queue),
          windows(system.desktop.platform, store, system.windows, system.displays, system.permission),
          displaysTab(store, system.desktop.displays, system.desktop.notifications),
          executor({windows, store, zoneShare, ruleEngine, displaysTab, system.displays, system.desktop.displays,
                    [this](std::optional<SettingsTab> tab) { settingsShown.push_back(tab); }, "sim"}) {}
    SimCommands(const SimCommands&) = delete;
    SimCommands& operator=(const SimCommands&) = delete;

    // What the shortcuts and the menu are given to run their commands.
    auto runner() {
        return [this](const control::Command& command) { executor.run(command); };
    }

    // The answer to a request line or a command, once queued work due now has run;
    // "no answer" when none came.
    std::string answer(std::string_view requestLine) {
        return answered([&](control::CommandExecutor::Reply reply) { executor.answer(requestLine, std::move(reply)); });
    }
    std::string run(const control::Command& command) {
        return answered([&](control::CommandExecutor::Reply reply) { executor.run(command, std::move(reply)); });
    }

    sim::SimMainQueue& queue;
    WindowCommands windows;
    DisplaysTab displaysTab;
    std::vector<std::optional<SettingsTab>> settingsShown;
    control::CommandExecutor executor;

private:
    std::string answered(const std::function<void(control::CommandExecutor::Reply)>& ask) {
        std::vector<std::string> answers;
        ask([&answers](std::string text) { answers.push_back(std::move(text)); });
        queue.runPending();
        if (answers.size() > 1) return "answered " + std::to_string(answers.size()) + " times";
        return answers.empty() ? "no answer" : answers.front();
    }
};

} // namespace tessadex::testing_support
