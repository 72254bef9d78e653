/*
 * Checks the arithmetic between unit rectangles, stored as fractions of a display's visible frame,
 * and screen coordinates. Single worked examples pin down gaps, rounding and minimum sizes of
 * Geometry::frame, and a sweep then checks the same rules over many displays, layouts and gaps.
 * Separate tables cover clampNormalized, which repairs out-of-range unit rectangles, and
 * normalizedPoint, which turns a screen point into unit coordinates. The functions are called
 * without any shared state, so the tests do not depend on each other or on their order.
 */
#include "geometry/geometry.h"

#include "geometry_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using testing_support::expectRectNear;
using testing_support::rowName;

// ---- zone to frame -------------------------------------------------------------

struct FrameRow {
    std::string name;
    // Test names show the row name, not the bytes of the row.
    friend void PrintTo(const FrameRow& row, std::ostream* os) { *os << row.name; }
    Rect visibleFrame;
    Rect zone;
    double gap;
    Rect expected;
};

class ZoneFrame : public ::testing::TestWithParam<FrameRow> {};

// The tolerance of 0 is deliberate: frames come out in whole points, so a result one point off is
// a failure and not noise.
TEST_P(ZoneFrame, MatchesWorkedExample) {
    const auto& row = GetParam();
    const auto screen = sim::makeScreen(row.visibleFrame, row.visibleFrame, "D", 1);
    expectRectNear(row.expected, Geometry::frame(row.zone, screen, row.gap), 0);
}

// The rows give the last column a width of 1 - 2 * third, so that it ends at the right edge of the
// display rather than near it.
const double third = 1.0 / 3;

// An edge on the display border is inset by the whole gap, an inner edge by half. ThirdsMiddle
// with gap 8 runs from 640 + 4 = 644 to 1280 - 4 = 1276, so 632 wide. An edge counts as on the
// border at 0.0005 from it but not at 0.002: the first gives 0.96 + 8 = 8.96, rounded to 9, the
// second 3.84 + 4 = 7.84, rounded to 8. A zone that is too small is raised to 50 points; its left
// and bottom edges stay put, so the height grows upwards from 547 to 497.
INSTANTIATE_TEST_SUITE_P(
    Rows, ZoneFrame,
    ::testing::Values(
        FrameRow{"ThirdsLeft", {0, 0, 1920, 1080}, {0, 0, third, 1}, 8, {8, 8, 628, 1064}},
        FrameRow{"ThirdsMiddle", {0, 0, 1920, 1080}, {third, 0, third, 1}, 8, {644, 8, 632, 1064}},
        FrameRow{"ThirdsRight", {0, 0, 1920, 1080}, {2 * third, 0, 1 - 2 * third, 1}, 8, {1284, 8, 628, 1064}},
        // The bottom edge and the height are rounded each on its own (458.5 → 459, 425.5 →
        // 426), and the top follows from them.
        FrameRow{"TopLeftQuarterUnderTopPanel", {0, 25, 1440, 875}, {0, 0, 0.5, 0.5}, 8, {8, 33, 708, 426}},
        FrameRow{"BottomRightQuarterUnderTopPanel", {0, 25, 1440, 875}, {0.5, 0.5, 0.5, 0.5}, 8, {724, 466, 708, 426}},
        FrameRow{"FullScreenLeftOfPrimary", {-1920, 0, 1920, 1055}, Geometry::fullScreen, 8, {-1912, 8, 1904, 1039}},
        FrameRow{"GapZeroIsVisibleFrameRounded", {0, 23.5, 1440, 876.5}, Geometry::fullScreen, 0, {0, 23, 1440, 877}},
        // -957.5 rounds away from zero.
        FrameRow{"NegativeHalfRoundsAwayFromZero", {-1920, 0, 1920, 1080}, {0.5, 0, 0.5, 1}, 5, {-958, 5, 953, 1070}},
        FrameRow{"TinyZoneGetsMinimumWidth", {0, 0, 1920, 1080}, {0.5, 0, 0.01, 1}, 8, {964, 8, 50, 1064}},
        FrameRow{"TinyZoneGetsMinimumHeightUpwards", {0, 0, 1920, 1080}, {0, 0.5, 1, 0.01}, 8, {8, 497, 1904, 50}},
        FrameRow{
            "LeftEdgeWithinToleranceGetsFullGap", {0, 0, 1920, 1080}, {0.0005, 0, 0.4995, 1}, 8, {9, 8, 947, 1064}},
        FrameRow{"LeftEdgeBeyondToleranceGetsHalfGap", {0, 0, 1920, 1080}, {0.002, 0, 0.498, 1}, 8, {8, 8, 948, 1064}},
        FrameRow{"RightEdgeWithinToleranceGetsFullGap", {0, 0, 2000, 1000}, {0, 0, 0.9995, 1}, 10, {10, 10, 1979, 980}},
        FrameRow{"RightEdgeBeyondToleranceGetsHalfGap", {0, 0, 2000, 1000}, {0, 0, 0.998, 1}, 10, {10, 10, 1981, 980}}),
    rowName<FrameRow>);

// Every frame of every layout stays inside the visible frame and keeps the gap from
// the display edges and between neighbours, across displays and gaps.
TEST(ZoneFrameSweep, FramesStayInsideAndKeepTheGap) {
    // These are whole numbers, so the expected gaps carry no fraction and the limits below only
    // have to allow for rounding. The zones stay well above the 50 point minimum: the narrowest,
    // 0.2 of 1280 with gap 64, is 256 - 64 - 32 = 160 wide. A smaller display or zone could reach
    // the minimum and break the gap checks.
    const std::vector<Rect> visibleFrames{{0, 0, 1920, 1055},        {0, 25, 1440, 875}, {1512, 0, 3440, 1415},
                                          {-1920, -300, 1920, 1080}, {0, 0, 1280, 777},  {0, 0, 5120, 1415}};
    const std::vector<ZoneLayout> layouts{testing_support::thirds(),    testing_support::halves(),
                                          testing_support::grid2x2(),   testing_support::centreStackedSides(),
                                          testing_support::mainStack(), testing_support::columnsOf({0.2, 0.6, 0.2})};
    const std::vector<double> gaps{0, 1, 5, 8, 13, 64};

    for (const auto& v : visibleFrames) {
        const auto screen = sim::makeScreen(v, v, "D", 1);
        for (const auto& layout : layouts) {
            for (double gap : gaps) {
                std::vector<Rect> frames;
                for (const auto& zone : layout.zones) frames.push_back(Geometry::frame(zone.rect, screen, gap));
                for (std::size_t i = 0; i < frames.size(); ++i) {
                    const Rect& f = frames[i];
                    const Rect& z = layout.zones[i].rect;
                    SCOPED_TRACE(testing_support::describe(v) + " zone " + testing_support::describe(z) + " gap " +
                                 std::to_string(gap) + " frame " + testing_support::describe(f));
                    // Each value is rounded on its own, so an edge may drift by up to one point.
                    EXPECT_GE(f.minX(), v.minX());
                    EXPECT_GE(f.minY(), v.minY());
                    EXPECT_LE(f.maxX(), v.maxX() + (gap == 0 ? 1 : 0));
                    EXPECT_LE(f.maxY(), v.maxY() + (gap == 0 ? 1 : 0));
                    // The tolerances follow the order of rounding. The left and bottom edges are
                    // rounded directly, so they are off by at most 0.5. The right edge is the left
                    // plus a rounded width, and the top is the bottom minus a rounded height, so
                    // two roundings add up to 1.
                    if (z.minX() == 0) { EXPECT_NEAR(gap, f.minX() - v.minX(), 0.5); }
                    if (z.maxX() == 1) { EXPECT_NEAR(gap, v.maxX() - f.maxX(), 1); }
                    if (z.minY() == 0) { EXPECT_NEAR(gap, f.minY() - v.minY(), 1); }
                    if (z.maxY() == 1) { EXPECT_NEAR(gap, v.maxY() - f.maxY(), 0.5); }
                    // Neighbours sharing a vertical or horizontal edge are one gap apart.
                    for (std::size_t j = 0; j < frames.size(); ++j) {
                        const Rect& other = layout.zones[j].rect;
                        // The shared edge is compared with a small tolerance because sums such as
                        // 1/3 + 1/3 need not be exact. The tops have to match as well, so in the
                        // main-and-stack layout the large zone is compared with the upper right
                        // zone and not with the lower one. No zone pairs with itself, since all
                        // have a width above zero.
                        if (std::abs(z.maxX() - other.minX()) < 1e-9 && z.minY() == other.minY()) {
                            EXPECT_NEAR(gap, frames[j].minX() - f.maxX(), 1) << "right neighbour " << j;
                        }
                        if (std::abs(z.maxY() - other.minY()) < 1e-9 && z.minX() == other.minX()) {
                            EXPECT_NEAR(gap, frames[j].minY() - f.maxY(), 1) << "neighbour below " << j;
                        }
                    }
                }
            }
        }
    }
}

TEST(ZoneFrameSweep, FrameFollowsTheDisplayItIsGiven) {
    // The same zone on two displays gives frames offset by the displays' offset.
    const auto a = sim::makeScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1055}, "A", 1);
    const auto b = sim::makeScreen({1920, -200, 1920, 1080}, {1920, -200, 1920, 1055}, "B", 2);
    // The left edge is 480 + 4 = 484 on A and 1920 + 480 + 4 = 2404 on B. The offsets are whole
    // numbers, so the sizes have to match exactly.
    const Rect zone{0.25, 0.1, 0.5, 0.6};
    const Rect fa = Geometry::frame(zone, a, 8);
    const Rect fb = Geometry::frame(zone, b, 8);
    expectRectNear(Rect{fa.x + 1920, fa.y - 200, fa.width, fa.height}, fb, 0);
}

// ---- clamping stored unit rectangles ---------------------------------------------

struct ClampRow {
    std::string name;
    // Test names show the row name, not the bytes of the row.
    friend void PrintTo(const ClampRow& row, std::ostream* os) { *os << row.name; }
    Rect input;
    Rect expected;
};

class ClampNormalized : public ::testing::TestWithParam<ClampRow> {};

TEST_P(ClampNormalized, Clamps) {
    const auto& row = GetParam();
    const Rect out = Geometry::clampNormalized(row.input);
    expectRectNear(row.expected, out, 1e-15);
    // Whatever came in, a finite result lies in the unit square with usable sides.
    if (std::isfinite(out.width) && std::isfinite(out.height)) {
        EXPECT_GE(out.x, 0);
        EXPECT_GE(out.y, 0);
        EXPECT_LE(out.x + out.width, 1 + 1e-15);
        EXPECT_LE(out.y + out.height, 1 + 1e-15);
        EXPECT_GE(out.width, 0.025 - 1e-15);
        EXPECT_GE(out.height, 0.025 - 1e-15);
    }
}

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// The origin is limited to 0 to 0.975 first, then the size to at least 0.025 and at most the room
// left. So x 0.98 with width 0.5 becomes 0.975 with the remaining 1 - 0.975. A negative width is
// turned round before that: 0.5 and -0.2 become 0.3 and 0.2. NaN takes the lowest allowed value,
// and an infinite origin the highest.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClampNormalized,
    ::testing::Values(
        ClampRow{"OriginAndSizeBothOut", {0.98, -1, 0.5, 2}, {0.975, 0, 1 - 0.975, 1}},
        ClampRow{"InsideUnchanged", {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        ClampRow{"TooSmallRaised", {0.5, 0.5, 0.001, 0}, {0.5, 0.5, 0.025, 0.025}},
        ClampRow{"OverhangTrimmed", {0.6, 0.7, 0.6, 0.6}, {0.6, 0.7, 1 - 0.6, 1 - 0.7}},
        ClampRow{"NegativeOriginToZero", {-0.2, 0.99, 0.01, 0.3}, {0, 0.975, 0.025, 1 - 0.975}},
        ClampRow{"NegativeWidthStandardised", {0.5, 0, -0.2, 0.5}, {0.3, 0, 0.2, 0.5}},
        ClampRow{"NaNOriginBecomesZero", {notANumber, notANumber, 0.5, 0.5}, {0, 0, 0.5, 0.5}},
        ClampRow{"NaNSizeBecomesMinimum", {0.2, 0.2, notANumber, notANumber}, {0.2, 0.2, 0.025, 0.025}},
        ClampRow{"InfiniteOriginToLastSlot", {infinity, infinity, 0.5, 0.5}, {0.975, 0.975, 1 - 0.975, 1 - 0.975}}),
    rowName<ClampRow>);

// ---- unit coordinates of a point --------------------------------------------------

struct PointRow {
    std::string name;
    // Test names show the row name, not the bytes of the row.
    friend void PrintTo(const PointRow& row, std::ostream* os) { *os << row.name; }
    Rect visibleFrame;
    Point point;
    Point expected;
};

class NormalizedPoint : public ::testing::TestWithParam<PointRow> {};

TEST_P(NormalizedPoint, MeasuresFromTopLeftOfVisibleFrame) {
    const auto& row = GetParam();
    // The whole frame differs from every visible frame in the table, so measuring from the wrong
    // one would change the results.
    const auto screen = sim::makeScreen({0, 0, 3000, 3000}, row.visibleFrame, "D", 1);
    const Point q = Geometry::normalizedPoint(row.point, screen);
    EXPECT_DOUBLE_EQ(row.expected.x, q.x);
    EXPECT_DOUBLE_EQ(row.expected.y, q.y);
}

// Inside gives (350 - 100) / 1000 and (175 - 50) / 500, both 0.25. Points outside keep values
// beyond 0 to 1, so a caller has to check the range itself. If either side is zero both
// coordinates are 0, even the one that could still be divided.
INSTANTIATE_TEST_SUITE_P(Rows, NormalizedPoint,
                         ::testing::Values(PointRow{"TopLeft", {100, 50, 1000, 500}, {100, 50}, {0, 0}},
                                           PointRow{"BottomRight", {100, 50, 1000, 500}, {1100, 550}, {1, 1}},
                                           PointRow{"Inside", {100, 50, 1000, 500}, {350, 175}, {0.25, 0.25}},
                                           PointRow{"OutsideNotClamped", {100, 50, 1000, 500}, {-900, -450}, {-1, -1}},
                                           PointRow{"ZeroWidthFrame", {100, 50, 0, 500}, {350, 175}, {0, 0}},
                                           PointRow{"ZeroHeightFrame", {100, 50, 1000, 0}, {350, 175}, {0, 0}}),
                         rowName<PointRow>);

} // namespace
} // namespace tessadex
