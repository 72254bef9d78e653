/*
 * Turns commands into window frames. A move to a zone checks the permission, reads the focused
 * window, picks a display and a zone of its layout, and goes through place to Windows, whose
 * answer comes back through placed as an outcome. Refusals found before that go out through fail,
 * or through requestPermission when the permission is missing. Nothing is cached between commands:
 * windows, screens, layouts and the gap are read anew, so a command acts on what holds when it
 * runs.
 */
#include "windows/window_commands.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "geometry/geometry.h"
#include "windows/permission.h"
#include "windows/windows.h"

#include <algorithm>
#include <cstddef>

namespace tessadex {

namespace {

void tell(const WindowCommands::Reply& reply, CommandOutcome outcome) {
    if (reply) reply(outcome);
}

// Zone numbers start at 1 and indexes at 0: with three zones, 1 to 3 pass, 0 and 4 do not. Testing
// for at least 1 first keeps a negative number from being cast to a huge unsigned one.
bool isZoneNumber(const ZoneLayout& layout, int number) {
    return number >= 1 && static_cast<std::size_t>(number) <= layout.zones.size();
}

} // namespace

// Only references are kept, so all five objects must outlive this one.
WindowCommands::WindowCommands(platform::Platform& platform, ConfigStore& store, const Windows& windows,
                               const Displays& displays, const Permission& permission)
    : platform_(platform), store_(store), windows_(windows), displays_(displays), permission_(permission) {}

std::optional<std::pair<platform::Screen, ZoneLayout>>
WindowCommands::zonedDestination(const platform::Window& window) const {
    if (const auto screen = displays_.screen(window.frame)) {
        auto layout = store_.layout(*screen);
        if (layout && !layout->zones.empty()) return std::pair{*screen, std::move(*layout)};
    }
    // A window on a display without zones goes to the first display that has some.
    return displays_.firstZonedScreen(store_);
}

// The first check that fails decides the reply: without a focused window even a wrong zone number
// is answered noWindow. The number counts within the destination's layout, which may be the
// fallback display's rather than that of the window's own display.
void WindowCommands::moveFocusedWindow(int toZone, Reply reply) {
    if (!windows_.isTrusted(false)) return tell(reply, requestPermission());
    const auto window = windows_.focused();
    if (!window) return tell(reply, fail(CommandOutcome::noWindow));
    const auto destination = zonedDestination(*window);
    if (!destination) return tell(reply, fail(CommandOutcome::noZones));
    const auto& [screen, layout] = *destination;
    if (!isZoneNumber(layout, toZone)) return tell(reply, fail(CommandOutcome::noSuchZone));
    place(*window, layout.zones[static_cast<std::size_t>(toZone - 1)].rect, screen, std::move(reply));
}

void WindowCommands::fillDisplay(Reply reply) {
    if (!windows_.isTrusted(false)) return tell(reply, requestPermission());
    const auto window = windows_.focused();
    if (!window) return tell(reply, fail(CommandOutcome::noWindow));
    // No fallback here, and the display needs no layout: filling is about the display.
    const auto screen = displays_.screen(window->frame);
    // noWindow also covers a focused window for which no display is found.
    if (!screen) return tell(reply, fail(CommandOutcome::noWindow));
    place(*window, Geometry::fullScreen, *screen, std::move(reply));
}

std::variant<platform::Screen, CommandOutcome>
WindowCommands::shareDisplay(int zone, const std::optional<std::string>& displayKey) {
    // A given key is binding: an unknown display, or one without a layout, leaves this empty and
    // ends in noZones, with no turn to another display.
    std::optional<std::pair<platform::Screen, ZoneLayout>> destination;
    if (displayKey) {
        if (auto screen = displays_.screen(*displayKey)) {
            if (auto layout = store_.layout(*screen)) destination.emplace(std::move(*screen), std::move(*layout));
        }
    } else {
        // Without the permission (or a focused window) the first display with zones.
        if (windows_.isTrusted(false)) {
            if (const auto window = windows_.focused()) destination = zonedDestination(*window);
        }
        if (!destination) destination = displays_.firstZonedScreen(store_);
    }
    // The branch with a key accepts a layout without zones, so emptiness is tested here; otherwise
    // such a display would be answered noSuchZone.
    if (!destination || destination->second.zones.empty()) return fail(CommandOutcome::noZones);
    if (!isZoneNumber(destination->second, zone)) return fail(CommandOutcome::noSuchZone);
    return std::move(destination->first);
}

void WindowCommands::restoreFocusedWindow(Reply reply) {
    if (!windows_.isTrusted(false)) return tell(reply, requestPermission());
    const auto window = windows_.focused();
    if (!window) return tell(reply, fail(CommandOutcome::noWindow));
    // Asked first because restoreFrame tells only false for a window with no memory, which placed
    // would turn into notMoved.
    if (!windows_.remembers(window->id)) return tell(reply, fail(CommandOutcome::nothingToRestore));
    windows_.restoreFrame(*window, placed(std::move(reply)));
}

void WindowCommands::moveToNextZone(Reply reply) { moveToNeighbourZone(1, std::move(reply)); }

void WindowCommands::moveToPreviousZone(Reply reply) { moveToNeighbourZone(-1, std::move(reply)); }

// Only the sign of step counts: a step of 2 would still go one zone on.
void WindowCommands::moveToNeighbourZone(int step, Reply reply) {
    if (!windows_.isTrusted(false)) return tell(reply, requestPermission());
    const auto window = windows_.focused();
    if (!window) return tell(reply, fail(CommandOutcome::noWindow));
    const auto destination = zonedDestination(*window);
    if (!destination) return tell(reply, fail(CommandOutcome::noZones));
    // The destination is looked up again by key because the walk needs its place among the zoned
    // displays, not just its screen.
    const auto zoned = zonedScreens();
    const std::string key = Displays::key(destination->first);
    const auto at =
        std::find_if(zoned.begin(), zoned.end(), [&](const auto& entry) { return Displays::key(entry.first) == key; });
    // The list is a later reading than the destination, which may be gone from it. Past this check
    // the list has at least one entry, so the remainders by count below are valid.
    if (at == zoned.end()) return tell(reply, fail(CommandOutcome::noZones));

    const std::size_t count = zoned.size();
    std::size_t display = static_cast<std::size_t>(at - zoned.begin());
    const std::size_t zones = at->second.zones.size();
    const auto occupied = Geometry::occupiedZone(window->frame, at->first, at->second, store_.config().gap);

    // Zone 0 stands unless a branch below changes it: going forward, it serves both a window in no
    // zone and one leaving the last zone for the next display.
    std::size_t zone = 0;
    if (step > 0) {
        // In no zone: the display's first.
        if (occupied && *occupied + 1 < zones) {
            zone = *occupied + 1;
        } else if (occupied) {
            // With two displays, 1 goes on to (1 + 1) % 2 = 0. With a single display the window
            // returns to that display's first zone.
            display = (display + 1) % count;
        }
    } else if (!occupied) {
        // In no zone, going back starts from the display's last zone. zonedScreens drops empty
        // layouts, so zones is at least 1 and this cannot wrap.
        zone = zones - 1;
    } else if (*occupied > 0) {
        zone = *occupied - 1;
    } else {
        // Count is added before 1 is taken off because the index is unsigned: from display 0 of 3,
        // (0 + 3 - 1) % 3 is 2.
        display = (display + count - 1) % count;
        // Read after display has changed, since the previous display may have another number of
        // zones.
        zone = zoned[display].second.zones.size() - 1;
    }
    place(*window, zoned[display].second.zones[zone].rect, zoned[display].first, std::move(reply));
}

void WindowCommands::snapAll(Reply reply) {
    if (!windows_.isTrusted(false)) return tell(reply, requestPermission());
    const auto screen = activeScreen();
    if (!screen) return tell(reply, fail(CommandOutcome::noZones));
    const auto layout = store_.layout(*screen);
    if (!layout || layout->zones.empty()) return tell(reply, fail(CommandOutcome::noZones));
    const auto windows = normalWindows(*screen);
    if (windows.empty()) {
        // A second listing, made only when no normal window was found, tells a display with just
        // dialogs from an empty one. Minimized dialogs do not count.
        const bool dialogs = !windowsOn(*screen, [](const platform::Window& window) {
                                  return window.type == platform::WindowType::dialog && !window.minimized;
                              }).empty();
        return tell(reply, fail(dialogs ? CommandOutcome::onlyDialogs : CommandOutcome::noWindow));
    }
    // Every frame first, from the windows as they are, then the moves.
    const double gap = store_.config().gap;
    // Windows are matched independently, so two that occupy the same zone both get its frame.
    std::vector<WindowMove> moves;
    for (const auto& window : windows) {
        // A window in no zone is not one the user placed by zones: it stays.
        if (const auto zone = Geometry::occupiedZone(window.frame, *screen, *layout, gap))
            moves.push_back({window, zoneFrame(layout->zones[*zone].rect, *screen)});
    }
    // One request and one reply for all: a single window that stays makes the outcome notMoved,
    // though others may have moved.
    windows_.setFrames(moves, placed(std::move(reply)));
}

CommandOutcome WindowCommands::layoutFromWindows(const std::string& name) {
    if (!windows_.isTrusted(false)) return requestPermission();
    const auto screen = activeScreen();
    if (!screen) return fail(CommandOutcome::noWindow);
    std::vector<Rect> frames;
    for (const auto& window : normalWindows(*screen)) frames.push_back(window.frame);
    // Testing the rectangles rather than the frames covers both a display without normal windows
    // and frames that yield no rectangle.
    const auto rects = Geometry::unitRects(frames, *screen);
    if (rects.empty()) return fail(CommandOutcome::noWindow);
    ZoneLayout layout;
    layout.name = name;
    for (const Rect& rect : rects) layout.zones.push_back(Zone{Uuid::random(), rect});
    // The layout and its assignment go in as one edit, so a refusal leaves neither. The assignment
    // names the layout by its id, not by its name.
    const auto refused = store_.update([&](TessadexConfig& config) {
        config.layouts.push_back(layout);
        config.displayAssignments[Displays::key(*screen)] = layout.id.string();
    });
    // The store has beeped for a refused edit.
    return refused ? CommandOutcome::configurationFull : CommandOutcome::done;
}

std::vector<std::pair<platform::Screen, ZoneLayout>> WindowCommands::zonedScreens() const {
    std::vector<std::pair<platform::Screen, ZoneLayout>> zoned;
    for (auto& screen : platform_.displays.screens()) {
        auto layout = store_.layout(screen);
        if (layout && !layout->zones.empty()) zoned.emplace_back(std::move(screen), std::move(*layout));
    }
    return zoned;
}

std::optional<platform::Screen> WindowCommands::activeScreen() const {
    if (const auto window = windows_.focused()) {
        if (auto screen = displays_.screen(window->frame)) return screen;
    }
    auto screens = platform_.displays.screens();
    if (screens.empty()) return std::nullopt;
    return std::move(screens.front());
}

std::vector<platform::Window> WindowCommands::normalWindows(const platform::Screen& screen) const {
    return windowsOn(screen, [](const platform::Window& window) { return Windows::isStandard(window); });
}

std::vector<platform::Window>
WindowCommands::windowsOn(const platform::Screen& screen,
                          const std::function<bool(const platform::Window&)>& wanted) const {
    // Displays are compared by key. A window counts for the one display found for its frame, so
    // one that spans two displays is listed for just one of them.
    const std::string key = Displays::key(screen);
    const platform::Pid self = platform_.workspace.ownProcess();
    std::vector<platform::Window> found;
    for (const auto& app : platform_.workspace.runningApplications()) {
        if (app.processIdentifier == self) continue;
        for (const auto& window : windows_.ofApplication(app.processIdentifier)) {
            if (!wanted(window)) continue;
            const auto holder = displays_.screen(window.frame);
            if (holder && Displays::key(*holder) == key) found.push_back(window);
        }
    }
    return found;
}

Rect WindowCommands::zoneFrame(const Rect& normalized, const platform::Screen& screen) const {
    // The gap is read now, so a change in the settings applies to the very next command.
    return Geometry::frame(normalized, screen, store_.config().gap);
}

void WindowCommands::place(const platform::Window& window, const Rect& normalized, const platform::Screen& screen,
                           Reply reply) {
    windows_.setFrame(window, zoneFrame(normalized, screen), placed(std::move(reply)));
}

// The callback holds this object and may run after the command has returned, so the object must
// still exist when the desktop answers.
Windows::Placed WindowCommands::placed(Reply reply) {
    return [this, reply = std::move(reply)](bool moved) {
        // Only the chosen side is evaluated, so a move that took does not beep.
        tell(reply, moved ? CommandOutcome::done : fail(CommandOutcome::notMoved));
    };
}

CommandOutcome WindowCommands::fail(CommandOutcome outcome) {
    platform_.workspace.beep();
    return outcome;
}

// Does not go through fail: the request takes the place of the beep.
CommandOutcome WindowCommands::requestPermission() {
    permission_.request();
    return CommandOutcome::notTrusted;
}

} // namespace tessadex
