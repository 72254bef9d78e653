#pragma once
// The window commands: the focused window (or every window of the active display) into
// a zone, to fill its display, back where it was; and a layout made from the windows.
// Each answers what it did, once the desktop has told whether the window moved; one
// that cannot act beeps and changes nothing.

#include "config/model.h"
#include "platform/displays.h"
#include "platform/platform.h"
#include "platform/windows.h"
#include "windows/windows.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tessadex {

class ConfigStore;
class Displays;
class Permission;

// What a window command did. Every failure still beeps, as the shortcuts always have.
enum class CommandOutcome {
    done,
    notTrusted,        // no EWMH window manager: nothing can be moved (the permission request runs, as now)
    noWindow,          // no focused window, or no normal window to act on
    noZones,           // no display has a layout with zones (or, for snapAll, the active display has none)
    noSuchZone,        // the zone number is beyond the layout
    nothingToRestore,  // Tessadex has not moved this window, or it was restored since
    notMoved,          // the window manager kept the window where it is (or it closed meanwhile)
    onlyDialogs,       // snapAll: the display holds no normal window, only dialogs, which it leaves alone
    configurationFull, // the edit would pass the configuration file's limits: nothing changed
};

class WindowCommands {
public:
    WindowCommands(platform::Platform& platform, ConfigStore& store, const Windows& windows, const Displays& displays,
                   const Permission& permission);
    WindowCommands(const WindowCommands&) = delete;
    WindowCommands& operator=(const WindowCommands&) = delete;

    // Told once what a command did, on the main queue, perhaps before the command's
    // call returns; an empty one is not called.
    using Reply = std::function<void(CommandOutcome)>;

    // Window commands. One that cannot act beeps and changes nothing; without the
    // permission it asks for it instead.
    void moveFocusedWindow(int toZone, Reply reply = {}); // zone number, from 1
    void fillDisplay(Reply reply = {});
    // Back to where the window was before this program first moved it.
    void restoreFocusedWindow(Reply reply = {});
    // To the zone after (before) the one the focused window occupies, on through the
    // displays with zones in their order, round from the last to the first.
    void moveToNextZone(Reply reply = {});
    void moveToPreviousZone(Reply reply = {});
    // Every normal window of the active display into the zone it overlaps most. Dialogs
    // stay where their application put them, beside the window they belong to.
    void snapAll(Reply reply = {});
    // A new layout named so, made of the active display's normal windows, assigned to
    // that display.
    CommandOutcome layoutFromWindows(const std::string& name);
    // The window's display and its layout when that layout has zones, else the
    // first display that has zones.
    std::optional<std::pair<platform::Screen, ZoneLayout>> zonedDestination(const platform::Window& window) const;

    // The display holding most of the focused window, else the primary display.
    std::optional<platform::Screen> activeScreen() const;

    // The display whose zone (from 1) a share takes: the one with that key, else the
    // focused window's display with zones, else the first display with zones. Sharing
    // needs no permission. Without such a display or zone it beeps and answers why.
    std::variant<platform::Screen, CommandOutcome> shareDisplay(int zone, const std::optional<std::string>& displayKey);

private:
    // The frame of a unit rectangle on the display, with the gap.
    Rect zoneFrame(const Rect& normalized, const platform::Screen& screen) const;
    // The window gets the unit rectangle's frame on the display, with the gap; the
    // reply tells whether it is there.
    void place(const platform::Window& window, const Rect& normalized, const platform::Screen& screen, Reply reply);
    // Replies done when the windows took their frames, else beeps and replies the failure.
    Windows::Placed placed(Reply reply);
    // One zone on (step 1) or back (step -1) from the focused window's.
    void moveToNeighbourZone(int step, Reply reply);
    // The displays whose layouts have zones, in the displays' order.
    std::vector<std::pair<platform::Screen, ZoneLayout>> zonedScreens() const;
    // The windows of other applications that the display holds most of and that
    // `wanted` accepts.
    std::vector<platform::Window> windowsOn(const platform::Screen& screen,
                                            const std::function<bool(const platform::Window&)>& wanted) const;
    std::vector<platform::Window> normalWindows(const platform::Screen& screen) const;
    // Beeps and answers the failure.
    CommandOutcome fail(CommandOutcome outcome);
    CommandOutcome requestPermission();

    platform::Platform& platform_;
    ConfigStore& store_;
    const Windows& windows_;
    const Displays& displays_;
    const Permission& permission_;
};

} // namespace tessadex
