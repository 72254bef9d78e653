#pragma once
// A menu as plain values: what the status item shows, and the item handed back
// when the user chooses one.

#include "platform/keys.h"
#include "platform/workspace.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tessadex::platform {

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
inline constexpr std::uint64_t controlOptionMask = keys::flags({keys::ModifierKey::control, keys::ModifierKey::option});
inline constexpr std::uint64_t controlOptionShiftMask =
    keys::flags({keys::ModifierKey::control, keys::ModifierKey::option, keys::ModifierKey::shift});
inline constexpr std::uint64_t commandMask = keys::flags({keys::ModifierKey::command});

struct MenuItem {
    std::string title;
    MenuAction action = MenuAction::none;
    std::int64_t tag = 0;
    // A pair of strings for share and layout items, the application for rule items.
    std::variant<std::monostate, std::vector<std::string>, RunningApplication> representedObject;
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

} // namespace tessadex::platform
