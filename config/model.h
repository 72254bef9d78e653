#pragma once
// The configuration records: plain values, compared field by field, exactly.

#include "config/uuid.h"
#include "platform/keys.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessadex {

struct Zone {
    Uuid id = Uuid::random();
    Rect rect; // unit rectangle: fractions of the visible frame, y down from the top
    bool operator==(const Zone&) const = default;
};

struct ZoneLayout {
    Uuid id = Uuid::random();
    std::string name;
    std::vector<Zone> zones;
    bool operator==(const ZoneLayout&) const = default;
};

struct AppRule {
    Uuid id = Uuid::random();
    std::string bundleID;
    std::string appName;
    std::int64_t zoneNumber = 1; // 1-based
    std::optional<std::string> displayKey;
    bool enabled = true;
    bool operator==(const AppRule&) const = default;
};

enum class DragModifier { shift, option, control, command };

namespace DragModifiers {
inline constexpr std::array<DragModifier, 4> allCases{DragModifier::shift, DragModifier::option, DragModifier::control,
                                                      DragModifier::command};
std::optional<DragModifier> fromRawValue(std::string_view raw);
std::string_view rawValue(DragModifier m);
inline std::string_view id(DragModifier m) { return rawValue(m); }
platform::Modifier modifier(DragModifier m);
std::string_view title(DragModifier m);
} // namespace DragModifiers

// The modifiers every shortcut is held with: Ctrl+Alt, or Ctrl+Super for desktops
// whose window manager holds Ctrl+Alt with the digits (icewm, for its workspaces).
enum class ShortcutKeys { controlOption, controlCommand };

namespace ShortcutKeysChoice {
inline constexpr std::array<ShortcutKeys, 2> allCases{ShortcutKeys::controlOption, ShortcutKeys::controlCommand};
std::optional<ShortcutKeys> fromRawValue(std::string_view raw);
std::string_view rawValue(ShortcutKeys keys);
platform::Modifiers modifiers(ShortcutKeys keys); // without Shift
std::string_view title(ShortcutKeys keys);        // "Ctrl+Alt"
} // namespace ShortcutKeysChoice

struct TessadexConfig {
    static constexpr std::int64_t currentVersion = 3;
    static constexpr std::string_view off = "off";

    std::int64_t version = currentVersion;
    std::vector<ZoneLayout> layouts;
    std::map<std::string, std::string> displayAssignments; // display key → layout id text or "off"
    std::map<std::string, std::string> knownDisplays;      // display key → display name
    std::optional<Uuid> defaultUltrawideLayoutID;
    std::optional<Uuid> defaultOtherLayoutID;
    std::vector<AppRule> rules;
    double gap = 8.0;
    bool dragEnabled = true;
    DragModifier dragModifier = DragModifier::shift;
    bool applyRulesToNewWindows = true;
    bool arrangeOnDisplayChange = true;
    ShortcutKeys shortcutKeys = ShortcutKeys::controlOption;

    bool operator==(const TessadexConfig&) const = default;
};

} // namespace tessadex
