/*
 * Keeps one settings window and the tab navigation in step, in both directions. Opening sets the
 * tab first and then makes the window if there is none, so a new window starts on the right tab.
 * Closing saves the configuration.
 */
#include "settings/settings_window_controller.h"

#include "config/config_store.h"
#include "settings/settings_view.h"

namespace tessadex {

SettingsWindowController::SettingsWindowController(platform::Platform& platform, ConfigStore& store)
    : platform_(platform), store_(store) {}

void SettingsWindowController::show(std::optional<SettingsTab> tab) {
    if (tab) nav_.setTab(*tab);
    if (!window_) makeWindow();
    platform_.workspace.activateIgnoringOtherApps();
    window_->makeKeyAndOrderFront();
}

void SettingsWindowController::windowWillClose() { store_.saveNow(); }

void SettingsWindowController::makeWindow() {
    window_ = platform_.shell.createSettingsWindow({title, styleMask, contentSize, minSize, SettingsView::tabView()});
    // The tab bar and the navigation follow each other.
    window_->selectTab(tabIndex(nav_.tab()));
    // The returned observation must be kept: dropping it would end the registration at once.
    tabBarObservation_ = nav_.observe([this](SettingsTab shown) { window_->selectTab(tabIndex(shown)); });
    window_->setTabChosen([this](std::size_t index) {
        if (const auto chosen = tabAt(index)) nav_.setTab(*chosen);
    });
    window_->setWillClose([this] { windowWillClose(); });
    window_->center();
}

} // namespace tessadex
