/*
 * Runs Geometry::target on tables of pointer positions and compares the zone indices and rectangle
 * it returns with those a row expects. Pointers and visible frames are in points, expected
 * rectangles in units of the frame from 0 to 1. The rows pin four outcomes: one zone, two
 * neighbours joined when the pointer is under 40 points from their shared edge, the whole display
 * in a 36-point strip at the top, and no target for an empty layout.
 */
#include "geometry/geometry.h"

#include "geometry_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using namespace testing_support;

ZoneLayout noZones() { return layoutOf({}); }
ZoneLayout oneZone() { return layoutOf({{0.25, 0.25, 0.5, 0.5}}); }
// On a 1920-wide frame the gap runs from 768 to 1152, so its midpoint, 960, is 192 points from
// either zone.
ZoneLayout separated() { return layoutOf({{0, 0, 0.4, 1}, {0.6, 0, 0.4, 1}}); }
ZoneLayout nested() { return layoutOf({{0, 0, 1, 1}, {0.4, 0.4, 0.2, 0.2}}); }
// A left column and a bottom-right block: nearer to the first in unit terms, nearer
// to the second in points on a 2:1 display.
ZoneLayout unevenNeighbours() { return layoutOf({{0, 0, 0.4, 1}, {0.46, 0.58, 0.54, 0.42}}); }

// Indices ascend whichever zone the pointer is in, and the rectangle encloses the zones listed:
// {0, 2} of the grid gives {0, 0, 0.5, 1}.
struct Expected {
    std::vector<std::int64_t> indices;
    Rect rect;
};

struct TargetRow {
    std::string name;
    // Test names show the row name, not the bytes of the row.
    friend void PrintTo(const TargetRow& row, std::ostream* os) { *os << row.name; }
    ZoneLayout (*layout)();
    Point pointer;
    std::optional<Expected> expected;
    // Last and with a default, so a row can leave it out of its braces.
    Rect visibleFrame{0, 0, 1920, 1080};
};

class ZoneTargeting : public ::testing::TestWithParam<TargetRow> {};

TEST_P(ZoneTargeting, PicksZoneSpanOrDisplay) {
    const auto& row = GetParam();
    // One rectangle serves for both arguments, so the pointer of PanelAboveVisibleFrame, at y 20
    // above a top of 40, is outside both.
    const auto screen = sim::makeScreen(row.visibleFrame, row.visibleFrame, "D", 1);
    const auto result = Geometry::target(row.pointer, screen, row.layout());
    // Stops the test when just one side has a value, since the comparisons below dereference both.
    ASSERT_EQ(row.expected.has_value(), result.has_value());
    if (!result) return;
    EXPECT_EQ(row.expected->indices, result->indices);
    expectRectNear(row.expected->rect, result->rect);
}

const double third = 1.0 / 3;
const Rect thirdsLeft{0, 0, third, 1};
const Rect thirdsMiddle{third, 0, third, 1};
// The width is what two thirds leave over, so the right edge comes to 1 despite the rounding in
// third.
const Rect thirdsRight{2 * third, 0, 1 - 2 * third, 1};
const Rect thirdsLeftTwo{0, 0, 2 * third, 1};
const Rect thirdsRightTwo{third, 0, 2 * third, 1};

// The shared edges are at 640 and 1280: 610 is 30 points from the first and joins zones 0 and 1,
// while 500 is 140 away and stays in zone 0. The strip is measured from the frame's own top and
// includes its limit: with the top at 40, 76 is in and 76.5 is out.
INSTANTIATE_TEST_SUITE_P(
    Thirds, ZoneTargeting,
    ::testing::Values(
        TargetRow{"FarFromEdge", thirds, {500, 580}, Expected{{0}, thirdsLeft}},
        TargetRow{"NearEdgeFromLeft", thirds, {610, 580}, Expected{{0, 1}, thirdsLeftTwo}},
        TargetRow{"OnSharedEdge", thirds, {640, 580}, Expected{{0, 1}, thirdsLeftTwo}},
        TargetRow{"NearEdgeFromRightAscending", thirds, {660, 580}, Expected{{0, 1}, thirdsLeftTwo}},
        TargetRow{"NearSecondEdge", thirds, {1300, 580}, Expected{{1, 2}, thirdsRightTwo}},
        TargetRow{"RightColumn", thirds, {1900, 580}, Expected{{2}, thirdsRight}},
        TargetRow{"TopStripEnd", thirds, {1000, 36}, Expected{{0, 1, 2}, Geometry::fullScreen}},
        TargetRow{"JustBelowTopStrip", thirds, {1000, 37}, Expected{{1}, thirdsMiddle}},
        TargetRow{"LeftOfPrimary", thirds, {-1310, 580}, Expected{{0, 1}, thirdsLeftTwo}, {-1920, 0, 1920, 1080}},
        // A visible frame under a 40-high top panel.
        TargetRow{"PanelAboveVisibleFrame",
                  thirds,
                  {1000, 20},
                  Expected{{0, 1, 2}, Geometry::fullScreen},
                  {0, 40, 1920, 1000}},
        TargetRow{"TopStripOfLoweredFrame",
                  thirds,
                  {500, 76},
                  Expected{{0, 1, 2}, Geometry::fullScreen},
                  {0, 40, 1920, 1000}},
        TargetRow{"BelowTopStripOfLoweredFrame", thirds, {500, 76.5}, Expected{{0}, thirdsLeft}, {0, 40, 1920, 1000}}),
    rowName<TargetRow>);

// At 950, 550 the pointer is in zone 2, 10 points from both zone 0 above and zone 3 beside it;
// zone 0 has the lower index and is joined.
INSTANTIATE_TEST_SUITE_P(
    Grid, ZoneTargeting,
    ::testing::Values(TargetRow{"AwayFromEdges", grid2x2, {900, 480}, Expected{{0}, {0, 0, 0.5, 0.5}}},
                      TargetRow{"JustBelowMiddle", grid2x2, {400, 550}, Expected{{0, 2}, {0, 0, 0.5, 1}}},
                      TargetRow{"JustAboveMiddle", grid2x2, {400, 530}, Expected{{0, 2}, {0, 0, 0.5, 1}}},
                      // Near both edges: the zone above comes first in index order.
                      TargetRow{"NearCornerFirstByIndex", grid2x2, {950, 550}, Expected{{0, 2}, {0, 0, 0.5, 1}}},
                      TargetRow{"ExactCentre", grid2x2, {960, 540}, Expected{{0, 1}, {0, 0, 1, 0.5}}},
                      TargetRow{
                          "RightOfVerticalEdgeLowerRow", grid2x2, {980, 880}, Expected{{2, 3}, {0, 0.5, 1, 0.5}}}),
    rowName<TargetRow>);

// On a 2048 × 1024 frame the thresholds are exact binary fractions, so the strict
// comparisons can be pinned to the point.
INSTANTIATE_TEST_SUITE_P(
    Threshold, ZoneTargeting,
    ::testing::Values(
        TargetRow{"ExactlySpanDistanceAcross", halves, {984, 524}, Expected{{0}, {0, 0, 0.5, 1}}, {0, 0, 2048, 1024}},
        TargetRow{"InsideSpanDistanceAcross", halves, {985, 524}, Expected{{0, 1}, {0, 0, 1, 1}}, {0, 0, 2048, 1024}},
        TargetRow{"ExactlySpanDistanceDown", grid2x2, {400, 472}, Expected{{0}, {0, 0, 0.5, 0.5}}, {0, 0, 2048, 1024}},
        TargetRow{"InsideSpanDistanceDown", grid2x2, {400, 473}, Expected{{0, 2}, {0, 0, 0.5, 1}}, {0, 0, 2048, 1024}}),
    rowName<TargetRow>);

INSTANTIATE_TEST_SUITE_P(
    Other, ZoneTargeting,
    ::testing::Values(
        TargetRow{"GapMidpointTiesToLower", separated, {960, 580}, Expected{{0}, {0, 0, 0.4, 1}}},
        TargetRow{"GapNearerRight", separated, {1000, 580}, Expected{{1}, {0.6, 0, 0.4, 1}}},
        TargetRow{"SingleZoneOutsidePointer", oneZone, {100, 980}, Expected{{0}, {0.25, 0.25, 0.5, 0.5}}},
        TargetRow{"NestedSmallestWins", nested, {960, 540}, Expected{{1}, {0.4, 0.4, 0.2, 0.2}}},
        TargetRow{"NestedOutsideSmall", nested, {300, 780}, Expected{{0}, {0, 0, 1, 1}}},
        TargetRow{
            "NearestMeasuredInUnits", unevenNeighbours, {920, 500}, Expected{{0}, {0, 0, 0.4, 1}}, {0, 0, 2000, 1000}},
        TargetRow{"NoZones", noZones, {500, 580}, std::nullopt},
        TargetRow{"NoZonesInTopStrip", noZones, {1000, 36}, std::nullopt}),
    rowName<TargetRow>);

} // namespace
} // namespace tessadex
