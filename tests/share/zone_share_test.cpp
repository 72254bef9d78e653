/*
 * Drives zone sharing from toggle to teardown on a simulated desktop. A toggle puts up the mirror
 * window and the border at once, the capture starts asynchronously, and the session exists only
 * after that. Queued work waits until a test advances or runs the queue, so the state can be
 * checked before, during and after a start. The fixture counts share-change notifications, which
 * tells a restart or a stop from no change at all. Parameterised rows carry expected geometry, a
 * moment to stop at, or a function that alters the fixture during a share.
 */
#include "share/zone_share.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "platform/sim/sim_desktop.h"

#include "support/sim_system.h"

#include "share_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using platform::FrameStatus;
using sim::SimCaptureStream;
using testing_support::expectRectNear;
using testing_support::rowName;

// The serial follows the number so that the main and side displays differ in identity as well as
// in position.
platform::Screen makeDisplay(Rect frame, Rect visibleFrame, std::string name, std::uint32_t number) {
    auto s = sim::makeScreen(frame, visibleFrame, std::move(name), number);
    s.serial = number;
    return s;
}

// The main display (1920 × 1080, all of it usable) and, for some tests, a side
// display to its right. Both use one layout: a wide top-left quarter (16:9), the
// top-right quarter, a tall strip (aspect 0.5) and the bottom-right quarter.
class ZoneShareTest : public ::testing::Test {
public:
    ZoneShareTest() {
        desktop.displays.set({main});
        store.update([&](TessadexConfig& c) {
            ZoneLayout layout;
            layout.name = "Share";
            // Zones are fractions of the display. On the main one the strip is 0.140625 × 1920 =
            // 270 wide and 0.5 × 1080 = 540 high, which gives its aspect of 0.5.
            for (const Rect& r :
                 {Rect{0, 0, 0.5, 0.5}, Rect{0.5, 0, 0.5, 0.5}, Rect{0, 0, 0.140625, 0.5}, Rect{0.5, 0.5, 0.5, 0.5}})
                layout.zones.push_back(Zone{Uuid::random(), r});
            layoutID = layout.id;
            c.layouts.push_back(layout);
            // No display has a layout assigned to it here, so the zones under test come from this
            // default.
            c.defaultOtherLayoutID = layout.id;
        });
        counting = desktop.notifications.observe(tessadexShareChanged, [this] { ++shareChanges; });
    }

    void connectSide() { desktop.displays.set({main, side}); }
    // Goes through the store, so a running share meets the edit as it would any other
    // configuration update. Layouts with another id stay as they are.
    void editLayout(const std::function<void(ZoneLayout&)>& edit) {
        store.update([&](TessadexConfig& c) {
            for (auto& l : c.layouts)
                if (l.id == layoutID) edit(l);
        });
    }
    // Toggles and lets every asynchronous step finish.
    void toggleAndSettle(std::int64_t zone, const platform::Screen& screen) {
        share.toggle(zone, screen);
        settle();
    }
    // One simulated second is far longer than the 0.005 that the pending-stop tests use to catch a
    // capture still starting.
    void settle() { desktop.queue.advance(1); }

    // Null means that no mirror window is left in the list, which is how the tests recognise a
    // finished teardown.
    sim::SimMirrorWindow* mirrorWindow() const {
        const auto& windows = desktop.panels.windows();
        return windows.empty() ? nullptr : windows.back();
    }
    // The border's panel stays in the list after it is hidden, so its presence proves nothing and
    // its visibility must be checked.
    bool borderVisible() const {
        const auto& panels = desktop.panels.panels();
        return !panels.empty() && panels.front()->isVisible();
    }
    // Relies on the text being the last shape of the drawing, and on a border having been shown
    // before.
    std::string borderLabel() const {
        return std::get<platform::Text>(desktop.panels.panels().at(0)->drawing().shapes.back()).text;
    }
    const SimCaptureStream& stream(std::size_t i) const { return *desktop.capture.streams.at(i); }
    std::size_t activeStreams() const { return desktop.capture.activeStreams().size(); }
    // Nothing shared, nothing captured, nothing shown.
    void expectIdle() const {
        EXPECT_FALSE(share.isSharing());
        EXPECT_EQ(0u, activeStreams());
        EXPECT_EQ(nullptr, mirrorWindow());
        EXPECT_FALSE(borderVisible());
    }

    // The members are public because the change functions in the test rows reach them from outside
    // the class. Their order matters: the store is built from the desktop, and the share from the
    // store and the system's displays.
    testing_support::SimSystem system;
    sim::SimDesktop& desktop = system.desktop;
    const platform::Screen main = makeDisplay({0, 0, 1920, 1080}, {0, 0, 1920, 1080}, "Main", 1);
    const platform::Screen side = makeDisplay({1920, 56, 1280, 1024}, {1920, 80, 1280, 1000}, "Side", 2);
    ConfigStore store{desktop.platform};
    ZoneShare share{desktop.platform, store, system.displays};
    Uuid layoutID;
    int shareChanges = 0;
    // Declared last, so it is destroyed first, while the counter that its callback writes to still
    // exists.
    platform::Subscription counting;
};

TEST_F(ZoneShareTest, ToggleSharesStopsAndSwitchesZones) {
    share.toggle(0, main);
    ASSERT_NE(nullptr, mirrorWindow());
    EXPECT_TRUE(mirrorWindow()->isVisible()) << "shown before the capture has started";
    EXPECT_TRUE(borderVisible());
    EXPECT_FALSE(share.isSharing());
    settle();
    EXPECT_EQ((Session{Displays::key(main), 0}), share.session());
    EXPECT_EQ(1, shareChanges);
    EXPECT_EQ(1u, activeStreams());

    share.toggle(2, main);
    EXPECT_EQ(SimCaptureStream::State::stopping, stream(0).state()) << "the old stream stops at once";
    settle();
    EXPECT_EQ((Session{Displays::key(main), 2}), share.session());
    EXPECT_EQ(1, desktop.panels.windowsCreated) << "the same mirror window";
    // Titles and labels count zones from 1, so index 2 reads as zone 3.
    EXPECT_EQ("Tessadex Share — Zone 3", mirrorWindow()->title());
    EXPECT_EQ("\u25CF Sharing zone 3", borderLabel());
    EXPECT_EQ(1u, activeStreams());
    // A switch counts as one change, not as a stop and a start: the total goes from 1 to 2.
    EXPECT_EQ(2, shareChanges);

    // Toggling the shared zone again stops it within the call, so the idle check follows without
    // settling.
    share.toggle(2, main);
    expectIdle();
    EXPECT_EQ(3, shareChanges);
}

TEST_F(ZoneShareTest, IgnoresAStartWhileStartingAndBeepsForAMissingZone) {
    share.toggle(0, main);
    // The first start is still under way, so this toggle is dropped. It is neither queued nor
    // taken as a switch, and only one stream is ever created.
    share.toggle(1, main);
    settle();
    EXPECT_EQ((Session{Displays::key(main), 0}), share.session());
    EXPECT_EQ(1u, desktop.capture.streams.size());

    // The layout has indexes 0 to 3. A missing zone must beep and leave the running share and its
    // stream alone.
    share.toggle(4, main);
    EXPECT_EQ(1, desktop.workspace.beeps);
    EXPECT_EQ((Session{Displays::key(main), 0}), share.session());
    EXPECT_EQ(1u, desktop.capture.streams.size());
}

// The content rectangle is in desktop coordinates and excludes the title bar.
struct MirrorRow {
    std::string name;
    bool twoDisplays;
    bool shareOnSide;
    std::int64_t zone;
    Rect content;
};

class ZoneShareMirror : public ZoneShareTest, public ::testing::WithParamInterface<MirrorRow> {};

// The window has its final place when toggle returns, so nothing is settled here. The aspect ratio
// is expected as a width for a height of 1, about 1.78 for 960 by 540.
TEST_P(ZoneShareMirror, SizesAndPlacesTheMirrorWindow) {
    const auto& row = GetParam();
    if (row.twoDisplays) connectSide();
    share.toggle(row.zone, row.shareOnSide ? side : main);

    ASSERT_NE(nullptr, mirrorWindow());
    expectRectNear(row.content, mirrorWindow()->contentRect());
    ASSERT_TRUE(mirrorWindow()->contentAspectRatio());
    EXPECT_NEAR(row.content.width / row.content.height, mirrorWindow()->contentAspectRatio()->width, 1e-9);
    EXPECT_EQ(1, mirrorWindow()->contentAspectRatio()->height);
}

// The expected sizes fit within half the width and 0.6 of the height of the display that holds the
// mirror, 960 by 648 on the main one. The 16:9 zone meets the width limit first, giving 960 by
// 540; the strip meets the height limit, giving 648 × 0.5 = 324 by 648. On the side display a 640
// by 360 mirror takes 388 with its title bar, which leaves 612 of the usable 1000. Half of that
// goes above, so the content starts at 80 + 306 + 28 = 414.
INSTANTIATE_TEST_SUITE_P(
    Displays, ZoneShareMirror,
    ::testing::Values(
        // One display: 20 pixels above the bottom, on the side with more room beside the
        // zone; the title bar of 28 is above the content.
        MirrorRow{"WideZoneAtTheRight", false, false, 0, {940, 520, 960, 540}},
        MirrorRow{"WideZoneAtTheLeft", false, false, 1, {20, 520, 960, 540}},
        MirrorRow{"TallZoneLimitedByHeight", false, false, 2, {1576, 412, 324, 648}},
        // Two displays: centred on the one not shared.
        MirrorRow{"CentredOnTheOtherDisplay", true, false, 0, {2240, 414, 640, 360}},
        MirrorRow{"BackOnTheMainDisplay", true, true, 3, {(1920 - 648 * 1.28) / 2, 230, 648 * 1.28, 648}}),
    rowName<MirrorRow>);

struct OutputRow {
    std::string name;
    Size zone;
    PixelSize pixels;
};

class ZoneShareOutputSize : public ::testing::TestWithParam<OutputRow> {};

TEST_P(ZoneShareOutputSize, ScalesWithinLimits) {
    EXPECT_EQ(GetParam().pixels, ZoneShare::outputSize(GetParam().zone));
}

// Too wide a zone is scaled on both axes by the same factor: 3840 / 5120 = 0.75, so a height of
// 1000 becomes 750. Halves round up here, 200.5 to 201, and neither side drops below 2 pixels.
INSTANTIATE_TEST_SUITE_P(Zones, ZoneShareOutputSize,
                         ::testing::Values(OutputRow{"AsItIs", {2000, 1000}, {2000, 1000}},
                                           OutputRow{"ExactlyTheWidthLimit", {3840, 2160}, {3840, 2160}},
                                           OutputRow{"WiderThanTheLimit", {5120, 1000}, {3840, 750}},
                                           OutputRow{"HalvesRoundAway", {200.5, 101.5}, {201, 102}},
                                           OutputRow{"AtLeastTwoPixels", {1, 1}, {2, 2}}),
                         rowName<OutputRow>);

struct FitRow {
    std::string name;
    PixelSize output;
    Size bounds;
    PixelSize fitted;
};

class ZoneShareFittedOutput : public ::testing::TestWithParam<FitRow> {};

TEST_P(ZoneShareFittedOutput, ShrinksToTheMirrorKeepingTheShape) {
    EXPECT_EQ(GetParam().fitted, ZoneShare::fittedOutput(GetParam().output, GetParam().bounds));
}

// The smaller of the two ratios decides. For 1908 by 1064 in 960 by 540 the width ratio is about
// 0.503 and the height ratio about 0.508, so the width wins and the height becomes 535. An output
// that already fits is not enlarged, and empty bounds still give 2 by 2.
INSTANTIATE_TEST_SUITE_P(Outputs, ZoneShareFittedOutput,
                         ::testing::Values(FitRow{"AlreadyWithin", {800, 600}, {960, 720}, {800, 600}},
                                           FitRow{"ByTheWidth", {1908, 1064}, {960, 540}, {960, 535}},
                                           FitRow{"ByTheHeight", {1000, 2000}, {960, 540}, {270, 540}},
                                           FitRow{"NoRoomAtAll", {1000, 500}, {0, 0}, {2, 2}}),
                         rowName<FitRow>);

TEST_F(ZoneShareTest, CapturesTheZoneOfItsDisplay) {
    connectSide();
    // Zone fractions apply to the usable area, not to the whole frame: x is 1920 + 0.5 × 1280 =
    // 2560, and y is 80 + 0.5 × 1000 = 580, although the frame itself starts at 56.
    toggleAndSettle(3, side);

    ASSERT_EQ(1u, desktop.capture.streams.size());
    // The side display's bottom-right quarter; the mirror on the main display has room
    // for all of it.
    EXPECT_EQ((platform::CaptureRequest{{2560, 580, 640, 500}, 640, 500, 30}), stream(0).request);
    EXPECT_EQ(SimCaptureStream::State::running, stream(0).state());
}

// The change runs while zone 0 of the main display is shared, and restarts tells whether it must
// replace the stream.
struct FollowRow {
    std::string name;
    std::function<void(ZoneShareTest&)> change;
    bool restarts;
};

class ZoneShareFollow : public ZoneShareTest, public ::testing::WithParamInterface<FollowRow> {};

TEST_P(ZoneShareFollow, RestartsOnlyWhenTheZoneChangesShape) {
    toggleAndSettle(0, main);
    GetParam().change(*this);
    settle();

    EXPECT_EQ((Session{Displays::key(main), 0}), share.session());
    EXPECT_EQ(1u, activeStreams());
    EXPECT_EQ(1, desktop.panels.windowsCreated);
    if (GetParam().restarts) {
        ASSERT_EQ(2u, desktop.capture.streams.size());
        EXPECT_EQ(SimCaptureStream::State::stopped, stream(0).state());
        // The reshaped zone is 0.6 × 1080 = 648 high. The session and the window survive the
        // restart; only the stream is new.
        EXPECT_EQ((Rect{0, 0, 960, 648}), stream(1).request.area);
        EXPECT_EQ(2, shareChanges);
    } else {
        EXPECT_EQ(1u, desktop.capture.streams.size());
        EXPECT_EQ(1, shareChanges);
    }
}

// Only the first row alters the rectangle of the shared zone. The gap, a neighbouring zone and an
// extra display leave the captured area as it was, so a restart there would interrupt the picture
// for nothing.
INSTANTIATE_TEST_SUITE_P(
    Changes, ZoneShareFollow,
    ::testing::Values(
        FollowRow{"SharedZoneReshaped",
                  [](ZoneShareTest& fixture) {
                      fixture.editLayout([](ZoneLayout& l) { l.zones[0].rect = {0, 0, 0.5, 0.6}; });
                  },
                  true},
        FollowRow{"GapOnly",
                  [](ZoneShareTest& fixture) { fixture.store.update([](TessadexConfig& c) { c.gap = 20; }); }, false},
        FollowRow{"AnotherZoneReshaped",
                  [](ZoneShareTest& fixture) {
                      fixture.editLayout([](ZoneLayout& l) { l.zones[1].rect = {0.6, 0, 0.4, 1}; });
                  },
                  false},
        FollowRow{"DisplayConnected",
                  [](ZoneShareTest& fixture) {
                      // Setting the displays and announcing the change are separate steps, and the
                      // share is tested against the announcement.
                      fixture.connectSide();
                      fixture.desktop.notifications.post(platform::screenParametersChanged);
                  },
                  false}),
    rowName<FollowRow>);

struct GoneRow {
    std::string name;
    std::function<void(ZoneShareTest&)> change;
};

class ZoneShareGone : public ZoneShareTest, public ::testing::WithParamInterface<GoneRow> {};

TEST_P(ZoneShareGone, StopsWhenTheZoneOrItsDisplayGoes) {
    // Zone 2 is shared because the row that shrinks the layout to two zones keeps only indexes 0
    // and 1.
    toggleAndSettle(2, main);
    ASSERT_TRUE(share.isSharing());
    GetParam().change(*this);
    // Nothing is settled first: the share has to end within the store update or the notification
    // itself. The two changes counted below are the start and this stop.
    expectIdle();
    EXPECT_EQ(2, shareChanges);
}

INSTANTIATE_TEST_SUITE_P(Changes, ZoneShareGone,
                         ::testing::Values(GoneRow{"ZoneRemoved",
                                                   [](ZoneShareTest& fixture) {
                                                       fixture.editLayout([](ZoneLayout& l) { l.zones.resize(2); });
                                                   }},
                                           GoneRow{"LayoutSwitchedOff",
                                                   [](ZoneShareTest& fixture) {
                                                       fixture.store.update([&](TessadexConfig& c) {
                                                           c.displayAssignments[Displays::key(fixture.main)] = "off";
                                                       });
                                                   }},
                                           GoneRow{"DisplayDisconnected",
                                                   [](ZoneShareTest& fixture) {
                                                       fixture.desktop.displays.set({fixture.side});
                                                       fixture.desktop.notifications.post(
                                                           platform::screenParametersChanged);
                                                   }}),
                         rowName<GoneRow>);

TEST_F(ZoneShareTest, MirrorShowsOnlyCompleteFrames) {
    toggleAndSettle(0, main);
    auto& capture = *desktop.capture.streams.at(0);
    const auto& view = *desktop.panels.frameViews().at(0);
    ASSERT_EQ(&view, mirrorWindow()->contentView());

    const auto first = capture.produce();
    EXPECT_EQ(nullptr, view.contents()) << "handed over on the main queue";
    // Frames reach the view through the main queue, so each check of a new picture must run the
    // queue first.
    desktop.queue.runPending();
    EXPECT_EQ(first, view.contents());

    capture.produce(FrameStatus::idle);
    capture.produce(FrameStatus::blank);
    capture.produce(FrameStatus::suspended);
    // Two malformed deliveries: a surface without a status, and a complete status without a
    // surface. Neither may replace or clear the picture.
    capture.deliver({std::nullopt, std::make_shared<sim::SimSurface>(99)});
    capture.deliver({FrameStatus::complete, nullptr});
    desktop.queue.runPending();
    EXPECT_EQ(first, view.contents()) << "the last complete picture stays";

    const auto next = capture.produce();
    desktop.queue.runPending();
    EXPECT_EQ(next, view.contents());

    // Stopping also empties the view, so the last picture is not kept after the share has ended.
    share.stop();
    EXPECT_EQ(nullptr, view.contents());
}

TEST_F(ZoneShareTest, ACaptureThatDoesNotStartTearsDownAndShowsWhy) {
    desktop.capture.startError = "Not started.";
    toggleAndSettle(0, main);

    expectIdle();
    EXPECT_EQ(1, desktop.workspace.activations);
    ASSERT_EQ(1u, desktop.alerts.shown.size());
    EXPECT_EQ((platform::Alert{"Couldn't share the zone", "Not started.", {}}), desktop.alerts.shown[0]);
    EXPECT_EQ(1, shareChanges) << "the stop only";

    // A failed start must also clear the starting state. If it stayed set, this toggle would be
    // ignored like a second toggle during a start.
    desktop.capture.startError.reset();
    toggleAndSettle(0, main);
    EXPECT_TRUE(share.isSharing()) << "the next start goes ahead";
}

TEST_F(ZoneShareTest, StreamStoppedByTheSystemEndsTheShareQuietly) {
    toggleAndSettle(0, main);
    // The failure takes effect through the main queue. Unlike a start that fails, the end of a
    // running capture shows no alert.
    desktop.capture.streams.at(0)->fail("The display went to sleep.");
    desktop.queue.runPending();

    expectIdle();
    EXPECT_TRUE(desktop.alerts.shown.empty());
}

TEST_F(ZoneShareTest, ClosingTheMirrorWindowEndsTheShare) {
    toggleAndSettle(0, main);
    mirrorWindow()->close();
    // The share ends inside the close call, while the window is expected to be gone from the list
    // only after the queue has run.
    EXPECT_FALSE(share.isSharing());
    EXPECT_FALSE(borderVisible());
    EXPECT_EQ(0u, activeStreams());
    desktop.queue.runPending();
    EXPECT_EQ(nullptr, mirrorWindow());
}

struct PendingRow {
    std::string name;
    double stopAfter; // seconds into the start's asynchronous part
};

class ZoneSharePendingStop : public ZoneShareTest, public ::testing::WithParamInterface<PendingRow> {};

// A capture that finishes starting after the stop would run on with no window or border to reveal
// it. The window and border must go at once, and the one stream created must end up stopped once
// everything has settled.
TEST_P(ZoneSharePendingStop, LeavesNoHiddenCapture) {
    share.toggle(0, main);
    desktop.queue.advance(GetParam().stopAfter);
    share.stop();
    EXPECT_EQ(nullptr, mirrorWindow());
    EXPECT_FALSE(borderVisible());
    settle();

    expectIdle();
    ASSERT_EQ(1u, desktop.capture.streams.size());
    EXPECT_EQ(SimCaptureStream::State::stopped, stream(0).state());
    EXPECT_EQ(1, shareChanges) << "the stop only";
    EXPECT_TRUE(desktop.alerts.shown.empty());
}

// The two moments fall on either side of the simulated start delay's beginning: no time passed,
// and 0.005 seconds in, before the session exists.
INSTANTIATE_TEST_SUITE_P(Moments, ZoneSharePendingStop,
                         ::testing::Values(PendingRow{"AtOnce", 0}, PendingRow{"WhileTheCaptureStarts", 0.005}),
                         rowName<PendingRow>);

TEST_F(ZoneShareTest, NewerStartAfterAStopWins) {
    share.toggle(0, main);
    desktop.queue.advance(0.005);
    // The stop in between is what lets the next toggle through, since a toggle during a start is
    // otherwise ignored. The first start finishes late and must not tear down the window, border
    // or session of the second.
    share.stop();
    share.toggle(1, main);
    settle();

    EXPECT_EQ(SimCaptureStream::State::stopped, stream(0).state());
    EXPECT_EQ(SimCaptureStream::State::running, stream(1).state());
    EXPECT_EQ(1u, activeStreams());
    EXPECT_EQ((Session{Displays::key(main), 1}), share.session());
    ASSERT_NE(nullptr, mirrorWindow());
    EXPECT_EQ("Tessadex Share — Zone 2", mirrorWindow()->title());
    EXPECT_TRUE(borderVisible());
    EXPECT_EQ("\u25CF Sharing zone 2", borderLabel());
}

} // namespace
} // namespace tessadex
