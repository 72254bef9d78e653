/*
 * Drives StatusMenu against a simulated desktop and checks both what it lists and what its items
 * do. A test first sets up displays, windows and configuration, since the menu reflects the state
 * at the moment it is opened, then picks items from that list by title and hands them to perform.
 * Outcomes are read back from the config store, the zone share, the simulated desktop or the
 * counters kept by the fixture. Share and hot key work goes through the desktop queue, so those
 * tests run the queue before they look at the result.
 */
#include "app/status_menu.h"

#include "app/shortcuts.h"
#include "config/config_store.h"
#include "config/layout_templates.h"
#include "geometry/geometry.h"
#include "platform/sim/sim_desktop.h"
#include "rules/rule_engine.h"
#include "share/zone_share.h"
#include "windows/hot_key_center.h"

#include "support/sim_commands.h"
#include "support/sim_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace tessadex {
namespace {

using platform::Modifier;
const platform::Modifiers ctrlAlt{Modifier::ctrl, Modifier::alt};

// The second rectangle leaves 25 units free at the top: for Main, 1080 high, it is {0, 25, 1920,
// 1055}. Vendor and model are set by hand so that the key a display has in the configuration is
// known in advance.
platform::Screen display(Rect frame, std::string name, std::uint32_t number) {
    auto s = sim::makeScreen(frame, {frame.x, frame.y + 25, frame.width, frame.height - 25}, std::move(name), number);
    s.vendor = 16;
    s.model = number;
    return s;
}

const platform::Screen mainDisplay = display({0, 0, 1920, 1080}, "Main", 1);
// Begins with the vendor and model that display() sets for Main, 16 and 1. Change them together,
// or the assignments stored under this key no longer reach the display.
const std::string mainKey = "16-1-0";
constexpr platform::Pid editorPid = 300;
const platform::RunningApplication editor{"org.example.editor", "Editor", editorPid};

// Member order matters here: members are built from top to bottom, and the later ones take
// references to the earlier ones. The menu comes last because it needs nearly all of them, and for
// the same reason it is destroyed first.
class StatusMenuTest : public ::testing::Test {
protected:
    // Runs after all members exist, so the displays are set while the store and the engine are
    // already alive. The editor is frontmost but has no window yet; tests that need one call
    // focusedWindow().
    StatusMenuTest() {
        desktop.displays.set({mainDisplay});
        desktop.workspace.addRunning(editor);
        desktop.workspace.frontmost = editorPid;
    }

    // Stores a copy of the template's layout and points Main at its identifier within one update,
    // so no configuration is ever stored in which the assignment names a layout that is not there.
    // The name must be that of an existing template, because the lookup result is dereferenced
    // unchecked.
    void assign(const char* templateName) {
        const ZoneLayout layout = LayoutTemplates::layout(*LayoutTemplates::named(templateName));
        store.update([&](TessadexConfig& c) {
            c.layouts.push_back(layout);
            c.displayAssignments[mainKey] = layout.id.string();
        });
    }

    // The window lies within Main and belongs to the frontmost editor. The identifier is returned
    // so that a test can ask for the window's frame later.
    platform::WindowId focusedWindow() {
        const auto window = desktop.windows.open(editorPid, {100, 100, 500, 400});
        desktop.windows.focus(window);
        return window;
    }

    // Builds a new list on every call. Lists taken earlier keep their old marks and enabled flags,
    // so tests open the menu again after a change.
    std::vector<MenuItem> open() const { return menu.menuNeedsUpdate(); }

    // Searches depth first: an item's own title, then its submenu, then the next sibling. "Zone 1"
    // can occur in the main list and in two submenus, and the earliest one wins, so tests that
    // want a particular one search that submenu alone. The pointer leads into the given vector and
    // must not outlive it.
    static const MenuItem* find(const std::vector<MenuItem>& items, const std::string& title) {
        for (const auto& i : items) {
            if (i.title == title) return &i;
            if (const MenuItem* inner = find(i.submenu, title)) return inner;
        }
        return nullptr;
    }
    // The item a test goes on to use: a missing one fails the test, not the process.
    static const MenuItem& item(const std::vector<MenuItem>& items, const std::string& title) {
        // The reference points into the caller's list. With item(open(), ...) that list is a
        // temporary which dies at the end of the statement, so tests copy a submenu out before
        // they use it further.
        if (const MenuItem* found = find(items, title)) return *found;
        throw std::runtime_error("no menu item titled " + title);
    }
    // Lists one level only; submenus are checked by a call of their own. Separators become "---"
    // so that their position is compared too.
    static std::vector<std::string> titles(const std::vector<MenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.separator ? "---" : i.title);
        return out;
    }

    testing_support::SimSystem system;
    sim::SimDesktop& desktop = system.desktop;
    ConfigStore store{desktop.platform};
    HotKeyCenter hotKeys{desktop.hotkeys};
    RuleEngine engine{desktop.platform, store, system.windows, system.displays};
    ZoneShare share{desktop.platform, store, system.displays};
    testing_support::SimCommands commands{system, store, engine, share};
    // An alias into commands, so it has to be declared after it.
    std::vector<std::optional<SettingsTab>>& settingsShown = commands.settingsShown;
    Shortcuts shortcuts{desktop.platform, store, hotKeys, commands.runner()};
    int quits = 0;
    // Quitting is passed in as a callback, which lets a test count it while the process goes on.
    // "tessadex" is the identifier by which the menu recognises its own program among the running
    // ones.
    StatusMenu menu{{desktop.platform, store, commands.windows, shortcuts, engine, share, system.windows,
                     system.displays, system.permission, system.updates},
                    "tessadex",
                    commands.runner(),
                    [this] { ++quits; }};
};

TEST_F(StatusMenuTest, WithoutZonesEverySectionSaysSo) {
    // The default configuration gives a 16:9 display no layout.
    const auto items = open();
    // Comparing the whole list pins the order of the sections and the place of each separator, not
    // just the presence of the items.
    EXPECT_EQ(titles(items),
              (std::vector<std::string>{"No display has zones", "Fill Display", "Arrange Windows by App Rules", "---",
                                        "Share Zone in Video Call", "---", "Always Open Editor In", "Layout for Main",
                                        "---", "Snap While Dragging (hold Shift)", "Settings…", "Check for Updates…",
                                        "---", "Quit Tessadex"}));
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(titles(item(items, "Share Zone in Video Call").submenu),
              (std::vector<std::string>{"No display has zones", "---",
                                        "Ctrl+Alt+Shift+1–9 shares a zone on the active display"}));
    // Zones 1 to 3 are offered even though no display has a layout, so a rule can be made before
    // there are any zones.
    EXPECT_EQ(titles(item(items, "Always Open Editor In").submenu),
              (std::vector<std::string>{"Zone 1", "Zone 2", "Zone 3", "---", "No Rule"}));
    EXPECT_TRUE(item(items, "No Rule").on);
}

// The heading takes index 0, so zone n sits at index n, with n as its tag and its digit as the
// key.
TEST_F(StatusMenuTest, ZonesOfTheFocusedWindowsDisplay) {
    assign("Thirds");
    focusedWindow();
    const auto items = open();
    EXPECT_EQ(items[0].title, "Thirds — Main");
    EXPECT_FALSE(items[0].enabled);
    for (int n = 1; n <= 3; ++n) {
        const MenuItem& zone = items[static_cast<size_t>(n)];
        EXPECT_EQ(zone.title, "Zone " + std::to_string(n));
        EXPECT_EQ(zone.tag, n);
        EXPECT_EQ(zone.key, std::to_string(n));
        EXPECT_EQ(zone.modifiers, ctrlAlt);
        EXPECT_TRUE(zone.enabled);
    }
    EXPECT_EQ(item(items, "Fill Display").key, "Return");
    EXPECT_EQ(item(items, "Fill Display").modifiers, ctrlAlt);
    EXPECT_EQ(item(items, "Quit Tessadex").key, "Q");
    EXPECT_EQ(item(items, "Quit Tessadex").modifiers, platform::Modifiers{Modifier::ctrl});
    EXPECT_EQ(item(items, "Settings…").key, ",");
    EXPECT_FALSE(item(items, "Arrange Windows by App Rules").enabled); // no rules yet
    store.update([](TessadexConfig& c) { c.rules.push_back(AppRule{}); });
    // The menu has to be opened again: the list held in items was built before the rule was added.
    EXPECT_TRUE(item(open(), "Arrange Windows by App Rules").enabled);
}

TEST_F(StatusMenuTest, ZonesPastNineHaveNoKeyEquivalent) {
    ZoneLayout twelve;
    twelve.name = "Twelve";
    // Twelve columns side by side, each 1/12 of the width; zone 4, at i = 3, starts at 0.25.
    for (int i = 0; i < 12; ++i) twelve.zones.push_back({Uuid::random(), {i / 12.0, 0, 1 / 12.0, 1}});
    store.update([&](TessadexConfig& c) {
        c.layouts.push_back(twelve);
        c.displayAssignments[mainKey] = twelve.id.string();
    });
    const auto items = open();
    EXPECT_EQ(item(items, "Zone 9").key, "9");
    // A key equivalent is a single digit, so zone 9 is the last to have one and later zones carry
    // an empty key.
    for (const char* title : {"Zone 10", "Zone 11", "Zone 12"}) EXPECT_EQ(item(items, title).key, "");
}

TEST_F(StatusMenuTest, LongListsAreCutWithACountOfWhatIsLeftOut) {
    ZoneLayout many;
    many.name = "Many";
    for (int i = 0; i < 1000; ++i) many.zones.push_back({Uuid::random(), {0, 0, 0.5, 0.5}});
    store.update([&](TessadexConfig& c) {
        // Resizing to 99, whatever number of layouts the defaults hold, and adding one makes
        // exactly 100. With 30 listed, 70 are left for the closing line.
        c.layouts.resize(99);
        c.layouts.push_back(many);
        c.displayAssignments[mainKey] = many.id.string();
    });
    focusedWindow();
    const auto items = open();
    std::vector<std::string> zones;
    for (std::size_t n = 1; n <= StatusMenu::listedZones; ++n) zones.push_back("Zone " + std::to_string(n));
    // Appends tail to list. Both are taken by value, so zones stays intact for the comparisons
    // that follow.
    const auto cut = [](std::vector<std::string> list, std::vector<std::string> tail) {
        list.insert(list.end(), tail.begin(), tail.end());
        return list;
    };
    const auto all = titles(items);
    // Skips the heading at index 0 and takes 22 items: 20 zones at 1 to 20, the count line at 21
    // and "Fill Display" at 22. The count is 1000 - 20 = 980.
    const std::vector<std::string> section(all.begin() + 1, all.begin() + 23);
    EXPECT_EQ(section, cut(zones, {"… 980 more zones", "Fill Display"}));
    EXPECT_FALSE(items[21].enabled);
    EXPECT_EQ(titles(item(items, "Share Zone in Video Call").submenu),
              cut({"Main"},
                  cut(zones, {"… 980 more zones", "---", "Ctrl+Alt+Shift+1–9 shares a zone on the active display"})));
    EXPECT_EQ(titles(item(items, "Always Open Editor In").submenu), cut(zones, {"… 980 more zones", "---", "No Rule"}));
    const auto& layouts = item(items, "Layout for Main").submenu;
    // Three entries come before the layouts, then the 30 listed ones and the count line, 34 in
    // all. It is an ASSERT because back() below needs a list that isn't empty.
    ASSERT_EQ(layouts.size(), 3 + StatusMenu::listedLayouts + 1);
    EXPECT_EQ(layouts.back().title, "… 70 more layouts");
    EXPECT_FALSE(layouts.back().enabled);
}

TEST_F(StatusMenuTest, UntrustedLeadsWithGrantPermissionAndDisablesWindowCommands) {
    assign("Halves");
    desktop.windows.trusted = false;
    const auto items = open();
    EXPECT_EQ(items[0].title, "Grant Permission…");
    EXPECT_TRUE(items[1].separator);
    // The permission item and its separator push the zone heading from index 0 to 2.
    EXPECT_EQ(items[2].title, "Halves — Main"); // the first display with zones
    EXPECT_FALSE(item(items, "Zone 1").enabled);
    EXPECT_FALSE(item(items, "Fill Display").enabled);

    // One choice has two effects: settings open on the general tab, and the system prompt is asked
    // for once.
    menu.perform(items[0]);
    EXPECT_EQ(settingsShown, (std::vector<std::optional<SettingsTab>>{SettingsTab::general}));
    EXPECT_EQ(desktop.windows.prompts, 1);
}

TEST_F(StatusMenuTest, TakenShortcutsAreListed) {
    // The combinations must be taken before registerHotKeys() tries them, and the queue must run
    // before the menu is opened.
    desktop.hotkeys.heldElsewhere = {{'1', ctrlAlt}, {0xFF0D, ctrlAlt}}; // Ctrl+Alt+1 and Ctrl+Alt+Return
    shortcuts.registerHotKeys();
    desktop.queue.runPending();
    EXPECT_TRUE(find(open(), "In use by another app: Ctrl+Alt+1 Ctrl+Alt+Return"));
}

TEST_F(StatusMenuTest, NoRuleSubmenuForThisProgramOrAnAppWithoutIdentifier) {
    desktop.workspace.addRunning({"tessadex", "Tessadex", 400});
    desktop.workspace.frontmost = 400;
    EXPECT_FALSE(find(open(), "Always Open Tessadex In"));
    // Rules find their app by bundle identifier, so for an app without one there is nothing a rule
    // could store.
    desktop.workspace.addRunning({std::nullopt, "Anonymous", 401});
    desktop.workspace.frontmost = 401;
    EXPECT_FALSE(find(open(), "Always Open Anonymous In"));
}

TEST_F(StatusMenuTest, ChoosingAZoneReenablesTheRuleAndPlacesTheWindows) {
    assign("Thirds");
    const auto window = focusedWindow();
    AppRule disabledRule;
    disabledRule.bundleID = editor.bundleIdentifier.value();
    disabledRule.appName = "Old name";
    disabledRule.zoneNumber = 1;
    disabledRule.enabled = false;
    // Replaces the whole rule list, so the size check below shows whether the choice reused this
    // rule or added a second one.
    store.update([&](TessadexConfig& c) { c.rules = {disabledRule}; });

    auto submenu = item(open(), "Always Open Editor In").submenu;
    for (const auto& i : submenu) EXPECT_FALSE(i.on) << i.title; // a disabled rule marks nothing
    menu.perform(item(submenu, "Zone 2"));

    ASSERT_EQ(store.config().rules.size(), 1u);
    const AppRule& rule = store.config().rules[0];
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.zoneNumber, 2);
    // The existing rule is changed in place: it is enabled and gets the new zone, but keeps its
    // stored name although the app is now called "Editor".
    EXPECT_EQ(rule.appName, "Old name");
    const auto layout = *store.layout(mainDisplay);
    // Zone 2 is zones[1], as the vector counts from 0. The expected frame includes the configured
    // gap, and the window is already there without the queue being run.
    EXPECT_EQ(desktop.windows.frameOf(window), Geometry::frame(layout.zones[1].rect, mainDisplay, store.config().gap));
    EXPECT_TRUE(item(item(open(), "Always Open Editor In").submenu, "Zone 2").on);

    // This item comes from the list opened before the rule changed; it still acts on the rule as
    // it is now.
    menu.perform(item(submenu, "No Rule"));
    EXPECT_TRUE(store.config().rules.empty());
}

TEST_F(StatusMenuTest, ChoosingAZoneWithoutARuleAppendsOne) {
    // The first entry is "Zone 1". Main has no layout here, so only the stored rule can be
    // checked, not a window's place.
    menu.perform(item(open(), "Always Open Editor In").submenu.front());
    ASSERT_EQ(store.config().rules.size(), 1u);
    const AppRule& rule = store.config().rules[0];
    EXPECT_EQ(rule.bundleID, "org.example.editor");
    EXPECT_EQ(rule.appName, "Editor");
    EXPECT_EQ(rule.zoneNumber, 1);
    EXPECT_FALSE(rule.displayKey);
    EXPECT_TRUE(rule.enabled);
}

TEST_F(StatusMenuTest, WithoutAFocusedWindowTheLayoutIsForTheDisplayUnderThePointer) {
    // Side is shorter than Main and level with its bottom: its top is 56 below Main's.
    desktop.displays.set({mainDisplay, display({1920, 56, 1280, 1024}, "Side", 2)});
    // Opens the menu anew on each call, since the pointer moves in between, and gives "none"
    // instead of reading past the end when no such item exists.
    const auto layoutTitle = [&] {
        const auto items = open();
        const auto found =
            std::find_if(items.begin(), items.end(), [](const auto& i) { return i.title.starts_with("Layout for "); });
        return found == items.end() ? std::string("none") : found->title;
    };
    // Both points also catch a y axis taken from the wrong end. Flipped within 1080, 1070 becomes
    // 10, above Side's top at 56, and 40 becomes 1040, inside Side, so the two answers would swap.
    desktop.input.moveTo({2000, 1070}); // near Side's bottom
    EXPECT_EQ("Layout for Side", layoutTitle());
    desktop.input.moveTo({2000, 40}); // above Side: on no display, so the primary one
    EXPECT_EQ("Layout for Main", layoutTitle());
}

TEST_F(StatusMenuTest, LayoutChoicesAreStoredAndMarked) {
    // A copy, because the choices below change the configuration. It relies on Thirds being the
    // fourth default layout.
    const auto thirds = store.config().layouts[3];
    auto submenu = item(open(), "Layout for Main").submenu;
    EXPECT_TRUE(item(submenu, "Default").on);

    menu.perform(item(submenu, "Off"));
    EXPECT_EQ(store.config().displayAssignments.at(mainKey), "off");
    EXPECT_TRUE(item(item(open(), "Layout for Main").submenu, "Off").on);

    menu.perform(item(submenu, "Thirds"));
    EXPECT_EQ(store.config().displayAssignments.at(mainKey), thirds.id.string());
    EXPECT_TRUE(item(item(open(), "Layout for Main").submenu, "Thirds").on);

    // Default is stored as the absence of an entry, unlike Off, which is stored as the word "off".
    menu.perform(item(submenu, "Default"));
    EXPECT_FALSE(store.config().displayAssignments.contains(mainKey));

    MenuItem malformed = item(submenu, "Off");
    // Leaves the display key but drops the choice that should follow it. The map has no entry for
    // Main at this point, so a stray write would show.
    malformed.representedObject = std::vector<std::string>{mainKey};
    menu.perform(malformed);
    EXPECT_FALSE(store.config().displayAssignments.contains(mainKey));
}

TEST_F(StatusMenuTest, ShareItemsToggleAndShowTheRunningShare) {
    assign("Thirds");
    // The inner lookup narrows the search to the share submenu; from the top, "Zone 3" would find
    // the item that moves a window.
    menu.perform(item(item(open(), "Share Zone in Video Call").submenu, "Zone 3"));
    desktop.queue.advance(1);
    ASSERT_TRUE(share.session());
    // The session counts zones from 0, so Zone 3 has index 2.
    EXPECT_EQ(share.session()->zoneIndex, 2);

    const auto items = open();
    const MenuItem* stop = find(items, "Stop Sharing Zone 3");
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->key, "0");
    EXPECT_EQ(stop->modifiers, (platform::Modifiers{Modifier::ctrl, Modifier::alt, Modifier::shift}));
    const auto& submenu = item(items, "Share Zone in Video Call").submenu;
    EXPECT_EQ(titles(submenu)[0], "Main");
    EXPECT_TRUE(item(submenu, "Zone 3").on);
    EXPECT_FALSE(item(submenu, "Zone 2").on);

    menu.perform(item(submenu, "Zone 3")); // the marked item stops
    desktop.queue.advance(1);
    EXPECT_FALSE(share.session());

    MenuItem gone = item(submenu, "Zone 1");
    // These items carry a display key and a zone index as text. An unknown display must be
    // ignored, and so must "1x", which a lenient number parser would read as 1.
    gone.representedObject = std::vector<std::string>{"16-9-0", "0"}; // a display since disconnected
    menu.perform(gone);
    gone.representedObject = std::vector<std::string>{mainKey, "1x"};
    menu.perform(gone);
    // Gives a share that was wrongly started the time to appear before its absence is checked.
    desktop.queue.advance(1);
    EXPECT_FALSE(share.session());
}

TEST_F(StatusMenuTest, DragToggleSettingsUpdatesAndQuit) {
    store.update([](TessadexConfig& c) { c.dragModifier = DragModifier::option; });
    const auto items = open();
    // The title follows the configured modifier: option is shown as Alt, where the default shift
    // gives "hold Shift".
    const MenuItem* drag = find(items, "Snap While Dragging (hold Alt)");
    ASSERT_TRUE(drag);
    EXPECT_TRUE(drag->on);
    menu.perform(*drag);
    EXPECT_FALSE(store.config().dragEnabled);

    menu.perform(item(items, "Settings…"));
    // An empty tab means settings open without asking for a particular one, while the permission
    // item asks for general.
    EXPECT_EQ(settingsShown, (std::vector<std::optional<SettingsTab>>{std::nullopt}));
    menu.perform(item(items, "Check for Updates…"));
    EXPECT_EQ(desktop.workspace.activations, 1);
    menu.perform(item(items, "Quit Tessadex"));
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace tessadex
