#pragma once
// The real desktop, whichever the session runs: the services every desktop shares
// (Qt's event loop as the main queue, files, preferences, the clock, updates, the
// tray, alerts, the settings window) and what each desktop adds for its windows,
// displays and input. The program's entry point makes the one its session needs.
// Needs a QApplication.

#include "desktop/update_service.h"
#include "platform/platform.h"
#include "platform/posix/json_preferences.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/system_clock.h"
#include "platform/qt/application_shell.h"
#include "platform/qt/qt_alerts.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/status_icon.h"

#include <functional>
#include <string>

namespace tessadex::desktop {

class Desktop {
public:
    virtual ~Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    virtual platform::Platform& platform() = 0;
    // What `tessadex status` calls this desktop: x11, kwin.
    virtual std::string name() const = 0;
    // Runs `ready` once the desktop has told what the system starts from (its
    // displays and windows), or `failed` with why it never did.
    virtual void whenReady(std::function<void()> ready, std::function<void(const std::string&)> failed) = 0;
    // Runs once, as soon as the loss of the display server (or compositor) is noticed.
    virtual void onServerLost(std::function<void()> handler) = 0;
    // Runs `done` once the program has caught up with the desktop: what the desktop
    // told before this call is handled and, with `delayedWork`, the delayed work it
    // started that falls due within a few seconds has run and the desktop has applied
    // what that work asked of it.
    virtual void sync(bool delayedWork, std::function<void()> done) = 0;

    // The settings window's pages, made when the window is first made.
    void setSettingsPages(qt::PageFactory pages) { shell_.setPageFactory(std::move(pages)); }
    // Runs when the user quits from the main menu.
    void onTerminate(std::function<void()> handler) { shell_.onTerminate(std::move(handler)); }
    // Runs when the user restarts after an update is installed.
    void onRestart(std::function<void()> handler) { updates_.onRestart(std::move(handler)); }

protected:
    Desktop() = default;

    qt::QtMainQueue queue_;
    platform::NotificationCenter notifications_;
    platform::PosixFileService files_;
    platform::JsonPreferencesService preferences_{files_};
    platform::SystemClock clock_;
    UpdateService updates_{files_, queue_, clock_};
    qt::QtAlerts alerts_;
    qt::StatusIcon statusItem_;
    qt::QtApplicationShell shell_;
};

// Brings this program's visible windows to the front.
void activateOwnWindows();

} // namespace tessadex::desktop
