/*
 * Describes the settings tab bar as data; item order matters, because the window controller turns
 * tab indexes into SettingsTab values.
 */
#include "settings/settings_view.h"

namespace tessadex {

platform::TabView SettingsView::tabView() {
    return {
        {
            {"Layouts", "rectangle.split.3x1"},
            {"Displays", "display.2"},
            {"App Rules", "app.badge.checkmark"},
            {"General", "gearshape"},
        },
        inset,
        minimumSize,
    };
}

} // namespace tessadex
