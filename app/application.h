#pragma once
// The program as a status-bar utility: the launch sequence that wires the subsystems
// together, the wait for the accessibility permission, reopening and termination.
// The window commands and shortcuts live in the AppDelegate, the menu in the StatusMenu;
// this owns both, with the drag snapper.

#include "app/app_delegate.h"
#include "app/status_menu.h"
#include "drag/drag_snapper.h"
#include "platform/main_queue.h"
#include "platform/platform.h"
#include "platform/subscription.h"

#include <functional>
#include <string>

namespace tessadex {

class AX;
class ConfigStore;
class Coords;
class Displays;
class HotKeyCenter;
class Permission;
class RuleEngine;
class Updates;
class ZoneShare;

class Application {
public:
    static constexpr double trustPollInterval = 2.0;
    static constexpr const char* idleSymbol = "rectangle.split.3x1";
    static constexpr const char* sharingSymbol = "rectangle.inset.filled.and.person.filled";

    // `quit` ends the program; it is expected to run applicationWillTerminate() on the way.
    Application(platform::Platform& platform, ConfigStore& store, HotKeyCenter& hotKeys, RuleEngine& ruleEngine,
                ZoneShare& zoneShare, const AX& ax, const Displays& displays, const Coords& coords,
                const Permission& permission, Updates& updates, std::string ownBundleIdentifier,
                StatusMenu::ShowSettings showSettings, std::function<void()> quit);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    void applicationDidFinishLaunching();
    // The user opened the program again while it runs: the settings window comes up.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Stops sharing and writes a change still waiting for its delayed save.
    void applicationWillTerminate();

    // The window commands, for the command line as for the shortcuts and the menu.
    AppDelegate& delegate() { return delegate_; }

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
    const AX& ax_;
    const Permission& permission_;
    Updates& updates_;
    StatusMenu::ShowSettings showSettings_;
    AppDelegate delegate_;
    DragSnapper snapper_;
    StatusMenu menu_;
    platform::TaskHandle trustTimer_;
    platform::Subscription shareObserver_;
    platform::Subscription saveObserver_;
    platform::Subscription shortcutKeysObserver_;
};

} // namespace tessadex
