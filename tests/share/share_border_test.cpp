/*
 * Pins down the frame, drawing and panel reuse of the border around a shared zone. Each test calls
 * the border directly, then reads back the panel recorded by the simulated desktop. Expected label
 * sizes come from the same panel service that the border was given, so the pill checks do not
 * depend on fixed font metrics.
 */
#include "share/share_border.h"

#include "platform/sim/sim_desktop.h"

#include "share_test_support.h"

#include <gtest/gtest.h>

namespace tessadex {
namespace {

using platform::ColourName;

class ShareBorderTest : public ::testing::Test {
protected:
    // Needs a show first: until then the panel list is empty and there is no element 0.
    const sim::SimPanel& panel() const { return *desktop.panels.panels().at(0); }

    sim::SimDesktop desktop;
    ShareBorder border{desktop.panels};
};

TEST_F(ShareBorderTest, FramesTheZoneWithALineAndALabelPill) {
    border.show({100, 200, 800, 600}, "Sharing zone 2");

    EXPECT_TRUE(panel().isVisible());
    // The frame reaches 3 points beyond the zone on each side: 100 - 3 = 97 and 800 + 2 × 3 = 806.
    EXPECT_EQ((Rect{97, 197, 806, 606}), panel().frame());
    const std::string text = "\u25CF Sharing zone 2";
    const platform::Font font{12, platform::FontWeight::semibold};
    const Size measured = desktop.panels.measure(text, font);
    // Leaves 8 points left and right of the text and 3 above and below it.
    const Rect pill{12, 8, measured.width + 16, measured.height + 6};
    const platform::Drawing expected{{
        // From 3 points outside the zone to 1 inside it.
        platform::Stroke{{2, 2, 802, 602}, 8, {ColourName::systemRed, 0.9}, 4},
        platform::Fill{pill, pill.height / 2, {ColourName::systemRed, 0.9}},
        platform::Text{text, {pill.x + 8, pill.y + 3}, font, {ColourName::white, 1}},
    }};
    EXPECT_EQ(expected, panel().drawing());
}

TEST_F(ShareBorderTest, EmptyLabelStillDrawsThePill) {
    border.show({0, 0, 300, 300}, "");
    const auto& shapes = panel().drawing().shapes;
    ASSERT_EQ(3u, shapes.size());
    EXPECT_EQ("\u25CF ", std::get<platform::Text>(shapes[2]).text);
    EXPECT_DOUBLE_EQ(desktop.panels.measure("\u25CF ", {12, platform::FontWeight::semibold}).width + 16,
                     std::get<platform::Fill>(shapes[1]).rect.width);
}

TEST_F(ShareBorderTest, OnePanelMovedAndHiddenBetweenShows) {
    border.hide();
    EXPECT_TRUE(desktop.panels.panels().empty()) << "hiding before any show does nothing";

    border.show({0, 0, 300, 300}, "Sharing zone 1");
    border.hide();
    EXPECT_FALSE(panel().isVisible());
    // Showing again must move and relabel the hidden panel, so the creation count stays at 1.
    border.show({500, 100, 400, 200}, "Sharing zone 4");
    EXPECT_EQ(1, desktop.panels.panelsCreated);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ((Rect{497, 97, 406, 206}), panel().frame());
    EXPECT_EQ("\u25CF Sharing zone 4", std::get<platform::Text>(panel().drawing().shapes.back()).text);
}

} // namespace
} // namespace tessadex
