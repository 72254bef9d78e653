#pragma once
// The real desktop: an X11 session (through xcb) with Qt's event loop as the main
// queue. Needs a QApplication.

#include "desktop/update_service.h"
#include "platform/platform.h"
#include "platform/posix/json_preferences.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/system_clock.h"
#include "platform/qt/application_shell.h"
#include "platform/qt/panels.h"
#include "platform/qt/qt_alerts.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/status_icon.h"
#include "platform/x11/capture.h"
#include "platform/x11/client_list.h"
#include "platform/x11/displays.h"
#include "platform/x11/hotkeys.h"
#include "platform/x11/input.h"
#include "platform/x11/windows.h"
#include "platform/x11/workspace.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace tessadex::desktop {

class LinuxDesktop {
public:
    explicit LinuxDesktop(std::unique_ptr<x11::Connection> connection);
    ~LinuxDesktop();
    LinuxDesktop(const LinuxDesktop&) = delete;
    LinuxDesktop& operator=(const LinuxDesktop&) = delete;

    platform::Platform& platform() { return platform_; }
    // Runs once, as soon as the loss of the X server is noticed.
    void onServerLost(std::function<void()> handler) { serverLost_ = std::move(handler); }
    // The settings window's pages, made when the window is first made.
    void setSettingsPages(qt::PageFactory pages) { shell_.setPageFactory(std::move(pages)); }
    // Runs when the user quits from the main menu.
    void onTerminate(std::function<void()> handler) { shell_.onTerminate(std::move(handler)); }
    // Runs when the user restarts after an update is installed.
    void onRestart(std::function<void()> handler) { updates_.onRestart(std::move(handler)); }
    // Runs `done` once the program has caught up: the X events sent before this call
    // are handled, a drag has seen where the pointer is, with `delayedWork` also the
    // delayed work they started that falls due within a few seconds has run, and the
    // server has taken the requests that work made.
    void sync(bool delayedWork, std::function<void()> done);

private:
    // Hands the X events that have arrived to the services.
    void pump(bool queuedOnly);

    std::unique_ptr<x11::Connection> connection_;
    qt::QtMainQueue queue_;
    platform::NotificationCenter notifications_;
    platform::PosixFileService files_;
    platform::JsonPreferencesService preferences_{files_};
    platform::SystemClock clock_;
    x11::Properties properties_{*connection_};
    x11::ClientList clients_{*connection_, properties_};
    x11::Displays displays_{*connection_, properties_, clients_, queue_, notifications_};
    // The workspace listens to the clients first: an application's launch is
    // announced before the windows it opens with.
    x11::Workspace workspace_;
    x11::Windows windows_{*connection_, properties_, clients_, queue_};
    x11::HotKeys hotkeys_{*connection_, queue_};
    UpdateService updates_{files_, queue_, clock_};
    x11::Input input_{*connection_, queue_};
    qt::QtPanels panels_{connection_.get()};
    x11::Capture capture_{*connection_, queue_};
    qt::QtAlerts alerts_;
    qt::StatusIcon statusItem_;
    qt::QtApplicationShell shell_;
    platform::Platform platform_;

    QSocketNotifier notifier_;
    QMetaObject::Connection beforeBlocking_;
    std::function<void()> serverLost_;
    bool lost_ = false;
};

} // namespace tessadex::desktop
