/*
 * Turns the current state of windows, configuration and sharing into a menu, and a chosen item
 * back into an action. menuNeedsUpdate() lays out the top level and takes its submenus from
 * helpers. Items carry what their action needs in the tag or the represented object, so perform()
 * can work from the item alone. Window, sharing, layout and drag choices become commands given to
 * run_, while a rule choice edits the store directly and then applies the rule to the app's
 * windows. Zone numbers count from 1 in titles, tags and commands, but from 0 in the share items
 * and the session.
 */
#include "app/status_menu.h"

#include "app/shortcuts.h"
#include "config/config_json.h"
#include "config/config_store.h"
#include "config/displays.h"
#include "rules/rule_engine.h"
#include "settings/displays_tab.h"
#include "share/zone_share.h"
#include "updates/updates.h"
#include "windows/permission.h"
#include "windows/window_commands.h"
#include "windows/windows.h"

#include <algorithm>
#include <charconv>

namespace tessadex {

namespace {

MenuItem item(std::string title, MenuAction action = MenuAction::none) {
    MenuItem i;
    i.title = std::move(title);
    i.action = action;
    return i;
}

MenuItem disabled(std::string title) {
    MenuItem i = item(std::move(title));
    i.enabled = false;
    return i;
}

MenuItem windowCommand(std::string title, MenuAction action, std::string key, platform::Modifiers held, bool enabled) {
    MenuItem i = item(std::move(title), action);
    i.key = std::move(key);
    i.modifiers = held;
    i.enabled = enabled;
    return i;
}

// The disabled last item of a list cut at `listed` entries of `total`.
void endList(std::vector<MenuItem>& menu, std::size_t listed, std::size_t total, const char* what) {
    // A list of 25 zones cut at 20 ends with "… 5 more zones"; a list that fits gets no extra
    // item. The test also keeps the unsigned subtraction from wrapping.
    if (total > listed) menu.push_back(disabled("… " + std::to_string(total - listed) + " more " + what));
}

// Null unless the item carries exactly two strings. The pointer leads into the item itself, so it
// is valid only as long as the item is.
const std::vector<std::string>* pairOfStrings(const MenuItem& item) {
    const auto* pair = std::get_if<std::vector<std::string>>(&item.representedObject);
    return pair && pair->size() == 2 ? pair : nullptr;
}

} // namespace

// Parts holds references, so copying it copies no services: each object it names must outlive this
// menu.
StatusMenu::StatusMenu(Parts parts, std::string ownBundleIdentifier, Run run, std::function<void()> quit)
    : parts_(parts), ownBundleIdentifier_(std::move(ownBundleIdentifier)), run_(std::move(run)),
      quit_(std::move(quit)) {}

// Reads everything anew and changes no state of its own. The zone list, the rule submenu and the
// enabled flags all follow from the permission and the active display worked out first.
std::vector<MenuItem> StatusMenu::menuNeedsUpdate() const {
    std::vector<MenuItem> menu;
    // Passing false only reads the state; asking the user is left to the Grant Permission item.
    const bool trusted = parts_.windows.isTrusted(false);
    // Shortcuts are written with the shortcut keys in use.
    const platform::Modifiers held = ShortcutKeysChoice::modifiers(parts_.store.config().shortcutKeys);

    std::optional<std::pair<platform::Screen, ZoneLayout>> active;
    // Without the permission the focused window is not asked for at all.
    const auto focused = trusted ? parts_.windows.focused() : std::nullopt;
    if (focused) active = parts_.commands.zonedDestination(*focused);
    if (!trusted) {
        menu.push_back(item("Grant Permission…", MenuAction::grantAccess));
        menu.push_back(MenuItem::separatorItem());
    }
    // With no window to go by, the zones of the first display that has some are listed. When a
    // window is focused, the answer for that window stands, even if it is empty.
    if (!trusted || !focused) active = parts_.displays.firstZonedScreen(parts_.store);

    if (!active) {
        menu.push_back(disabled("No display has zones"));
    } else {
        const auto& [screen, layout] = *active;
        menu.push_back(disabled(layout.name + " — " + screen.localizedName));
        const std::size_t listed = std::min(layout.zones.size(), listedZones);
        for (std::size_t k = 0; k < listed; ++k) {
            const auto number = static_cast<std::int64_t>(k + 1);
            // Only zones 1 to 9 show a key, as only those have a digit shortcut; zone 10 and up
            // can still be chosen here. Without the permission the zones are listed but disabled.
            MenuItem zone = windowCommand("Zone " + std::to_string(number), MenuAction::zoneFromMenu,
                                          number <= 9 ? std::to_string(number) : "", held, trusted);
            // perform() reads the zone number from the tag, not from the title.
            zone.tag = number;
            menu.push_back(std::move(zone));
        }
        endList(menu, listed, layout.zones.size(), "zones");
    }
    menu.push_back(windowCommand("Fill Display", MenuAction::fillFromMenu, "Return", held, trusted));
    // With no rules there is nothing to arrange by, so the item is disabled even when the
    // permission is there.
    menu.push_back(windowCommand("Arrange Windows by App Rules", MenuAction::arrangeNow, "0", held,
                                 trusted && !parts_.store.config().rules.empty()));
    if (const auto& taken = parts_.shortcuts.taken(); !taken.empty()) {
        std::string line = "In use by another app: ";
        for (std::size_t i = 0; i < taken.size(); ++i) line += (i ? " " : "") + taken[i];
        menu.push_back(disabled(line));
    }
    menu.push_back(MenuItem::separatorItem());

    if (const auto& session = parts_.zoneShare.session()) {
        // The session counts zones from 0: index 2 is shown as "Zone 3".
        MenuItem stop = item("Stop Sharing Zone " + std::to_string(session->zoneIndex + 1), MenuAction::stopSharing);
        stop.key = "0";
        // Shift tells this key from the plain 0 of Arrange Windows; it matches the stopShare
        // shortcut that Shortcuts registers.
        stop.modifiers = held | platform::Modifiers{platform::Modifier::shift};
        menu.push_back(std::move(stop));
    }
    MenuItem share = item("Share Zone in Video Call");
    share.submenu = shareSubmenu();
    menu.push_back(std::move(share));
    menu.push_back(MenuItem::separatorItem());

    // Stays empty when no display is active, which ruleSubmenu() treats differently from a count
    // of zero.
    std::optional<std::size_t> zoneCount;
    if (active) zoneCount = active->second.zones.size();
    // Either submenu may be absent: the first without a suitable frontmost app, the second without
    // a screen.
    if (auto rules = ruleSubmenu(zoneCount)) menu.push_back(std::move(*rules));
    if (auto layouts = layoutSubmenu()) menu.push_back(std::move(*layouts));
    menu.push_back(MenuItem::separatorItem());

    const auto& config = parts_.store.config();
    MenuItem drag = item("Snap While Dragging (hold " + std::string(DragModifiers::title(config.dragModifier)) + ")",
                         MenuAction::toggleDrag);
    drag.on = config.dragEnabled;
    menu.push_back(std::move(drag));
    MenuItem settings = item("Settings…", MenuAction::openSettings);
    settings.key = ",";
    menu.push_back(std::move(settings));
    menu.push_back(item("Check for Updates…", MenuAction::checkForUpdates));
    menu.push_back(MenuItem::separatorItem());
    MenuItem quit = item("Quit Tessadex", MenuAction::quit);
    quit.key = "Q";
    menu.push_back(std::move(quit));
    return menu;
}

// Lists the zones of each display under a disabled heading with the display's name, so zones of
// several displays can be told apart.
std::vector<MenuItem> StatusMenu::shareSubmenu() const {
    std::vector<MenuItem> submenu;
    const auto& session = parts_.zoneShare.session();
    for (const auto& screen : parts_.platform.displays.screens()) {
        const auto layout = parts_.store.layout(screen);
        // A display without a layout or without zones gets no heading either, which is why the
        // list can end up empty below.
        if (!layout || layout->zones.empty()) continue;
        const std::string key = Displays::key(screen);
        submenu.push_back(disabled(screen.localizedName));
        const std::size_t listed = std::min(layout->zones.size(), listedZones);
        for (std::size_t k = 0; k < listed; ++k) {
            const auto index = static_cast<std::int64_t>(k);
            MenuItem zone = item("Zone " + std::to_string(index + 1), MenuAction::shareFromMenu);
            // share() reads this pair back: the display's key, then the zone's index from 0 as
            // text, so "Zone 3" carries "2".
            zone.representedObject = std::vector<std::string>{key, std::to_string(index)};
            // Both display and index must match, since the same index exists on other displays.
            zone.on = session && session->displayKey == key && session->zoneIndex == index;
            submenu.push_back(std::move(zone));
        }
        endList(submenu, listed, layout->zones.size(), "zones");
    }
    if (submenu.empty()) submenu.push_back(disabled("No display has zones"));
    submenu.push_back(MenuItem::separatorItem());
    submenu.push_back(disabled("Ctrl+Alt+Shift+1–9 shares a zone on the active display"));
    return submenu;
}

// Offers a rule for the frontmost application. There is no submenu when that application is
// Tessadex itself or has no bundle identifier, because rules are found by that identifier.
std::optional<MenuItem> StatusMenu::ruleSubmenu(std::optional<std::size_t> zoneCount) const {
    const auto app = parts_.platform.workspace.frontmostApplication();
    if (!app || !app->bundleIdentifier || *app->bundleIdentifier == ownBundleIdentifier_) return std::nullopt;
    const std::string& bundleID = *app->bundleIdentifier;
    const std::string name = app->localizedName.empty() ? bundleID : app->localizedName;

    const auto& rules = parts_.store.config().rules;
    // The first rule for the app decides the marks, and setRule() changes that same first one.
    const auto first =
        std::find_if(rules.begin(), rules.end(), [&](const AppRule& r) { return r.bundleID == bundleID; });
    MenuItem menu = item("Always Open " + name + " In");
    // A known count of 0 still offers zone 1, and an unknown count offers zones 1 to 3.
    const std::size_t count = zoneCount ? std::max<std::size_t>(1, *zoneCount) : 3;
    const std::size_t listed = std::min(count, listedZones);
    for (std::size_t n = 1; n <= listed; ++n) {
        MenuItem zone = item("Zone " + std::to_string(n), MenuAction::setRuleFromMenu);
        zone.tag = static_cast<std::int64_t>(n);
        // The application travels with the item, so the choice affects the app the menu was built
        // for even if another has come to the front since.
        zone.representedObject = *app;
        // A disabled rule marks no zone, and "No Rule" stays unmarked too because a rule exists.
        zone.on = first != rules.end() && first->enabled && first->zoneNumber == zone.tag;
        menu.submenu.push_back(std::move(zone));
    }
    endList(menu.submenu, listed, count, "zones");
    menu.submenu.push_back(MenuItem::separatorItem());
    MenuItem none = item("No Rule", MenuAction::setRuleFromMenu);
    // The tag is left untouched here; setRule() takes a tag of 0 as the order to remove the rule.
    none.representedObject = *app;
    none.on = first == rules.end();
    menu.submenu.push_back(std::move(none));
    return menu;
}

// Picks one screen in order of preference: that of the focused window, that under the pointer,
// then the first in the list. With no screen at all there is no submenu.
std::optional<MenuItem> StatusMenu::layoutSubmenu() const {
    std::optional<platform::Screen> screen;
    if (const auto window = parts_.windows.focused()) screen = parts_.displays.screen(window->frame);
    if (!screen) {
        // The main screen: the one under the pointer, else the primary one.
        screen = parts_.displays.screen(parts_.platform.input.mouseLocation());
        if (const auto screens = parts_.platform.displays.screens(); !screen && !screens.empty())
            screen = screens.front();
    }
    if (!screen) return std::nullopt;

    const std::string key = Displays::key(*screen);
    const auto& config = parts_.store.config();
    const auto entry = config.displayAssignments.find(key);
    // False for a display without an entry; that case is shown by "Default" instead.
    const auto assigned = [&](const std::string& choice) {
        return entry != config.displayAssignments.end() && entry->second == choice;
    };
    const auto choice = [&](std::string title, const std::string& value, bool on) {
        MenuItem i = item(std::move(title), MenuAction::setDisplayLayout);
        // setDisplayLayout() expects this order: the display's key, then the choice.
        i.representedObject = std::vector<std::string>{key, value};
        i.on = on;
        return i;
    };
    MenuItem menu = item("Layout for " + screen->localizedName);
    // Marked when the display has no assignment. The value sent must equal
    // DisplaysTab::followDefault, or setDisplayLayout() would pass it on as a layout id.
    menu.submenu.push_back(choice("Default", "default", entry == config.displayAssignments.end()));
    menu.submenu.push_back(choice("Off", std::string(TessadexConfig::off), assigned(std::string(TessadexConfig::off))));
    menu.submenu.push_back(MenuItem::separatorItem());
    const std::size_t listed = std::min(config.layouts.size(), listedLayouts);
    for (std::size_t i = 0; i < listed; ++i) {
        const ZoneLayout& layout = config.layouts[i];
        // The id is both sent and compared, so of two layouts with the same name only the assigned
        // one is marked.
        menu.submenu.push_back(choice(layout.name, layout.id.string(), assigned(layout.id.string())));
    }
    endList(menu.submenu, listed, config.layouts.size(), "layouts");
    return menu;
}

// Depends only on the item and the present configuration, so it does not matter if the state has
// changed since the menu was built.
void StatusMenu::perform(const MenuItem& item) {
    using Kind = control::Command::Kind;
    switch (item.action) {
    case MenuAction::none:
        break;
    case MenuAction::zoneFromMenu:
        // The range is checked on the 64-bit tag before the cast to int, so a tag out of range is
        // dropped rather than cut to another number.
        if (item.tag >= 1 && item.tag <= static_cast<std::int64_t>(ConfigJSON::Limits::zonesPerLayout))
            run_({.kind = Kind::move, .zone = static_cast<int>(item.tag)});
        break;
    case MenuAction::fillFromMenu:
        run_({.kind = Kind::fill});
        break;
    case MenuAction::arrangeNow:
        run_({.kind = Kind::arrange});
        break;
    case MenuAction::stopSharing:
        run_({.kind = Kind::stopShare});
        break;
    case MenuAction::shareFromMenu:
        share(item);
        break;
    case MenuAction::setRuleFromMenu:
        setRule(item);
        break;
    case MenuAction::setDisplayLayout:
        setDisplayLayout(item);
        break;
    case MenuAction::grantAccess:
        run_({.kind = Kind::settings, .tab = SettingsTab::general});
        parts_.permission.request();
        break;
    case MenuAction::toggleDrag:
        // The new value comes from the configuration at the time of the choice, not from the mark
        // the item showed.
        run_({.kind = Kind::drag, .on = !parts_.store.config().dragEnabled});
        break;
    case MenuAction::openSettings:
        run_({.kind = Kind::settings});
        break;
    case MenuAction::checkForUpdates:
        parts_.updates.checkNow();
        break;
    case MenuAction::quit:
        quit_();
        break;
    }
}

void StatusMenu::share(const MenuItem& item) {
    const auto* pair = pairOfStrings(item);
    if (!pair) return;
    int index = 0;
    const std::string& text = (*pair)[1];
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), index);
    // The whole text must be a number: "2" passes, while "2x" stops early and an empty text gives
    // an error. Anything else that is negative or beyond the zone limit is dropped as well.
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || index < 0 ||
        index >= static_cast<int>(ConfigJSON::Limits::zonesPerLayout))
        return;
    // Commands count zones from 1, so index 2 becomes zone 3. The toggle lets a choice of the zone
    // already shared end the share.
    run_({.kind = control::Command::Kind::share, .zone = index + 1, .displayKey = (*pair)[0], .toggle = true});
}

void StatusMenu::setDisplayLayout(const MenuItem& item) {
    const auto* pair = pairOfStrings(item);
    if (!pair) return;
    const std::string& choice = (*pair)[1];
    control::Command command{.kind = control::Command::Kind::layout, .displayKey = (*pair)[0], .layout = choice};
    // The menu names a layout by its id: two layouts may share a name.
    if (choice != DisplaysTab::followDefault && choice != TessadexConfig::off) command.layoutId = choice;
    // The default and off choices go out without a layoutId.
    run_(command);
}

// Works in two steps: the store is changed first, then the engine is asked for the resulting rule
// and applies it to the app's open windows. The order matters, as the rule looked up must be the
// one just written.
void StatusMenu::setRule(const MenuItem& item) {
    const auto* app = std::get_if<platform::RunningApplication>(&item.representedObject);
    if (!app || !app->bundleIdentifier) return;
    const std::string bundleID = *app->bundleIdentifier;
    const std::int64_t zone = item.tag;
    parts_.store.update([&](TessadexConfig& c) {
        if (zone == 0) {
            // Removes every rule for the app, so that no later duplicate takes effect once the
            // first is gone.
            std::erase_if(c.rules, [&](const AppRule& r) { return r.bundleID == bundleID; });
            return;
        }
        auto existing =
            std::find_if(c.rules.begin(), c.rules.end(), [&](const AppRule& r) { return r.bundleID == bundleID; });
        if (existing != c.rules.end()) {
            // Only the zone and the enabled flag change, so the rest of the existing rule is kept.
            // Choosing a zone turns a disabled rule on again.
            existing->zoneNumber = zone;
            existing->enabled = true;
            return;
        }
        AppRule rule;
        rule.bundleID = bundleID;
        // An app without a name is listed under its bundle identifier, as in the submenu's title.
        rule.appName = app->localizedName.empty() ? bundleID : app->localizedName;
        rule.zoneNumber = zone;
        c.rules.push_back(std::move(rule));
    });
    // After a removal there is no rule to apply, and the windows stay where they are.
    if (zone <= 0) return;
    if (const auto rule = parts_.ruleEngine.rule(bundleID))
        for (const auto& window : parts_.windows.ofApplication(app->processIdentifier))
            parts_.ruleEngine.apply(*rule, window);
}

} // namespace tessadex
