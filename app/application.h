#pragma once
// The program as a status-bar utility: the launch sequence that wires the subsystems
// together, the wait for the accessibility permission, reopening and termination.
// This owns the shortcuts, the tray menu and the drag snapper; the shortcuts and the
// menu make commands, which `run` hands to the one executor.

#include "app/shortcuts.h"
#include "app/status_menu.h"
#include "drag/drag_snapper.h"
#include "platform/main_queue.h"
#include "platform/platform.h"
#include "platform/subscription.h"

#include <functional>
#include <string>

namespace tessadex {

class Windows;
class ConfigStore;
class Displays;
class HotKeyCenter;
class Permission;
class RuleEngine;
class Updates;
class WindowCommands;
class ZoneShare;

class Application {
public:
    static constexpr double trustPollInterval = 2.0;
    static constexpr const char* idleSymbol = "rectangle.split.3x1";
    static constexpr const char* sharingSymbol = "rectangle.inset.filled.and.person.filled";

    struct Parts {
        platform::Platform& platform;
        ConfigStore& store;
        HotKeyCenter& hotKeys;
        RuleEngine& ruleEngine;
        ZoneShare& zoneShare;
        const WindowCommands& commands;
        const Windows& windows;
        const Displays& displays;
        const Permission& permission;
        Updates& updates;
    };

    // `run` runs a command; `quit` ends the program, and is expected to run
    // applicationWillTerminate() on the way.
    Application(Parts parts, std::string ownBundleIdentifier, Shortcuts::Run run, std::function<void()> quit);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    void applicationDidFinishLaunching();
    // The user opened the program again while it runs: the settings window comes up.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Stops sharing and writes a change still waiting for its delayed save.
    void applicationWillTerminate();

    const Shortcuts& shortcuts() const { return shortcuts_; }

private:
    void showShareState();
    // Tells the user when saving the configuration fails, and when it works again.
    void showSaveState();
    void logLaunch() const;
    void trustTick();

    platform::Platform& platform_;
    ConfigStore& store_;
    RuleEngine& ruleEngine_;
    ZoneShare& zoneShare_;
    const Windows& windows_;
    const Permission& permission_;
    Updates& updates_;
    Shortcuts::Run run_;
    Shortcuts shortcuts_;
    DragSnapper snapper_;
    StatusMenu menu_;
    platform::TaskHandle trustTimer_;
    platform::Subscription shareObserver_;
    platform::Subscription saveObserver_;
    platform::Subscription shortcutKeysObserver_;
};

} // namespace tessadex
