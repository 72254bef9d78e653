/*
 * Runs the displays settings tab against a simulated desktop and a real config store. Choices made
 * through the tab land in the store's configuration, and the tests then read that configuration or
 * ask the tab for fresh rows and pickers. Two routes lead to a redraw: a change of configuration
 * and the notification that the screens changed. A display is matched by its key throughout, so
 * its assignment and remembered name outlast the connection until the tab forgets them.
 */
#include "settings/displays_tab.h"

#include "platform/sim/sim_desktop.h"
#include "support/printing.h"
#include "support/screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessadex {
namespace {

using testing_support::rowName;
using Kind = DisplaysTab::DefaultKind;

platform::Screen builtinScreen() {
    auto s = sim::makeScreen({0, 0, 1512, 982}, {0, 0, 1512, 950}, "Built-in Retina Display", 1);
    s.builtin = true;
    return s;
}
const platform::Screen wide =
    testing_support::numberedDisplay({1512, 0, 3440, 1440}, {1512, 0, 3440, 1415}, "LG Ultrawide", 2);

// Flattens a picker to its visible order. A divider becomes a dash, so a comparison also fails
// when the divider moves or goes missing.
std::vector<std::string> titles(const Picker& picker) {
    std::vector<std::string> result;
    for (const auto& item : picker.items) result.push_back(item.divider ? "—" : item.title);
    return result;
}

// Members are built in declaration order and the later ones refer to the earlier: the store needs
// the desktop, and the tab needs both. Keep that order when adding members.
class DisplaysTabTest : public ::testing::Test {
protected:
    DisplaysTabTest() {
        desktop.displays.set({builtinScreen(), wide});
        // Records the names of both displays before the redraw handler is installed, so nothing
        // this call triggers is counted and each test starts with redraws at 0.
        store.rememberConnectedDisplays();
        tab.onChange([this] { ++redraws; });
    }

    const TessadexConfig& config() const { return store.config(); }
    std::string layoutID(std::size_t index) const { return config().layouts.at(index).id.string(); }

    sim::SimDesktop desktop;
    ConfigStore store{desktop.platform};
    DisplaysTab tab{store, desktop.displays, desktop.notifications};
    int redraws = 0;
};

struct DetailRow {
    std::string name;
    Rect frame;
    std::string detail;
};

// Uses no fixture because detail() is static and works from the frame alone.
class DisplayDetail : public ::testing::TestWithParam<DetailRow> {};

TEST_P(DisplayDetail, GivesWholePointsAndTheRatioWithTwoDecimals) {
    EXPECT_EQ(DisplaysTab::detail(GetParam().frame), GetParam().detail);
}

// The origin plays no part. Points are cut, not rounded: 1920.9 × 1080.6 prints 1920 × 1080. The
// ratio is rounded to two decimals, so 3440 / 1440 = 2.388… gives 2.39. A height of 0 is replaced
// by 1 as the divisor, so 800 wide gives 800.00 and not infinity, while the printed height stays
// 0.
INSTANTIATE_TEST_SUITE_P(
    Frames, DisplayDetail,
    ::testing::Values(DetailRow{"ultrawide", {0, 0, 3440, 1440}, "3440 × 1440 pt · 2.39:1"},
                      DetailRow{"laptop", {0, 0, 1512, 982}, "1512 × 982 pt · 1.54:1"},
                      DetailRow{"fractionsDropped", {10, 20, 1920.9, 1080.6}, "1920 × 1080 pt · 1.78:1"},
                      DetailRow{"offsetOrigin", {-1920, 300, 1920, 1200}, "1920 × 1200 pt · 1.60:1"},
                      DetailRow{"zeroHeightDividesByOne", {0, 0, 800, 0}, "800 × 0 pt · 800.00:1"},
                      DetailRow{"portrait", {0, 0, 1080, 1920}, "1080 × 1920 pt · 0.56:1"}),
    rowName<DetailRow>);

TEST_F(DisplaysTabTest, ConnectedRowsFollowTheDisplayOrderWithKeyNameDetailAndKind) {
    const auto rows = tab.connected();
    // Stops the test on a wrong count, since the lines below index the rows directly.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              (DisplaysTab::DisplayRow{"builtin", "Built-in Retina Display", "1512 × 982 pt · 1.54:1", true, false}));
    EXPECT_EQ(rows[1], (DisplaysTab::DisplayRow{"16-2-2", "LG Ultrawide", "3440 × 1440 pt · 2.39:1", false, true}));
}

TEST_F(DisplaysTabTest, TheFirstItemNamesTheDefaultForTheDisplaysKindAndIsSelectedWithoutAnAssignment) {
    const auto laptop = tab.assignmentPicker("builtin", false);
    const auto ultrawide = tab.assignmentPicker("16-2-2", true);

    // Item 0 follows the default, item 1 is off, item 2 is the divider and the layouts start at
    // item 3. Hence items[3] below carries the identifier of layout 0.
    std::vector<std::string> expected{"Default (Off)", "Off", "—"};
    for (const auto& layout : config().layouts) expected.push_back(layout.name);
    EXPECT_EQ(titles(laptop), expected);
    EXPECT_EQ(laptop.label, "");
    EXPECT_EQ(laptop.width, 260);
    EXPECT_EQ(laptop.selected, "default");
    EXPECT_EQ(ultrawide.items[0].title, "Default (Wide Centre 25/50/25)");
    EXPECT_EQ(ultrawide.items[0].value, "default");
    EXPECT_EQ(ultrawide.items[1].value, "off");
    EXPECT_EQ(ultrawide.items[3].value, layoutID(0));
    EXPECT_EQ(ultrawide.selected, "default");
}

TEST_F(DisplaysTabTest, ChoosingOffOrALayoutStoresItAndTheFirstItemRemovesTheAssignment) {
    tab.chooseAssignment("builtin", "off");
    EXPECT_EQ(config().displayAssignments.at("builtin"), "off");
    EXPECT_EQ(tab.assignmentPicker("builtin", false).selected, "off");

    tab.chooseAssignment("builtin", layoutID(2));
    EXPECT_EQ(config().displayAssignments.at("builtin"), layoutID(2));
    EXPECT_EQ(tab.assignmentPicker("builtin", false).selected, layoutID(2));

    // Following the default is stored as the absence of an entry, so this erases the key and does
    // not write the word "default". The three choices so far differ from the state before them,
    // which gives three redraws.
    tab.chooseAssignment("builtin", "default");
    EXPECT_FALSE(config().displayAssignments.contains("builtin"));
    EXPECT_EQ(redraws, 3);
}

TEST_F(DisplaysTabTest, AnAssignmentToALayoutThatIsGoneSelectsNoItem) {
    // A fresh random identifier matches no layout. The picker must then report no selection, which
    // differs from "default", the answer for a display without any assignment.
    const std::string gone = Uuid::random().string();
    store.update([&](TessadexConfig& c) { c.displayAssignments["16-2-2"] = gone; });
    EXPECT_EQ(tab.assignmentPicker("16-2-2", true).selected, std::nullopt);
}

TEST_F(DisplaysTabTest, DefaultPickersOfferOffAndTheLayoutsAndWriteTheOptionalIdentifier) {
    const auto ultrawide = tab.defaultPicker(Kind::ultrawide);
    const auto other = tab.defaultPicker(Kind::other);
    EXPECT_EQ(ultrawide.label, "Ultrawide displays");
    EXPECT_EQ(other.label, "Other displays");
    EXPECT_EQ(titles(other).at(0), "Off");
    EXPECT_EQ(titles(other).at(1), "—");
    // There is no item for following a default here, so the extra two are off and the divider, and
    // the layouts start at item 2.
    EXPECT_EQ(other.items.size(), config().layouts.size() + 2);
    EXPECT_EQ(ultrawide.selected, layoutID(0));
    EXPECT_EQ(other.selected, "off");

    // Needs at least five starting layouts; layoutID() uses at(), so with fewer the test ends in
    // an exception and never reads past the end.
    tab.chooseDefault(Kind::other, layoutID(4));
    EXPECT_EQ(config().defaultOtherLayoutID, config().layouts[4].id);
    // Pickers are snapshots, so a new one is requested after each change to see the new title.
    EXPECT_EQ(tab.assignmentPicker("builtin", false).items[0].title, "Default (" + config().layouts[4].name + ")");

    tab.chooseDefault(Kind::other, "off");
    EXPECT_EQ(config().defaultOtherLayoutID, std::nullopt);
    EXPECT_EQ(tab.assignmentPicker("builtin", false).items[0].title, "Default (Off)");
}

TEST_F(DisplaysTabTest, RenamingALayoutRenamesItsItemsAndTheDefaultItemsThatNameIt) {
    // Only the name changes. Assignments and defaults refer to a layout by its identifier, so the
    // links hold and the new title appears in both kinds of picker.
    store.update([](TessadexConfig& c) { c.layouts[0].name = "Desk"; });
    EXPECT_EQ(tab.assignmentPicker("16-2-2", true).items[0].title, "Default (Desk)");
    EXPECT_EQ(tab.assignmentPicker("builtin", false).items[3].title, "Desk");
    EXPECT_EQ(tab.defaultPicker(Kind::ultrawide).items[2].title, "Desk");
}

struct RememberedRow {
    std::string name;
    std::map<std::string, std::string> known;
    std::vector<std::string> expectedNames;
};

class RememberedOrder : public DisplaysTabTest, public ::testing::WithParamInterface<RememberedRow> {};

TEST_P(RememberedOrder, ListsDisconnectedDisplaysByNameInCodePointOrder) {
    // Adds to the names the fixture has already recorded for its two connected displays; it does
    // not replace them.
    store.update([&](TessadexConfig& c) {
        for (const auto& [key, name] : GetParam().known) c.knownDisplays[key] = name;
    });
    std::vector<std::string> names;
    for (const auto& display : tab.remembered()) names.push_back(display.name);
    EXPECT_EQ(names, GetParam().expectedNames);
}

// Sorting compares code points, not a locale's alphabet: D (68) comes before d (100), and É (201)
// comes after z (122). In several rows the key order disagrees with the name order, as with Zeta
// under 1-1-1, so sorting by key would fail. Connected displays drop out, which is why the first
// row expects an empty list although two names are known.
INSTANTIATE_TEST_SUITE_P(
    Names, RememberedOrder,
    ::testing::Values(
        RememberedRow{"allConnected", {}, {}},
        RememberedRow{"upperCaseFirst", {{"16-7-7", "dell"}, {"16-8-8", "Dell"}}, {"Dell", "dell"}},
        RememberedRow{
            "byNameNotKey", {{"1-1-1", "Zeta"}, {"9-9-9", "Alpha"}, {"5-5-5", "Mid"}}, {"Alpha", "Mid", "Zeta"}},
        RememberedRow{
            "beyondAscii", {{"16-7-7", "Écran"}, {"16-8-8", "Zed"}, {"16-9-9", "zed"}}, {"Zed", "zed", "Écran"}},
        RememberedRow{"connectedLeftOut", {{"16-2-2", "LG Ultrawide"}, {"16-5-5", "Projector"}}, {"Projector"}}),
    rowName<RememberedRow>);

TEST_F(DisplaysTabTest, TwoIdenticalDisplaysSharingAKeyCountAsConnectedWhenEitherIs) {
    // The copy differs only in position and so has the same key. The connected list still has a
    // row for each screen, while one connected screen is enough to keep the key out of the
    // remembered list.
    auto twin = wide;
    twin.frame.x = 5000;
    desktop.displays.set({builtinScreen(), wide, twin});
    store.update([](TessadexConfig& c) { c.knownDisplays["16-2-2"] = "LG Ultrawide"; });
    EXPECT_EQ(tab.connected().size(), 3u);
    EXPECT_TRUE(tab.remembered().empty());
}

TEST_F(DisplaysTabTest, ADisconnectedDisplayIsListedUntilForgottenAndComesBackWithoutAssignment) {
    tab.chooseAssignment("16-2-2", layoutID(1));
    desktop.displays.set({builtinScreen()});
    // Replacing the screens and announcing it are separate steps here. Together they add one
    // redraw to the one from the assignment.
    desktop.notifications.post(platform::screenParametersChanged);
    EXPECT_EQ(redraws, 2) << "one for the assignment, one for the displays";

    ASSERT_EQ(tab.remembered(), (std::vector<DisplaysTab::RememberedDisplay>{{"16-2-2", "LG Ultrawide"}}));
    // The shape of a display that is not connected is unknown: its first item names
    // the default for other displays.
    EXPECT_EQ(tab.assignmentPicker("16-2-2", false).items[0].title, "Default (Off)");
    EXPECT_EQ(tab.assignmentPicker("16-2-2", false).selected, layoutID(1));

    EXPECT_EQ(DisplaysTab::forgetName(tab.remembered().at(0).name), "Forget LG Ultrawide");
    // Drops the name and the assignment together. Were the assignment left behind, the display
    // would come back below with its old layout selected and not "default".
    tab.forget("16-2-2");
    EXPECT_TRUE(tab.remembered().empty());
    EXPECT_FALSE(config().knownDisplays.contains("16-2-2"));
    EXPECT_FALSE(config().displayAssignments.contains("16-2-2"));

    desktop.displays.set({builtinScreen(), wide});
    store.rememberConnectedDisplays();
    EXPECT_EQ(tab.connected().at(1).key, "16-2-2");
    EXPECT_EQ(tab.assignmentPicker("16-2-2", true).selected, "default");
}

TEST_F(DisplaysTabTest, NoChangeAnnouncesNothingAndNoEditIsMade) {
    // Declared before the subscription whose handler writes to it, so the counter outlives that
    // subscription.
    int edits = 0;
    const auto counting = desktop.notifications.observe(tessadexConfigChanged, [&] { ++edits; });
    tab.chooseAssignment("builtin", "default"); // already following the default
    tab.chooseDefault(Kind::other, "off");      // already none
    tab.forget("16-4-4");                       // never seen
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(redraws, 0);
}

TEST_F(DisplaysTabTest, AfterTheTabIsGoneChangesReachNoHandler) {
    // Held by pointer so that it can be destroyed in mid-test while the store, the notifications
    // and the counter live on. Both routes to a redraw are then tried, the screen notification and
    // a configuration edit, because either could keep a handler that refers to the destroyed tab.
    auto shortLived = std::make_unique<DisplaysTab>(store, desktop.displays, desktop.notifications);
    int calls = 0;
    shortLived->onChange([&] { ++calls; });
    shortLived.reset();
    desktop.notifications.post(platform::screenParametersChanged);
    store.update([](TessadexConfig& c) { c.gap = 2; });
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace tessadex
