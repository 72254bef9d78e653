#pragma once
// The settings window's tabs, in the order of its tab bar.

namespace tessadex {

enum class SettingsTab { layouts, displays, rules, general };

} // namespace tessadex
