/*
 * Checks how Displays identifies connected screens and finds one by key, by point, by rectangle or
 * as the default target for windows. The key and ultrawide checks call static functions on
 * hand-built Screen values and need no desktop. The look-up fixtures bind a Displays object to the
 * display list of a simulated desktop; a test fills that list with set() and then queries the
 * object, so a look-up answers for the list set last. The tests of the default target also build a
 * ConfigStore on the same desktop, because there the answer depends on layout assignments as well
 * as on the screens.
 */
#include "config/displays.h"

#include "config/config_store.h"
#include "geometry_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using testing_support::plainScreen;
using testing_support::rowName;

// The identity numbers are set after makeScreen, which does not take them. Joined with dashes they
// form the key the tests expect, so vendor 16, model 25 and serial 0 give "16-25-0".
platform::Screen external(std::string name, std::uint32_t number, std::uint32_t vendor, std::uint32_t model,
                          std::uint32_t serial, Rect frame = {0, 0, 2560, 1440}) {
    auto s = sim::makeScreen(frame, frame, std::move(name), number);
    s.vendor = vendor;
    s.model = model;
    s.serial = serial;
    return s;
}

// Vendor and model are filled in although the expected key is plain "builtin": the flag has to win
// over the hardware numbers. The default frame has an aspect of 1512 / 982, about 1.54, so this
// panel stays below the 2:1 limit for ultrawide.
platform::Screen builtinScreen(std::optional<std::uint32_t> number = 1, Rect frame = {0, 0, 1512, 982}) {
    auto s = sim::makeScreen(frame, frame, "Built-in Retina Display", number);
    s.builtin = true;
    s.vendor = 1552;
    s.model = 41237;
    return s;
}

// ---- keys --------------------------------------------------------------------

struct KeyRow {
    // Becomes part of the test name through rowName, so googletest needs it to be non-empty,
    // unique in its suite and made of letters, digits and underscores only.
    std::string name;
    // Test names show the row name, not the bytes of the row.
    friend void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }
    platform::Screen screen;
    std::string key;
    // The expected answer of isBuiltin, not a copy of screen.builtin: NoNumberNeverBuiltin sets
    // the flag on the screen and expects false here.
    bool builtin;
};

class DisplayKey : public ::testing::TestWithParam<KeyRow> {};

TEST_P(DisplayKey, KeyAndBuiltinFlag) {
    const auto& row = GetParam();
    EXPECT_EQ(row.key, Displays::key(row.screen));
    EXPECT_EQ(row.builtin, Displays::isBuiltin(row.screen));
    // The number is passed through whatever kind of key was chosen: the unidentified display is
    // known by name but still reports 72, and a screen without a number reports an empty optional.
    EXPECT_EQ(row.screen.displayNumber, Displays::displayID(row.screen));
}

// Vendor 16 is set without a display number, so a key built from hardware numbers would show up as
// a failure. Both rows using this expect the key to come from the name.
platform::Screen unnumbered(bool builtin) {
    auto s = sim::makeScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1055}, "Sidecar Display");
    s.builtin = builtin;
    s.vendor = 16;
    return s;
}

// Joined like the numbers of other external displays, these zeros would read "0-0-0", the same for
// every display without an identity. Clearing the flag has to lead to the name instead, even
// though number 72 is present.
platform::Screen unidentified() {
    auto s = external("HDMI-1", 72, 0, 0, 0);
    s.identified = false;
    return s;
}

// Both large values in the full-width row are above 2147483647, so printing them as signed 32-bit
// numbers would give -1 and -2 instead of the expected digits. The last row differs from
// ExternalZeroSerial in name, number and frame and expects the same key, which is what lets stored
// assignments outlive a rearrangement.
INSTANTIATE_TEST_SUITE_P(
    Rows, DisplayKey,
    ::testing::Values(KeyRow{"NoNumberUsesName", unnumbered(false), "name:Sidecar Display", false},
                      // Without a number the hardware cannot be asked, whatever it claims.
                      KeyRow{"NoNumberNeverBuiltin", unnumbered(true), "name:Sidecar Display", false},
                      KeyRow{"Builtin", builtinScreen(), "builtin", true},
                      KeyRow{"ExternalZeroSerial", external("DELL", 2, 16, 25, 0), "16-25-0", false},
                      KeyRow{"ExternalFullWidthNumbers",
                             external("X", 3, std::numeric_limits<std::uint32_t>::max(), 1007, 4294967294u),
                             "4294967295-1007-4294967294", false},
                      // Numbered for capture but with no identity of its own: known by name.
                      KeyRow{"NumberedButUnidentifiedUsesName", unidentified(), "name:HDMI-1", false},
                      KeyRow{"MovedAndRenumberedKeepsKey",
                             external("DELL moved", 77, 16, 25, 0, {-2560, 300, 3840, 2160}), "16-25-0", false}),
    rowName<KeyRow>);

// ---- ultrawide ---------------------------------------------------------------

struct UltrawideRow {
    std::string name;
    // Test names show the row name, not the bytes of the row.
    friend void PrintTo(const UltrawideRow& row, std::ostream* os) { *os << row.name; }
    Rect frame;
    Rect visibleFrame;
    bool ultrawide;
};

class Ultrawide : public ::testing::TestWithParam<UltrawideRow> {};

TEST_P(Ultrawide, UsesWholeFrameAspect) {
    const auto& row = GetParam();
    EXPECT_EQ(row.ultrawide, Displays::isUltrawide(sim::makeScreen(row.frame, row.visibleFrame, "D", 1)));
}

// The limit is 2:1 and includes equality: 2880 / 1440 is exactly 2 and counts, 2879 / 1440 is
// about 1.9993 and does not. In VisibleFrameIgnored the visible part is 2800 / 1380, about 2.03,
// but the whole frame is 2800 / 1440, about 1.94, and that decides. A height of zero has no aspect
// and must give false.
INSTANTIATE_TEST_SUITE_P(
    Rows, Ultrawide,
    ::testing::Values(UltrawideRow{"Wide21by9", {0, 0, 3440, 1440}, {0, 0, 3440, 1415}, true},
                      UltrawideRow{"Wide32by9", {0, 0, 5120, 1440}, {0, 0, 5120, 1415}, true},
                      UltrawideRow{"Standard16by9", {0, 0, 2560, 1440}, {0, 0, 2560, 1415}, false},
                      UltrawideRow{"Standard16by10", {0, 0, 1920, 1200}, {0, 0, 1920, 1175}, false},
                      UltrawideRow{"ExactlyTwo", {0, 0, 2880, 1440}, {0, 0, 2880, 1415}, true},
                      UltrawideRow{"JustBelowTwo", {0, 0, 2879, 1440}, {0, 0, 2879, 1415}, false},
                      // The visible frame alone would be wider than 2:1; the panel is not.
                      UltrawideRow{"VisibleFrameIgnored", {0, 0, 2800, 1440}, {0, 60, 2800, 1380}, false},
                      UltrawideRow{"ZeroHeight", {0, 0, 3440, 0}, {0, 0, 3440, 0}, false}),
    rowName<UltrawideRow>);

// ---- look-ups over connected displays ----------------------------------------

class DisplayLookup : public ::testing::Test {
protected:
    sim::SimDesktop desktop;
    // Built from the member above, so desktop has to stay declared first: members are constructed
    // in declaration order and destroyed in reverse.
    Displays displays{desktop.displays};
};

// Two displays of the same model with serial 0 share the key "16-25-0", so a key does not always
// name a single screen. The one listed first is returned.
TEST_F(DisplayLookup, KeyLookupTakesFirstOfIdenticalDisplays) {
    desktop.displays.set({builtinScreen(1), external("Left twin", 2, 16, 25, 0, {1512, 0, 2560, 1440}),
                          external("Right twin", 3, 16, 25, 0, {4072, 0, 2560, 1440})});

    const auto twin = displays.screen(std::string("16-25-0"));
    ASSERT_TRUE(twin);
    EXPECT_EQ("Left twin", twin->localizedName);

    const auto builtin = displays.screen(std::string("builtin"));
    ASSERT_TRUE(builtin);
    EXPECT_EQ("Built-in Retina Display", builtin->localizedName);

    // The match is on the exact key: another serial finds nothing, and a name key does not reach a
    // display whose own key is made of hardware numbers.
    EXPECT_FALSE(displays.screen(std::string("16-25-1")));
    EXPECT_FALSE(displays.screen(std::string("name:Left twin")));
}

// One Displays object is queried across three lists in turn. A result kept from an earlier call
// would make the second or third look-up succeed and fail the test.
TEST_F(DisplayLookup, KeyLookupSeesDisplayChangesAtOnce) {
    desktop.displays.set({builtinScreen()});
    EXPECT_TRUE(displays.screen(std::string("builtin")));
    desktop.displays.set({external("DELL", 2, 16, 25, 0)});
    EXPECT_FALSE(displays.screen(std::string("builtin")));
    desktop.displays.set({});
    EXPECT_FALSE(displays.screen(std::string("16-25-0")));
}

// Primary 1920 × 1080 at the origin, a taller display to its right with the bottoms
// level, and one above the primary.
std::vector<platform::Screen> arrangement() {
    // y grows downwards, so Right runs from -360 to -360 + 1440 = 1080, level with the bottom of
    // Primary, and Above ends at 0 where Primary begins. plainScreen gives all three the number 1,
    // so the tests tell them apart by name.
    return {plainScreen({0, 0, 1920, 1080}, "Primary"), plainScreen({1920, -360, 2560, 1440}, "Right"),
            plainScreen({0, -1080, 1920, 1080}, "Above")};
}

struct PointRow {
    std::string name;
    // Test names show the row name, not the bytes of the row.
    friend void PrintTo(const PointRow& row, std::ostream* os) { *os << row.name; }
    Point point;
    std::string display; // empty for none
};

class DisplayContainingPoint : public ::testing::TestWithParam<PointRow> {
protected:
    sim::SimDesktop desktop;
    Displays displays{desktop.displays};
};

TEST_P(DisplayContainingPoint, FindsDisplay) {
    desktop.displays.set(arrangement());
    const auto& row = GetParam();
    const auto found = displays.screen(row.point);
    // A missing display is turned into an empty string, so one comparison covers hits and misses.
    // This works because every display in the arrangement has a name.
    EXPECT_EQ(row.display, found ? found->localizedName : std::string());
}

// Left and top edges belong to a display, right and bottom edges do not. So x = 1920 is already
// Right, y = 0 is Primary rather than Above, and y = 1080 is on no display. At (1920, -120) Above
// has ended and Right, which starts at y = -360, holds the point. At (3000, -420) the point is 60
// above the top of Right, and no nearest display is substituted.
INSTANTIATE_TEST_SUITE_P(Rows, DisplayContainingPoint,
                         ::testing::Values(PointRow{"InsidePrimary", {960, 540}, "Primary"},
                                           PointRow{"LastColumnOfPrimary", {1919, 500}, "Primary"},
                                           PointRow{"SharedVerticalEdgeGoesRight", {1920, 500}, "Right"},
                                           PointRow{"SharedHorizontalEdgeGoesBelow", {500, 0}, "Primary"},
                                           PointRow{"JustAboveSharedEdge", {500, -0.5}, "Above"},
                                           PointRow{"EdgeBetweenAboveAndRight", {1920, -120}, "Right"},
                                           PointRow{"BottomEdgeOfPrimary", {500, 1080}, ""},
                                           PointRow{"RightEdgeOfRight", {4480, 580}, ""},
                                           PointRow{"LeftOfEverything", {-1, 580}, ""},
                                           PointRow{"GapAboveRight", {3000, -420}, ""}),
                         rowName<PointRow>);

struct RectRow {
    std::string name;
    // Test names show the row name, not the bytes of the row.
    friend void PrintTo(const RectRow& row, std::ostream* os) { *os << row.name; }
    Rect rect;
    std::string display; // empty for none
};

class DisplayHoldingRect : public ::testing::TestWithParam<RectRow> {
protected:
    sim::SimDesktop desktop;
    Displays displays{desktop.displays};
};

TEST_P(DisplayHoldingRect, MostAreaWins) {
    desktop.displays.set(arrangement());
    const auto& row = GetParam();
    const auto found = displays.screen(row.rect);
    EXPECT_EQ(row.display, found ? found->localizedName : std::string());
}

// Areas decide, and a tie goes to the earlier display. MostlyRight spans x 1800 to 2200, which is
// 120 wide on Primary and 280 on Right; HalfEachGoesToEarlier spans 1720 to 2120, 200 on each
// side. The negative size covers the same area as MostlyRight once its corners are put in order.
// Touching an edge shares no area, so it finds nothing.
INSTANTIATE_TEST_SUITE_P(Rows, DisplayHoldingRect,
                         ::testing::Values(RectRow{"Inside", {100, 380, 800, 600}, "Primary"},
                                           RectRow{"MostlyRight", {1800, 680, 400, 300}, "Right"},
                                           RectRow{"MostlyPrimary", {1600, 680, 400, 300}, "Primary"},
                                           RectRow{"HalfEachGoesToEarlier", {1720, 680, 400, 300}, "Primary"},
                                           RectRow{"MostlyAbove", {100, -220, 400, 300}, "Above"},
                                           RectRow{"NegativeSizeIsStandardised", {2200, 980, -400, -300}, "Right"},
                                           RectRow{"OffAllDisplays", {5000, 680, 400, 300}, ""},
                                           RectRow{"TouchingOnlyAnEdge", {-400, 680, 400, 300}, ""}),
                         rowName<RectRow>);

TEST_F(DisplayLookup, RectTieGoesToEarlierInSystemOrder) {
    // The same two displays, listed the other way round: the tie follows the list,
    // not the position.
    desktop.displays.set({plainScreen({1920, 0, 1920, 1080}, "Right"), plainScreen({0, 0, 1920, 1080}, "Left")});
    // The rectangle runs from x 1720 to 2120, 200 on each display, so only the list order can
    // decide.
    const auto found = displays.screen(Rect{1720, 100, 400, 300});
    ASSERT_TRUE(found);
    EXPECT_EQ("Right", found->localizedName);
}

// ---- the display that gets windows when nothing names one --------------------

class FirstZonedScreen : public ::testing::Test {
protected:
    sim::SimDesktop desktop;
    Displays displays{desktop.displays};

    // A built-in laptop panel first (primary), an ultrawide external second.
    void connectLaptopAndUltrawide() {
        // The external frame has an aspect of 3440 / 1440, about 2.39, so it counts as ultrawide.
        // Its key is "7789-30464-0", which the tests below use for assignments; changing a number
        // here means changing it there too.
        desktop.displays.set({builtinScreen(1), external("LG", 2, 7789, 30464, 0, {1512, 0, 3440, 1440})});
    }
    // Gives an empty string for no result, so a miss shows as a failed comparison rather than a
    // read from an empty optional.
    static std::string nameOf(const std::optional<std::pair<platform::Screen, ZoneLayout>>& found) {
        return found ? found->first.localizedName : std::string();
    }
};

TEST_F(FirstZonedScreen, DefaultConfigPicksUltrawideDisplay) {
    connectLaptopAndUltrawide();
    ConfigStore store(desktop.platform);
    const auto found = displays.firstZonedScreen(store);
    ASSERT_TRUE(found);
    EXPECT_EQ("LG", found->first.localizedName);
    ASSERT_TRUE(store.config().defaultUltrawideLayoutID);
    EXPECT_EQ(*store.config().defaultUltrawideLayoutID, found->second.id);
}

// Both routes to a layout have to be closed: the ultrawide is switched off by its key, and the
// laptop, which has no assignment of its own, loses the default for other displays.
TEST_F(FirstZonedScreen, UltrawideSwitchedOffAndNoOtherDefaultGivesNone) {
    connectLaptopAndUltrawide();
    ConfigStore store(desktop.platform);
    store.update([](TessadexConfig& c) {
        c.displayAssignments["7789-30464-0"] = std::string(TessadexConfig::off);
        c.defaultOtherLayoutID.reset();
    });
    EXPECT_FALSE(displays.firstZonedScreen(store));
}

// The laptop is given a layout too, so both displays qualify. Without that assignment the result
// could come merely from the laptop having nothing to offer.
TEST_F(FirstZonedScreen, UltrawideComesFirstEvenWhenListedLater) {
    connectLaptopAndUltrawide();
    ConfigStore store(desktop.platform);
    store.update([](TessadexConfig& c) { c.displayAssignments["builtin"] = c.layouts.at(3).id.string(); });
    EXPECT_EQ("LG", nameOf(displays.firstZonedScreen(store)));
}

TEST_F(FirstZonedScreen, SkipsDisplayWhoseLayoutHasNoZones) {
    connectLaptopAndUltrawide();
    ConfigStore store(desktop.platform);
    Uuid emptyID;
    store.update([&](TessadexConfig& c) {
        ZoneLayout empty;
        empty.name = "Empty";
        // The id is copied out because the local layout ends with the callback, while the check
        // below still needs it.
        emptyID = empty.id;
        c.layouts.push_back(empty);
        c.displayAssignments["7789-30464-0"] = empty.id.string();
        // Read after the push_back, so at() indexes the list with the empty layout included; at()
        // throws if the list is too short.
        c.displayAssignments["builtin"] = c.layouts.at(4).id.string();
    });
    // Make sure the empty layout survived as assigned, or the test proves nothing.
    const auto ultrawideLayout = store.layout(std::string("7789-30464-0"), true);
    ASSERT_TRUE(ultrawideLayout);
    ASSERT_EQ(emptyID, ultrawideLayout->id);

    const auto found = displays.firstZonedScreen(store);
    ASSERT_TRUE(found);
    EXPECT_EQ("Built-in Retina Display", found->first.localizedName);
    // The layout is returned with the screen and has to be the one assigned to the laptop, not the
    // empty one of the skipped display.
    EXPECT_EQ(store.config().layouts.at(4).id, found->second.id);
}

TEST_F(FirstZonedScreen, NoDisplaysGivesNone) {
    desktop.displays.set({});
    ConfigStore store(desktop.platform);
    EXPECT_FALSE(displays.firstZonedScreen(store));
}

} // namespace
} // namespace tessadex
