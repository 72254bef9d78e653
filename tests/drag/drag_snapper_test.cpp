/*
 * Drives a live DragSnapper with scripted pointer, modifier and window events on a simulated
 * desktop, then checks the overlay and the window's final frame. The fixture sets up two displays,
 * gives three zones to one of them and starts the snapper. A typical test holds shift, presses on
 * the title bar, drags along some points and releases. The snap then waits in the simulated queue
 * until the test advances it, so a check of the final frame must come after that. Parameterised
 * suites reuse the fixture for drop targets, movement distances, frame readings and drags that
 * must not snap.
 */
#include "drag/drag_snapper.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "platform/sim/sim_desktop.h"

#include "support/sim_system.h"

#include "drag_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessadex {

namespace {

using sim::SimInput;

constexpr platform::Pid editorPid = 100;
const platform::Modifiers shift{platform::Modifier::shift};

using testing_support::rowName;

// Thirds on the main display (1920 × 1080, a top panel of 25 pixels), nothing on the
// display to its right (bottoms level). The window starts at (100, 100, 800, 600); its title
// bar is at (500, 110).
class DragSnapperTest : public ::testing::Test {
public:
    DragSnapperTest() {
        auto side = sim::makeScreen({1920, 56, 1280, 1024}, {1920, 56, 1280, 1024}, "Side", 2);
        side.serial = 2;
        desktop.displays.set({main, side});
        store.update([&](TessadexConfig& c) {
            const ZoneLayout thirds = testing_support::thirds();
            c.layouts.push_back(thirds);
            c.displayAssignments[Displays::key(main)] = thirds.id.string();
            c.defaultOtherLayoutID.reset();
        });
        desktop.workspace.addRunning({"com.example.editor", "Editor", editorPid});
        desktop.workspace.frontmost = editorPid;
        snapper.start();
    }

    static platform::Screen mainScreen() {
        auto s = sim::makeScreen({0, 0, 1920, 1080}, {0, 25, 1920, 1055}, "Main", 1);
        s.serial = 1;
        return s;
    }

    bool overlayVisible() const {
        const auto& panels = desktop.panels.panels();
        return !panels.empty() && panels.front()->isVisible();
    }
    // The label of the overlay's highlight: the target's zone numbers, drawn last.
    std::string highlighted() const {
        // Call this only after the overlay has shown, because at(0) needs a panel. The result is
        // empty when the last shape is not text.
        const auto& shapes = desktop.panels.panels().at(0)->drawing().shapes;
        const auto* label = shapes.empty() ? nullptr : std::get_if<platform::Text>(&shapes.back());
        return label ? label->text : "";
    }
    Rect windowFrame() const { return *desktop.windows.frameOf(window); }

    // Presses on the window's title bar, wherever the window is now, and makes a
    // first drag event without moving, so that (with the modifier held) the window
    // is resolved where it is.
    void pressOnTitleBar() {
        // Worked out from the current frame rather than from titleBar, because a second drag in
        // one test starts where the first left the window.
        const Rect frame = windowFrame();
        const Point bar{frame.x + 400, frame.y + 10};
        desktop.input.press(bar, window);
        desktop.input.moveTo(bar);
    }
    // Drags along the path, noting whether the overlay showed at any point.
    void dragThrough(const std::vector<Point>& path) {
        for (const auto& p : path) {
            desktop.input.moveTo(p);
            // Never reset, so a check made after two drags covers both.
            overlayEverShown = overlayEverShown || overlayVisible();
        }
    }
    // Releases and lets any snap happen.
    void releaseAndSettle() {
        desktop.input.release();
        // One second is well past the 0.05 by which a snap is written, so a frame unchanged after
        // this was not snapped.
        desktop.queue.advance(1);
    }

    // Members are built in this order and destroyed in reverse. The store and the snapper are
    // built from the system, so they come after it, and the snapper goes before the objects it was
    // given.
    testing_support::SimSystem system;
    sim::SimDesktop& desktop = system.desktop;
    const platform::Screen main = mainScreen();
    ConfigStore store{desktop.platform};
    DragSnapper snapper{desktop.platform, store, system.windows, system.displays};
    const Point titleBar{500, 110};
    const Rect start{100, 100, 800, 600};
    const platform::WindowId window = desktop.windows.open(editorPid, start);
    bool overlayEverShown = false;
};

TEST_F(DragSnapperTest, SnapsOntoTheLastTargetShortlyAfterRelease) {
    desktop.input.setModifiers(shift);
    pressOnTitleBar();
    EXPECT_FALSE(overlayVisible()) << "the window has not moved yet";
    dragThrough({{1500, 380}});
    EXPECT_TRUE(overlayVisible());
    EXPECT_EQ("3", highlighted());
    dragThrough({{960, 540}});
    EXPECT_TRUE(overlayVisible());
    EXPECT_EQ("2", highlighted()) << "the overlay follows the pointer";
    const Rect dropped = windowFrame();
    desktop.input.release();
    EXPECT_FALSE(overlayVisible());

    // Two steps bracket the delay: at 0.04 the frame must still be the dropped one, (560, 530,
    // 800, 600), and by 0.05 the snap must have been written.
    desktop.queue.advance(0.04);
    EXPECT_EQ(dropped, windowFrame()) << "written before the application's own drop has landed";
    desktop.queue.advance(0.01);
    EXPECT_EQ((Rect{644, 33, 632, 1039}), windowFrame()); // the middle third, gap 8
}

struct DropRow {
    std::string name;
    Point pointer;
    Rect expected; // the desktop's space
};

class DragSnapperDrop : public DragSnapperTest, public ::testing::WithParamInterface<DropRow> {};

TEST_P(DragSnapperDrop, FillsTheTargetWithTheGap) {
    desktop.input.setModifiers(shift);
    pressOnTitleBar();
    dragThrough({GetParam().pointer});
    releaseAndSettle();
    EXPECT_EQ(GetParam().expected, windowFrame());
}

// Each third is 640 wide. The gap of 8 applies in full at the outer edges and by half, 4, at an
// edge between zones: zone 1 runs from 8 to 636, zones 1 and 2 together from 8 to 1276, the whole
// display from 8 to 1912. The height is 1055 - 16 = 1039. The pointer at x = 650 is 10 points from
// the border at 640, near enough to take both zones, and y = 30 is 5 points below the panel.
INSTANTIATE_TEST_SUITE_P(Targets, DragSnapperDrop,
                         ::testing::Values(DropRow{"OneZone", {300, 580}, {8, 33, 628, 1039}},
                                           DropRow{"SpanOfTwoZones", {650, 580}, {8, 33, 1268, 1039}},
                                           DropRow{"TopStripFillsTheDisplay", {960, 30}, {8, 33, 1904, 1039}}),
                         rowName<DropRow>);

TEST_F(DragSnapperTest, ModifierPressedLateResolvesTheWindowWhereItIsThen) {
    desktop.input.press(titleBar, window);
    dragThrough({{540, 110}, {560, 110}});
    EXPECT_FALSE(overlayEverShown);

    // The window has already gone 60 points, to x = 160. Movement is counted from this frame and
    // not from the press, so a pointer at 562 makes a distance of 2 and 563 is the first that
    // counts.
    desktop.input.setModifiers(shift);
    EXPECT_FALSE(overlayVisible()) << "the window has not moved since it was resolved";
    dragThrough({{562, 110}});
    EXPECT_FALSE(overlayVisible()) << "2 points from where it was when the modifier went down";
    dragThrough({{563, 110}});
    EXPECT_TRUE(overlayVisible());
}

struct ThresholdRow {
    std::string name;
    double dx;
    double dy;
    bool moving;
};

class DragSnapperThreshold : public DragSnapperTest, public ::testing::WithParamInterface<ThresholdRow> {};

TEST_P(DragSnapperThreshold, MovingMeansMoreThanTwoPoints) {
    desktop.input.setModifiers(shift);
    pressOnTitleBar();
    dragThrough({{titleBar.x + GetParam().dx, titleBar.y + GetParam().dy}});
    EXPECT_EQ(GetParam().moving, overlayVisible());
}

// Both axes count together: (2, -1) is about 2.24 points and is a move, though neither axis
// exceeds 2 alone. (2, 0) is exactly 2 and is not.
INSTANTIATE_TEST_SUITE_P(Distances, DragSnapperThreshold,
                         ::testing::Values(ThresholdRow{"TwoAcross", 2, 0, false},
                                           ThresholdRow{"OneAndOne", 1, 1, false},
                                           ThresholdRow{"TwoAndOne", 2, -1, true},
                                           ThresholdRow{"ThreeDown", 0, 3, true}),
                         rowName<ThresholdRow>);

TEST_F(DragSnapperTest, ResizingNeverTargets) {
    desktop.input.setModifiers(shift);
    // The first drag event resolves the window, already a little resized.
    desktop.input.press({100, 400}, window, SimInput::Grip::leftEdge);
    // Only the left edge follows the pointer. The right edge stays at 900, so x = 400 leaves a
    // width of 500. The origin shifts 300 points with shift held, which would pass for a move if
    // the changing size were ignored.
    dragThrough({{150, 400}, {300, 430}, {400, 480}});
    const Rect resized = windowFrame();
    releaseAndSettle();

    EXPECT_FALSE(overlayEverShown);
    EXPECT_EQ((Rect{400, 100, 500, 600}), resized);
    EXPECT_EQ(resized, windowFrame()) << "no snap";
    EXPECT_EQ(std::vector<Rect>{}, desktop.windows.framesAskedOf(window));
}

TEST_F(DragSnapperTest, AWindowUnmaximisedAsTheDragBeginsMovesOnWithItsNewSize) {
    const Rect maximised{0, 25, 1920, 1055};
    desktop.windows.move(window, maximised);
    desktop.input.pressMaximised({960, 35}, window, start);
    desktop.input.setModifiers(shift); // the window is taken while still maximised
    dragThrough({{950, 40}});
    EXPECT_EQ((Rect{90, 105, 800, 600}), windowFrame()) << "un-maximised";
    // The size changed at the previous point, so the first of these only gives a second reading at
    // the new size. The second point then takes the window far enough to count as moving.
    dragThrough({{940, 45}, {300, 580}});
    EXPECT_TRUE(overlayVisible());
    releaseAndSettle();
    EXPECT_EQ((Rect{8, 33, 628, 1039}), windowFrame());
}

// The window's frame as read at successive events of one drag, the first when the
// window is resolved, and whether the window then counts as moving.
struct ReadingsRow {
    std::string name;
    std::vector<Rect> frames; // the desktop's space
    bool moving;
};

class DragSnapperReadings : public DragSnapperTest, public ::testing::WithParamInterface<ReadingsRow> {};

TEST_P(DragSnapperReadings, AMoveKeepsTheSizeTheWindowHasSettledOn) {
    // No window is named, so the frames come from the loop alone. The pointer stays over the first
    // zone with shift held, which lets the overlay's visibility stand for whether the window
    // counts as moving.
    desktop.input.press(titleBar);
    for (const Rect& frame : GetParam().frames) {
        desktop.windows.move(window, frame);
        desktop.input.setModifiers(shift); // an event: the snapper reads the frame
    }
    EXPECT_EQ(GetParam().moving, overlayVisible());
}

// A new position read right after a size change is not yet a move. In the un-maximised rows (100,
// 100, 800, 600) is read twice, and distance is then counted from it: 103 is 3 points away and
// counts, 102 is 2 and does not. In the resize row each 50-point shift directly follows a new
// width, so it belongs to the resize.
INSTANTIATE_TEST_SUITE_P(
    Frames, DragSnapperReadings,
    ::testing::Values(
        ReadingsRow{"Moved", {{100, 100, 800, 600}, {103, 100, 800, 600}}, true},
        ReadingsRow{"UnmaximisedThenMoved",
                    {{0, 25, 1920, 1055}, {100, 100, 800, 600}, {100, 100, 800, 600}, {103, 100, 800, 600}},
                    true},
        ReadingsRow{"UnmaximisedThenMovedTwoPoints",
                    {{0, 25, 1920, 1055}, {100, 100, 800, 600}, {100, 100, 800, 600}, {102, 100, 800, 600}},
                    false},
        // Left-edge resize steps, each seen first with its new size and its old position, as
        // from a window manager that resizes before it moves.
        ReadingsRow{"ResizedWithReadingsBetweenSizeAndPosition",
                    {{100, 100, 800, 600},
                     {100, 100, 750, 600},
                     {150, 100, 750, 600},
                     {150, 100, 700, 600},
                     {200, 100, 700, 600}},
                    false}),
    rowName<ReadingsRow>);

TEST_F(DragSnapperTest, ReleasingTheModifierFirstHidesTheOverlayAndDoesNotSnap) {
    desktop.input.setModifiers(shift);
    pressOnTitleBar();
    dragThrough({{960, 540}});
    ASSERT_TRUE(overlayVisible());

    desktop.input.setModifiers({});
    EXPECT_FALSE(overlayVisible());
    // The window now sits at (560, 530), far from where it was first resolved. That first frame
    // has to outlast the modifier's release: if the window were resolved afresh here, it would
    // count as unmoved and the overlay would stay hidden.
    desktop.input.setModifiers(shift);
    EXPECT_TRUE(overlayVisible()) << "pressing it again resumes targeting in the same drag";

    desktop.input.setModifiers({});
    const Rect dropped = windowFrame();
    releaseAndSettle();
    EXPECT_EQ(dropped, windowFrame());
    EXPECT_EQ(std::vector<Rect>{}, desktop.windows.framesAskedOf(window));
}

TEST_F(DragSnapperTest, AWindowTheHitTestMissesIsTakenFromTheFocus) {
    // Pressed beside the frame the desktop reported, where the window manager still
    // drags the window: the focused window stands in.
    const Point besideFrame{500, 95};
    // Focus is set before the press so that it is in place when the window is resolved. The point
    // lies 5 above the frame's top edge at y = 100.
    desktop.windows.focus(window);
    desktop.input.setModifiers(shift);
    desktop.input.press(besideFrame, window);
    EXPECT_FALSE(system.windows.at(besideFrame).has_value()) << "the hit-test finds nothing";
    desktop.input.moveTo(besideFrame);
    EXPECT_FALSE(overlayVisible()) << "the window has not moved yet";
    dragThrough({{300, 580}});
    releaseAndSettle();

    EXPECT_TRUE(overlayEverShown);
    EXPECT_EQ((Rect{8, 33, 628, 1039}), windowFrame());
}

// Drags that show no overlay and drop nothing, two in a row.
struct NoSnapRow {
    std::string name;
    std::function<void(DragSnapperTest&)> setUp;
    std::vector<Point> path;
    std::function<void(DragSnapperTest&)> press;
};

class DragSnapperNoSnap : public DragSnapperTest, public ::testing::WithParamInterface<NoSnapRow> {
public:
    // These functions take the base fixture by reference, so its members have to be public: C++
    // lets a derived class reach protected members only through its own type.
    static void untrusted(DragSnapperTest& t) { t.desktop.windows.trusted = false; }
    static void dragOff(DragSnapperTest& t) {
        t.store.update([](TessadexConfig& c) { c.dragEnabled = false; });
    }
    static void nothing(DragSnapperTest&) {}
    static void onTitleBar(DragSnapperTest& t) { t.pressOnTitleBar(); }
    static void onDesktop(DragSnapperTest& t) {
        t.desktop.input.press({1500, 880});
        t.desktop.input.moveTo({1500, 880});
    }
};

TEST_P(DragSnapperNoSnap, ShowsNothingAndDropsNothing) {
    const auto& row = GetParam();
    row.setUp(*this);
    desktop.input.setModifiers(shift);
    for (int drag = 0; drag < 2; ++drag) {
        row.press(*this);
        dragThrough(row.path);
        releaseAndSettle();
    }

    EXPECT_FALSE(overlayEverShown);
    EXPECT_EQ(std::vector<Rect>{}, desktop.windows.framesAskedOf(window));
}

// The first three paths cross the main display's zones, so only the row's own reason keeps the
// overlay hidden. The side display spans x from 1920 to 3200, which holds the fourth path, and
// both displays end at y = 1080, above the fifth.
INSTANTIATE_TEST_SUITE_P(
    Reasons, DragSnapperNoSnap,
    ::testing::Values(
        NoSnapRow{"Untrusted", DragSnapperNoSnap::untrusted, {{960, 540}, {300, 580}}, DragSnapperNoSnap::onTitleBar},
        NoSnapRow{"NoWindow", DragSnapperNoSnap::nothing, {{1600, 780}, {300, 580}}, DragSnapperNoSnap::onDesktop},
        NoSnapRow{"DragDisabled", DragSnapperNoSnap::dragOff, {{960, 540}, {300, 580}}, DragSnapperNoSnap::onTitleBar},
        NoSnapRow{"DisplayWithoutZones",
                  DragSnapperNoSnap::nothing,
                  {{2500, 580}, {2600, 680}, {3000, 780}},
                  DragSnapperNoSnap::onTitleBar},
        NoSnapRow{"PointerOnNoDisplay",
                  DragSnapperNoSnap::nothing,
                  {{500, 1380}, {600, 1480}},
                  DragSnapperNoSnap::onTitleBar}),
    rowName<NoSnapRow>);

TEST_F(DragSnapperTest, OverlayFollowsThePointerAcrossDisplays) {
    desktop.input.setModifiers(shift);
    pressOnTitleBar();
    dragThrough({{960, 540}});
    ASSERT_TRUE(overlayVisible());
    dragThrough({{2500, 580}});
    EXPECT_FALSE(overlayVisible()) << "no zones on the side display";
    dragThrough({{300, 580}});
    EXPECT_TRUE(overlayVisible());
    EXPECT_EQ(main.frame, desktop.panels.panels().front()->frame());
}

TEST_F(DragSnapperTest, EventsAfterTheSnapperIsGoneDoNothing) {
    {
        // Started and then destroyed before the drag, so it must not react to the events below. An
        // overlay of its own would raise the panel count to 2.
        DragSnapper gone{desktop.platform, store, system.windows, system.displays};
        gone.start();
    }
    desktop.input.setModifiers(shift);
    pressOnTitleBar();
    dragThrough({{300, 580}});
    releaseAndSettle();
    EXPECT_EQ((Rect{8, 33, 628, 1039}), windowFrame()) << "only the live snapper acted";
    EXPECT_EQ(1, desktop.panels.panelsCreated);
}

} // namespace
} // namespace tessadex
