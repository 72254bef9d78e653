#include "rules/rule_engine.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "geometry/coords.h"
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

using platform::Element;
using platform::Pid;
using platform::RunningApplication;

constexpr Pid editorPid = 501;
constexpr Pid viewerPid = 502;
const RunningApplication editor{"com.example.editor", "Editor", editorPid};
const RunningApplication viewer{"com.example.viewer", "Viewer", viewerPid};

// Where applications put their windows before the engine moves them, in
// accessibility space.
constexpr Rect appFrame{100, 100, 800, 600};

const auto display = testing_support::numberedDisplay;

// Side is the primary display and has no layout; Wide, to its right, is ultrawide
// and gets the default "Wide Centre 25/50/25".
const platform::Screen side = display({0, 0, 1920, 1080}, {0, 0, 1920, 1055}, "Side", 1);
const platform::Screen wide = display({1920, 0, 3440, 1440}, {1920, 0, 3440, 1415}, "Wide", 2);
const std::string disconnectedKey = "16-9-9";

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

std::string text(const std::optional<Rect>& r) {
    if (!r) return "none";
    std::ostringstream os;
    os << "(" << r->x << ", " << r->y << ", " << r->width << ", " << r->height << ")";
    return os.str();
}

class RuleEngineTest : public ::testing::Test {
protected:
    RuleEngineTest() { desktop.displays.set({side, wide}); }

    testing_support::SimSystem system;
    sim::SimDesktop& desktop = system.desktop;
    ConfigStore store{desktop.platform};
    std::unique_ptr<RuleEngine> engine =
        std::make_unique<RuleEngine>(desktop.platform, store, system.ax, system.displays, system.coords);

    void setRules(std::vector<AppRule> rules) {
        store.update([&](TessadexConfig& c) { c.rules = std::move(rules); });
    }
    void assign(const platform::Screen& screen, const std::string& layoutName) {
        const auto& layouts = store.config().layouts;
        const auto found =
            std::find_if(layouts.begin(), layouts.end(), [&](const ZoneLayout& l) { return l.name == layoutName; });
        ASSERT_NE(found, layouts.end()) << layoutName;
        store.update([&](TessadexConfig& c) { c.displayAssignments[Displays::key(screen)] = found->id.string(); });
    }
    Element addWindow(Pid pid, std::string subrole = "AXStandardWindow") {
        return desktop.accessibility.addWindow(pid, appFrame, std::move(subrole));
    }
    // Runs the virtual clock up to an absolute time; exact, so a task due at that
    // time runs and one due a moment later does not.
    void runUntil(double time) { desktop.queue.advance(time - desktop.queue.now()); }
    // A user (or the application) moving the window: not a request of ours.
    void userMoves(const Element& window) { desktop.accessibility.set(window, "AXPosition", Point{40, 60}); }

    Rect zoneFrame(std::int64_t zone, const platform::Screen& screen = wide) const {
        const auto layout = store.layout(screen).value();
        return system.coords.flip(
            Geometry::frame(layout.zones.at(static_cast<size_t>(zone - 1)).rect, screen, store.config().gap));
    }
    void expectInZone(const Element& window, std::int64_t zone, const platform::Screen& screen = wide) const {
        const auto frame = desktop.accessibility.frameOf(window);
        EXPECT_EQ(frame, zoneFrame(zone, screen)) << "frame " << text(frame) << ", zone " << zone << " of "
                                                  << screen.localizedName << " is " << text(zoneFrame(zone, screen));
    }
    // One placement is one frame write: position, size, position, size.
    size_t moves(const Element& window) const { return desktop.accessibility.writesTo(window).size() / 4; }
};

// --- Rule lookup, destination and one placement ---------------------------------

TEST_F(RuleEngineTest, RuleLookupTakesTheFirstEnabledRuleWithTheExactBundleID) {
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
        ASSERT_EQ(found.has_value(), row.zone.has_value());
        if (found) { EXPECT_EQ(found->zoneNumber, *row.zone); }
    }
}

TEST_F(RuleEngineTest, DestinationIsTheNamedDisplayOrTheFirstZonedOne) {
    assign(side, "Halves");
    const platform::Screen bare = display({-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1024}, "Bare", 3);
    desktop.displays.set({side, wide, bare});
    struct Row {
        const char* name;
        std::optional<std::string> displayKey;
        std::optional<std::string> screen; // with the layout below, or none
        std::string layout;
    };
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
    store.update([](TessadexConfig& c) { c.displayAssignments[Displays::key(wide)] = "off"; });
    EXPECT_EQ(engine->destination(ruleFor(editor, 1, Displays::key(wide))), std::nullopt);
    EXPECT_EQ(engine->destination(ruleFor(editor, 1)), std::nullopt);
}

TEST_F(RuleEngineTest, ApplyPlacesOnlyStandardWindowsIntoAnExistingZone) {
    assign(side, "Halves");
    struct Row {
        const char* name;
        AppRule rule;
        std::string subrole;
        std::optional<platform::Screen> placedOn; // none: apply answers false
    };
    const Row rows[] = {
        {"first zone", ruleFor(editor, 1), "AXStandardWindow", wide},
        {"last zone", ruleFor(editor, 3), "AXStandardWindow", wide},
        {"named display", ruleFor(editor, 2, Displays::key(side)), "AXStandardWindow", side},
        {"zone number 0", ruleFor(editor, 0), "AXStandardWindow", std::nullopt},
        {"negative zone number", ruleFor(editor, -1), "AXStandardWindow", std::nullopt},
        {"zone number past the last zone", ruleFor(editor, 4), "AXStandardWindow", std::nullopt},
        {"past the named display's zones", ruleFor(editor, 3, Displays::key(side)), "AXStandardWindow", std::nullopt},
        {"disconnected display, though Wide has zones", ruleFor(editor, 1, disconnectedKey), "AXStandardWindow",
         std::nullopt},
        {"dialog", ruleFor(editor, 1), "AXDialog", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Element window = addWindow(editorPid, row.subrole);
        EXPECT_EQ(engine->apply(row.rule, window), row.placedOn.has_value());
        if (row.placedOn)
            expectInZone(window, row.rule.zoneNumber, *row.placedOn);
        else
            EXPECT_TRUE(desktop.accessibility.writesTo(window).empty());
    }
}

TEST_F(RuleEngineTest, ApplyToAVanishedWindowAnswersFalse) {
    const Element window = addWindow(editorPid);
    desktop.accessibility.removeElement(window);
    EXPECT_FALSE(engine->apply(ruleFor(editor, 1), window));
    EXPECT_TRUE(desktop.accessibility.writesTo(window).empty());
}

// --- New windows ----------------------------------------------------------------

TEST_F(RuleEngineTest, WindowsOpenAtSyncStayAndTheNextNewOneIsPlacedAfterThreeTenths) {
    desktop.workspace.addRunning(editor);
    const Element present = addWindow(editorPid);
    engine->start();
    setRules({ruleFor(editor, 2)});
    EXPECT_EQ(desktop.accessibility.scheduledObservers(editorPid), 1u);
    desktop.queue.advance(5);
    EXPECT_EQ(moves(present), 0u);

    const double created = desktop.queue.now();
    const Element later = addWindow(editorPid);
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
    setRules({ruleFor(editor, 1, disconnectedKey)});
    engine->start();
    const Element window = addWindow(editorPid);
    desktop.queue.advance(5);
    EXPECT_EQ(desktop.accessibility.frameOf(window), appFrame);
    EXPECT_EQ(moves(window), 0u);
}

TEST_F(RuleEngineTest, WindowsThatCountAsPlacedAreNotMovedByTheirNotifications) {
    desktop.workspace.addRunning(editor);
    const Element present = addWindow(editorPid);
    setRules({ruleFor(editor, 1)});
    engine->start();

    // Open when watching began.
    desktop.accessibility.announceWindowCreated(present);
    desktop.queue.advance(1);
    EXPECT_EQ(moves(present), 0u);

    // A repeated notification before the placement: still one move.
    const Element window = addWindow(editorPid);
    desktop.queue.runPending();
    desktop.queue.advance(0.1);
    desktop.accessibility.announceWindowCreated(window);
    desktop.queue.advance(1);
    EXPECT_EQ(moves(window), 1u);
    expectInZone(window, 1);

    // Moved away by the user, then notified again: it stays where the user put it.
    userMoves(window);
    const auto moved = desktop.accessibility.frameOf(window);
    desktop.accessibility.announceWindowCreated(window);
    desktop.queue.advance(1);
    EXPECT_EQ(moves(window), 1u);
    EXPECT_EQ(desktop.accessibility.frameOf(window), moved);
}

TEST_F(RuleEngineTest, AWindowThatVanishesBeforeItsPlacementIsSkipped) {
    desktop.workspace.addRunning(editor);
    setRules({ruleFor(editor, 1)});
    engine->start();
    const Element gone = addWindow(editorPid);
    desktop.queue.runPending();
    desktop.accessibility.removeElement(gone);
    desktop.queue.advance(1);
    EXPECT_TRUE(desktop.accessibility.writesTo(gone).empty());

    // The engine carries on with the next window.
    const Element next = addWindow(editorPid);
    desktop.queue.advance(1);
    expectInZone(next, 1);
}

// --- Launches and terminations ----------------------------------------------------

struct LaunchRow {
    std::string name;
    std::map<Pid, int> observerCreateErrors;
    std::map<Pid, int> notificationErrors;
    double lateWindowPlacedAt; // seconds after launch, for a window opened at 1.0
};

class LaunchPasses : public RuleEngineTest, public ::testing::WithParamInterface<LaunchRow> {};

TEST_P(LaunchPasses, PlaceEachWindowOnceWhetherOrNotTheProcessCanBeObserved) {
    const LaunchRow& row = GetParam();
    desktop.accessibility.observerCreateErrors = row.observerCreateErrors;
    desktop.accessibility.notificationErrors = row.notificationErrors;
    setRules({ruleFor(editor, 3)});
    engine->start();

    const double launched = desktop.queue.now();
    desktop.workspace.launch(editor);
    const Element first = addWindow(editorPid);
    runUntil(launched + 0.59);
    EXPECT_EQ(moves(first), 0u);
    runUntil(launched + 0.6);
    expectInZone(first, 3);
    userMoves(first);

    runUntil(launched + 1.0);
    const Element late = addWindow(editorPid);
    runUntil(launched + row.lateWindowPlacedAt - 0.01);
    EXPECT_EQ(moves(late), 0u);
    runUntil(launched + row.lateWindowPlacedAt);
    expectInZone(late, 3);

    desktop.queue.advance(5);
    EXPECT_EQ(moves(first), 1u);
    EXPECT_EQ(moves(late), 1u);
}

INSTANTIATE_TEST_SUITE_P(RuleEngine, LaunchPasses,
                         ::testing::Values(LaunchRow{"observed", {}, {}, 1.3},
                                           LaunchRow{"observerRefused", {{editorPid, -25204}}, {}, 1.5},
                                           LaunchRow{"notificationsRefused", {}, {{editorPid, -25205}}, 1.5}),
                         [](const auto& row) { return row.param.name; });

TEST_F(RuleEngineTest, LaunchesThatNoRuleCoversPlaceNothing) {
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
    engine->start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store.update([&](TessadexConfig& c) {
            c.rules = row.rules;
            c.applyRulesToNewWindows = row.applyToNewWindows;
        });
        desktop.workspace.launch(row.app);
        const Element window = addWindow(row.app.processIdentifier);
        desktop.queue.advance(5);
        EXPECT_EQ(moves(window), 0u);
        desktop.workspace.terminate(row.app.processIdentifier);
        desktop.queue.runPending();
    }
}

TEST_F(RuleEngineTest, ARelaunchedApplicationIsPlacedAgain) {
    setRules({ruleFor(editor, 2)});
    engine->start();
    desktop.workspace.launch(editor);
    const Element window = addWindow(editorPid);
    desktop.queue.advance(5);
    EXPECT_EQ(moves(window), 1u);
    EXPECT_EQ(desktop.accessibility.scheduledObservers(editorPid), 1u);

    desktop.workspace.terminate(editorPid);
    desktop.queue.runPending();
    EXPECT_EQ(desktop.accessibility.scheduledObservers(editorPid), 0u);

    // Same process id and the same window element: only the dropped placed set lets
    // it be placed again.
    userMoves(window);
    desktop.workspace.launch(editor);
    desktop.queue.advance(5);
    EXPECT_EQ(moves(window), 2u);
    expectInZone(window, 2);
}

// --- Synchronising observers -------------------------------------------------------

TEST_F(RuleEngineTest, ObserversFollowTheRulesAndWindowsPresentOnReattachStay) {
    struct Row {
        const char* name;
        std::function<void(TessadexConfig&)> stop;
        std::function<void(TessadexConfig&)> resume;
    };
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
        ASSERT_EQ(desktop.accessibility.scheduledObservers(editorPid), 1u);
        EXPECT_EQ(desktop.accessibility.scheduledObservers(viewerPid), 0u);

        store.update(row.stop);
        EXPECT_EQ(desktop.accessibility.scheduledObservers(editorPid), 0u);
        const Element whileStopped = addWindow(editorPid);
        desktop.queue.advance(1);
        EXPECT_EQ(moves(whileStopped), 0u);

        store.update(row.resume);
        EXPECT_EQ(desktop.accessibility.scheduledObservers(editorPid), 1u);
        const Element afterwards = addWindow(editorPid);
        desktop.queue.advance(1);
        EXPECT_EQ(moves(whileStopped), 0u);
        expectInZone(afterwards, 2);
    }
}

struct ObserverFailureRow {
    std::string name;
    std::map<Pid, int> observerCreateErrors;
    std::map<Pid, int> notificationErrors;
};

class ObserverFailures : public RuleEngineTest, public ::testing::WithParamInterface<ObserverFailureRow> {};

TEST_P(ObserverFailures, AreRetriedAtTheNextConfigurationChange) {
    const ObserverFailureRow& row = GetParam();
    desktop.accessibility.observerCreateErrors = row.observerCreateErrors;
    desktop.accessibility.notificationErrors = row.notificationErrors;
    desktop.workspace.addRunning(editor);
    const Element present = addWindow(editorPid);
    setRules({ruleFor(editor, 1)});

    engine->start();
    EXPECT_EQ(desktop.accessibility.scheduledObservers(editorPid), 0u);

    desktop.accessibility.observerCreateErrors.clear();
    desktop.accessibility.notificationErrors.clear();
    store.update([](TessadexConfig& c) { c.gap = 12; });
    EXPECT_EQ(desktop.accessibility.scheduledObservers(editorPid), 1u);
    const Element next = addWindow(editorPid);
    desktop.queue.advance(1);
    EXPECT_EQ(moves(present), 0u);
    expectInZone(next, 1);
}

INSTANTIATE_TEST_SUITE_P(RuleEngine, ObserverFailures,
                         ::testing::Values(ObserverFailureRow{"creation", {{editorPid, -25204}}, {}},
                                           ObserverFailureRow{"registration", {}, {{editorPid, -25205}}}),
                         [](const auto& row) { return row.param.name; });

// --- Arranging -------------------------------------------------------------------

TEST_F(RuleEngineTest, ArrangeMovesEveryStandardWindowOfRuledApplications) {
    desktop.workspace.addRunning(editor);
    desktop.workspace.addRunning(viewer);
    setRules({ruleFor(editor, 1, {}, false), ruleFor(editor, 3), ruleFor(editor, 2)});
    const Element first = addWindow(editorPid);
    engine->start(); // marks the present window placed: arrange moves it anyway
    const Element second = addWindow(editorPid);
    const Element dialog = addWindow(editorPid, "AXDialog");
    const Element unruled = addWindow(viewerPid);

    engine->arrangeAll();
    expectInZone(first, 3);
    expectInZone(second, 3);
    EXPECT_EQ(desktop.accessibility.frameOf(dialog), appFrame);
    EXPECT_EQ(desktop.accessibility.frameOf(unruled), appFrame);

    // Arranged windows count as placed: the pending new-window placement skips them.
    desktop.queue.advance(1);
    EXPECT_EQ(moves(first), 1u);
    EXPECT_EQ(moves(second), 1u);
}

// A pass decides every window's frame before it moves any: what it reads of a window
// never waits behind the moves of the windows before it.
TEST_F(RuleEngineTest, ArrangeAndLaunchPassesDecideEveryFrameBeforeMovingAny) {
    const auto decidedBeforeMoving = [&] {
        const auto& requests = desktop.accessibility.requests;
        const auto isDecision = [](const sim::SimAccessibility::Request& r) {
            return r.kind == sim::SimAccessibility::Request::Kind::read && r.attribute == "AXRole";
        };
        const auto isMove = [](const sim::SimAccessibility::Request& r) {
            return r.kind == sim::SimAccessibility::Request::Kind::write;
        };
        const auto lastDecision = std::find_if(requests.rbegin(), requests.rend(), isDecision).base();
        const auto firstMove = std::find_if(requests.begin(), requests.end(), isMove);
        return lastDecision != requests.begin() && firstMove != requests.end() && lastDecision <= firstMove;
    };
    setRules({ruleFor(editor, 1), ruleFor(viewer, 2)});
    desktop.workspace.addRunning(editor);
    const Element first = addWindow(editorPid);
    const Element second = addWindow(editorPid);
    desktop.accessibility.requests.clear();
    engine->arrangeAll();
    EXPECT_TRUE(decidedBeforeMoving()) << "arrange";
    expectInZone(first, 1);
    expectInZone(second, 1);

    engine->start();
    desktop.workspace.launch(viewer);
    const Element third = addWindow(viewerPid);
    const Element fourth = addWindow(viewerPid);
    desktop.accessibility.requests.clear();
    desktop.queue.advance(0.6);
    EXPECT_TRUE(decidedBeforeMoving()) << "launch pass";
    expectInZone(third, 2);
    expectInZone(fourth, 2);
}

TEST_F(RuleEngineTest, ArrangeWithNothingRuledMovesNothing) {
    desktop.workspace.addRunning(viewer);
    const Element window = addWindow(viewerPid);
    engine->arrangeAll();
    EXPECT_EQ(moves(window), 0u);
}

TEST_F(RuleEngineTest, WithoutTrustNothingIsObservedOrArranged) {
    desktop.accessibility.trusted = false;
    desktop.workspace.addRunning(editor);
    const Element window = addWindow(editorPid);
    setRules({ruleFor(editor, 1)});
    engine->start();
    engine->arrangeAll();
    const Element later = addWindow(editorPid);
    desktop.queue.advance(5);
    EXPECT_EQ(desktop.accessibility.scheduledObservers(editorPid), 0u);
    EXPECT_EQ(moves(window), 0u);
    EXPECT_EQ(moves(later), 0u);
}

TEST_F(RuleEngineTest, DisplayChangesInABurstArrangeOnceTwoSecondsAfterTheLast) {
    desktop.workspace.addRunning(editor);
    const Element window = addWindow(editorPid);
    setRules({ruleFor(editor, 1)});
    engine->start();

    const double first = desktop.queue.now();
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
    EXPECT_EQ(store.config().knownDisplays.count(Displays::key(wide)), 1u);
}

TEST_F(RuleEngineTest, DisplayChangesWithoutArrangingStillRememberTheDisplays) {
    desktop.workspace.addRunning(editor);
    const Element window = addWindow(editorPid);
    store.update([](TessadexConfig& c) {
        c.rules = {ruleFor(editor, 1)};
        c.arrangeOnDisplayChange = false;
    });
    engine->start();
    desktop.notifications.post(platform::screenParametersChanged);
    desktop.queue.advance(10);
    EXPECT_EQ(moves(window), 0u);
    const std::map<std::string, std::string> remembered{{Displays::key(side), "Side"}, {Displays::key(wide), "Wide"}};
    EXPECT_EQ(store.config().knownDisplays, remembered);
}

// --- Lifetime --------------------------------------------------------------------

TEST_F(RuleEngineTest, NothingHappensOnceTheEngineIsGone) {
    desktop.workspace.addRunning(editor);
    const Element present = addWindow(editorPid);
    setRules({ruleFor(editor, 1), ruleFor(viewer, 2)});
    engine->start();

    const Element created = addWindow(editorPid); // new-window placement pending
    desktop.queue.runPending();
    desktop.workspace.launch(viewer); // launch passes pending
    desktop.queue.runPending();
    const Element launched = addWindow(viewerPid);
    desktop.notifications.post(platform::screenParametersChanged); // arrange pending

    engine.reset();
    EXPECT_EQ(desktop.accessibility.scheduledObservers(editorPid), 0u);
    desktop.workspace.launch(editor);
    desktop.workspace.terminate(viewerPid);
    desktop.notifications.post(platform::screenParametersChanged);
    store.update([](TessadexConfig& c) { c.gap = 12; });
    desktop.queue.advance(10);
    for (const auto& window : {present, created, launched}) EXPECT_EQ(moves(window), 0u);
}

} // namespace
} // namespace tessadex
