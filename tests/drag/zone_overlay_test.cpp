/*
 * Checks what ZoneOverlay puts on its panel and when it draws again. Most tests call show() with a
 * display, a layout, a target and a gap, then read back the simulated panel's shapes, which are
 * kept in drawing order, so first and last positions matter. The label tests skip the panel and
 * call ZoneOverlayView's draw() directly with a single zone.
 */
#include "drag/zone_overlay.h"

#include "platform/sim/sim_desktop.h"

#include "drag_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessadex {

namespace {

using platform::ColourName;
using testing_support::thirds;

template <typename Shape> std::vector<Shape> shapesOf(const platform::Drawing& drawing) {
    std::vector<Shape> found;
    for (const auto& shape : drawing.shapes)
        if (const auto* s = std::get_if<Shape>(&shape)) found.push_back(*s);
    return found;
}

std::vector<std::string> labels(const platform::Drawing& drawing) {
    std::vector<std::string> texts;
    for (const auto& t : shapesOf<platform::Text>(drawing)) texts.push_back(t.text);
    return texts;
}

class ZoneOverlayTest : public ::testing::Test {
protected:
    // Valid only after a first show(), because the overlay makes its panel then.
    const sim::SimPanel& panel() const { return *desktop.panels.panels().at(0); }

    sim::SimDesktop desktop;
    ZoneOverlay overlay{desktop.panels};
    const platform::Screen main = sim::makeScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1055}, "Main", 1);
};

TEST_F(ZoneOverlayTest, SpanIsOneHighlightLabelledWithBothNumbers) {
    // Zone indices count from 0 while labels count from 1, so {1, 2} reads "2 + 3". The target's
    // rectangle is in fractions of the visible frame: it starts at 640, plus half the gap is 644,
    // and ends at 1920 - 8 = 1912, which makes 1268 wide.
    overlay.show(main, thirds(), ZoneTarget{{1, 2}, {1 / 3.0, 0, 2 / 3.0, 1}}, 8);

    const auto& drawing = panel().drawing();
    EXPECT_EQ((std::vector<std::string>{"1", "2 + 3"}), labels(drawing)) << "zones 2 and 3 show no number of their own";
    const auto fills = shapesOf<platform::Fill>(drawing);
    ASSERT_EQ(5u, fills.size()); // dimming, three zones, the highlight last
    EXPECT_EQ((platform::Fill{{0, 0, 1920, 1080}, 0, {ColourName::black, 0.12}}), fills.front());
    EXPECT_EQ((platform::Fill{{644, 8, 1268, 1039}, 10, {ColourName::accent, 0.3}}), fills.back());
    const auto strokes = shapesOf<platform::Stroke>(drawing);
    ASSERT_EQ(4u, strokes.size());
    EXPECT_EQ((platform::Stroke{{8, 8, 628, 1039}, 10, {ColourName::white, 0.45}, 2}), strokes.front());
    EXPECT_EQ((platform::Stroke{{644, 8, 1268, 1039}, 10, {ColourName::accent, 0.95}, 3}), strokes.back());
    EXPECT_TRUE(std::holds_alternative<platform::Text>(drawing.shapes.back())) << "the highlight label is on top";
}

struct LabelRow {
    std::string name;
    Rect zone;
    double fontSize;
};

class OverlayLabelSize : public ::testing::TestWithParam<LabelRow> {};

TEST_P(OverlayLabelSize, GrowsWithTheSmallerSideWithinLimits) {
    const auto& row = GetParam();
    // The same measurer serves the drawing and the check below, so the centring test does not
    // depend on real font metrics.
    sim::SimPanels measurer;
    ZoneOverlayView view;
    view.zones = {row.zone};
    const auto texts = shapesOf<platform::Text>(view.draw({0, 0, 3000, 3000}, measurer));
    ASSERT_EQ(1u, texts.size());
    const auto& label = texts.front();
    EXPECT_EQ((platform::Font{row.fontSize, platform::FontWeight::semibold}), label.font);
    EXPECT_EQ((platform::Colour{ColourName::white, 0.55}), label.colour);
    // Centred: the measured box has the zone's centre at its centre.
    const Size size = measurer.measure("1", label.font);
    EXPECT_DOUBLE_EQ(row.zone.x + row.zone.width / 2, label.origin.x + size.width / 2);
    EXPECT_DOUBLE_EQ(row.zone.y + row.zone.height / 2, label.origin.y + size.height / 2);
}

// The middle row gives 36 for a smaller side of 200, a ratio of 0.18. At that ratio 50 would give
// 9 and 1500 would give 270, so the limits of 18 and 64 decide the other two rows.
INSTANTIATE_TEST_SUITE_P(Zones, OverlayLabelSize,
                         ::testing::Values(LabelRow{"FiftyPointsGetsTheMinimum", {10, 10, 50, 50}, 18},
                                           LabelRow{"SmallerSideDecides", {100, 200, 200, 900}, 36},
                                           LabelRow{"LargeStopsAtTheMaximum", {0, 0, 2000, 1500}, 64}),
                         testing_support::rowName<LabelRow>);

TEST_F(ZoneOverlayTest, PanelFollowsTheDisplayUnderThePointer) {
    const auto side = sim::makeScreen({1920, -200, 1280, 1024}, {1920, -200, 1280, 1000}, "Side", 2);
    overlay.show(main, thirds(), ZoneTarget{{0}, {0, 0, 1 / 3.0, 1}}, 8);
    overlay.show(side, thirds(), ZoneTarget{{2}, {2 / 3.0, 0, 1 / 3.0, 1}}, 0);

    ASSERT_EQ(1u, desktop.panels.panels().size()) << "one panel, moved";
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(side.frame, panel().frame()) << "the whole display, menu bar included";
    const auto fills = shapesOf<platform::Fill>(panel().drawing());
    EXPECT_EQ((Rect{0, 0, 1280, 1024}), fills.front().rect) << "the dimming covers it all";
    // Zones in the panel's own coordinates, inside the visible frame (the bottom 1000 points).
    EXPECT_EQ((Rect{0, 0, 427, 1000}), fills[1].rect);
    // Thirds of 1280 are not whole: 853.33 becomes 853, and the width of 427 brings the right edge
    // to exactly 1280. With a gap of 0 nothing is inset.
    EXPECT_EQ((Rect{853, 0, 427, 1000}), fills.back().rect);
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), labels(panel().drawing()));
}

TEST_F(ZoneOverlayTest, HideKeepsThePanelForTheNextShow) {
    overlay.hide();
    EXPECT_TRUE(desktop.panels.panels().empty()) << "nothing made before the first show";

    overlay.show(main, thirds(), ZoneTarget{{0}, {0, 0, 1 / 3.0, 1}}, 8);
    overlay.hide();
    EXPECT_FALSE(panel().isVisible());
    overlay.show(main, thirds(), ZoneTarget{{1}, {1 / 3.0, 0, 1 / 3.0, 1}}, 8);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(1, desktop.panels.panelsCreated);
    // The highlighted zone's number comes last because its label is drawn over the others.
    EXPECT_EQ((std::vector<std::string>{"1", "3", "2"}), labels(panel().drawing()));
}

TEST_F(ZoneOverlayTest, DrawsOnlyWhenWhatShowsChanges) {
    const ZoneTarget first{{0}, {0, 0, 1 / 3.0, 1}};
    // Each call to thirds() makes zones with new random ids, so the repeated calls count as
    // unchanged only if the ids play no part in the comparison.
    for (int move = 0; move < 5; ++move) overlay.show(main, thirds(), first, 8); // the pointer moves within zone 1
    EXPECT_EQ(1, panel().shows);
    overlay.show(main, thirds(), ZoneTarget{{1}, {1 / 3.0, 0, 1 / 3.0, 1}}, 8);
    EXPECT_EQ(2, panel().shows);
    overlay.show(main, thirds(), ZoneTarget{{1}, {1 / 3.0, 0, 1 / 3.0, 1}}, 16); // a new gap moves the frames
    EXPECT_EQ(3, panel().shows);
    // A copy, not a reference, so that the later hide and show cannot alter what is compared.
    const platform::Drawing shown = panel().drawing();
    overlay.hide();
    // The arguments equal those of the last show, yet this must not be skipped as unchanged, or
    // the panel would stay hidden.
    overlay.show(main, thirds(), ZoneTarget{{1}, {1 / 3.0, 0, 1 / 3.0, 1}}, 16);
    EXPECT_EQ(4, panel().shows) << "hidden, it is shown again";
    EXPECT_EQ(shown, panel().drawing()) << "with the same drawing";
    EXPECT_TRUE(panel().isVisible());
}

} // namespace
} // namespace tessadex
