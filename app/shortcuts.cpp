/*
 * Turns the configured shortcut keys into a set of global hot keys whose handlers pass commands to
 * run_. registerHotKeys() builds the set and hands it over; the desktop's answer comes back
 * through answered(), which records the names of the keys held elsewhere and may raise a notice.
 * The answer holds positions, so the shortcuts and their names must stay in the same order.
 */
#include "app/shortcuts.h"

#include "config/config_store.h"
#include "diagnostics/debug.h"
#include "platform/keys.h"
#include "windows/hot_key_center.h"

#include <array>
#include <cstddef>

namespace tessadex {

namespace {

using control::Command;
using platform::keys::keysym;

// The digit keys 1 to 9, by zone number.
constexpr std::array<std::string_view, 9> zoneKeys{"1", "2", "3", "4", "5", "6", "7", "8", "9"};

} // namespace

void Shortcuts::registerHotKeys() {
    const ShortcutKeys keys = store_.config().shortcutKeys;
    // Empty until the first call, so that one always registers; later calls with unchanged keys
    // keep the registration and the taken list.
    if (registeredKeys_ == keys) return;
    registeredKeys_ = keys;
    registered_.reset(); // the other set's keys are released first
    // answered() appends, so names from the previous set would otherwise stay in the list.
    taken_.clear();

    const platform::Modifiers held = ShortcutKeysChoice::modifiers(keys);
    const platform::Modifiers heldShift = held | platform::Modifiers{platform::Modifier::shift};
    std::vector<HotKeyCenter::Shortcut> shortcuts;
    std::vector<std::string> names;
    // The one place that fills both lists, which keeps a position in one valid in the other.
    const auto add = [&](std::string_view key, platform::Modifiers modifiers, Command command) {
        shortcuts.push_back({{keysym(key), modifiers}, [this, command] { run_(command); }});
        names.push_back(platform::keys::shortcutName(modifiers, key));
    };

    for (int n = 1; n <= 9; ++n)
        add(zoneKeys[static_cast<std::size_t>(n - 1)], held, {.kind = Command::Kind::move, .zone = n});
    add("Return", held, {.kind = Command::Kind::fill});
    add("0", held, {.kind = Command::Kind::arrange});
    // The share keys toggle: a second press of the same zone ends the share.
    for (int n = 1; n <= 9; ++n)
        add(zoneKeys[static_cast<std::size_t>(n - 1)], heldShift,
            {.kind = Command::Kind::share, .zone = n, .toggle = true});
    add("0", heldShift, {.kind = Command::Kind::stopShare});
    add("Z", held, {.kind = Command::Kind::restore});
    add("]", held, {.kind = Command::Kind::nextZone});
    add("[", held, {.kind = Command::Kind::previousZone});

    // The names are captured by copy because the answer can come after this function has returned
    // and its locals are gone.
    registered_ = hotKeys_.registerHotKeys(std::move(shortcuts),
                                           [this, names](std::vector<std::size_t> taken) { answered(names, taken); });
}

void Shortcuts::answered(const std::vector<std::string>& names, const std::vector<std::size_t>& taken) {
    // at() throws on a position outside the list instead of reading past it.
    for (const std::size_t at : taken) taken_.push_back(names.at(at));
    if (taken_.empty()) return;
    Debug::log([&] { return "shortcuts in use elsewhere: " + Debug::quotedList(taken_); });
    // A few taken keys show in the menu; most taken means the desktop claims the whole
    // set, which the user must hear about to use Tessadex at all.
    if (taken_.size() * 2 > names.size()) noticeMostTaken(names.size());
}

// The advice depends on the set in use: with controlOption there is another set to switch to,
// otherwise the user must free the keys or bind commands. With 13 of 24 taken the notice appears,
// since 26 exceeds 24; with 12 it does not.
void Shortcuts::noticeMostTaken(std::size_t tried) const {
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
