#pragma once
// The settings window's tabs, in the order of its tab bar.

#include <cstddef>
#include <optional>

namespace tessadex {

enum class SettingsTab { layouts, displays, rules, general };

inline constexpr std::size_t settingsTabCount = 4;

// The tab's place in the tab bar, from 0.
inline std::size_t tabIndex(SettingsTab tab) { return static_cast<std::size_t>(tab); }

// The tab at a place in the tab bar; none past its end.
inline std::optional<SettingsTab> tabAt(std::size_t index) {
    if (index >= settingsTabCount) return std::nullopt;
    return static_cast<SettingsTab>(index);
}

} // namespace tessadex
