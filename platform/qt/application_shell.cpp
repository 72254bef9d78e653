/*
 * Builds each settings window from its look, the current page factory and a quit callback that
 * does nothing until a handler is set.
 */
#include "platform/qt/application_shell.h"

#include "platform/qt/settings_window.h"

namespace tessadex::qt {

std::unique_ptr<platform::SettingsWindow>
QtApplicationShell::createSettingsWindow(const platform::SettingsWindowLook& look) {
    return std::make_unique<QtSettingsWindow>(
        look,
        [terminate = terminate_] {
            if (*terminate) (*terminate)();
        },
        pages_);
}

} // namespace tessadex::qt
