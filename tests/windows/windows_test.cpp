/*
 * Checks Windows against a simulated desktop: the tests open and change windows through sim, act
 * or ask through windows, then compare the answers with what sim recorded. A move answers through
 * a callback, so the fixture's helpers pass one in, run the desktop's queue and hand back what was
 * told. The desktop and the Windows under test belong to one SimSystem, which the fixture builds
 * anew for each test.
 */
#include "windows/windows.h"

#include "platform/sim/sim_desktop.h"

#include "support/sim_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using platform::WindowId;
using platform::WindowType;

constexpr platform::Pid appPid = 42;
constexpr Rect windowFrame{100, 100, 400, 300}; // the desktop's space

struct WindowsTest : ::testing::Test {
    testing_support::SimSystem system;
    sim::SimDesktop& desktop = system.desktop;
    sim::SimWindows& sim = desktop.windows;
    Windows& windows = system.windows;

    // One screen of 1440 by 900, whose second rectangle starts 25 down and is 875 high, so it ends
    // level with the first at 900. The frames the tests ask for start at y 25 to stay inside it.
    WindowsTest() { desktop.displays.set({sim::makeScreen({0, 0, 1440, 900}, {0, 25, 1440, 875}, "Main", 1)}); }
    std::optional<WindowId> idAt(Point point) const {
        const auto found = windows.at(point);
        return found ? std::optional(found->id) : std::nullopt;
    }

    // What a move told, once the work due now has run; none when it told nothing.
    std::optional<bool> told(const std::function<void(Windows::Placed)>& move) {
        // Starts empty so that a move that never answers can be told from one that answers false.
        std::optional<bool> placed;
        move([&placed](bool there) { placed = there; });
        // Must come before the return: the answer may arrive from queued work, and the callback
        // writes to a local of this call.
        desktop.queue.runPending();
        return placed;
    }
    // The id must name an open window, since the lookup is dereferenced unchecked. A test that
    // moves a closed window has to keep its own copy and call told itself.
    std::optional<bool> setFrame(WindowId id, const Rect& frame) {
        return told([&](Windows::Placed placed) { windows.setFrame(*windows.window(id), frame, std::move(placed)); });
    }
    std::optional<bool> restoreFrame(WindowId id) {
        return told([&](Windows::Placed placed) { windows.restoreFrame(*windows.window(id), std::move(placed)); });
    }
};

TEST_F(WindowsTest, TheWindowUnderAPointIsTheTopmostShownOne) {
    const WindowId below = sim.open(appPid, {0, 0, 500, 500});
    const WindowId above = sim.open(7, windowFrame);
    // The upper window spans 100 to 500 across and 100 to 400 down, so (150, 150) lies in both
    // windows and (50, 50) in the lower one alone.
    EXPECT_EQ(above, idAt({150, 150}));
    EXPECT_EQ(below, idAt({50, 50}));
    EXPECT_EQ(std::nullopt, idAt({150, 750})) << "below both windows";

    sim.minimise(above, true);
    EXPECT_EQ(below, idAt({150, 150})) << "a minimised window is not there";
    // Shown again first, so that the close alone explains why the lower window is found next.
    sim.minimise(above, false);
    sim.close(above);
    EXPECT_EQ(below, idAt({150, 150})) << "nor is a closed one";
}

TEST_F(WindowsTest, AStandardWindowIsANormalOneOfItsOwnShownAndNotFullScreen) {
    struct Row {
        std::string name;
        WindowType type;
        bool transient;
        std::function<void(sim::SimWindows&, WindowId)> edit;
        bool standard;
    };
    const auto nothing = [](sim::SimWindows&, WindowId) {};
    // Each row after the first differs from it in one respect, so a failing row points at the
    // condition that broke.
    const std::vector<Row> rows{
        {"normal window", WindowType::normal, false, nothing, true},
        {"dialog", WindowType::dialog, false, nothing, false},
        {"utility window", WindowType::utility, false, nothing, false},
        {"normal window that belongs to another", WindowType::normal, true, nothing, false},
        {"minimised", WindowType::normal, false, [](sim::SimWindows& s, WindowId w) { s.minimise(w, true); }, false},
        {"full screen", WindowType::normal, false, [](sim::SimWindows& s, WindowId w) { s.setFullScreen(w, true); },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const WindowId id = sim.open(appPid, windowFrame, row.type, row.transient);
        row.edit(sim, id);
        // The window is looked up after the edit, because isStandard judges the value it is given.
        EXPECT_EQ(row.standard, Windows::isStandard(*windows.window(id)));
    }
}

TEST_F(WindowsTest, AMoveAsksOnlyTheFrameAndRestoringPutsBackTheFrameFromBeforeTheFirstMoveOnce) {
    const WindowId id = sim.open(appPid, windowFrame);
    EXPECT_EQ(true, setFrame(id, {0, 25, 720, 850}));
    // This move starts from the first move's frame. Were that frame remembered instead, the
    // restore below would end at x 0 rather than at windowFrame.
    EXPECT_EQ(true, setFrame(id, {720, 25, 720, 850}));
    EXPECT_EQ((std::vector<Rect>{{0, 25, 720, 850}, {720, 25, 720, 850}}), sim.framesAskedOf(id));

    ASSERT_TRUE(windows.remembers(id));
    EXPECT_EQ(true, restoreFrame(id));
    EXPECT_EQ(std::optional<Rect>(windowFrame), sim.frameOf(id));
    EXPECT_FALSE(windows.remembers(id));
    // The first restore used up the remembered place, so this one answers false and asks for
    // nothing: two moves and one restore make three requests.
    EXPECT_EQ(false, restoreFrame(id));
    EXPECT_EQ(3u, sim.framesAskedOf(id).size()) << "nothing asked without a place to go back to";
}

TEST_F(WindowsTest, MovesGoOutTogetherAndOnlyAWindowKeptWhereItWasForgetsItsPlace) {
    const WindowId moved = sim.open(appPid, windowFrame);
    const WindowId kept = sim.open(7, {600, 100, 400, 300});
    // Process 7 owns the second window, so one move of the pair is refused and the other goes
    // through.
    sim.refusesFrames.insert(7);
    // The batch gives a single answer, and one window that stayed is enough to make it false.
    EXPECT_EQ(false, told([&](Windows::Placed placed) {
                  windows.setFrames(
                      {{*windows.window(moved), {0, 25, 720, 850}}, {*windows.window(kept), {720, 25, 720, 850}}},
                      std::move(placed));
              }))
        << "one window stayed";
    // The refused request is recorded too, and in the order given: a refusal does not keep a
    // request from going out.
    ASSERT_EQ(2u, sim.frameRequests.size());
    EXPECT_EQ(moved, sim.frameRequests[0].window);
    EXPECT_EQ(kept, sim.frameRequests[1].window);
    EXPECT_EQ(std::optional<Rect>(Rect{0, 25, 720, 850}), sim.frameOf(moved));
    EXPECT_TRUE(windows.remembers(moved));
    EXPECT_FALSE(windows.remembers(kept)) << "it never moved: nothing to go back to";
}

TEST_F(WindowsTest, AClosedWindowIsGoneEverywhereAndNotMoved) {
    const WindowId id = sim.open(appPid, windowFrame);
    // Copied while the window is open, since the lookup finds nothing after the close and setFrame
    // needs a window to be called with.
    const auto snapshot = *windows.window(id);
    sim.focus(id);
    sim.close(id);
    EXPECT_EQ(false, told([&](Windows::Placed placed) {
                  windows.setFrame(snapshot, {0, 0, 10, 10}, std::move(placed));
              }));
    EXPECT_FALSE(windows.remembers(id));
    EXPECT_EQ(std::nullopt, windows.window(id));
    EXPECT_EQ(std::nullopt, windows.focused());
    EXPECT_TRUE(windows.ofApplication(appPid).empty());
    EXPECT_EQ(std::nullopt, windows.at({150, 900 - 150}));
}

TEST_F(WindowsTest, AnApplicationsWindowsAreThoseOnTheWorkspaceShownInTheOrderTheyOpened) {
    const WindowId first = sim.open(appPid, windowFrame);
    const WindowId second = sim.open(appPid, windowFrame, WindowType::dialog);
    const WindowId third = sim.open(appPid, windowFrame);
    const WindowId elsewhere = sim.open(appPid, windowFrame);
    sim.open(7, windowFrame);
    sim.close(second);
    // Of the four windows of this process one is closed and one is on another workspace, which
    // leaves the first and the third.
    sim.setElsewhere(elsewhere, true);
    std::vector<WindowId> ids;
    for (const auto& window : windows.ofApplication(appPid)) ids.push_back(window.id);
    EXPECT_EQ((std::vector<WindowId>{first, third}), ids);
    EXPECT_TRUE(windows.ofApplication(99).empty()) << "unknown process";
}

TEST_F(WindowsTest, TrustIsAskedAfreshAndPromptsOnlyWhenAsked) {
    sim.trusted = false;
    EXPECT_FALSE(windows.isTrusted(false));
    EXPECT_EQ(0, sim.prompts);
    EXPECT_FALSE(windows.isTrusted(true));
    EXPECT_EQ(1, sim.prompts);
    // Changed between two calls on the same object: an answer remembered from before would still
    // be false. The prompt count stays at 1 because the last call passes false.
    sim.trusted = true;
    EXPECT_TRUE(windows.isTrusted(false));
    EXPECT_EQ(1, sim.prompts);
}

} // namespace
} // namespace tessadex
