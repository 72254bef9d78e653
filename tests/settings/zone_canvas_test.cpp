/*
 * Checks the zone canvas from its arithmetic up to whole gestures. Zones are stored as fractions
 * of the display, while the pointer and the drawing use canvas points, so most tests give a layout
 * in fractions, act in points and compare the resulting fractions exactly. Pointer drags and
 * Ctrl+arrow keys are held to the same rules: add the change, snap to the grid, then apply the
 * limits. The fixture's selected zone and edit counter show what each action touched, and an edit
 * counts only when a rectangle really changes.
 */
#include "settings/zone_canvas.h"

#include "settings/layout_test_support.h"
#include "support/printing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using testing_support::rowName;
using Kind = ZoneCanvas::Hit::Kind;

// --- snapping ------------------------------------------------------------------------

struct SnapRow {
    std::string name;
    double value;
    double snapped;
    // GoogleTest calls this to print the parameter of a failing case; without it the row would
    // appear as raw bytes.
    friend void PrintTo(const SnapRow& row, std::ostream* os) { *os << row.name; }
};

class Snap : public ::testing::TestWithParam<SnapRow> {};

// The comparison is exact on purpose. 0.3124 / 0.025 is 12.496, which rounds to 12 steps, but a
// plain 12 * 0.025 gives 0.30000000000000004 and not the double written as 0.3. The result
// therefore has to be the double nearest to the decimal value.
TEST_P(Snap, RoundsToTheGridInDoublePrecision) { EXPECT_EQ(ZoneCanvas::snap(GetParam().value), GetParam().snapped); }

INSTANTIATE_TEST_SUITE_P(ZoneCanvas, Snap,
                         ::testing::Values(SnapRow{"JustBelowHalfAStepDown", 0.3124, 0.3},
                                           SnapRow{"JustAboveHalfAStepUp", 0.3126, 0.325},
                                           SnapRow{"HalfAStepAwayFromZero", 0.0125, 0.025},
                                           SnapRow{"NegativeHalfAStepAwayFromZero", -0.0125, -0.025},
                                           // 0.0375 / 0.025 comes out just below 1.5.
                                           SnapRow{"DecimalHalfLandingBelow", 0.0375, 0.025},
                                           SnapRow{"DecimalHalfLandingBelowHigher", 0.6625, 0.65},
                                           SnapRow{"FourAndAHalfStepsUp", 0.1125, 0.125},
                                           SnapRow{"FiveAndAHalfStepsUp", 0.1375, 0.15},
                                           SnapRow{"OnTheGridStays", 0.55, 0.55}, SnapRow{"WholeDisplay", 1.0, 1.0},
                                           SnapRow{"NearTheEndToOne", 0.9875, 1.0}, SnapRow{"Zero", 0.0, 0.0}),
                         rowName<SnapRow>);

TEST(ZoneCanvasSnap, EveryResultIsAGridStepWithAtMostFourDecimalsWithinHalfAStep) {
    // Covers about -0.247 to 1.481, so values outside the display are snapped too; keeping a zone
    // inside the display is left to the gestures.
    for (int i = -2000; i <= 12000; ++i) {
        const double v = i * 0.0001234;
        const double s = ZoneCanvas::snap(v);
        EXPECT_EQ(std::round(s * 10000) / 10000, s) << v;
        // Multiplying the step number back by the grid brings in rounding error of its own, hence
        // the small tolerance here, while the four-decimal check above is exact.
        EXPECT_NEAR(std::round(s / ZoneCanvas::grid) * ZoneCanvas::grid, s, 1e-12) << v;
        EXPECT_LE(std::abs(s - v), ZoneCanvas::grid / 2 + 1e-12) << v;
    }
}

TEST(ZoneCanvasSnap, HostileNumbersGiveNumbersBackWithoutTrapping) {
    EXPECT_TRUE(std::isnan(ZoneCanvas::snap(std::nan(""))));
    EXPECT_EQ(ZoneCanvas::snap(INFINITY), INFINITY);
}

// --- drawing and hit areas -------------------------------------------------------------

TEST(ZoneCanvasGrid, TenthsAcrossAndDown) {
    const auto lines = ZoneCanvas::gridLines({800, 400});
    // Nine inner lines each way, vertical ones first, so index 8 is the last vertical and index 9
    // the first horizontal. The canvas borders at 0 and at full size get no line.
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines.front(), (ZoneCanvas::Line{{80, 0}, {80, 400}}));
    EXPECT_EQ(lines[8], (ZoneCanvas::Line{{720, 0}, {720, 400}}));
    EXPECT_EQ(lines[9], (ZoneCanvas::Line{{0, 40}, {800, 40}}));
    EXPECT_EQ(lines.back(), (ZoneCanvas::Line{{0, 360}, {800, 360}}));
}

// On this canvas one grid step of 0.025 is 20 points across and 10 points down, and half a step is
// 10 and 5. The drag distances in the tests below are chosen around these numbers.
constexpr Size canvasSize{800, 400};

class ZoneCanvasTest : public testing_support::LayoutUnderTest {
protected:
    ZoneCanvas& canvasWith(const std::vector<Rect>& rects) {
        // Building a new canvas also drops the gesture state of an earlier one. The selection is
        // shared with the fixture, so a test may set selected after this call and the canvas will
        // see it.
        canvas.emplace(layoutWith(rects), selection);
        return *canvas;
    }
    // A press and moves along the points, without letting go.
    void pressAndMove(Point from, const std::vector<Point>& path) {
        // The canvas has to exist already, so canvasWith comes first. The gesture stays open,
        // which lets a test look at dragStart before it releases the pointer.
        canvas->pointerDown(from, canvasSize);
        for (const Point& p : path) canvas->pointerMoved(p, canvasSize);
    }

    std::optional<ZoneCanvas> canvas;
};

TEST_F(ZoneCanvasTest, ZonesAreDrawnInListOrderInsetWithTheirNumbersAndOnlyTheSelectedHasTheHandle) {
    canvasWith({{0, 0, 0.5, 1}, {0.25, 0.25, 0.5, 0.5}, {0.9, 0.9, 0.025, 0.025}});
    selected = zoneID(1);

    const auto views = canvas->zoneViews(canvasSize);
    ASSERT_EQ(views.size(), 3u);
    // The body is the frame inset by 3 points on each side. The number is 22 percent of the
    // frame's shorter side: 88 for 400 points here, and 44 for the 200 points of the next zone.
    EXPECT_EQ(views[0], (ZoneCanvas::ZoneView{zoneID(0), "1", {0, 0, 400, 400}, {3, 3, 394, 394}, 88, false, {}}));
    // The body ends at (597, 297). A 16-point handle flush in that corner would start at (581,
    // 281), and the shift of 6 points puts it at (587, 287), centred on (595, 295).
    EXPECT_EQ(views[1],
              (ZoneCanvas::ZoneView{
                  zoneID(1), "2", {200, 100, 400, 200}, {203, 103, 394, 194}, 44, true, Rect{587, 287, 16, 16}}))
        << "the handle sits in the body's bottom-right corner, moved 6 points right and down";
    // A zone a few points high keeps a body 6 points high on its centre, and a
    // 12-point number.
    EXPECT_EQ(views[2].frame, (Rect{720, 360, 20, 10}));
    // The inset alone would leave 10 - 6 = 4 points of height. Raised to 6 and centred on y = 365,
    // the body starts at 362; the width of 20 - 6 = 14 needs no such help.
    EXPECT_EQ(views[2].body, (Rect{723, 362, 14, 6}));
    EXPECT_EQ(views[2].numberSize, 12);
}

struct HitRow {
    std::string name;
    // Counted from zero like zoneID, whereas the numbers drawn on the canvas and the zone numbers
    // in the comments count from one.
    std::size_t selectedZone; // which zone carries the handle
    Point at;
    Kind kind;
    // Empty for the background, where a hit must carry no zone ID.
    std::optional<std::size_t> zone;
    friend void PrintTo(const HitRow& row, std::ostream* os) { *os << row.name; }
};

class ZoneCanvasHit : public ZoneCanvasTest, public ::testing::WithParamInterface<HitRow> {};

TEST_P(ZoneCanvasHit, LaterZonesAndTheHandleTakeThePointerFirst) {
    // Zone 1: left half; zone 2 overlaps its right part; zone 3 covers zone 1's handle.
    canvasWith({{0, 0, 0.5, 1}, {0.25, 0.25, 0.5, 0.5}, {0.45, 0.9, 0.1, 0.1}});
    const auto& row = GetParam();
    selected = zoneID(row.selectedZone);

    const auto hit = canvas->hitTest(row.at, canvasSize);
    EXPECT_EQ(hit.kind, row.kind);
    EXPECT_EQ(hit.zoneID, row.zone ? std::optional(zoneID(*row.zone)) : std::nullopt);
}

// The handle is hit as a circle of radius 8 around its centre, not as its square. From (595, 295),
// the point (602, 295) is 7 away and hits, (603.5, 295) is 8.5 away and misses, and (588, 288) is
// about 9.9 away, so it falls through to the body. A zone's handle goes before its own body, but a
// later zone's body goes before both: the third zone's body ends at y = 397, so (395, 395) belongs
// to it and (395, 400) to the first zone's handle.
INSTANTIATE_TEST_SUITE_P(ZoneCanvas, ZoneCanvasHit,
                         ::testing::Values(HitRow{"InsideTheZoneButOutsideItsBody", 1, {1, 1}, Kind::background, {}},
                                           HitRow{"BodyCorner", 1, {3, 3}, Kind::zone, 0},
                                           HitRow{"OverlapGoesToTheLaterZone", 1, {250, 150}, Kind::zone, 1},
                                           HitRow{"EarlierZoneOutsideTheOverlap", 1, {100, 150}, Kind::zone, 0},
                                           HitRow{"HandleCentre", 1, {595, 295}, Kind::handle, 1},
                                           HitRow{"HandleOutsideTheBody", 1, {602, 295}, Kind::handle, 1},
                                           HitRow{"JustOutsideTheHandleCircle", 1, {603.5, 295}, Kind::background, {}},
                                           HitRow{"HandleCornerOutsideTheCircle", 1, {588, 288}, Kind::zone, 1},
                                           HitRow{"NoHandleOnAnUnselectedZone", 0, {602, 295}, Kind::background, {}},
                                           HitRow{"ALaterZoneCoversTheHandle", 0, {395, 395}, Kind::zone, 2},
                                           HitRow{"HandleBelowTheCoveringZone", 0, {395, 400}, Kind::handle, 0},
                                           HitRow{"EmptyCanvas", 0, {700, 50}, Kind::background, {}}),
                         rowName<HitRow>);

// --- gestures --------------------------------------------------------------------------

struct DragRow {
    std::string name;
    Rect start;
    // In canvas points, and measured from the press, not from the previous move.
    Point translation;
    Rect expected;
    friend void PrintTo(const DragRow& row, std::ostream* os) { *os << row.name; }
};

class ZoneCanvasMove : public ZoneCanvasTest, public ::testing::WithParamInterface<DragRow> {};

TEST_P(ZoneCanvasMove, StartPlusTheWholeTranslationSnappedThenKeptInside) {
    const auto& row = GetParam();
    // The first zone is a bystander that has to come out unchanged, and it makes the dragged zone
    // the second in the list.
    canvasWith({{0.6, 0.6, 0.2, 0.2}, row.start});
    canvas->moveGestureChanged(zoneID(1), canvasSize, row.translation);

    EXPECT_EQ(rects(), (std::vector<Rect>{{0.6, 0.6, 0.2, 0.2}, row.expected}));
    EXPECT_EQ(edits, row.expected == row.start ? 0 : 1);
    EXPECT_EQ(selected, zoneID(1)) << "dragging a zone selects it";
    // The start rectangle is kept until the gesture ends, even when nothing was written, because
    // later moves are worked out from it.
    EXPECT_EQ(canvas->dragStart(), row.start);
}

// Points become fractions of the matching side: {-100, 100} is -100/800 = -0.125 and 100/400 =
// 0.25. For the width of 0.33 the order of steps shows: the limit 1 - 0.33 = 0.67 is off the grid,
// and snapping after clamping would give 0.675 and push the right edge to 1.005.
INSTANTIATE_TEST_SUITE_P(
    ZoneCanvas, ZoneCanvasMove,
    ::testing::Values(
        // 0.1 + 1/80 = 0.1125 is 4.5 steps, rounded up.
        DragRow{"AnEightiethRight", {0.1, 0.2, 0.3, 0.4}, {10, 0}, {0.125, 0.2, 0.3, 0.4}},
        DragRow{"LessThanHalfAStepWritesNothing", {0.1, 0.2, 0.3, 0.4}, {9, 4}, {0.1, 0.2, 0.3, 0.4}},
        DragRow{"DownAndLeft", {0.5, 0.25, 0.25, 0.5}, {-100, 100}, {0.375, 0.5, 0.25, 0.5}},
        DragRow{"AllTheWayRightStopsAtTheEdge", {0, 0, 0.25, 1}, {2000, 0}, {0.75, 0, 0.25, 1}},
        DragRow{"BeyondTheLeftEdgeStopsAtZero", {0.5, 0, 0.25, 1}, {-2000, 0}, {0, 0, 0.25, 1}},
        DragRow{"BeyondTheBottomEdge", {0, 0.1, 0.5, 0.5}, {0, 1000}, {0, 0.5, 0.5, 0.5}},
        // Snapped first, then clamped: a width off the grid still lies flush right.
        DragRow{"OffGridWidthFlushRight", {0.1, 0, 0.33, 1}, {2000, 0}, {1 - 0.33, 0, 0.33, 1}},
        DragRow{"SmallestNormalisedZoneKeepsItsSize", {0.5, 0.5, 0.025, 0.025}, {40, 20}, {0.55, 0.55, 0.025, 0.025}}),
    rowName<DragRow>);

class ZoneCanvasResize : public ZoneCanvasTest, public ::testing::WithParamInterface<DragRow> {};

// Here the translation is added to the size, and the origin stays where it is.
TEST_P(ZoneCanvasResize, TheCornerFollowsInStepsWithinMinimumAndBorders) {
    const auto& row = GetParam();
    canvasWith({row.start});
    canvas->resizeGestureChanged(zoneID(0), canvasSize, row.translation);

    EXPECT_EQ(rects(), (std::vector<Rect>{row.expected}));
    EXPECT_EQ(edits, row.expected == row.start ? 0 : 1);
    EXPECT_EQ(selected, std::nullopt) << "resizing leaves the selection alone";
}

// The order is snap, raise to the minimum of 0.05, then cut to the room left. In the corner row
// the width becomes 0.03 - 50/800 = -0.0325, is raised to 0.05 and cut to 1 - 0.97. The height has
// not been dragged, yet it passes through the same limits. With the last two steps swapped, the
// zone would stick out of the display.
INSTANTIATE_TEST_SUITE_P(
    ZoneCanvas, ZoneCanvasResize,
    ::testing::Values(
        // 0.3 + 0.0125 = 0.3125 is 12.5 steps, rounded up.
        DragRow{"HalfAStepWiderRoundsUp", {0.1, 0.1, 0.3, 0.3}, {10, 0}, {0.1, 0.1, 0.325, 0.3}},
        DragRow{"UpAndLeftStopsAtTheMinimum", {0.2, 0.2, 0.5, 0.5}, {-2000, -2000}, {0.2, 0.2, 0.05, 0.05}},
        DragRow{"PastTheRightAndBottomBorders", {0.2, 0.3, 0.5, 0.5}, {2000, 2000}, {0.2, 0.3, 0.8, 0.7}},
        DragRow{"LessThanHalfAStepWritesNothing", {0.1, 0.1, 0.3, 0.3}, {9, -4}, {0.1, 0.1, 0.3, 0.3}},
        // A normalised zone below the minimum grows to it at the first change.
        DragRow{"SmallestNormalisedZoneGrowsToTheMinimum", {0.5, 0.5, 0.025, 0.025}, {1, 0}, {0.5, 0.5, 0.05, 0.05}},
        // The border limit comes last: near the edges the remaining room wins.
        DragRow{
            "NearTheCornerKeepsTheRoomLeft", {0.97, 0.975, 0.03, 0.025}, {-50, 0}, {0.97, 0.975, 1 - 0.97, 1 - 0.975}}),
    rowName<DragRow>);

TEST_F(ZoneCanvasTest, ADragWritesOncePerGridStepAndNeverAccumulatesRounding) {
    canvasWith({{0.1, 0.2, 0.3, 0.4}});
    const Point from{200, 150};
    canvas->pointerDown(from, canvasSize);
    // One point at a time, 200 points right: a quarter of the width, ten steps.
    for (int dx = 1; dx <= 200; ++dx) canvas->pointerMoved({from.x + dx, from.y}, canvasSize);
    EXPECT_EQ(rects(), (std::vector<Rect>{{0.35, 0.2, 0.3, 0.4}}));
    EXPECT_EQ(edits, 10);

    // Back to where it started, in uneven steps: exactly the start position again.
    for (double dx = 200; dx >= 0; dx -= 0.7) canvas->pointerMoved({from.x + dx, from.y}, canvasSize);
    canvas->pointerUp(from, canvasSize);
    EXPECT_EQ(rects(), (std::vector<Rect>{{0.1, 0.2, 0.3, 0.4}}));
    EXPECT_EQ(edits, 20);
    EXPECT_EQ(canvas->dragStart(), std::nullopt);
}

TEST_F(ZoneCanvasTest, ADragThatCrossesNoStepWritesNothingButSelects) {
    canvasWith({{0.1, 0.2, 0.3, 0.4}});
    // The first move covers 3 points and starts the drag, which selects the zone. No move reaches
    // half a step from the press: 9 points right is 0.01125, and 0.11125 still snaps to 0.1.
    pressAndMove({200, 150}, {{203, 150}, {209, 153}, {195, 146}});
    canvas->pointerUp({195, 146}, canvasSize);

    EXPECT_EQ(edits, 0);
    EXPECT_EQ(selected, zoneID(0));
    EXPECT_EQ(canvas->dragStart(), std::nullopt);
}

struct ThresholdRow {
    std::string name;
    Point pressAt; // on the zone's body, or on the selected zone's handle
    Point movement;
    bool drags;
    friend void PrintTo(const ThresholdRow& row, std::ostream* os) { *os << row.name; }
};

class ZoneCanvasThreshold : public ZoneCanvasTest, public ::testing::WithParamInterface<ThresholdRow> {};

TEST_P(ZoneCanvasThreshold, ADragStartsOnceThePointerHasMovedFarEnough) {
    // Zone (200, 100, 400, 200) on the canvas, selected: its handle is centred at (595, 295).
    canvasWith({{0.25, 0.25, 0.5, 0.5}});
    const auto& row = GetParam();
    selected = zoneID(0);

    // One single move, so the row's whole movement is judged against the threshold at once.
    pressAndMove(row.pressAt, {{row.pressAt.x + row.movement.x, row.pressAt.y + row.movement.y}});
    EXPECT_EQ(canvas->dragStart().has_value(), row.drags);
    canvas->pointerUp({row.pressAt.x + row.movement.x, row.pressAt.y + row.movement.y}, canvasSize);
    EXPECT_EQ(canvas->dragStart(), std::nullopt);
    EXPECT_EQ(selected, zoneID(0));
}

INSTANTIATE_TEST_SUITE_P(ZoneCanvas, ZoneCanvasThreshold,
                         ::testing::Values(ThresholdRow{"MoveUnderThreePoints", {400, 200}, {2, 2}, false},
                                           ThresholdRow{"MoveThreePointsRight", {400, 200}, {3, 0}, true},
                                           ThresholdRow{"MoveThreePointsUp", {400, 200}, {0, -3}, true},
                                           ThresholdRow{"ResizeUnderOnePoint", {595, 295}, {0.6, 0.6}, false},
                                           ThresholdRow{"ResizeOnePoint", {595, 295}, {0, 1}, true}),
                         rowName<ThresholdRow>);

TEST_F(ZoneCanvasTest, DraggingTheHandleResizesAndNeverMoves) {
    canvasWith({{0.25, 0.25, 0.5, 0.5}});
    selected = zoneID(0);
    // The press decides the kind of gesture for all moves that follow. In total the pointer
    // travels 80 points right and 40 down, which is 0.1 of each side, so both sizes grow from 0.5
    // to 0.6 and the origin stays.
    pressAndMove({595, 295}, {{596, 295}, {605, 295}, {675, 335}});
    canvas->pointerUp({675, 335}, canvasSize);

    EXPECT_EQ(rects(), (std::vector<Rect>{{0.25, 0.25, 0.6, 0.6}}));
}

TEST_F(ZoneCanvasTest, ClicksSelectTheZoneUnderThePointerOrClearTheSelection) {
    canvasWith({{0, 0, 0.5, 1}, {0.25, 0.25, 0.5, 0.5}});

    canvas->pointerDown({250, 150}, canvasSize);
    // Released about 1.4 points from the press, which is under the 3 points of a move, so this
    // still counts as a click.
    canvas->pointerUp({251, 151}, canvasSize);
    EXPECT_EQ(selected, zoneID(1)) << "the later zone is on top";

    canvas->pointerDown({100, 150}, canvasSize);
    canvas->pointerUp({100, 150}, canvasSize);
    EXPECT_EQ(selected, zoneID(0));

    canvas->pointerDown({700, 50}, canvasSize);
    canvas->pointerUp({700, 50}, canvasSize);
    EXPECT_EQ(selected, std::nullopt) << "a click on the empty canvas";
    EXPECT_EQ(edits, 0);
}

TEST_F(ZoneCanvasTest, AZoneRemovedDuringADragEndsItsEffect) {
    canvasWith({{0.1, 0.2, 0.3, 0.4}, {0.6, 0.6, 0.2, 0.2}});
    const Uuid dragged = zoneID(0);
    pressAndMove({200, 150}, {{220, 150}});
    ASSERT_EQ(edits, 1);

    removeZone(dragged);
    // Reset after the removal, so that only what the pointer does from here on is counted.
    edits = 0;
    // The canvas still holds an open drag for an ID that is no longer in the layout. These moves
    // must neither bring the zone back nor shift the one that remains.
    for (int dx = 0; dx <= 300; dx += 5) canvas->pointerMoved({220.0 + dx, 150}, canvasSize);
    canvas->pointerUp({520, 150}, canvasSize);

    EXPECT_EQ(edits, 0);
    EXPECT_EQ(rects(), (std::vector<Rect>{{0.6, 0.6, 0.2, 0.2}}));
    EXPECT_EQ(canvas->dragStart(), std::nullopt);
}

TEST_F(ZoneCanvasTest, ACanvasWithoutAreaIgnoresDrags) {
    canvasWith({{0.1, 0.2, 0.3, 0.4}});
    // A translation is turned into a fraction of the canvas sides, which has no meaning for a zero
    // or negative side. The gesture has to be turned down before it selects the zone or records a
    // start.
    for (const Size empty : {Size{0, 400}, Size{800, 0}, Size{-5, 400}}) {
        canvas->moveGestureChanged(zoneID(0), empty, {100, 100});
        canvas->resizeGestureChanged(zoneID(0), empty, {100, 100});
    }
    EXPECT_EQ(canvas->dragStart(), std::nullopt);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(selected, std::nullopt);
}

TEST_F(ZoneCanvasTest, ANewPressStartsAFreshDragEvenWhenTheLastReleaseWasLost) {
    canvasWith({{0.1, 0.2, 0.3, 0.4}, {0.6, 0.6, 0.2, 0.2}});
    pressAndMove({200, 150}, {{220, 150}}); // zone 1 moves to 0.125; its release never comes
    // The second press has to replace the start rectangle of the unfinished drag. Zone 2 then
    // moves by 40/800 = 0.05 from its own 0.6, and zone 1 keeps the 0.125 it had reached.
    pressAndMove({560, 300}, {{600, 300}});

    EXPECT_EQ(rects(), (std::vector<Rect>{{0.125, 0.2, 0.3, 0.4}, {0.65, 0.6, 0.2, 0.2}}));
}

// --- the keyboard ---------------------------------------------------------------------

using Arrow = ZoneCanvas::Arrow;

struct SelectRow {
    std::string name;
    std::optional<std::size_t> from;
    Arrow arrow;
    std::optional<std::size_t> to;
    friend void PrintTo(const SelectRow& row, std::ostream* os) { *os << row.name; }
};

class ZoneCanvasSelectByArrow : public ZoneCanvasTest, public ::testing::WithParamInterface<SelectRow> {};

// Only zones whose centre lies strictly further in the arrow's direction are candidates, and the
// nearest centre among them wins. The centres here are (0.25, 0.25), (0.75, 0.25), (0.5, 0.75) and
// (0.95, 0.05).
TEST_P(ZoneCanvasSelectByArrow, TheNearestCentreThatWay) {
    // Zones 1 and 2 share the top half; zone 3 spans the bottom, its centre level
    // with the boundary between them; zone 4 is small, high on the right.
    canvasWith({{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 1, 0.5}, {0.9, 0, 0.1, 0.1}});
    const auto& row = GetParam();
    if (row.from) selected = zoneID(*row.from);

    // The result is true even when the selection stays as it was.
    EXPECT_TRUE(canvas->arrowKey(row.arrow, false, false));
    EXPECT_EQ(selected, row.to ? std::optional(zoneID(*row.to)) : std::nullopt);
    EXPECT_EQ(edits, 0);
}

// Up from the second zone skips the first, whose centre is level with it, and finds only the small
// one. Up from the bottom zone, the two upper centres are both about 0.56 away, and the tie goes
// to the earlier zone in the list.
INSTANTIATE_TEST_SUITE_P(ZoneCanvas, ZoneCanvasSelectByArrow,
                         ::testing::Values(SelectRow{"NoSelectionTakesTheFirstZone", {}, Arrow::left, 0},
                                           SelectRow{"RightToTheNeighbour", 0, Arrow::right, 1},
                                           SelectRow{"DownToTheZoneBelow", 1, Arrow::down, 2},
                                           SelectRow{"UpToTheOnlyZoneAbove", 1, Arrow::up, 3},
                                           SelectRow{"EqualDistancesGoToTheEarlierZone", 2, Arrow::up, 0},
                                           SelectRow{"LeftFromTheSmallZone", 3, Arrow::left, 1},
                                           SelectRow{"NothingThatWayKeepsTheSelection", 0, Arrow::left, 0},
                                           SelectRow{"NothingBelowTheBottomZone", 2, Arrow::down, 2}),
                         rowName<SelectRow>);

TEST_F(ZoneCanvasTest, AnArrowInAnEmptyLayoutSelectsNothing) {
    canvasWith({});
    EXPECT_TRUE(canvas->arrowKey(Arrow::right, false, false));
    EXPECT_EQ(selected, std::nullopt);
    EXPECT_EQ(canvas->zoneToward(Arrow::right), std::nullopt);
}

struct KeyEditRow {
    std::string name;
    Rect start;
    Arrow arrow;
    bool shift; // Ctrl is held in every row: Shift makes it a resize
    Rect expected;
    friend void PrintTo(const KeyEditRow& row, std::ostream* os) { *os << row.name; }
};

class ZoneCanvasKeyEdit : public ZoneCanvasTest, public ::testing::WithParamInterface<KeyEditRow> {};

TEST_P(ZoneCanvasKeyEdit, OneGridStepByTheDragsRules) {
    const auto& row = GetParam();
    canvasWith({{0.6, 0.6, 0.2, 0.2}, row.start});
    selected = zoneID(1);

    // The two flags are Ctrl and Shift, in that order.
    EXPECT_TRUE(canvas->arrowKey(row.arrow, true, row.shift));
    EXPECT_EQ(rects(), (std::vector<Rect>{{0.6, 0.6, 0.2, 0.2}, row.expected}));
    EXPECT_EQ(edits, row.expected == row.start ? 0 : 1);
    EXPECT_EQ(selected, zoneID(1));
}

// The step is added before snapping: 0.11 - 0.025 = 0.085 is 3.4 steps and lands on 0.075. At a
// limit the result equals the start, so nothing is written: 0.05 - 0.025 is raised back to 0.05,
// and 0.525 is cut to the 0.5 left below the zone.
INSTANTIATE_TEST_SUITE_P(
    ZoneCanvas, ZoneCanvasKeyEdit,
    ::testing::Values(
        KeyEditRow{"MoveRight", {0.375, 0.25, 0.25, 0.5}, Arrow::right, false, {0.4, 0.25, 0.25, 0.5}},
        KeyEditRow{"MoveDown", {0.375, 0.25, 0.25, 0.5}, Arrow::down, false, {0.375, 0.275, 0.25, 0.5}},
        KeyEditRow{"MoveUpAtTheTopStays", {0.2, 0, 0.2, 0.2}, Arrow::up, false, {0.2, 0, 0.2, 0.2}},
        KeyEditRow{"MoveRightFlushStays", {0.75, 0, 0.25, 1}, Arrow::right, false, {0.75, 0, 0.25, 1}},
        // Off the grid: the step lands on the nearest grid line that way.
        KeyEditRow{"MoveLeftFromOffTheGrid", {0.11, 0.2, 0.3, 0.4}, Arrow::left, false, {0.075, 0.2, 0.3, 0.4}},
        KeyEditRow{"WiderToTheRight", {0.375, 0.25, 0.25, 0.5}, Arrow::right, true, {0.375, 0.25, 0.275, 0.5}},
        KeyEditRow{"ShorterUpward", {0.375, 0.25, 0.25, 0.5}, Arrow::up, true, {0.375, 0.25, 0.25, 0.475}},
        KeyEditRow{"NarrowerStopsAtTheMinimum", {0.1, 0.1, 0.05, 0.3}, Arrow::left, true, {0.1, 0.1, 0.05, 0.3}},
        KeyEditRow{"TallerStopsAtTheBottom", {0, 0.5, 0.5, 0.5}, Arrow::down, true, {0, 0.5, 0.5, 0.5}}),
    rowName<KeyEditRow>);

TEST_F(ZoneCanvasTest, ManyKeyStepsStayExactlyOnTheGrid) {
    canvasWith({{0.375, 0.25, 0.25, 0.5}});
    selected = zoneID(0);
    for (int i = 0; i < 7; ++i) canvas->arrowKey(Arrow::left, true, false);
    for (int i = 0; i < 3; ++i) canvas->arrowKey(Arrow::down, true, false);
    for (int i = 0; i < 5; ++i) canvas->arrowKey(Arrow::right, true, true);
    for (int i = 0; i < 9; ++i) canvas->arrowKey(Arrow::up, true, true);

    // Seven steps left take x from 0.375 to 0.2, three down take y to 0.325, five wider give 0.375
    // and nine shorter give 0.275. Each key press starts from the snapped result of the one
    // before, so no rounding error builds up. No step meets a limit, so all 7 + 3 + 5 + 9 = 24 of
    // them are written.
    EXPECT_EQ(rects(), (std::vector<Rect>{{0.2, 0.325, 0.375, 0.275}}));
    EXPECT_EQ(edits, 24);
}

TEST_F(ZoneCanvasTest, KeysWithoutASelectionOrWithShiftAloneChangeNothing) {
    canvasWith({{0.375, 0.25, 0.25, 0.5}});
    // Ctrl with an arrow returns true even without a selection to act on, while Shift alone
    // returns false, so a caller can tell the two cases apart.
    EXPECT_TRUE(canvas->arrowKey(Arrow::right, true, false));
    EXPECT_TRUE(canvas->arrowKey(Arrow::right, true, true));
    selected = zoneID(0);
    EXPECT_FALSE(canvas->arrowKey(Arrow::right, false, true));
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(selected, zoneID(0));
}

TEST_F(ZoneCanvasTest, TheDescriptionReadsTheSelectedZoneOrTheKeys) {
    canvasWith({{0, 0, 0.5, 1}, {0.375, 0.25, 0.25, 0.5}, {0.5, 0, 0.5, 1}});
    EXPECT_EQ(canvas->description(),
              "No zone selected. Arrow keys select a zone; with Ctrl they move it, with Ctrl+Shift they resize it, "
              "in 2.5% steps.");
    selected = zoneID(1);
    // The position in the list counts from one, so zoneID(1) reads as zone 2. Percentages keep one
    // decimal, which is enough to show a grid step of 2.5% exactly.
    EXPECT_EQ(canvas->description(), "Zone 2 of 3: x 37.5%, y 25.0%, width 25.0%, height 50.0%");
    canvas->arrowKey(Arrow::right, true, true);
    EXPECT_EQ(canvas->description(), "Zone 2 of 3: x 37.5%, y 25.0%, width 27.5%, height 50.0%");
}

} // namespace
} // namespace tessadex
