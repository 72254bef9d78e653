/*
 * Checks the way back from window rectangles to zones. Geometry::occupiedZone picks the zone of a
 * known layout that a window overlaps most, while Geometry::unitRects turns a set of windows into
 * unit rectangles on a grid. Each table row is run against a fresh simulated screen, so rows do
 * not affect each other.
 */
#include "geometry/geometry.h"

#include "geometry_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using testing_support::rowName;

// ---- the zone a window occupies --------------------------------------------------------

struct OccupiedRow {
    std::string name;
    // Found by googletest through the row's type, so a failing row is shown by name.
    friend void PrintTo(const OccupiedRow& row, std::ostream* os) { *os << row.name; }
    Rect window;
    // A zero-based index into the layout's zones; an empty optional means that no zone is
    // overlapped.
    std::optional<std::size_t> expected;
};

class OccupiedZone : public ::testing::TestWithParam<OccupiedRow> {};

TEST_P(OccupiedZone, IsTheZoneWithTheLargestOverlap) {
    // Thirds with a gap of 8: zone frames x 8–636, 644–1276 and 1284–1912.
    const auto screen = sim::makeScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1080}, "D", 1);
    EXPECT_EQ(GetParam().expected, Geometry::occupiedZone(GetParam().window, screen, testing_support::thirds(), 8));
}

// Overlap is measured against the zone frames with their gaps. The window from 1200 to 1700 shares
// 76 with the middle zone and 416 with the last. The tie spans 536 to 744, 100 on each side, and
// the lower index wins. The window from 637 to 643 lies wholly between 636 and 644 and so has no
// zone.
INSTANTIATE_TEST_SUITE_P(Rows, OccupiedZone,
                         ::testing::Values(OccupiedRow{"Inside", {700, 100, 300, 300}, 1},
                                           OccupiedRow{"MostlyInTheLast", {1200, 100, 500, 300}, 2},
                                           OccupiedRow{"TieGoesToTheLowerZone", {536, 100, 208, 300}, 0},
                                           OccupiedRow{"InTheGapBetweenZones", {637, 100, 6, 300}, std::nullopt},
                                           OccupiedRow{"OffTheDisplay", {3000, 100, 300, 300}, std::nullopt}),
                         rowName<OccupiedRow>);

// ---- windows as zones ------------------------------------------------------------------

struct UnitRectsRow {
    std::string name;
    friend void PrintTo(const UnitRectsRow& row, std::ostream* os) { *os << row.name; }
    Rect visibleFrame;
    std::vector<Rect> windows;
    std::vector<Rect> expected; // unit rectangles, y down
};

class UnitRects : public ::testing::TestWithParam<UnitRectsRow> {};

TEST_P(UnitRects, SnapToTheGridInsideTheDisplayInReadingOrder) {
    const auto& row = GetParam();
    const auto screen = sim::makeScreen(row.visibleFrame, row.visibleFrame, "D", 1);
    // Whole vectors are compared, so the order and number of the rectangles count as well as their
    // values.
    EXPECT_EQ(row.expected, Geometry::unitRects(row.windows, screen));
}

const Rect tall{0, 0, 1000, 800};

// The grid step is 0.025, and edges are snapped rather than sizes: 0.6875 is 27.5 steps, which
// rounds to 28 and gives 0.7. The window 10 points wide at 500 has both sides snap to 0.5 and is
// dropped, as is the one past the right edge, which clamps to zero width. The order is by left
// edge and then by top, so the lower left window comes before the upper right one, and duplicates
// are merged. For the display left of the primary, (-960 + 1920) / 1920 and (540 - 40) / 1000 both
// give 0.5. A display without area yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnitRects,
    ::testing::Values(UnitRectsRow{"ExactHalf", tall, {{0, 0, 500, 800}}, {{0, 0, 0.5, 1}}},
                      // Left 0.012 and top 0.01 go down to 0, right 0.492 up to 0.5; the bottom is on the grid.
                      UnitRectsRow{"EdgesGoToTheNearestGridLine", tall, {{12, 8, 480, 692}}, {{0, 0, 0.5, 0.875}}},
                      // The top at 0.6875 is half a step off the grid: it rounds away from zero.
                      UnitRectsRow{"ClampedIntoTheDisplay", tall, {{-100, 550, 400, 300}}, {{0, 0.7, 0.3, 0.3}}},
                      UnitRectsRow{"VanishingOnTheGridLeftOut", tall, {{500, 390, 10, 10}, {2000, 400, 400, 400}}, {}},
                      UnitRectsRow{"NotANumberLeftOut", tall, {{std::nan(""), 400, 400, 400}}, {}},
                      UnitRectsRow{"LeftToRightThenTopToBottomEachOnce",
                                   tall,
                                   {{500, 0, 500, 400}, {0, 400, 500, 400}, {0, 0, 500, 400}, {0, 0, 500, 400}},
                                   {{0, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}}},
                      UnitRectsRow{"DisplayLeftOfPrimaryUnderATopPanel",
                                   {-1920, 40, 1920, 1000},
                                   {{-960, 540, 960, 500}},
                                   {{0.5, 0.5, 0.5, 0.5}}},
                      UnitRectsRow{"EmptyDisplay", {0, 0, 0, 0}, {{0, 0, 500, 800}}, {}}),
    rowName<UnitRectsRow>);

} // namespace
} // namespace tessadex
