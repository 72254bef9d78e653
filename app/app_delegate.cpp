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

#include <array>
#include <cstddef>

namespace tessadex {

namespace {

using platform::keys::ModifierKey;

constexpr std::uint32_t controlOption = platform::keys::hotKeyMask({ModifierKey::control, ModifierKey::option});
constexpr std::uint32_t controlOptionShift =
    platform::keys::hotKeyMask({ModifierKey::control, ModifierKey::option, ModifierKey::shift});

constexpr std::uint32_t code(std::string_view name) { return platform::keys::key(name).keyCode; }
constexpr std::uint32_t keyReturn = code("Return");
constexpr std::uint32_t keyZero = code("0");
// The digit keys 1 to 9, by zone number.
constexpr std::array<std::uint32_t, 9> zoneKeyCodes{code("1"), code("2"), code("3"), code("4"), code("5"),
                                                    code("6"), code("7"), code("8"), code("9")};

bool isZoneNumber(const ZoneLayout& layout, int number) {
    return number >= 1 && static_cast<std::size_t>(number) <= layout.zones.size();
}

} // namespace

AppDelegate::AppDelegate(platform::Platform& platform, ConfigStore& store, HotKeyCenter& hotKeys,
                         RuleEngine& ruleEngine, ZoneShareControl& zoneShare, const AX& ax, const Displays& displays,
                         const Coords& coords, const Permission& permission)
    : platform_(platform), store_(store), hotKeys_(hotKeys), ruleEngine_(ruleEngine), zoneShare_(zoneShare), ax_(ax),
      displays_(displays), coords_(coords), permission_(permission) {}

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
    place(*window, layout.zones[static_cast<std::size_t>(toZone - 1)].rect, screen);
    return CommandOutcome::done;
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
    place(*window, Geometry::fullScreen, *screen);
    return CommandOutcome::done;
}

CommandOutcome AppDelegate::shareZone(int n) {
    // Sharing needs no accessibility permission: without it (or without a focused
    // window) the first display with zones is shared.
    std::optional<std::pair<platform::Screen, ZoneLayout>> destination;
    if (ax_.isTrusted(false)) {
        if (const auto window = ax_.focusedWindow()) destination = zonedDestination(*window);
    }
    if (!destination) destination = displays_.firstZonedScreen(store_);
    if (!destination) return fail(CommandOutcome::noZones);
    if (!isZoneNumber(destination->second, n)) return fail(CommandOutcome::noSuchZone);
    zoneShare_.toggle(n - 1, destination->first);
    return CommandOutcome::done;
}

void AppDelegate::stopSharing() { zoneShare_.stop(); }

void AppDelegate::arrangeNow() { ruleEngine_.arrangeAll(); }

void AppDelegate::registerHotKeys() {
    const auto add = [this](std::uint32_t keyCode, std::uint32_t modifiers, std::function<void()> handler) {
        if (auto shortcut = hotKeys_.registerHotKey(keyCode, modifiers, std::move(handler)))
            shortcuts_.push_back(std::move(shortcut));
        else
            takenShortcuts_.push_back(platform::keys::shortcutName(keyCode, modifiers));
    };

    for (int n = 1; n <= 9; ++n)
        add(zoneKeyCodes[static_cast<std::size_t>(n - 1)], controlOption, [this, n] { moveFocusedWindow(n); });
    add(keyReturn, controlOption, [this] { fillDisplay(); });
    add(keyZero, controlOption, [this] { arrangeNow(); });
    for (int n = 1; n <= 9; ++n)
        add(zoneKeyCodes[static_cast<std::size_t>(n - 1)], controlOptionShift, [this, n] { shareZone(n); });
    add(keyZero, controlOptionShift, [this] { stopSharing(); });

    if (!takenShortcuts_.empty())
        Debug::log([&] { return "shortcuts in use elsewhere: " + Debug::quotedList(takenShortcuts_); });
}

void AppDelegate::place(const platform::Element& window, const Rect& normalized, const platform::Screen& screen) {
    // The gap is read now, so a change in the settings applies to the very next command.
    const Rect frame = Geometry::frame(normalized, screen, store_.config().gap);
    ax_.setFrame(window, coords_.flip(frame));
}

CommandOutcome AppDelegate::fail(CommandOutcome outcome) {
    platform_.workspace.beep();
    return outcome;
}

CommandOutcome AppDelegate::requestPermission() {
    permission_.request();
    return CommandOutcome::notTrusted;
}

} // namespace tessadex
