#pragma once
// The status item's menu, rebuilt from scratch each time it opens, as plain values:
// the tray view shows the items and sends the chosen one back to perform().

#include "control/command.h"
#include "platform/menu.h"
#include "platform/platform.h"
#include "platform/workspace.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessadex {

class Windows;
class ConfigStore;
class Displays;
class Permission;
class RuleEngine;
class Shortcuts;
class Updates;
class WindowCommands;
class ZoneShare;

using platform::MenuAction;
using platform::MenuItem;

class StatusMenu {
public:
    // Lists are cut here, so that a layout of hundreds of zones opens the menu as fast as
    // one of three and the menu fits the display; a disabled "…" item says how many are
    // left out. The settings window reaches the rest.
    static constexpr std::size_t listedZones = 20;
    static constexpr std::size_t listedLayouts = 30;

    // What the menu reads to show itself; its items run commands through `run`.
    struct Parts {
        platform::Platform& platform;
        ConfigStore& store;
        const WindowCommands& commands;
        const Shortcuts& shortcuts;
        RuleEngine& ruleEngine;
        const ZoneShare& zoneShare;
        const Windows& windows;
        const Displays& displays;
        const Permission& permission;
        Updates& updates;
    };
    using Run = std::function<void(const control::Command&)>;

    StatusMenu(Parts parts, std::string ownBundleIdentifier, Run run, std::function<void()> quit);

    // The menu as it must look now.
    std::vector<MenuItem> menuNeedsUpdate() const;
    // Runs the action of a chosen item.
    void perform(const MenuItem& item);

private:
    std::vector<MenuItem> shareSubmenu() const;
    std::optional<MenuItem> ruleSubmenu(std::optional<std::size_t> zoneCount) const;
    std::optional<MenuItem> layoutSubmenu() const;
    void setRule(const MenuItem& item);
    void setDisplayLayout(const MenuItem& item);
    void share(const MenuItem& item);

    Parts parts_;
    std::string ownBundleIdentifier_;
    Run run_;
    std::function<void()> quit_;
};

} // namespace tessadex
