/*
 * Carries out the window commands and binds them to global shortcuts. A command typically checks
 * the accessibility permission, finds the focused window or the active display, looks up that
 * display's layout in the store and sets a frame through AX. Frames read from AX are flipped into
 * display coordinates before they are compared with displays or zones, and zoneFrame flips the
 * result back. A failed command usually leaves through fail, which beeps; a missing permission
 * leaves through requestPermission instead.
 */
#include "app/app_delegate.h"

#include "app/permission.h"
#include "config/config_store.h"
#include "config/displays.h"
#include "diagnostics/debug.h"
#include "geometry/coords.h"
#include "geometry/geometry.h"
#include "platform/keys.h"
#include "rules/rule_engine.h"
#include "share/zone_share_control.h"
#include "windows/ax.h"
#include "windows/hot_key_center.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tessadex {

namespace {

using platform::keys::ModifierKey;

constexpr std::uint32_t code(std::string_view name) { return platform::keys::key(name).keyCode; }
constexpr std::uint32_t keyReturn = code("Return");
constexpr std::uint32_t keyZero = code("0");
constexpr std::uint32_t keyZ = code("Z");
constexpr std::uint32_t keyRightBracket = code("]");
constexpr std::uint32_t keyLeftBracket = code("[");
// The digit keys 1 to 9, by zone number.
constexpr std::array<std::uint32_t, 9> zoneKeyCodes{code("1"), code("2"), code("3"), code("4"), code("5"),
                                                    code("6"), code("7"), code("8"), code("9")};

// Zone numbers start at 1: with three zones, 1 to 3 pass and 0 and 4 do not. Callers subtract 1
// and index unchecked, so the lower bound matters: 0 would pass the size test alone.
bool isZoneNumber(const ZoneLayout& layout, int number) {
    return number >= 1 && static_cast<std::size_t>(number) <= layout.zones.size();
}

} // namespace

AppDelegate::AppDelegate(platform::Platform& platform, ConfigStore& store, HotKeyCenter& hotKeys,
                         RuleEngine& ruleEngine, ZoneShareControl& zoneShare, const AX& ax, const Displays& displays,
                         const Coords& coords, const Permission& permission)
    : platform_(platform), store_(store), hotKeys_(hotKeys), ruleEngine_(ruleEngine), zoneShare_(zoneShare), ax_(ax),
      displays_(displays), coords_(coords), permission_(permission) {}

// An unreadable frame, a window that lies on no display and a layout without zones all end in the
// fallback below, so the result can be a display the window is not on.
std::optional<std::pair<platform::Screen, ZoneLayout>>
AppDelegate::zonedDestination(const platform::Element& window) const {
    if (const auto frame = ax_.frame(window)) {
        if (const auto screen = displays_.screen(coords_.flip(*frame))) {
            auto layout = store_.layout(*screen);
            if (layout && !layout->zones.empty()) return std::pair{*screen, std::move(*layout)};
        }
    }
    // A window on a display without zones goes to the first display that has some.
    return displays_.firstZonedScreen(store_);
}

CommandOutcome AppDelegate::moveFocusedWindow(int toZone) {
    if (!ax_.isTrusted(false)) return requestPermission();
    const auto window = ax_.focusedWindow();
    if (!window) return fail(CommandOutcome::noWindow);
    const auto destination = zonedDestination(*window);
    if (!destination) return fail(CommandOutcome::noZones);
    const auto& [screen, layout] = *destination;
    if (!isZoneNumber(layout, toZone)) return fail(CommandOutcome::noSuchZone);
    return placed(place(*window, layout.zones[static_cast<std::size_t>(toZone - 1)].rect, screen));
}

CommandOutcome AppDelegate::fillDisplay() {
    if (!ax_.isTrusted(false)) return requestPermission();
    const auto window = ax_.focusedWindow();
    if (!window) return fail(CommandOutcome::noWindow);
    const auto frame = ax_.frame(*window);
    if (!frame) return fail(CommandOutcome::noWindow);
    // No fallback here, and the display needs no layout: filling is about the display.
    const auto screen = displays_.screen(coords_.flip(*frame));
    if (!screen) return fail(CommandOutcome::noWindow);
    // The full-screen rectangle takes the same path as a zone, so the configured gap is passed
    // along for it too.
    return placed(place(*window, Geometry::fullScreen, *screen));
}

CommandOutcome AppDelegate::shareZone(int n) {
    // Sharing needs no accessibility permission: without it (or without a focused
    // window) the first display with zones is shared.
    std::optional<std::pair<platform::Screen, ZoneLayout>> destination;
    if (ax_.isTrusted(false)) {
        if (const auto window = ax_.focusedWindow()) destination = zonedDestination(*window);
    }
    // zonedDestination has its own fallback, so this one matters when the permission or the
    // focused window is missing.
    if (!destination) destination = displays_.firstZonedScreen(store_);
    if (!destination) return fail(CommandOutcome::noZones);
    if (!isZoneNumber(destination->second, n)) return fail(CommandOutcome::noSuchZone);
    // The index passed on counts from 0: zone 1 is index 0.
    zoneShare_.toggle(n - 1, destination->first);
    return CommandOutcome::done;
}

CommandOutcome AppDelegate::restoreFocusedWindow() {
    if (!ax_.isTrusted(false)) return requestPermission();
    const auto window = ax_.focusedWindow();
    if (!window) return fail(CommandOutcome::noWindow);
    // Asked first, to tell a window with no remembered frame from one whose frame could not be
    // set, which gives notMoved.
    if (!ax_.remembers(*window)) return fail(CommandOutcome::nothingToRestore);
    return placed(ax_.restoreFrame(*window));
}

CommandOutcome AppDelegate::moveToNextZone() { return moveToNeighbourZone(1); }

CommandOutcome AppDelegate::moveToPreviousZone() { return moveToNeighbourZone(-1); }

// Treats the zones of all displays that have some as one ring. With displays of 3 and 2 zones,
// next from the first display's index 2 goes to the second's index 0, and previous from the first
// display's index 0 goes to the second's index 1. A single display wraps onto itself. Only the
// sign of step counts, not its size.
CommandOutcome AppDelegate::moveToNeighbourZone(int step) {
    if (!ax_.isTrusted(false)) return requestPermission();
    const auto window = ax_.focusedWindow();
    if (!window) return fail(CommandOutcome::noWindow);
    const auto destination = zonedDestination(*window);
    if (!destination) return fail(CommandOutcome::noZones);
    const auto zoned = zonedScreens();
    const std::string key = Displays::key(destination->first);
    const auto at =
        std::find_if(zoned.begin(), zoned.end(), [&](const auto& entry) { return Displays::key(entry.first) == key; });
    // The displays are listed afresh here, so the destination found above may be absent; without
    // this check the end iterator would be dereferenced.
    if (at == zoned.end()) return fail(CommandOutcome::noZones);

    const std::size_t count = zoned.size();
    std::size_t display = static_cast<std::size_t>(at - zoned.begin());
    // At least 1, because zonedScreens leaves out empty layouts; zones - 1 below therefore cannot
    // wrap around.
    const std::size_t zones = at->second.zones.size();
    // Stays empty when the window is in no zone or its frame cannot be read. Next then enters the
    // destination display's first zone and previous its last, without changing display.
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
        // Adding count before subtracting keeps the unsigned value from dropping below zero:
        // display 0 of 2 gives (0 + 2 - 1) % 2 = 1.
        display = (display + count - 1) % count;
        zone = zoned[display].second.zones.size() - 1;
    }
    return placed(place(*window, zoned[display].second.zones[zone].rect, zoned[display].first));
}

// Moves the standard windows of the active display that already occupy a zone. If none does,
// nothing moves and the outcome is still done.
CommandOutcome AppDelegate::snapAll() {
    if (!ax_.isTrusted(false)) return requestPermission();
    const auto screen = activeScreen();
    if (!screen) return fail(CommandOutcome::noZones);
    const auto layout = store_.layout(*screen);
    if (!layout || layout->zones.empty()) return fail(CommandOutcome::noZones);
    const auto windows = normalWindows(*screen);
    // A second search, for dialogs that are not minimized, decides which of the two outcomes
    // explains the empty list.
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
    // setFrame stands before the && so that it runs for each window; the other way round, the
    // first failure would skip the remaining moves.
    for (const auto& [window, frame] : moves) allMoved = ax_.setFrame(window, frame) && allMoved;
    return placed(allMoved);
}

// Turns the standard windows of the active display into a new layout. The name is stored as given,
// with no check here for another layout of that name.
CommandOutcome AppDelegate::layoutFromWindows(const std::string& name) {
    if (!ax_.isTrusted(false)) return requestPermission();
    const auto screen = activeScreen();
    if (!screen) return fail(CommandOutcome::noWindow);
    std::vector<Rect> frames;
    for (const auto& found : normalWindows(*screen)) frames.push_back(found.frame);
    const auto rects = Geometry::unitRects(frames, *screen);
    if (rects.empty()) return fail(CommandOutcome::noWindow);
    ZoneLayout layout;
    layout.name = name;
    // The order of the rectangles becomes the zone numbering, since the commands address zones by
    // position.
    for (const Rect& rect : rects) layout.zones.push_back(Zone{Uuid::random(), rect});
    const auto refused = store_.update([&](TessadexConfig& config) {
        config.layouts.push_back(layout);
        config.displayAssignments[Displays::key(*screen)] = layout.id.string();
    });
    // The store has beeped for a refused edit.
    return refused ? CommandOutcome::configurationFull : CommandOutcome::done;
}

std::vector<std::pair<platform::Screen, ZoneLayout>> AppDelegate::zonedScreens() const {
    std::vector<std::pair<platform::Screen, ZoneLayout>> zoned;
    for (auto& screen : platform_.displays.screens()) {
        auto layout = store_.layout(screen);
        if (layout && !layout->zones.empty()) zoned.emplace_back(std::move(screen), std::move(*layout));
    }
    return zoned;
}

// Follows the focused window; with none, or one whose display cannot be determined, it takes the
// first display the platform lists. Empty only when there are no displays.
std::optional<platform::Screen> AppDelegate::activeScreen() const {
    if (const auto window = ax_.focusedWindow()) {
        if (const auto frame = ax_.frame(*window)) {
            if (auto screen = displays_.screen(coords_.flip(*frame))) return screen;
        }
    }
    auto screens = platform_.displays.screens();
    if (screens.empty()) return std::nullopt;
    return std::move(screens.front());
}

std::vector<AppDelegate::WindowFrame> AppDelegate::normalWindows(const platform::Screen& screen) const {
    return windowsOn(screen, [this](const platform::Element& window) { return ax_.isStandardWindow(window); });
}

// The frames returned are already flipped into display coordinates, so callers can hand them to
// Geometry directly and must not flip them again.
std::vector<AppDelegate::WindowFrame>
AppDelegate::windowsOn(const platform::Screen& screen,
                       const std::function<bool(const platform::Element&)>& wanted) const {
    const std::string key = Displays::key(screen);
    const platform::Pid self = platform_.capture.processIdentifier();
    std::vector<WindowFrame> found;
    for (const auto& app : platform_.workspace.runningApplications()) {
        // Tessadex's own windows are left out, so snapAll and layoutFromWindows do not act on
        // them.
        if (app.processIdentifier == self) continue;
        for (const auto& window : ax_.windows(app.processIdentifier)) {
            if (!wanted(window)) continue;
            const auto frame = ax_.frame(window);
            if (!frame) continue;
            const Rect onScreen = coords_.flip(*frame);
            // A window straddling two displays counts only for the one that Displays picks for its
            // frame.
            const auto holder = displays_.screen(onScreen);
            if (holder && Displays::key(*holder) == key) found.push_back({window, onScreen});
        }
    }
    return found;
}

void AppDelegate::stopSharing() { zoneShare_.stop(); }

void AppDelegate::arrangeNow() { ruleEngine_.arrangeAll(); }

// Returns at once when the chosen key set is the one already registered, so repeated calls cost
// little. Taken shortcuts are tried again only after the set changes.
void AppDelegate::registerHotKeys() {
    const ShortcutKeys keys = store_.config().shortcutKeys;
    if (registeredKeys_ == keys) return;
    registeredKeys_ = keys;
    shortcuts_.clear(); // the other set's keys are released first
    takenShortcuts_.clear();

    const std::uint32_t held = ShortcutKeysChoice::hotKeyMask(keys);
    const std::uint32_t heldShift = held | platform::keys::hotKeyMask({ModifierKey::shift});
    // Counts the attempts below, 24 in all: 9 moves, 9 shares and 6 single keys. The notice at the
    // end thus needs at least 13 taken, since 12 * 2 is not more than 24.
    int tried = 0;
    // An empty result means the combination could not be registered; its name is kept for the log
    // and the notice, and the remaining shortcuts are still tried.
    const auto add = [&](std::uint32_t keyCode, std::uint32_t modifiers, std::function<void()> handler) {
        ++tried;
        if (auto shortcut = hotKeys_.registerHotKey(keyCode, modifiers, std::move(handler)))
            shortcuts_.push_back(std::move(shortcut));
        else
            takenShortcuts_.push_back(platform::keys::shortcutName(keyCode, modifiers));
    };

    // n is captured by value because the handler runs after the loop has ended. The handlers drop
    // the outcome, so the beep from fail is what tells the user of a failure.
    for (int n = 1; n <= 9; ++n)
        add(zoneKeyCodes[static_cast<std::size_t>(n - 1)], held, [this, n] { moveFocusedWindow(n); });
    add(keyReturn, held, [this] { fillDisplay(); });
    add(keyZero, held, [this] { arrangeNow(); });
    for (int n = 1; n <= 9; ++n)
        add(zoneKeyCodes[static_cast<std::size_t>(n - 1)], heldShift, [this, n] { shareZone(n); });
    add(keyZero, heldShift, [this] { stopSharing(); });
    add(keyZ, held, [this] { restoreFocusedWindow(); });
    add(keyRightBracket, held, [this] { moveToNextZone(); });
    add(keyLeftBracket, held, [this] { moveToPreviousZone(); });

    if (takenShortcuts_.empty()) return;
    Debug::log([&] { return "shortcuts in use elsewhere: " + Debug::quotedList(takenShortcuts_); });
    // A few taken keys show in the menu; most taken means the desktop claims the whole
    // set, which the user must hear about to use Tessadex at all.
    if (takenShortcuts_.size() * 2 > static_cast<std::size_t>(tried)) noticeMostShortcutsTaken(tried);
}

// The advice depends on the set in use: from controlOption the user is pointed to controlCommand,
// otherwise to the key settings of whatever holds the keys.
void AppDelegate::noticeMostShortcutsTaken(int tried) const {
    const ShortcutKeys keys = store_.config().shortcutKeys;
    const std::string set(ShortcutKeysChoice::title(keys));
    const std::string holder = platform_.workspace.windowManagerName().value_or("Another program");
    std::string text = holder + " holds " + std::to_string(takenShortcuts_.size()) + " of the " +
                       std::to_string(tried) + " " + set + " shortcuts, so they do not reach Tessadex. ";
    if (keys == ShortcutKeys::controlOption)
        text += "Choose " + std::string(ShortcutKeysChoice::title(ShortcutKeys::controlCommand)) +
                " under Shortcut keys on the General tab of Tessadex's settings.";
    else
        text +=
            "Free them in " + holder + "'s key settings, or bind keys there to commands such as \"tessadex move 1\".";
    platform_.statusItem.showNotice(set + " shortcuts are taken by " + holder, text);
}

// Geometry::frame lays the relative rectangle onto the display, and the flip turns the result into
// the coordinates AX works in, the reverse of the flip applied to frames read from AX.
Rect AppDelegate::zoneFrame(const Rect& normalized, const platform::Screen& screen) const {
    // The gap is read now, so a change in the settings applies to the very next command.
    return coords_.flip(Geometry::frame(normalized, screen, store_.config().gap));
}

bool AppDelegate::place(const platform::Element& window, const Rect& normalized, const platform::Screen& screen) {
    return ax_.setFrame(window, zoneFrame(normalized, screen));
}

CommandOutcome AppDelegate::placed(bool moved) { return moved ? CommandOutcome::done : fail(CommandOutcome::notMoved); }

CommandOutcome AppDelegate::fail(CommandOutcome outcome) {
    platform_.workspace.beep();
    return outcome;
}

// The command is not kept for later: the user has to give it again once the permission is granted.
// No beep here, unlike fail.
CommandOutcome AppDelegate::requestPermission() {
    permission_.request();
    return CommandOutcome::notTrusted;
}

} // namespace tessadex
