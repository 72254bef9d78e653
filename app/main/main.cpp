// The program behind the tessadex command, which starts it without arguments:
// connects to the X server (or, in a Wayland session, finds KWin), hands over to
// a program already running on that display if there is one, builds the real desktop
// and every object of the system, handing each what it uses, runs the launch
// sequence and then Qt's event loop until a Quit, SIGTERM or SIGINT, or the loss of
// the X server or KWin. Every way out saves the configuration at once.

#include "app/application.h"
#include "config/config_store.h"
#include "config/displays.h"
#include "control/command_executor.h"
#include "desktop/kwin_desktop.h"
#include "desktop/linux_desktop.h"
#include "diagnostics/debug.h"
#include "platform/posix/local_socket.h"
#include "platform/posix/xdg_autostart.h"
#include "platform/qt/dbus_file_manager.h"
#include "platform/qt/diagnostics.h"
#include "platform/qt/instance_guard.h"
#include "platform/qt/status_icon.h"
#include "platform/qt/termination_signals.h"
#include "platform/qt/xdg_desktop_entries.h"
#include "rules/rule_engine.h"
#include "settings/displays_tab.h"
#include "settings/general_tab.h"
#include "settings/rules_tab.h"
#include "settings/settings_window_controller.h"
#include "share/zone_share.h"
#include "updates/updates.h"
#include "views/settings/displays_page.h"
#include "views/settings/general_page.h"
#include "views/settings/layouts_page.h"
#include "views/settings/rules_page.h"
#include "windows/hot_key_center.h"
#include "windows/permission.h"
#include "windows/window_commands.h"
#include "windows/windows.h"

#include <QApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QWidget>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace tessadex;

namespace {

// The store to save when the process ends from inside the event loop: Qt ends it
// itself (exit status 1) when its own connection to the X server breaks.
ConfigStore* storeToSaveAtExit = nullptr;

void saveAtExit() {
    if (storeToSaveAtExit) storeToSaveAtExit->saveNow();
}

// Windows the window manager shows: the tray icon and the panels bypass it.
bool hasVisibleWindows() {
    const auto widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [](const QWidget* widget) {
        return widget->isVisible() && widget->windowType() == Qt::Window &&
               !widget->windowFlags().testFlag(Qt::BypassWindowManagerHint);
    });
}

// The tessadex command's absolute path, which started this program with it as its
// first argument: for the autostart entry and the restart after an update. Read at
// start, as the file may be replaced by then.
std::filesystem::path commandPath(const char* argv0) {
    std::error_code error;
    if (std::filesystem::path given(argv0); given.is_absolute()) return given;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::absolute(argv0, error) : path;
}

// KWin's agent script, found from this program's own place: the same relative path
// in the build tree as where it is installed.
std::string kwinAgentScript() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path() / TESSADEX_KWIN_AGENT_FROM_PROGRAM).lexically_normal().string();
}

} // namespace

int main(int argc, char** argv) {
    // Started by the tessadex command, which handles every argument.
    if (argc > 1) {
        std::fprintf(stderr, "tessadex: the program takes no arguments (see tessadex --help)\n");
        return 2;
    }

    qt::routeDiagnostics();
    // A Wayland session also sets DISPLAY, for XWayland: there Tessadex works through
    // the compositor, and Qt on Wayland; otherwise Qt must use the X server whose
    // windows Tessadex moves, whatever the session prefers.
    const bool wayland = platform::waylandSession();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", wayland ? "wayland" : "xcb");
    std::string error;
    std::unique_ptr<x11::Connection> connection;
    if (!wayland) {
        // Asked before Qt is, so a missing X server gives a clear message instead of an abort.
        connection = x11::Connection::open("", error);
        if (!connection) {
            std::fprintf(stderr, "tessadex: %s\n", error.c_str());
            return 1;
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessadex"));
    QApplication::setApplicationVersion(QStringLiteral(TESSADEX_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    if (wayland && !wayland::KWinAgent::kwinPresent(QDBusConnection::sessionBus())) {
        std::fputs("tessadex: this Wayland desktop is not supported; Tessadex works on KDE Plasma (KWin) on Wayland "
                   "and on X11 desktops with an EWMH window manager\n",
                   stderr);
        return 1;
    }

    // Before anything is grabbed or written: a program already running on this
    // display opens its settings window instead.
    std::string instanceError;
    std::optional<qt::InstanceGuard> instance;
    const auto folder = platform::privateRuntimeFolder(instanceError);
    if (!folder) {
        std::fprintf(stderr, "tessadex: no private folder for the lock that keeps a second copy from starting (%s)\n",
                     instanceError.c_str());
        return 1;
    }
    instance.emplace(*folder, platform::sessionDisplay().value_or(""));
    switch (instance->claim(instanceError)) {
    case qt::InstanceGuard::Claim::reopenedRunning:
        std::puts("tessadex: already running on this display; its settings window is opening");
        return 0;
    case qt::InstanceGuard::Claim::unanswered:
        std::fprintf(stderr, "tessadex: already running on this display, but it does not answer (%s)\n",
                     instanceError.c_str());
        return 1;
    case qt::InstanceGuard::Claim::failed:
        std::fprintf(stderr, "tessadex: cannot make sure no other copy runs on this display (%s)\n",
                     instanceError.c_str());
        return 1;
    case qt::InstanceGuard::Claim::deaf:
        std::fprintf(stderr, "tessadex: cannot listen for commands (%s); remove what is in the way and start again\n",
                     instanceError.c_str());
        return 1;
    case qt::InstanceGuard::Claim::first:
        break;
    }

    std::unique_ptr<desktop::Desktop> session;
    if (wayland) {
        auto kwin = std::make_unique<desktop::KWinDesktop>();
        if (!kwin->start(kwinAgentScript(), error)) {
            std::fprintf(stderr, "tessadex: cannot start its agent in KWin (%s)\n", error.c_str());
            return 1;
        }
        session = std::move(kwin);
    } else {
        session = std::make_unique<desktop::LinuxDesktop>(std::move(connection));
    }
    desktop::Desktop& desktop = *session;
    platform::Platform& platform = desktop.platform();

    // The system, built once and connected here; each object lives for the whole run.
    const Displays displays(platform.displays);
    FrameMemory frameMemory(platform.windows);
    const Windows windows(platform.windows, frameMemory);
    const Permission permission(windows, platform.workspace);
    Updates updates(platform.updates, platform.workspace);
    ConfigStore store(platform);
    HotKeyCenter hotKeys(platform.hotkeys);
    RuleEngine ruleEngine(platform, store, windows, displays);
    ZoneShare zoneShare(platform, store, displays);
    qt::XdgDesktopEntries desktopEntries(qt::XdgDesktopEntries::standardFolders());
    // The tabs' logic outlives the settings window, whose pages use it.
    DisplaysTab displaysTab(store, platform.displays, platform.notifications);
    RulesTab rulesTab(store, ruleEngine, platform.workspace, desktopEntries, platform.notifications,
                      QApplication::applicationName().toStdString());
    const std::filesystem::path self = commandPath(argv[0]);
    platform::XdgAutostart autostart(platform.files, self);
    qt::DBusFileManager fileManager;
    GeneralTab generalTab(store,
                          {windows, permission, updates, autostart, fileManager, platform.workspace, platform.input,
                           platform.mainQueue, platform.notifications},
                          TESSADEX_VERSION);
    // The settings window's pages, one per tab, made with the window.
    desktop.setSettingsPages([&](std::size_t index) -> QWidget* {
        switch (*tabAt(index)) {
        case SettingsTab::layouts:
            return new views::LayoutsPage(store, platform.notifications);
        case SettingsTab::displays:
            return new views::DisplaysPage(displaysTab);
        case SettingsTab::rules:
            return new views::RulesPage(rulesTab);
        case SettingsTab::general:
            return new views::GeneralPage(generalTab);
        }
        return nullptr;
    });
    SettingsWindowController settingsWindow(platform, store);
    const auto showSettings = [&](std::optional<SettingsTab> tab) { settingsWindow.show(tab); };
    WindowCommands windowCommands(platform, store, windows, displays, permission);
    // Every command, from a shortcut, the tray menu or the socket, runs here.
    control::CommandExecutor commands({windowCommands, store, zoneShare, ruleEngine, displaysTab, displays,
                                       platform.displays, showSettings, desktop.name()});
    // The termination path: stop sharing, write what waits for its delayed save, leave.
    std::function<void(int)> terminate;
    Application program(
        {platform, store, hotKeys, ruleEngine, zoneShare, windowCommands, windows, displays, permission, updates},
        QApplication::applicationName().toStdString(), [&](const control::Command& command) { commands.run(command); },
        [&] { terminate(0); });
    terminate = [&](int status) {
        program.applicationWillTerminate();
        QCoreApplication::exit(status);
    };
    desktop.onTerminate([&] { terminate(0); });
    bool restarting = false;
    desktop.onRestart([&] {
        restarting = true;
        terminate(0);
    });
    instance->onReopen([&] { program.applicationShouldHandleReopen(hasVisibleWindows()); });
    instance->onCommand([&](std::string_view request, std::function<void(std::string)> answer) {
        commands.answer(request, std::move(answer));
    });
    instance->onSync([&](qt::InstanceGuard::SyncDepth depth, std::function<void()> done) {
        desktop.sync(depth == qt::InstanceGuard::SyncDepth::delayedWork, std::move(done));
    });
    storeToSaveAtExit = &store;
    std::atexit(saveAtExit);
    qt::TerminationSignals termination([&] { terminate(0); });
    // Losing the X server or KWin is a failure of the session, reported as such.
    desktop.onServerLost([&] { terminate(1); });
    Debug::log([] { return std::string("system tray: ") + (qt::StatusIcon::trayAvailable() ? "present" : "absent"); });

    desktop.whenReady([&] { program.applicationDidFinishLaunching(); },
                      [&](const std::string& why) {
                          std::fprintf(stderr, "tessadex: %s\n", why.c_str());
                          terminate(1);
                      });

    const int status = QApplication::exec();
    // The platform the store saves through ends with this function.
    storeToSaveAtExit = nullptr;
    // After an update: the new program starts once this one has let go of the display.
    instance.reset();
    if (restarting) QProcess::startDetached(QString::fromStdString(self.string()), {});
    return status;
}
