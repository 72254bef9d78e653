#include "app/shortcuts.h"

#include "config/config_store.h"
#include "diagnostics/debug.h"
#include "platform/keys.h"
#include "windows/hot_key_center.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessadex {

namespace {

using control::Command;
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

} // namespace

void Shortcuts::registerHotKeys() {
    const ShortcutKeys keys = store_.config().shortcutKeys;
    if (registeredKeys_ == keys) return;
    registeredKeys_ = keys;
    registered_.clear(); // the other set's keys are released first
    taken_.clear();

    const std::uint32_t held = ShortcutKeysChoice::hotKeyMask(keys);
    const std::uint32_t heldShift = held | platform::keys::hotKeyMask({ModifierKey::shift});
    int tried = 0;
    const auto add = [&](std::uint32_t keyCode, std::uint32_t modifiers, Command command) {
        ++tried;
        if (auto shortcut = hotKeys_.registerHotKey(keyCode, modifiers, [this, command] { run_(command); }))
            registered_.push_back(std::move(shortcut));
        else
            taken_.push_back(platform::keys::shortcutName(keyCode, modifiers));
    };

    for (int n = 1; n <= 9; ++n)
        add(zoneKeyCodes[static_cast<std::size_t>(n - 1)], held, {.kind = Command::Kind::move, .zone = n});
    add(keyReturn, held, {.kind = Command::Kind::fill});
    add(keyZero, held, {.kind = Command::Kind::arrange});
    // The share keys toggle: a second press of the same zone ends the share.
    for (int n = 1; n <= 9; ++n)
        add(zoneKeyCodes[static_cast<std::size_t>(n - 1)], heldShift,
            {.kind = Command::Kind::share, .zone = n, .toggle = true});
    add(keyZero, heldShift, {.kind = Command::Kind::stopShare});
    add(keyZ, held, {.kind = Command::Kind::restore});
    add(keyRightBracket, held, {.kind = Command::Kind::nextZone});
    add(keyLeftBracket, held, {.kind = Command::Kind::previousZone});

    if (taken_.empty()) return;
    Debug::log([&] { return "shortcuts in use elsewhere: " + Debug::quotedList(taken_); });
    // A few taken keys show in the menu; most taken means the desktop claims the whole
    // set, which the user must hear about to use Tessadex at all.
    if (taken_.size() * 2 > static_cast<std::size_t>(tried)) noticeMostTaken(tried);
}

void Shortcuts::noticeMostTaken(int tried) const {
    const ShortcutKeys keys = store_.config().shortcutKeys;
    const std::string set(ShortcutKeysChoice::title(keys));
    const std::string holder = platform_.workspace.windowManagerName().value_or("Another program");
    std::string text = holder + " holds " + std::to_string(taken_.size()) + " of the " + std::to_string(tried) + " " +
                       set + " shortcuts, so they do not reach Tessadex. ";
    if (keys == ShortcutKeys::controlOption)
        text += "Choose " + std::string(ShortcutKeysChoice::title(ShortcutKeys::controlCommand)) +
                " under Shortcut keys on the General tab of Tessadex's settings.";
    else
        text +=
            "Free them in " + holder + "'s key settings, or bind keys there to commands such as \"tessadex move 1\".";
    platform_.statusItem.showNotice(set + " shortcuts are taken by " + holder, text);
}

} // namespace tessadex
