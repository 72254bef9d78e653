/*
 * Checks that windows of applications with a rule are put into the rule's zone, at the right time
 * and no more than once. Lookup, destination and a single placement are called directly and need
 * no started engine. After start the engine reacts to new windows, launches, terminations,
 * settings and display changes, each with its own delay. Time is the desktop queue's virtual
 * clock, which moves only when a test advances it, so delays are checked just before and at their
 * end. Two things are compared: where a window is, and how many frames were asked of it.
 */
#include "rules/rule_engine.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "geometry/geometry.h"
#include "platform/sim/sim_desktop.h"

#include "support/screens.h"
#include "support/sim_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using platform::Pid;
using platform::RunningApplication;
using platform::WindowId;
using platform::WindowType;

constexpr Pid editorPid = 501;
constexpr Pid viewerPid = 502;
const RunningApplication editor{"com.example.editor", "Editor", editorPid};
const RunningApplication viewer{"com.example.viewer", "Viewer", viewerPid};

// Where applications put their windows before the engine moves them, in the
// desktop's space.
constexpr Rect appFrame{100, 100, 800, 600};

// Stands above the two displays because objects in one file are initialised from top to bottom,
// and both are built with it.
const auto display = testing_support::numberedDisplay;

// Side is the primary display and has no layout; Wide, to its right, is ultrawide
// and gets the default "Wide Centre 25/50/25".
const platform::Screen side = display({0, 0, 1920, 1080}, {0, 0, 1920, 1055}, "Side", 1);
const platform::Screen wide = display({1920, 0, 3440, 1440}, {1920, 0, 3440, 1415}, "Wide", 2);
// No display in these tests has this key, so a rule naming it has nowhere to go.
const std::string disconnectedKey = "16-9-9";

// The application must have a bundle identifier, since it is dereferenced here. Without a display
// key the rule leaves the choice of display to the engine.
AppRule ruleFor(const RunningApplication& app, std::int64_t zone, std::optional<std::string> displayKey = {},
                bool enabled = true) {
    AppRule r;
    r.bundleID = *app.bundleIdentifier;
    r.appName = app.localizedName;
    r.zoneNumber = zone;
    r.displayKey = std::move(displayKey);
    r.enabled = enabled;
    return r;
}

// Used only to make failure messages readable.
std::string text(const std::optional<Rect>& r) {
    if (!r) return "none";
    std::ostringstream os;
    os << "(" << r->x << ", " << r->y << ", " << r->width << ", " << r->height << ")";
    return os.str();
}

class RuleEngineTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the store and the engine exist before the
    // displays are set.
    RuleEngineTest() { desktop.displays.set({side, wide}); }

    testing_support::SimSystem system;
    sim::SimDesktop& desktop = system.desktop;
    ConfigStore store{desktop.platform};
    // Held by pointer so that a test can destroy the engine while the desktop and the store live
    // on. It is declared last because it uses all the members above, and so it is also destroyed
    // first.
    std::unique_ptr<RuleEngine> engine =
        std::make_unique<RuleEngine>(desktop.platform, store, system.windows, system.displays);

    // Replaces the whole list through the store, so an engine that is already started follows the
    // change.
    void setRules(std::vector<AppRule> rules) {
        store.update([&](TessadexConfig& c) { c.rules = std::move(rules); });
    }
    // Assignments are kept by layout id, so the layout is looked up by its name first. An unknown
    // name ends only this helper; the test itself runs on with the failure recorded.
    void assign(const platform::Screen& screen, const std::string& layoutName) {
        const auto& layouts = store.config().layouts;
        const auto found =
            std::find_if(layouts.begin(), layouts.end(), [&](const ZoneLayout& l) { return l.name == layoutName; });
        ASSERT_NE(found, layouts.end()) << layoutName;
        store.update([&](TessadexConfig& c) { c.displayAssignments[Displays::key(screen)] = found->id.string(); });
    }
    // The window exists on return, but the notice of its opening still waits in the queue.
    WindowId addWindow(Pid pid, WindowType type = WindowType::normal) {
        return desktop.windows.open(pid, appFrame, type);
    }
    // Runs the virtual clock up to an absolute time; exact, so a task due at that
    // time runs and one due a moment later does not.
    void runUntil(double time) { desktop.queue.advance(time - desktop.queue.now()); }
    // A user (or the application) moving the window: not a request of ours.
    void userMoves(WindowId window) { desktop.windows.move(window, {40, 60, appFrame.width, appFrame.height}); }

    // Zone numbers count from 1 and the list from 0, so zone 2 is element 1. A display without a
    // layout, or a number outside the list, throws here and does not give a wrong frame.
    Rect zoneFrame(std::int64_t zone, const platform::Screen& screen = wide) const {
        const auto layout = store.layout(screen).value();
        return Geometry::frame(layout.zones.at(static_cast<size_t>(zone - 1)).rect, screen, store.config().gap);
    }
    void expectInZone(WindowId window, std::int64_t zone, const platform::Screen& screen = wide) const {
        // The frame is optional, so a window without one compares unequal and is printed as none.
        const auto frame = desktop.windows.frameOf(window);
        EXPECT_EQ(frame, zoneFrame(zone, screen)) << "frame " << text(frame) << ", zone " << zone << " of "
                                                  << screen.localizedName << " is " << text(zoneFrame(zone, screen));
    }
    // One placement is one frame asked.
    size_t moves(WindowId window) const { return desktop.windows.framesAskedOf(window).size(); }
};

// --- Rule lookup, destination and one placement ---------------------------------

TEST_F(RuleEngineTest, RuleLookupTakesTheFirstEnabledRuleWithTheExactBundleID) {
    // Its zone, 4, would show up in the result if the comparison ignored case.
    AppRule upperCase = ruleFor(editor, 4);
    upperCase.bundleID = "Com.Example.Editor";
    struct Row {
        const char* name;
        std::vector<AppRule> rules;
        std::optional<std::int64_t> zone;
    };
    const Row rows[] = {
        {"no rules", {}, std::nullopt},
        {"earlier rule wins", {ruleFor(editor, 1), ruleFor(editor, 2)}, 1},
        {"disabled earlier rule skipped", {ruleFor(editor, 1, {}, false), ruleFor(editor, 3)}, 3},
        {"only disabled rules", {ruleFor(editor, 1, {}, false)}, std::nullopt},
        {"other application only", {ruleFor(viewer, 2)}, std::nullopt},
        {"bundle ID differs in case", {upperCase}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setRules(row.rules);
        const auto found = engine->rule("com.example.editor");
        // Fatal so that the zone is read only when both sides have one. Since this ends the test,
        // the rows after a failing one are not tried.
        ASSERT_EQ(found.has_value(), row.zone.has_value());
        if (found) { EXPECT_EQ(found->zoneNumber, *row.zone); }
    }
}

TEST_F(RuleEngineTest, DestinationIsTheNamedDisplayOrTheFirstZonedOne) {
    // With this, two displays have a layout. A rule that names no display must still go to Wide,
    // although Side is first in the list.
    assign(side, "Halves");
    const platform::Screen bare = display({-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1024}, "Bare", 3);
    desktop.displays.set({side, wide, bare});
    struct Row {
        const char* name;
        std::optional<std::string> displayKey;
        std::optional<std::string> screen; // with the layout below, or none
        std::string layout;
    };
    // A rule that names a display never falls back to another one: without a layout there, or
    // without the display, there is no destination.
    const Row rows[] = {
        {"no display named: the ultrawide one", std::nullopt, "Wide", "Wide Centre 25/50/25"},
        {"named display with a layout", Displays::key(side), "Side", "Halves"},
        {"named display without a layout", Displays::key(bare), std::nullopt, ""},
        {"named display not connected", disconnectedKey, std::nullopt, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto found = engine->destination(ruleFor(editor, 1, row.displayKey));
        ASSERT_EQ(found.has_value(), row.screen.has_value());
        if (!found) continue;
        EXPECT_EQ(found->first.localizedName, *row.screen);
        EXPECT_EQ(found->second.name, row.layout);
    }
}

TEST_F(RuleEngineTest, DestinationOfADisplayTurnedOffIsNone) {
    // Turning Wide off leaves no display with a layout, because Side has none here. So the rule
    // that names no display finds nothing either.
    store.update([](TessadexConfig& c) { c.displayAssignments[Displays::key(wide)] = "off"; });
    EXPECT_EQ(engine->destination(ruleFor(editor, 1, Displays::key(wide))), std::nullopt);
    EXPECT_EQ(engine->destination(ruleFor(editor, 1)), std::nullopt);
}

TEST_F(RuleEngineTest, ApplyPlacesOnlyStandardWindowsIntoAnExistingZone) {
    assign(side, "Halves");
    struct Row {
        const char* name;
        AppRule rule;
        WindowType type;
        std::optional<platform::Screen> placedOn; // none: apply answers false
    };
    // Wide has three zones and Halves has two, so zone 3 is good on Wide and too high on Side. The
    // numbers 0 and -1 must be refused before they are used as an index.
    const Row rows[] = {
        {"first zone", ruleFor(editor, 1), WindowType::normal, wide},
        {"last zone", ruleFor(editor, 3), WindowType::normal, wide},
        {"named display", ruleFor(editor, 2, Displays::key(side)), WindowType::normal, side},
        {"zone number 0", ruleFor(editor, 0), WindowType::normal, std::nullopt},
        {"negative zone number", ruleFor(editor, -1), WindowType::normal, std::nullopt},
        {"zone number past the last zone", ruleFor(editor, 4), WindowType::normal, std::nullopt},
        {"past the named display's zones", ruleFor(editor, 3, Displays::key(side)), WindowType::normal, std::nullopt},
        {"disconnected display, though Wide has zones", ruleFor(editor, 1, disconnectedKey), WindowType::normal,
         std::nullopt},
        {"dialog", ruleFor(editor, 1), WindowType::dialog, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh window for each row, so that the count of frames asked belongs to that row
        // alone.
        const WindowId window = addWindow(editorPid, row.type);
        EXPECT_EQ(engine->apply(row.rule, *desktop.windows.window(window)), row.placedOn.has_value());
        if (row.placedOn)
            expectInZone(window, row.rule.zoneNumber, *row.placedOn);
        else
            EXPECT_EQ(moves(window), 0u);
    }
}

TEST_F(RuleEngineTest, ApplyToAClosedWindowAnswersFalse) {
    const WindowId id = addWindow(editorPid);
    // A copy is taken while the window is open, because the desktop can no longer be asked for it
    // after the close.
    const platform::Window window = *desktop.windows.window(id);
    desktop.windows.close(id);
    EXPECT_FALSE(engine->apply(ruleFor(editor, 1), window));
}

// --- New windows ----------------------------------------------------------------

TEST_F(RuleEngineTest, WindowsOpenAtSyncStayAndTheNextNewOneIsPlacedAfterThreeTenths) {
    desktop.workspace.addRunning(editor);
    const WindowId present = addWindow(editorPid);
    engine->start();
    // The rule comes after the start, so the editor is watched from here on. The window that is
    // already open counts as placed even then.
    setRules({ruleFor(editor, 2)});
    desktop.queue.advance(5);
    EXPECT_EQ(moves(present), 0u);

    // The delay is measured from the opening. At 0.29 s nothing may have been asked, and at 0.3 s
    // exactly one frame.
    const double created = desktop.queue.now();
    const WindowId later = addWindow(editorPid);
    runUntil(created + 0.29);
    EXPECT_EQ(moves(later), 0u);
    runUntil(created + 0.3);
    EXPECT_EQ(moves(later), 1u);
    expectInZone(later, 2);
    desktop.queue.advance(5);
    EXPECT_EQ(moves(later), 1u) << "placed once";
    EXPECT_EQ(moves(present), 0u);
}

TEST_F(RuleEngineTest, RuleForADisconnectedDisplayLeavesNewWindowsAlone) {
    desktop.workspace.addRunning(editor);
    // Wide has zones and could take the window, but the rule names a display that is not there.
    setRules({ruleFor(editor, 1, disconnectedKey)});
    engine->start();
    const WindowId window = addWindow(editorPid);
    desktop.queue.advance(5);
    EXPECT_EQ(desktop.windows.frameOf(window), appFrame);
    EXPECT_EQ(moves(window), 0u);
}

TEST_F(RuleEngineTest, WindowsThatCountAsPlacedAreNotMovedByTheirNotifications) {
    desktop.workspace.addRunning(editor);
    const WindowId present = addWindow(editorPid);
    setRules({ruleFor(editor, 1)});
    engine->start();

    // Open when watching began.
    desktop.windows.announce(present);
    desktop.queue.advance(1);
    EXPECT_EQ(moves(present), 0u);

    // A repeated notification before the placement: still one move.
    const WindowId window = addWindow(editorPid);
    // Delivers the opening, so the placement is already pending when the window is announced again
    // 0.1 s later. The second notice must not add a second placement.
    desktop.queue.runPending();
    desktop.queue.advance(0.1);
    desktop.windows.announce(window);
    desktop.queue.advance(1);
    EXPECT_EQ(moves(window), 1u);
    expectInZone(window, 1);

    // Moved away by the user, then notified again: it stays where the user put it.
    userMoves(window);
    // Remembered after the user's move and compared below, since the move itself is not counted as
    // a frame asked.
    const auto moved = desktop.windows.frameOf(window);
    desktop.windows.announce(window);
    desktop.queue.advance(1);
    EXPECT_EQ(moves(window), 1u);
    EXPECT_EQ(desktop.windows.frameOf(window), moved);
}

TEST_F(RuleEngineTest, AWindowThatVanishesBeforeItsPlacementIsSkipped) {
    desktop.workspace.addRunning(editor);
    setRules({ruleFor(editor, 1)});
    engine->start();
    const WindowId gone = addWindow(editorPid);
    // The opening has to be delivered before the close, so that a placement is pending for a
    // window that no longer exists.
    desktop.queue.runPending();
    desktop.windows.close(gone);
    desktop.queue.advance(1);
    EXPECT_EQ(moves(gone), 0u);

    // The engine carries on with the next window.
    const WindowId next = addWindow(editorPid);
    desktop.queue.advance(1);
    expectInZone(next, 1);
}

TEST_F(RuleEngineTest, ANewWindowWithAClosedOnesIdIsPlacedAsNew) {
    desktop.workspace.addRunning(editor);
    setRules({ruleFor(editor, 1)});
    engine->start();
    const WindowId first = addWindow(editorPid);
    desktop.queue.advance(1);
    expectInZone(first, 1);
    desktop.windows.close(first);
    // Delivers the closing before the id is used again, so the engine can forget the old window.
    desktop.queue.runPending();

    const WindowId next = addWindow(editorPid);
    ASSERT_EQ(first, next) << "the desktop gave the new window the closed one's id";
    desktop.queue.advance(1);
    // The log is kept by id, so it holds one frame for the closed window and one for the new one.
    EXPECT_EQ(moves(next), 2u);
    expectInZone(next, 1);
}

// --- Launches and terminations ----------------------------------------------------

// The first pass places the window open at launch; the application is watched from
// then on, so a later window is placed 0.3 s after it opens, not at the next pass.
TEST_F(RuleEngineTest, LaunchPassesAndNewWindowsPlaceEachWindowOnce) {
    setRules({ruleFor(editor, 3)});
    engine->start();

    const double launched = desktop.queue.now();
    desktop.workspace.launch(editor);
    const WindowId first = addWindow(editorPid);
    // The first pass comes 0.6 s after the launch, twice the delay for a new window of an
    // application already watched.
    runUntil(launched + 0.59);
    EXPECT_EQ(moves(first), 0u);
    runUntil(launched + 0.6);
    expectInZone(first, 3);
    // Moved away so that a later pass placing the window again would show as a second frame asked.
    userMoves(first);

    runUntil(launched + 1.0);
    // Opened 1.0 s after the launch, so it is due at 1.3 s by the new-window delay of 0.3 s.
    const WindowId late = addWindow(editorPid);
    runUntil(launched + 1.29);
    EXPECT_EQ(moves(late), 0u);
    runUntil(launched + 1.3);
    expectInZone(late, 3);

    desktop.queue.advance(5);
    EXPECT_EQ(moves(first), 1u);
    EXPECT_EQ(moves(late), 1u);
}

TEST_F(RuleEngineTest, LaunchesThatNoRuleCoversPlaceNothing) {
    // Nothing can match an application without a bundle identifier, even while rules exist for
    // others.
    RunningApplication anonymous{std::nullopt, "Anonymous", 503};
    struct Row {
        const char* name;
        RunningApplication app;
        std::vector<AppRule> rules;
        bool applyToNewWindows;
    };
    const Row rows[] = {
        {"no rule for the application", viewer, {ruleFor(editor, 1)}, true},
        {"rule disabled", editor, {ruleFor(editor, 1, {}, false)}, true},
        {"no bundle identifier", anonymous, {ruleFor(editor, 1)}, true},
        {"rules not applied to new windows", editor, {ruleFor(editor, 1)}, false},
    };
    // Started once for all rows, so each row also checks that the running engine takes up the
    // changed settings.
    engine->start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store.update([&](TessadexConfig& c) {
            c.rules = row.rules;
            c.applyRulesToNewWindows = row.applyToNewWindows;
        });
        desktop.workspace.launch(row.app);
        const WindowId window = addWindow(row.app.processIdentifier);
        desktop.queue.advance(5);
        EXPECT_EQ(moves(window), 0u);
        // The editor appears in two rows with the same process id, so it has to be ended, and its
        // end delivered, before the next row launches.
        desktop.workspace.terminate(row.app.processIdentifier);
        desktop.queue.runPending();
    }
}

TEST_F(RuleEngineTest, ARelaunchedApplicationIsPlacedAgain) {
    setRules({ruleFor(editor, 2)});
    engine->start();
    desktop.workspace.launch(editor);
    const WindowId window = addWindow(editorPid);
    desktop.queue.advance(5);
    EXPECT_EQ(moves(window), 1u);

    desktop.workspace.terminate(editorPid);
    // The termination must be delivered before the relaunch, since that is when the engine drops
    // what it remembers of this process.
    desktop.queue.runPending();

    // Same process id and the same window: only the dropped placed set lets
    // it be placed again.
    userMoves(window);
    desktop.workspace.launch(editor);
    desktop.queue.advance(5);
    EXPECT_EQ(moves(window), 2u);
    expectInZone(window, 2);
}

// --- Watching applications -------------------------------------------------------

TEST_F(RuleEngineTest, WatchingFollowsTheRulesAndWindowsPresentOnReattachStay) {
    struct Row {
        const char* name;
        // Each pair of changes makes the engine stop watching the editor and then take it up
        // again, without a restart.
        std::function<void(TessadexConfig&)> stop;
        std::function<void(TessadexConfig&)> resume;
    };
    // Every resume leaves an enabled rule for the editor in first place, which the next row's stop
    // depends on.
    const Row rows[] = {
        {"rules not applied to new windows", [](TessadexConfig& c) { c.applyRulesToNewWindows = false; },
         [](TessadexConfig& c) { c.applyRulesToNewWindows = true; }},
        {"rule disabled", [](TessadexConfig& c) { c.rules[0].enabled = false; },
         [](TessadexConfig& c) { c.rules[0].enabled = true; }},
        {"rule deleted", [](TessadexConfig& c) { c.rules.clear(); },
         [](TessadexConfig& c) { c.rules = {ruleFor(editor, 2)}; }},
    };
    desktop.workspace.addRunning(editor);
    desktop.workspace.addRunning(viewer);
    setRules({ruleFor(editor, 2)});
    engine->start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store.update(row.stop);
        // Opened while nobody watches. When watching resumes it is already there and counts as
        // placed, so only the window opened after that is moved.
        const WindowId whileStopped = addWindow(editorPid);
        desktop.queue.advance(1);
        EXPECT_EQ(moves(whileStopped), 0u);

        store.update(row.resume);
        // Told of again, as when shown again: it was open when watching resumed.
        desktop.windows.announce(whileStopped);
        const WindowId afterwards = addWindow(editorPid);
        desktop.queue.advance(1);
        EXPECT_EQ(moves(whileStopped), 0u);
        expectInZone(afterwards, 2);
    }
}

// --- Arranging -------------------------------------------------------------------

TEST_F(RuleEngineTest, ArrangeMovesEveryStandardWindowOfRuledApplications) {
    desktop.workspace.addRunning(editor);
    desktop.workspace.addRunning(viewer);
    // The disabled rule is passed over and zone 3 comes before zone 2, so both editor windows
    // belong in zone 3.
    setRules({ruleFor(editor, 1, {}, false), ruleFor(editor, 3), ruleFor(editor, 2)});
    const WindowId first = addWindow(editorPid);
    engine->start(); // marks the present window placed: arrange moves it anyway
    const WindowId second = addWindow(editorPid);
    const WindowId dialog = addWindow(editorPid, WindowType::dialog);
    const WindowId unruled = addWindow(viewerPid);

    // Moves the windows before it returns; the clock is not advanced before the checks. The notice
    // of the second window's opening is still in the queue.
    engine->arrangeAll();
    expectInZone(first, 3);
    expectInZone(second, 3);
    EXPECT_EQ(desktop.windows.frameOf(dialog), appFrame);
    EXPECT_EQ(desktop.windows.frameOf(unruled), appFrame);

    // Arranged windows count as placed: the pending new-window placement skips them.
    desktop.queue.advance(1);
    EXPECT_EQ(moves(first), 1u);
    EXPECT_EQ(moves(second), 1u);
}

// A pass asks each of its windows' frames once, and no other window's: the windows
// open at a launch are the pass's, not the new-window watch's too.
TEST_F(RuleEngineTest, ArrangeAndLaunchPassesAskEachFrameOnce) {
    using Asked = std::map<WindowId, std::vector<Rect>>;
    // Groups the frames asked by window. A window asked twice would have a list of two, and a
    // window asked by mistake would be an extra key, so one comparison finds both.
    const auto asked = [&] {
        Asked frames;
        for (const auto& request : desktop.windows.frameRequests) frames[request.window].push_back(request.frame);
        return frames;
    };
    setRules({ruleFor(editor, 1), ruleFor(viewer, 2)});
    desktop.workspace.addRunning(editor);
    const WindowId first = addWindow(editorPid);
    const WindowId second = addWindow(editorPid);
    // Arranging needs no started engine.
    engine->arrangeAll();
    EXPECT_EQ(asked(), (Asked{{first, {zoneFrame(1)}}, {second, {zoneFrame(1)}}})) << "arrange";

    engine->start();
    desktop.workspace.launch(viewer);
    const WindowId third = addWindow(viewerPid);
    const WindowId fourth = addWindow(viewerPid);
    // Drops the frames asked by the arrangement above, so that only the launch pass is compared.
    desktop.windows.frameRequests.clear();
    desktop.queue.advance(0.6);
    EXPECT_EQ(asked(), (Asked{{third, {zoneFrame(2)}}, {fourth, {zoneFrame(2)}}})) << "launch pass";
}

TEST_F(RuleEngineTest, ArrangeWithNothingRuledMovesNothing) {
    // The application runs and has a window, but no rule has been set.
    desktop.workspace.addRunning(viewer);
    const WindowId window = addWindow(viewerPid);
    engine->arrangeAll();
    EXPECT_EQ(moves(window), 0u);
}

TEST_F(RuleEngineTest, WithoutTrustNothingIsWatchedOrArranged) {
    // Set before the start, so neither the watch nor the direct request to arrange may move a
    // window, whether it was open before or came later.
    desktop.windows.trusted = false;
    desktop.workspace.addRunning(editor);
    const WindowId window = addWindow(editorPid);
    setRules({ruleFor(editor, 1)});
    engine->start();
    engine->arrangeAll();
    const WindowId later = addWindow(editorPid);
    desktop.queue.advance(5);
    EXPECT_EQ(moves(window), 0u);
    EXPECT_EQ(moves(later), 0u);
}

TEST_F(RuleEngineTest, DisplayChangesInABurstArrangeOnceTwoSecondsAfterTheLast) {
    desktop.workspace.addRunning(editor);
    const WindowId window = addWindow(editorPid);
    setRules({ruleFor(editor, 1)});
    engine->start();

    const double first = desktop.queue.now();
    // Each change starts the wait of two seconds anew. The last comes at 1.5 s, so the arrangement
    // is due at 3.5 s, and counting from the first would have moved the window at 2.0 s.
    for (double at : {0.0, 0.5, 1.5}) {
        runUntil(first + at);
        desktop.notifications.post(platform::screenParametersChanged);
    }
    runUntil(first + 3.4);
    EXPECT_EQ(moves(window), 0u);
    runUntil(first + 3.5);
    EXPECT_EQ(moves(window), 1u);
    expectInZone(window, 1);
    desktop.queue.advance(10);
    EXPECT_EQ(moves(window), 1u) << "arranged once";
    // The change also records the connected displays in the settings.
    EXPECT_EQ(store.config().knownDisplays.count(Displays::key(wide)), 1u);
}

TEST_F(RuleEngineTest, DisplayChangesWithoutArrangingStillRememberTheDisplays) {
    desktop.workspace.addRunning(editor);
    const WindowId window = addWindow(editorPid);
    store.update([](TessadexConfig& c) {
        c.rules = {ruleFor(editor, 1)};
        c.arrangeOnDisplayChange = false;
    });
    engine->start();
    desktop.notifications.post(platform::screenParametersChanged);
    desktop.queue.advance(10);
    EXPECT_EQ(moves(window), 0u);
    // Both connected displays are expected, key to name, including Side, which has no layout.
    const std::map<std::string, std::string> remembered{{Displays::key(side), "Side"}, {Displays::key(wide), "Wide"}};
    EXPECT_EQ(store.config().knownDisplays, remembered);
}

// --- Lifetime --------------------------------------------------------------------

TEST_F(RuleEngineTest, NothingHappensOnceTheEngineIsGone) {
    desktop.workspace.addRunning(editor);
    const WindowId present = addWindow(editorPid);
    setRules({ruleFor(editor, 1), ruleFor(viewer, 2)});
    engine->start();

    const WindowId created = addWindow(editorPid); // new-window placement pending
    // Delivered now so that the placement is really pending when the engine goes; otherwise only
    // the notice would be waiting.
    desktop.queue.runPending();
    desktop.workspace.launch(viewer); // launch passes pending
    desktop.queue.runPending();
    const WindowId launched = addWindow(viewerPid);
    desktop.notifications.post(platform::screenParametersChanged); // arrange pending

    // Everything pending or subscribed has to end with the engine, while the desktop and the store
    // carry on without it.
    engine.reset();
    const WindowId afterwards = addWindow(editorPid);
    desktop.workspace.launch(editor);
    desktop.workspace.terminate(viewerPid);
    desktop.notifications.post(platform::screenParametersChanged);
    // A settings change must not reach the destroyed engine either.
    store.update([](TessadexConfig& c) { c.gap = 12; });
    // Longer than the delays of 0.3, 0.6 and 2 seconds, so whatever was still pending would have
    // run by now.
    desktop.queue.advance(10);
    for (const auto window : {present, created, launched, afterwards}) EXPECT_EQ(moves(window), 0u);
}

} // namespace
} // namespace tessadex
