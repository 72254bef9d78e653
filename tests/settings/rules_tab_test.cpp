/*
 * Checks the tab that edits application rules: its menu of running applications, the rows for
 * existing rules, and the commands that add, change, remove or apply them. The fixture wires the
 * tab to a store, a rule engine and a simulated desktop with two displays, and edits are read back
 * from the store. The menu is a snapshot, renewed by appear(), by launches while the tab shows and
 * by adding a running app, whereas rows follow the store. setRules() and assignZones() write to
 * the store directly and so act like edits made outside the tab.
 */
#include "settings/rules_tab.h"

#include "geometry/geometry.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_desktop_entries.h"
#include "rules/rule_engine.h"
#include "support/printing.h"
#include "support/screens.h"
#include "support/sim_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using platform::DesktopEntry;
using platform::RunningApplication;
using testing_support::rowName;

const auto display = testing_support::numberedDisplay;
// Side has no layout; Wide, to its right, is ultrawide and gets "Wide Centre 25/50/25".
const platform::Screen side = display({0, 0, 1920, 1080}, {0, 0, 1920, 1055}, "Side", 1);
const platform::Screen wide = display({1920, 0, 3440, 1440}, {1920, 0, 3440, 1415}, "Wide", 2);

RunningApplication app(std::optional<std::string> id, std::string name, platform::Pid pid) {
    return {std::move(id), std::move(name), pid};
}

AppRule rule(std::string bundleID, std::int64_t zone = 1, std::optional<std::string> displayKey = {},
             bool enabled = true) {
    AppRule r;
    r.bundleID = bundleID;
    r.appName = bundleID;
    r.zoneNumber = zone;
    r.displayKey = std::move(displayKey);
    r.enabled = enabled;
    return r;
}

std::vector<std::string> titles(const Picker& picker) {
    std::vector<std::string> result;
    for (const auto& item : picker.items) result.push_back(item.title);
    return result;
}

class RulesTabTest : public ::testing::Test {
protected:
    RulesTabTest() {
        desktop.displays.set({side, wide});
        // Needs the displays to be set already: it records Side and Wide among the known displays,
        // which the display picker offers later.
        store.rememberConnectedDisplays();
        entries.entries = {{"debian-xterm.desktop", "XTerm", "XTerm", "mini.xterm"},
                           {"org.gnome.gedit.desktop", "Gedit", "Text Editor", "org.gnome.gedit"}};
        tab.onChange([this] { ++redraws; });
    }

    const std::vector<AppRule>& rules() const { return store.config().rules; }
    std::vector<std::string> menu() const {
        std::vector<std::string> result;
        for (const auto& running : tab.runningApps()) result.push_back(RulesTab::menuTitle(running));
        return result;
    }
    void setRules(std::vector<AppRule> rules) {
        store.update([&](TessadexConfig& c) { c.rules = std::move(rules); });
    }
    // A layout of n full-width stripes, assigned to the display key.
    void assignZones(const std::string& key, std::size_t n) {
        store.update([&](TessadexConfig& c) {
            ZoneLayout layout{Uuid::random(), "Stripes", {}};
            // The casts keep the division from being done in integers, which would make every
            // stripe start at 0. With n = 4 the stripes start at 0, 0.25, 0.5 and 0.75. With n = 0
            // the loop does not run and the key gets a layout without zones.
            for (std::size_t i = 0; i < n; ++i)
                layout.zones.push_back({Uuid::random(), {0, double(i) / double(n), 1, 1.0 / double(n)}});
            c.layouts.push_back(layout);
            c.displayAssignments[key] = layout.id.string();
        });
    }

    testing_support::SimSystem system;
    sim::SimDesktop& desktop = system.desktop;
    ConfigStore store{desktop.platform};
    RuleEngine engine{desktop.platform, store, system.windows, system.displays};
    sim::SimDesktopEntries entries;
    // The last argument is the program's own identifier, which keeps it off its menu.
    RulesTab tab{store, engine, desktop.workspace, entries, desktop.notifications, "Tessadex"};
    int redraws = 0;
};

// --- The "Add Running App" menu --------------------------------------------------

struct MenuRow {
    std::string name;
    std::vector<RunningApplication> running;
    std::vector<AppRule> rules;
    std::vector<std::string> expected;
};

class RunningAppsMenu : public RulesTabTest, public ::testing::WithParamInterface<MenuRow> {};

TEST_P(RunningAppsMenu, KeepsOrdinaryUnruledOtherApplicationsSortedByCodePoints) {
    for (const auto& running : GetParam().running) desktop.workspace.addRunning(running);
    setRules(GetParam().rules);
    tab.appear();
    EXPECT_EQ(menu(), GetParam().expected);
}

// Sorting compares code points, so B (66) comes before a (97). The key is the name and not the
// title shown: an application with an empty name sorts first and appears under its identifier, as
// Zed does before XTerm. A disabled rule hides its application just as an enabled one does.
INSTANTIATE_TEST_SUITE_P(
    Rows, RunningAppsMenu,
    ::testing::Values(
        MenuRow{"upperCaseBeforeLowerCase",
                {app("a.alpha", "alpha", 1), app("b.beta", "Beta", 2), app("c.charlie", "Charlie", 3)},
                {},
                {"Beta", "Charlie", "alpha"}},
        MenuRow{
            "withoutIdentifierSkipped", {app(std::nullopt, "Nameless", 1), app("XTerm", "XTerm", 2)}, {}, {"XTerm"}},
        MenuRow{"ownProgramNeverListed", {app("Tessadex", "Tessadex", 1), app("XTerm", "XTerm", 2)}, {}, {"XTerm"}},
        MenuRow{"ruledSkippedEvenWhenDisabled",
                {app("XTerm", "XTerm", 1), app("Gedit", "Gedit", 2), app("Firefox", "Firefox", 3)},
                {rule("XTerm"), rule("Gedit", 1, {}, false)},
                {"Firefox"}},
        MenuRow{
            "emptyNameFirstByIdentifierTitle", {app("XTerm", "XTerm", 1), app("Zed", "", 2)}, {}, {"Zed", "XTerm"}}),
    rowName<MenuRow>);

TEST_F(RulesTabTest, EqualNamesKeepTheWorkspaceOrderOfTheirIdentifiers) {
    desktop.workspace.addRunning(app("XTerm", "Term", 1));
    // By identifier UXTerm would come before XTerm, so the expected order can only come from the
    // order in which they were added.
    desktop.workspace.addRunning(app("UXTerm", "Term", 2));
    tab.appear();
    ASSERT_EQ(tab.runningApps().size(), 2u);
    EXPECT_EQ(tab.runningApps()[0].bundleIdentifier, "XTerm");
    EXPECT_EQ(tab.runningApps()[1].bundleIdentifier, "UXTerm");
}

TEST_F(RulesTabTest, LaunchesRefreshTheMenuOnlyWhileTheTabShows) {
    EXPECT_TRUE(tab.runningApps().empty()) << "empty until first shown";
    tab.appear();
    desktop.workspace.launch(app("XTerm", "XTerm", 10));
    desktop.queue.runPending();
    EXPECT_EQ(menu(), (std::vector<std::string>{"XTerm"}));

    tab.disappear();
    // Launched while the tab is hidden, so it is missed until appear() takes a new list.
    desktop.workspace.launch(app("Gedit", "Gedit", 11));
    desktop.queue.runPending();
    EXPECT_EQ(menu(), (std::vector<std::string>{"XTerm"}));
    // An application that quit stays until the next refresh.
    desktop.workspace.terminate(10);
    desktop.queue.runPending();
    tab.appear();
    EXPECT_EQ(menu(), (std::vector<std::string>{"Gedit"}));
}

// --- Adding and deleting ---------------------------------------------------------

TEST_F(RulesTabTest, AddingARunningAppMakesOneDefaultRuleAndTakesItOffTheMenu) {
    desktop.workspace.addRunning(app("XTerm", "XTerm", 1));
    desktop.workspace.addRunning(app("Gedit", "", 2));
    tab.appear();
    EXPECT_FALSE(tab.hasRules());

    // Index 1, because Gedit has an empty name here and sorts before XTerm.
    tab.addRunningApp(tab.runningApps().at(1)); // XTerm
    tab.addRunningApp(app("XTerm", "XTerm again", 1));
    tab.addRunningApp(app("Gedit", "", 2)); // no name: named by its identifier
    tab.addRunningApp(app(std::nullopt, "Nameless", 3));

    ASSERT_EQ(rules().size(), 2u);
    EXPECT_EQ(rules()[0].bundleID, "XTerm");
    EXPECT_EQ(rules()[0].appName, "XTerm");
    EXPECT_EQ(rules()[0].zoneNumber, 1);
    EXPECT_EQ(rules()[0].displayKey, std::nullopt);
    EXPECT_TRUE(rules()[0].enabled);
    EXPECT_EQ(rules()[1].appName, "Gedit");
    EXPECT_NE(rules()[0].id, rules()[1].id);
    EXPECT_TRUE(tab.hasRules());
    // Adding refreshes the menu at once, unlike removing a rule.
    EXPECT_TRUE(tab.runningApps().empty());
}

TEST_F(RulesTabTest, ChoosingInstalledAppsAddsEachIdentifierOnceAndSkipsOnesWithout) {
    setRules({rule("Gedit", 3, {}, false)});
    // Of these four entries only one makes a rule: XTerm is chosen twice, Gedit already has a
    // rule, and the last has an empty identifier.
    tab.addChosen({entries.entries[0], entries.entries[0], entries.entries[1], {"odd.desktop", "", "Odd", ""}});
    ASSERT_EQ(rules().size(), 2u);
    EXPECT_EQ(rules()[0].zoneNumber, 3) << "the existing rule is left as it was";
    EXPECT_EQ(rules()[1].bundleID, "XTerm");
    EXPECT_EQ(rules()[1].appName, "XTerm");
    EXPECT_EQ(tab.installedApplications(), entries.entries);
}

TEST_F(RulesTabTest, DeletingARuleListsItsAppAgainAtTheNextRefresh) {
    desktop.workspace.addRunning(app("XTerm", "XTerm", 1));
    tab.appear();
    tab.addRunningApp(tab.runningApps().at(0));
    EXPECT_TRUE(tab.runningApps().empty());

    auto rows = tab.rows();
    ASSERT_EQ(rows.size(), 1u);
    rows[0].remove();
    EXPECT_FALSE(tab.hasRules());
    EXPECT_TRUE(tab.runningApps().empty()) << "not before the next refresh";
    tab.appear();
    EXPECT_EQ(menu(), (std::vector<std::string>{"XTerm"}));
}

TEST_F(RulesTabTest, RulesEditedElsewhereRedrawTheTab) {
    // The tab is not shown in this test, so the redraws come from the store's changes alone, one
    // per update.
    redraws = 0;
    setRules({rule("XTerm")});
    EXPECT_EQ(redraws, 1);
    store.update([](TessadexConfig& c) { c.rules[0].zoneNumber = 2; });
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(tab.rows().at(0).rule().zoneNumber, 2);
}

// --- Rows ------------------------------------------------------------------------

TEST_F(RulesTabTest, IconsComeFromTheMatchingDesktopEntryElseTheGenericOne) {
    // An exact match, one that differs only in case, and one without an entry. The last two get an
    // empty icon name, which stands for the generic icon.
    setRules({rule("XTerm"), rule("xterm"), rule("Unknown")});
    tab.appear();
    const auto rows = tab.rows();
    EXPECT_EQ(rows[0].icon(), "mini.xterm");
    EXPECT_EQ(rows[1].icon(), "") << "identifiers match exactly, as the rule engine matches them";
    EXPECT_EQ(rows[2].icon(), "");
}

// zonesOnKey may be set only together with displayKey, which the test then dereferences. No value
// leaves the key without an assignment, whereas 0 assigns a layout that has no zones.
struct ZoneCountRow {
    std::string name;
    std::optional<std::string> displayKey;
    std::optional<std::size_t> zonesOnKey; // a layout of that many zones assigned to the key
    bool ultrawideDefault;                 // whether the ultrawide default stays
    std::int64_t zoneNumber;
    std::int64_t expectedCount;
    std::vector<std::string> expectedChoices; // first and last
};

class ZoneCount : public RulesTabTest, public ::testing::WithParamInterface<ZoneCountRow> {};

TEST_P(ZoneCount, FollowsTheDestinationElseTheRememberedLayoutElseNine) {
    const auto& row = GetParam();
    // Without this default Wide has no layout either, so a rule without a destination finds no
    // display with zones and the count falls back to nine.
    if (!row.ultrawideDefault) store.update([](TessadexConfig& c) { c.defaultUltrawideLayoutID.reset(); });
    if (row.zonesOnKey) assignZones(*row.displayKey, *row.zonesOnKey);
    setRules({rule("XTerm", row.zoneNumber, row.displayKey)});
    const auto rows = tab.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].zoneCount(), row.expectedCount);
    const auto picker = rows[0].zonePicker();
    EXPECT_EQ(picker.label, "Zone");
    EXPECT_EQ(picker.width, 110);
    EXPECT_EQ(picker.items.front().title, row.expectedChoices.front());
    EXPECT_EQ(picker.items.back().title, row.expectedChoices.back());
    EXPECT_EQ(picker.selected, std::to_string(row.zoneNumber));
}

// A rule without a display key skips Side, which has no layout, and counts the 3 zones of Wide. A
// disconnected display uses its assigned layout, then the ultrawide default, then nine. A layout
// with no zones counts as one, so the picker still offers zone 1. A stored zone outside the count
// is added as a choice: 12 with 4 zones becomes the last item, and so does 0, which comes after
// the ordinary choices and not before them.
INSTANTIATE_TEST_SUITE_P(
    Rows, ZoneCount,
    ::testing::Values(
        // Wide is connected and ultrawide: its default layout has 3 zones.
        ZoneCountRow{"connectedDestination", "16-2-2", std::nullopt, true, 1, 3, {"1", "3"}},
        ZoneCountRow{"firstZonedDisplay", std::nullopt, std::nullopt, true, 2, 3, {"1", "3"}},
        ZoneCountRow{"noDestinationNoDisplay", std::nullopt, std::nullopt, false, 1, 9, {"1", "9"}},
        ZoneCountRow{"disconnectedWithLayout", "16-9-9", 4, false, 1, 4, {"1", "4"}},
        ZoneCountRow{"disconnectedUsesUltrawideDefault", "16-9-9", std::nullopt, true, 1, 3, {"1", "3"}},
        ZoneCountRow{"disconnectedWithoutLayout", "16-9-9", std::nullopt, false, 1, 9, {"1", "9"}},
        ZoneCountRow{"layoutWithoutZonesCountsOne", "16-9-9", 0, false, 1, 1, {"1", "1"}},
        ZoneCountRow{"zoneBeyondTheLayoutStaysSelectable", "16-9-9", 4, false, 12, 4, {"1", "12"}},
        ZoneCountRow{"handEditedHugeNumberOfferedAlone", "16-9-9", 4, false, 1000000000000, 4, {"1", "1000000000000"}},
        ZoneCountRow{"handEditedZeroOfferedAlone", "16-9-9", 4, false, 0, 4, {"1", "0"}}),
    rowName<ZoneCountRow>);

TEST_F(RulesTabTest, TheDeleteButtonIsCalledAfterTheRulesApp) {
    setRules({rule("XTerm", 1, "16-9-9")});
    EXPECT_EQ(tab.rows().at(0).removeTitle(), "Remove rule for XTerm");
}

TEST_F(RulesTabTest, AHugeZoneNumberOffersAtMostTheCapPlusItself) {
    setRules({rule("XTerm", 1000000000000, "16-9-9")});
    // The regular choices stop at RuleRow::mostZonesOffered and the stored number is added as one
    // more. Counting all the way up would build a list of 1000000000000 items.
    EXPECT_EQ(tab.rows().at(0).zonePicker().items.size(), std::size_t(RuleRow::mostZonesOffered) + 1);
}

TEST_F(RulesTabTest, DisplayChoicesAreTheRememberedDisplaysByNameAfterFirstDisplayWithZones) {
    // Names in mixed case and out of order: the picker sorts by code points, so beamer in lower
    // case comes after Wide.
    store.update([](TessadexConfig& c) {
        c.knownDisplays["16-7-7"] = "beamer";
        c.knownDisplays["16-8-8"] = "Atelier";
    });
    setRules({rule("XTerm", 1, "16-8-8")});
    auto row = tab.rows().at(0);
    const auto picker = row.displayPicker();
    EXPECT_EQ(picker.label, "Display");
    EXPECT_EQ(picker.width, 250);
    EXPECT_EQ(titles(picker),
              (std::vector<std::string>{"First display with zones", "Atelier", "Side", "Wide", "beamer"}));
    EXPECT_EQ(picker.items[0].value, "");
    EXPECT_EQ(picker.items[1].value, "16-8-8");
    EXPECT_EQ(picker.selected, "16-8-8");

    row.chooseDisplay("16-2-2");
    EXPECT_EQ(rules()[0].displayKey, "16-2-2");
    // The empty value belongs to the first choice and clears the key, so the rule holds no display
    // rather than an empty string.
    row.chooseDisplay("");
    EXPECT_EQ(rules()[0].displayKey, std::nullopt);
    EXPECT_EQ(row.displayPicker().selected, "");
}

TEST_F(RulesTabTest, ARuleWhoseDisplayIsGoneShowsNoDisplayAndOffersNineZones) {
    store.update([](TessadexConfig& c) { c.defaultUltrawideLayoutID.reset(); });
    setRules({rule("XTerm", 5, "16-4-4")}); // never seen, or forgotten
    const auto row = tab.rows().at(0);
    // No selection at all, which differs from the empty value that selects the first choice.
    EXPECT_EQ(row.displayPicker().selected, std::nullopt);
    EXPECT_EQ(row.zoneCount(), 9);
    EXPECT_EQ(row.zonePicker().selected, "5");
}

TEST_F(RulesTabTest, RowChangesWriteTheWholeRuleBack) {
    setRules({rule("XTerm", 1, "16-2-2"), rule("Gedit")});
    const AppRule untouched = rules()[1];
    auto row = tab.rows().at(0);
    row.setEnabled(false);
    // The second change through the same row must not undo the first: writing back a copy of the
    // rule taken when the row was made would enable it again.
    row.chooseZone(3);
    EXPECT_EQ(rules()[0].enabled, false);
    EXPECT_EQ(rules()[0].zoneNumber, 3);
    EXPECT_EQ(rules()[0].displayKey, "16-2-2");
    EXPECT_EQ(rules()[1], untouched);
}

TEST_F(RulesTabTest, ARuleThatVanishedMeanwhileEditsNothing) {
    setRules({rule("XTerm")});
    auto row = tab.rows().at(0);
    setRules({});
    // The row outlives its rule here. Its edits must neither fail nor bring the rule back.
    row.setEnabled(false);
    row.chooseZone(4);
    EXPECT_TRUE(rules().empty());
}

TEST_F(RulesTabTest, TheSwitchesAreBoundToTheRuleEngineSettings) {
    tab.applyRulesToNewWindows().set(false);
    tab.arrangeOnDisplayChange().set(false);
    EXPECT_FALSE(store.config().applyRulesToNewWindows);
    EXPECT_FALSE(store.config().arrangeOnDisplayChange);
    EXPECT_FALSE(tab.applyRulesToNewWindows().get());
}

TEST_F(RulesTabTest, ArrangeNowMovesEveryRuledWindowIntoItsZone) {
    desktop.workspace.addRunning(app("XTerm", "XTerm", 1));
    setRules({rule("XTerm", 2, "16-2-2")});
    // Process 1 is XTerm from above, which ties the window to the rule. It opens on Side, so it
    // has to move to the other display.
    const auto window = desktop.windows.open(1, {100, 100, 800, 600});
    tab.arrangeNow();
    const auto layout = store.layout(wide).value();
    // Zone numbers start at 1 and indexes at 0, so zone 2 is at(1). The expected frame is computed
    // with the configured gap by Geometry::frame() and not written out.
    const auto expected = Geometry::frame(layout.zones.at(1).rect, wide, store.config().gap);
    EXPECT_EQ(desktop.windows.frameOf(window), expected);
}

} // namespace
} // namespace tessadex
