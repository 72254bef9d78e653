#include "platform/qt/application_shell.h"

#include "platform/qt/settings_window.h"

#include <QApplication>

namespace tessadex::qt {

void QtApplicationShell::setActivationPolicy(platform::ActivationPolicy policy) {
    // A settings window is an ordinary managed window: while it shows, the program is
    // in the taskbar. Leaving it means withdrawing any that still shows.
    if (policy == platform::ActivationPolicy::regular) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && dynamic_cast<SettingsMainWindow*>(widget)) widget->hide();
    }
}

std::unique_ptr<platform::SettingsWindow>
QtApplicationShell::createSettingsWindow(const platform::SettingsWindowLook& look) {
    return std::make_unique<QtSettingsWindow>(
        look, menu_,
        [terminate = terminate_] {
            if (*terminate) (*terminate)();
        },
        pages_);
}

} // namespace tessadex::qt
