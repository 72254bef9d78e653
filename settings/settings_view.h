#pragma once
// The root view of the settings window: a tab bar with one item per tab, in the
// order of SettingsTab, inset from the window's edges. The pages are the tabs'
// own views.

#include "platform/application_shell.h"

namespace tessadex {

struct SettingsView {
    static constexpr double inset = 16;
    static constexpr Size minimumSize{800, 500};

    static platform::TabView tabView();
};

} // namespace tessadex
