#pragma once
// The application shell on an X11 desktop: the settings window is an ordinary
// managed window, in the taskbar while it shows.

#include "platform/application_shell.h"
#include "platform/qt/settings_window.h"

#include <functional>
#include <memory>

namespace tessadex::qt {

class QtApplicationShell : public platform::ApplicationShell {
public:
    std::unique_ptr<platform::SettingsWindow> createSettingsWindow(const platform::SettingsWindowLook& look) override;

    // The pages of settings windows made from now on.
    void setPageFactory(PageFactory pages) { pages_ = std::move(pages); }
    // What Ctrl+Q in a settings window does; windows made before it is set use it too.
    void onTerminate(std::function<void()> handler) { *terminate_ = std::move(handler); }

private:
    PageFactory pages_;
    // Shared with the windows, which may outlive the shell.
    std::shared_ptr<std::function<void()>> terminate_ = std::make_shared<std::function<void()>>();
};

} // namespace tessadex::qt
