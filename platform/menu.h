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

struct MenuItem {
    std::string title;
    MenuAction action = MenuAction::none;
    std::int64_t tag = 0;
    // A pair of strings for share and layout items, the application for rule items.
    std::variant<std::monostate, std::vector<std::string>, RunningApplication> representedObject;
    // The shortcut the item shows: a key name ("1", "Return", "Q"), empty for none,
    // and the modifiers held with it.
    std::string key;
    Modifiers modifiers{Modifier::ctrl};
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
