#pragma once
// The application shell on an X11 desktop. A regular program has its settings
// window in the taskbar as an ordinary managed window; an accessory one shows no
// window there (the mirror window, an ordinary window of its own, apart).

#include "platform/application_shell.h"
#include "platform/qt/settings_window.h"

#include <functional>
#include <memory>

namespace tessadex::qt {

class QtApplicationShell : public platform::ApplicationShell {
public:
    void setActivationPolicy(platform::ActivationPolicy policy) override;
    void setMainMenu(const platform::MainMenu& menu) override { menu_ = menu; }
    std::unique_ptr<platform::SettingsWindow> createSettingsWindow(const platform::SettingsWindowLook& look) override;

    // The pages of settings windows made from now on.
    void setPageFactory(PageFactory pages) { pages_ = std::move(pages); }
    // The main menu's Quit; windows made before it is set use it too.
    void onTerminate(std::function<void()> handler) { *terminate_ = std::move(handler); }

private:
    platform::MainMenu menu_;
    PageFactory pages_;
    // Shared with the windows, which may outlive the shell.
    std::shared_ptr<std::function<void()>> terminate_ = std::make_shared<std::function<void()>>();
};

} // namespace tessadex::qt
