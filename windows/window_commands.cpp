#include "windows/window_commands.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "geometry/coords.h"
#include "geometry/geometry.h"
#include "windows/ax.h"
#include "windows/permission.h"

#include <algorithm>
#include <cstddef>

namespace tessadex {

namespace {

bool isZoneNumber(const ZoneLayout& layout, int number) {
    return number >= 1 && static_cast<std::size_t>(number) <= layout.zones.size();
}

} // namespace

WindowCommands::WindowCommands(platform::Platform& platform, ConfigStore& store, const AX& ax, const Displays& displays,
                               const Coords& coords, const Permission& permission)
    : platform_(platform), store_(store), ax_(ax), displays_(displays), coords_(coords), permission_(permission) {}

std::optional<std::pair<platform::Screen, ZoneLayout>>
WindowCommands::zonedDestination(const platform::Element& window) const {
    if (const auto frame = ax_.frame(window)) {
        if (const auto screen = displays_.screen(coords_.flip(*frame))) {
            auto layout = store_.layout(*screen);
            if (layout && !layout->zones.empty()) return std::pair{*screen, std::move(*layout)};
        }
    }
    // A window on a display without zones goes to the first display that has some.
    return displays_.firstZonedScreen(store_);
}

CommandOutcome WindowCommands::moveFocusedWindow(int toZone) {
    if (!ax_.isTrusted(false)) return requestPermission();
    const auto window = ax_.focusedWindow();
    if (!window) return fail(CommandOutcome::noWindow);
    const auto destination = zonedDestination(*window);
    if (!destination) return fail(CommandOutcome::noZones);
    const auto& [screen, layout] = *destination;
    if (!isZoneNumber(layout, toZone)) return fail(CommandOutcome::noSuchZone);
    return placed(place(*window, layout.zones[static_cast<std::size_t>(toZone - 1)].rect, screen));
}

CommandOutcome WindowCommands::fillDisplay() {
    if (!ax_.isTrusted(false)) return requestPermission();
    const auto window = ax_.focusedWindow();
    if (!window) return fail(CommandOutcome::noWindow);
    const auto frame = ax_.frame(*window);
    if (!frame) return fail(CommandOutcome::noWindow);
    // No fallback here, and the display needs no layout: filling is about the display.
    const auto screen = displays_.screen(coords_.flip(*frame));
    if (!screen) return fail(CommandOutcome::noWindow);
    return placed(place(*window, Geometry::fullScreen, *screen));
}

std::variant<platform::Screen, CommandOutcome>
WindowCommands::shareDisplay(int zone, const std::optional<std::string>& displayKey) {
    std::optional<std::pair<platform::Screen, ZoneLayout>> destination;
    if (displayKey) {
        if (auto screen = displays_.screen(*displayKey)) {
            if (auto layout = store_.layout(*screen)) destination.emplace(std::move(*screen), std::move(*layout));
        }
    } else {
        // Without the permission (or a focused window) the first display with zones.
        if (ax_.isTrusted(false)) {
            if (const auto window = ax_.focusedWindow()) destination = zonedDestination(*window);
        }
        if (!destination) destination = displays_.firstZonedScreen(store_);
    }
    if (!destination || destination->second.zones.empty()) return fail(CommandOutcome::noZones);
    if (!isZoneNumber(destination->second, zone)) return fail(CommandOutcome::noSuchZone);
    return std::move(destination->first);
}

CommandOutcome WindowCommands::restoreFocusedWindow() {
    if (!ax_.isTrusted(false)) return requestPermission();
    const auto window = ax_.focusedWindow();
    if (!window) return fail(CommandOutcome::noWindow);
    if (!ax_.remembers(*window)) return fail(CommandOutcome::nothingToRestore);
    return placed(ax_.restoreFrame(*window));
}

CommandOutcome WindowCommands::moveToNextZone() { return moveToNeighbourZone(1); }

CommandOutcome WindowCommands::moveToPreviousZone() { return moveToNeighbourZone(-1); }

CommandOutcome WindowCommands::moveToNeighbourZone(int step) {
    if (!ax_.isTrusted(false)) return requestPermission();
    const auto window = ax_.focusedWindow();
    if (!window) return fail(CommandOutcome::noWindow);
    const auto destination = zonedDestination(*window);
    if (!destination) return fail(CommandOutcome::noZones);
    const auto zoned = zonedScreens();
    const std::string key = Displays::key(destination->first);
    const auto at =
        std::find_if(zoned.begin(), zoned.end(), [&](const auto& entry) { return Displays::key(entry.first) == key; });
    if (at == zoned.end()) return fail(CommandOutcome::noZones);

    const std::size_t count = zoned.size();
    std::size_t display = static_cast<std::size_t>(at - zoned.begin());
    const std::size_t zones = at->second.zones.size();
    std::optional<std::size_t> occupied;
    if (const auto frame = ax_.frame(*window))
        occupied = Geometry::occupiedZone(coords_.flip(*frame), at->first, at->second, store_.config().gap);

    std::size_t zone = 0;
    if (step > 0) {
        // In no zone: the display's first.
        if (occupied && *occupied + 1 < zones) {
            zone = *occupied + 1;
        } else if (occupied) {
            display = (display + 1) % count;
        }
    } else if (!occupied) {
        zone = zones - 1;
    } else if (*occupied > 0) {
        zone = *occupied - 1;
    } else {
        display = (display + count - 1) % count;
        zone = zoned[display].second.zones.size() - 1;
    }
    return placed(place(*window, zoned[display].second.zones[zone].rect, zoned[display].first));
}

CommandOutcome WindowCommands::snapAll() {
    if (!ax_.isTrusted(false)) return requestPermission();
    const auto screen = activeScreen();
    if (!screen) return fail(CommandOutcome::noZones);
    const auto layout = store_.layout(*screen);
    if (!layout || layout->zones.empty()) return fail(CommandOutcome::noZones);
    const auto windows = normalWindows(*screen);
    if (windows.empty()) {
        const bool dialogs =
            !windowsOn(*screen, [this](const platform::Element& window) {
                 return ax_.string(window, "AXSubrole") == "AXDialog" && ax_.boolean(window, "AXMinimized") != true;
             }).empty();
        return fail(dialogs ? CommandOutcome::onlyDialogs : CommandOutcome::noWindow);
    }
    // Every frame first, from the windows as they are, then the moves.
    const double gap = store_.config().gap;
    std::vector<std::pair<platform::Element, Rect>> moves;
    for (const auto& [window, frame] : windows) {
        // A window in no zone is not one the user placed by zones: it stays.
        if (const auto zone = Geometry::occupiedZone(frame, *screen, *layout, gap))
            moves.emplace_back(window, zoneFrame(layout->zones[*zone].rect, *screen));
    }
    bool allMoved = true;
    for (const auto& [window, frame] : moves) allMoved = ax_.setFrame(window, frame) && allMoved;
    return placed(allMoved);
}

CommandOutcome WindowCommands::layoutFromWindows(const std::string& name) {
    if (!ax_.isTrusted(false)) return requestPermission();
    const auto screen = activeScreen();
    if (!screen) return fail(CommandOutcome::noWindow);
    std::vector<Rect> frames;
    for (const auto& found : normalWindows(*screen)) frames.push_back(found.frame);
    const auto rects = Geometry::unitRects(frames, *screen);
    if (rects.empty()) return fail(CommandOutcome::noWindow);
    ZoneLayout layout;
    layout.name = name;
    for (const Rect& rect : rects) layout.zones.push_back(Zone{Uuid::random(), rect});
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
    if (const auto window = ax_.focusedWindow()) {
        if (const auto frame = ax_.frame(*window)) {
            if (auto screen = displays_.screen(coords_.flip(*frame))) return screen;
        }
    }
    auto screens = platform_.displays.screens();
    if (screens.empty()) return std::nullopt;
    return std::move(screens.front());
}

std::vector<WindowCommands::WindowFrame> WindowCommands::normalWindows(const platform::Screen& screen) const {
    return windowsOn(screen, [this](const platform::Element& window) { return ax_.isStandardWindow(window); });
}

std::vector<WindowCommands::WindowFrame>
WindowCommands::windowsOn(const platform::Screen& screen,
                          const std::function<bool(const platform::Element&)>& wanted) const {
    const std::string key = Displays::key(screen);
    const platform::Pid self = platform_.workspace.ownProcess();
    std::vector<WindowFrame> found;
    for (const auto& app : platform_.workspace.runningApplications()) {
        if (app.processIdentifier == self) continue;
        for (const auto& window : ax_.windows(app.processIdentifier)) {
            if (!wanted(window)) continue;
            const auto frame = ax_.frame(window);
            if (!frame) continue;
            const Rect onScreen = coords_.flip(*frame);
            const auto holder = displays_.screen(onScreen);
            if (holder && Displays::key(*holder) == key) found.push_back({window, onScreen});
        }
    }
    return found;
}

Rect WindowCommands::zoneFrame(const Rect& normalized, const platform::Screen& screen) const {
    // The gap is read now, so a change in the settings applies to the very next command.
    return coords_.flip(Geometry::frame(normalized, screen, store_.config().gap));
}

bool WindowCommands::place(const platform::Element& window, const Rect& normalized, const platform::Screen& screen) {
    return ax_.setFrame(window, zoneFrame(normalized, screen));
}

CommandOutcome WindowCommands::placed(bool moved) {
    return moved ? CommandOutcome::done : fail(CommandOutcome::notMoved);
}

CommandOutcome WindowCommands::fail(CommandOutcome outcome) {
    platform_.workspace.beep();
    return outcome;
}

CommandOutcome WindowCommands::requestPermission() {
    permission_.request();
    return CommandOutcome::notTrusted;
}

} // namespace tessadex
