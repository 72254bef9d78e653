#pragma once
// The status item's menu, rebuilt from scratch each time it opens, as plain values:
// the tray view shows the items and sends the chosen one back to perform().

#include "platform/platform.h"
#include "platform/workspace.h"
#include "settings/settings_tab.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessadex {

class AppDelegate;
class ConfigStore;
class RuleEngine;
class ZoneShare;

enum class MenuAction {
    none,
    zoneFromMenu,
    fillFromMenu,
    arrangeNow,
    stopSharing,
    shareFromMenu,
    setRuleFromMenu,
    setDisplayLayout,
    grantAccess,
    toggleDrag,
    openSettings,
    checkForUpdates,
    quit,
};

// Modifier masks of key equivalents, as modifier-flag bits.
inline constexpr std::uint64_t controlOptionMask = 786432;       // control + option
inline constexpr std::uint64_t controlOptionShiftMask = 917504;  // control + option + shift
inline constexpr std::uint64_t commandMask = 0x100000;

struct MenuItem {
    std::string title;
    MenuAction action = MenuAction::none;
    std::int64_t tag = 0;
    // A pair of strings for share and layout items, the application for rule items.
    std::variant<std::monostate, std::vector<std::string>, platform::RunningApplication> representedObject;
    std::string keyEquivalent; // empty for none; "\r" is Return
    std::uint64_t modifierMask = commandMask;
    bool on = false;
    bool enabled = true;
    bool separator = false;
    std::vector<MenuItem> submenu;

    static MenuItem separatorItem() {
        MenuItem item;
        item.separator = true;
        return item;
    }
    bool operator==(const MenuItem&) const = default;
};

class StatusMenu {
public:
    using ShowSettings = std::function<void(std::optional<SettingsTab>)>;

    StatusMenu(platform::Platform& platform, ConfigStore& store, AppDelegate& delegate, RuleEngine& ruleEngine,
               ZoneShare& zoneShare, std::string ownBundleIdentifier, ShowSettings showSettings,
               std::function<void()> quit);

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

    platform::Platform& platform_;
    ConfigStore& store_;
    AppDelegate& delegate_;
    RuleEngine& ruleEngine_;
    ZoneShare& zoneShare_;
    std::string ownBundleIdentifier_;
    ShowSettings showSettings_;
    std::function<void()> quit_;
};

} // namespace tessadex
