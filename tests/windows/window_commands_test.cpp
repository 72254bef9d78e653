/*
 * Checks the commands that move, fill, snap, share and restore windows, on a simulated desktop
 * with two or three displays. The fixture builds a config store, a rule engine and the commands
 * over one simulated system; a test changes the layout assignments, issues a command, then
 * compares the window's frame, the reply and the number of beeps. Replies may come through the
 * simulated queue, so it has to be run before they are read, which replied() does.
 */
#include "windows/window_commands.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "config/layout_templates.h"
#include "platform/sim/sim_desktop.h"
#include "rules/rule_engine.h"

#include "support/printing.h"

#include "support/screens.h"
#include "support/sim_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace tessadex {
namespace {

// Frames are compared as text, so a missing frame reads "none" and cannot match a real one.
std::string text(const std::optional<Rect>& r) {
    if (!r) return "none";
    std::ostringstream os;
    os << "(" << r->x << ", " << r->y << ", " << r->width << ", " << r->height << ")";
    return os.str();
}

using testing_support::rowName;

const auto display = testing_support::numberedDisplay;

// Main: 1920×1080 at the origin with a 25-pixel top panel, "Thirds" assigned.
// Side: 1280×1024 to its right, bottoms level (y 56 to 1080), no layout.
const platform::Screen mainDisplay = display({0, 0, 1920, 1080}, {0, 25, 1920, 1055}, "Main", 1);
const platform::Screen sideDisplay = display({1920, 56, 1280, 1024}, {1920, 56, 1280, 1024}, "Side", 2);

// Frames with the default gap of 8.
const Rect mainThird1{8, 33, 628, 1039};
// An edge inside the display loses half the gap, an edge on its border the whole gap. The middle
// third, 640 to 1280, becomes 644 to 1276, 632 wide; the outer thirds are 640 - 8 - 4 = 628 wide.
const Rect mainThird2{644, 33, 632, 1039};
const Rect mainThird3{1284, 33, 628, 1039};
// The whole gap comes off every side of the visible frame: 1920 - 16 = 1904 wide, 1055 - 16 = 1039
// high, starting at y 25 + 8 = 33.
const Rect mainFilled{8, 33, 1904, 1039};
const Rect sideFilled{1928, 64, 1264, 1008};
// The left half of Side runs from 1920 to 2560, so with the gap it is 1928 to 2556.
const Rect sideHalf1{1928, 64, 628, 1008};

const Rect onMain{300, 200, 800, 600};
const Rect onSide{2100, 300, 700, 500};

class WindowCommandsTest : public ::testing::Test {
protected:
    static constexpr platform::Pid editorPid = 321;

    testing_support::SimSystem system;
    // The members below are built from this desktop and from system, so they must stay declared
    // after both.
    sim::SimDesktop& desktop = system.desktop;
    ConfigStore store{desktop.platform};
    // Works on the same windows, displays and store as the commands, so a window moved by a rule
    // can be put back by a command.
    RuleEngine ruleEngine{desktop.platform, store, system.windows, system.displays};
    WindowCommands commands{desktop.platform, store, system.windows, system.displays, system.permission};

    // Main is listed first, so it is the first display with zones for as long as it has a layout.
    void SetUp() override {
        desktop.displays.set({mainDisplay, sideDisplay});
        desktop.workspace.addRunning({"com.example.editor", "Editor", editorPid});
        desktop.workspace.frontmost = editorPid;
        assign(mainDisplay, "Thirds");
    }

    // A layout (from the templates when the store has none of that name) or "off".
    void assign(const platform::Screen& screen, const std::optional<std::string>& layoutName) {
        store.update([&](TessadexConfig& c) {
            std::string value{TessadexConfig::off};
            if (layoutName) {
                auto found = std::find_if(c.layouts.begin(), c.layouts.end(),
                                          [&](const ZoneLayout& l) { return l.name == *layoutName; });
                // A template is added once: a later call with the same name finds that copy and
                // assigns the same id.
                if (found == c.layouts.end()) {
                    // Needs a template of exactly this name, since the result is dereferenced
                    // directly.
                    c.layouts.push_back(LayoutTemplates::layout(*LayoutTemplates::named(*layoutName)));
                    // push_back invalidates the end iterator held in found, and may move the
                    // elements, so the position is taken again.
                    found = std::prev(c.layouts.end());
                }
                value = found->id.string();
            }
            // A display without a layout is recorded with the off value rather than left out,
            // which also replaces an earlier assignment.
            c.displayAssignments[Displays::key(screen)] = value;
        });
    }

    // Opens a further window on each call; the earlier ones stay open but lose the focus.
    platform::WindowId focusedWindow(Rect frame) {
        const auto window = desktop.windows.open(editorPid, frame);
        desktop.windows.focus(window);
        return window;
    }

    // A rule for the editor, on the first display with zones.
    void addRule(std::int64_t zoneNumber) {
        store.update([&](TessadexConfig& c) {
            AppRule rule;
            rule.bundleID = "com.example.editor";
            rule.appName = "Editor";
            rule.zoneNumber = zoneNumber;
            c.rules.push_back(rule);
        });
    }

    // What the command replied, once the work due now has run; none (and a failure)
    // unless it replied exactly once.
    template <typename Command, typename... Args> std::optional<CommandOutcome> replied(Command command, Args... args) {
        // Collected in a list, so that a second reply shows up as a count of 2 instead of
        // overwriting the first.
        std::vector<CommandOutcome> replies;
        // The callback goes last, after the command's own arguments, so this fits any command that
        // takes its reply handler as the final parameter.
        std::invoke(command, commands, args..., [&replies](CommandOutcome outcome) { replies.push_back(outcome); });
        desktop.queue.runPending();
        if (replies.size() == 1) return replies.front();
        // This failure does not stop the test; the empty result then also fails the caller's
        // comparison with an outcome.
        ADD_FAILURE() << "replied " << replies.size() << " times";
        return std::nullopt;
    }

    std::string frameOf(platform::WindowId window) const { return text(desktop.windows.frameOf(window)); }
    // A total for the whole test, never set back, so a later expectation includes the beeps before
    // it.
    int beeps() const { return desktop.workspace.beeps; }

    // The name of the display a share of the zone takes; "none" when it fails.
    std::string sharedDisplay(int zone, const std::optional<std::string>& displayKey = std::nullopt) {
        const auto shared = commands.shareDisplay(zone, displayKey);
        // The share yields either a screen or something else; get_if gives null for the latter,
        // which becomes "none".
        const auto* screen = std::get_if<platform::Screen>(&shared);
        return screen ? screen->localizedName : "none";
    }
};

// ---- moving into a zone ------------------------------------------------------------

struct MoveRow {
    std::string name;
    Rect start;
    // Counted from 1. The rows also pass 0 and 4, the numbers just outside Thirds.
    int zone;
    std::optional<Rect> expected; // none: a beep, and the window stays
};

class MoveToZone : public WindowCommandsTest, public ::testing::WithParamInterface<MoveRow> {};

TEST_P(MoveToZone, MovesIntoZoneOrBeeps) {
    const auto& row = GetParam();
    const auto window = focusedWindow(row.start);

    commands.moveFocusedWindow(row.zone);

    // A row without an expected frame demands the starting frame, so a beep alone is not enough:
    // the window must not have moved either.
    EXPECT_EQ(text(row.expected.value_or(row.start)), frameOf(window));
    EXPECT_EQ(row.expected ? 0 : 1, beeps());
}

INSTANTIATE_TEST_SUITE_P(Rows, MoveToZone,
                         ::testing::Values(MoveRow{"FirstZone", onMain, 1, mainThird1},
                                           MoveRow{"MiddleZone", onMain, 2, mainThird2},
                                           MoveRow{"LastZone", onMain, 3, mainThird3},
                                           MoveRow{"ZoneBeyondLayout", onMain, 4, std::nullopt},
                                           MoveRow{"ZoneZero", onMain, 0, std::nullopt},
                                           // Side has no layout: the first display with zones takes the window.
                                           MoveRow{"FromDisplayWithoutLayout", onSide, 2, mainThird2},
                                           MoveRow{"FromOutsideEveryDisplay", {5000, 3000, 400, 300}, 3, mainThird3}),
                         rowName<MoveRow>);

TEST_F(WindowCommandsTest, ZoneNineOnFourZoneLayoutBeepsAndLeavesTheWindow) {
    assign(mainDisplay, "Grid 2×2");
    const auto window = focusedWindow(onMain);

    commands.moveFocusedWindow(9);

    EXPECT_EQ(1, beeps());
    EXPECT_EQ(text(onMain), frameOf(window));
}

TEST_F(WindowCommandsTest, WindowOnUnzonedDisplayGoesToFirstZonedDisplay) {
    assign(mainDisplay, std::nullopt);
    // With Main off, Side becomes the first display with zones although it comes second in the
    // list.
    assign(sideDisplay, "Halves");
    const auto window = focusedWindow(onMain);

    commands.moveFocusedWindow(1);

    EXPECT_EQ(text(sideHalf1), frameOf(window));
    EXPECT_EQ(0, beeps());
}

TEST_F(WindowCommandsTest, AWindowOffEveryDisplayMovesToFirstZonedDisplayButFillBeeps) {
    const auto window = focusedWindow({-5000, -5000, 400, 300});

    // Filling needs the display the window is on and has no fallback, whereas a move can fall back
    // to the first display with zones.
    commands.fillDisplay();
    EXPECT_EQ(1, beeps());
    // Looks at the requests rather than the frame, since a request that was made and refused would
    // leave the frame unchanged too.
    EXPECT_TRUE(desktop.windows.frameRequests.empty()) << "fill asked for a frame";

    commands.moveFocusedWindow(2);
    // Still the one beep from the fill: the move succeeded and added none.
    EXPECT_EQ(1, beeps());
    EXPECT_EQ(text(mainThird2), frameOf(window));
}

TEST_F(WindowCommandsTest, NoFocusedWindowBeepsForMoveAndFill) {
    // Open but not focused, which shows that the commands do not pick some other window when none
    // has the focus.
    const auto other = desktop.windows.open(editorPid, onMain);
    desktop.windows.focus(std::nullopt);

    commands.moveFocusedWindow(1);
    commands.fillDisplay();

    EXPECT_EQ(2, beeps());
    EXPECT_EQ(text(onMain), frameOf(other));
}

TEST_F(WindowCommandsTest, NoZonedDisplayMakesMoveAndShareBeep) {
    assign(mainDisplay, std::nullopt);
    const auto window = focusedWindow(onMain);

    commands.moveFocusedWindow(1);
    EXPECT_EQ("none", sharedDisplay(1));

    // One beep from the move and one from the share, which reports its failure this way as well as
    // in its result.
    EXPECT_EQ(2, beeps());
    EXPECT_EQ(text(onMain), frameOf(window));
}

// ---- filling the display -----------------------------------------------------------

TEST_F(WindowCommandsTest, FillUsesTheWindowsOwnDisplayWithOrWithoutLayout) {
    const auto onSideWindow = focusedWindow(onSide); // Side has no layout
    commands.fillDisplay();
    EXPECT_EQ(text(sideFilled), frameOf(onSideWindow));

    const auto onMainWindow = focusedWindow(onMain);
    commands.fillDisplay();
    EXPECT_EQ(text(mainFilled), frameOf(onMainWindow));
    // The second fill acts on the newly focused window only; the first one keeps its frame.
    EXPECT_EQ(text(sideFilled), frameOf(onSideWindow));
    EXPECT_EQ(0, beeps());
}

TEST_F(WindowCommandsTest, FillOfWindowOnNoDisplayBeeps) {
    // Both displays end at x 3200, so a window starting at 5000 touches neither.
    const Rect nowhere{5000, 3000, 400, 300};
    const auto window = focusedWindow(nowhere);

    commands.fillDisplay();

    EXPECT_EQ(1, beeps());
    EXPECT_EQ(text(nowhere), frameOf(window));
}

TEST_F(WindowCommandsTest, ChangedGapAppliesToTheVeryNextCommand) {
    const auto window = focusedWindow(onMain);
    commands.moveFocusedWindow(2);
    ASSERT_EQ(text(mainThird2), frameOf(window));

    store.update([](TessadexConfig& c) { c.gap = 20; });
    commands.moveFocusedWindow(2);
    // Half of 20 comes off each inner edge: 640 + 10 = 650 and 1280 - 10 = 1270, so 620 wide. Top
    // and bottom lose 20 each: y 25 + 20 = 45, height 1055 - 40 = 1015.
    EXPECT_EQ(text(Rect{650, 45, 620, 1015}), frameOf(window));

    store.update([](TessadexConfig& c) { c.gap = 0; });
    commands.fillDisplay();
    // Without a gap the fill is exactly the visible frame, which still begins below the 25-pixel
    // panel.
    EXPECT_EQ(text(Rect{0, 25, 1920, 1055}), frameOf(window));
}

// ---- sharing -----------------------------------------------------------------------

TEST_F(WindowCommandsTest, ShareTakesTheFocusedWindowsDisplay) {
    assign(sideDisplay, "Halves");
    focusedWindow(onSide);
    EXPECT_EQ("Side", sharedDisplay(2));
    focusedWindow(onMain);
    // Zone 3 exists on Main alone, as Halves has two zones, so this share also shows that the
    // number is checked against the display chosen.
    EXPECT_EQ("Main", sharedDisplay(3));
    EXPECT_EQ(0, beeps());
}

TEST_F(WindowCommandsTest, ShareFallsBackToFirstZonedDisplayAndChecksTheZoneNumber) {
    focusedWindow(onSide); // Side has no layout
    EXPECT_EQ("Main", sharedDisplay(1));
    desktop.windows.focus(std::nullopt);
    // Without a focused window the share takes the same fallback. 3 is the last zone of Thirds; 4
    // and 0 below lie just outside and beep once each.
    EXPECT_EQ("Main", sharedDisplay(3));
    EXPECT_EQ("none", sharedDisplay(4));
    EXPECT_EQ("none", sharedDisplay(0));
    EXPECT_EQ(2, beeps());
}

TEST_F(WindowCommandsTest, ShareOfANamedDisplayNeedsItsLayoutToHaveTheZone) {
    assign(sideDisplay, "Halves");
    focusedWindow(onMain);
    // The named display wins over the focused window, which is on Main.
    EXPECT_EQ("Side", sharedDisplay(2, Displays::key(sideDisplay)));
    // Main does have a zone 3, but a named display is not swapped for another when its own layout
    // falls short.
    EXPECT_EQ("none", sharedDisplay(3, Displays::key(sideDisplay)));
    // A key that matches no display fails too, instead of falling back to the first display with
    // zones.
    EXPECT_EQ("none", sharedDisplay(1, "name:GONE"));
    EXPECT_EQ(2, beeps());
}

// ---- without the accessibility permission ------------------------------------------

TEST_F(WindowCommandsTest, UntrustedMoveAndFillAskForPermissionWhileShareStillWorks) {
    // Gives Side zones of its own, so that the share below tells the two paths apart: going by the
    // focused window would give "Side", and zone 2 exists on both displays.
    assign(sideDisplay, "Halves");
    const auto window = focusedWindow(onSide);
    desktop.windows.trusted = false;

    commands.moveFocusedWindow(1);
    EXPECT_EQ(1, desktop.windows.prompts);
    EXPECT_TRUE(desktop.workspace.openAttempts.empty()) << "no settings page grants it here";

    commands.fillDisplay();
    EXPECT_EQ(2, desktop.windows.prompts);

    // The focused window's display is not consulted: the first zoned display is shared.
    EXPECT_EQ("Main", sharedDisplay(2));
    EXPECT_EQ(2, desktop.windows.prompts);

    // The missing permission is answered with a prompt in place of a beep.
    EXPECT_EQ(0, beeps());
    EXPECT_EQ(text(onSide), frameOf(window));
}

// ---- restoring ---------------------------------------------------------------------

TEST_F(WindowCommandsTest, RestoreReturnsToTheFrameFromBeforeTheFirstMoveAndForgetsIt) {
    const auto window = focusedWindow(onMain);
    commands.moveFocusedWindow(2);
    commands.fillDisplay(); // a second move keeps the first memory
    ASSERT_EQ(text(mainFilled), frameOf(window));

    EXPECT_EQ(CommandOutcome::done, replied(&WindowCommands::restoreFocusedWindow));
    EXPECT_EQ(text(onMain), frameOf(window));
    EXPECT_EQ(0, beeps());

    // A successful restore uses the memory up, so a second one has nothing to go back to and
    // beeps.
    EXPECT_EQ(CommandOutcome::nothingToRestore, replied(&WindowCommands::restoreFocusedWindow));
    EXPECT_EQ(1, beeps());
    EXPECT_EQ(text(onMain), frameOf(window));

    // Moved by the user meanwhile: the next move remembers afresh.
    desktop.windows.move(window, {100, 150, 800, 600});
    commands.moveFocusedWindow(3);
    EXPECT_EQ(CommandOutcome::done, replied(&WindowCommands::restoreFocusedWindow));
    EXPECT_EQ(text(Rect{100, 150, 800, 600}), frameOf(window));
}

TEST_F(WindowCommandsTest, RestoreUndoesAnArrangementByRule) {
    // The rule's zone is on Main while the window starts on Side, so the restore has to bring it
    // back across displays.
    addRule(3);
    const auto window = focusedWindow(onSide);
    ruleEngine.arrangeAll();
    ASSERT_EQ(text(mainThird3), frameOf(window));

    EXPECT_EQ(CommandOutcome::done, replied(&WindowCommands::restoreFocusedWindow));
    EXPECT_EQ(text(onSide), frameOf(window));
}

TEST_F(WindowCommandsTest, AClosedWindowsMemoryEndsWithIt) {
    const auto window = focusedWindow(onMain);
    commands.moveFocusedWindow(1);
    // The next window gets the same id: it must not inherit the memory.
    desktop.windows.close(window);
    // Runs the queue before the next window opens, so that the close has been dealt with by the
    // time the id is used again.
    desktop.queue.runPending();
    // The case rests on the id being reused, hence the assertion. The new window also opens
    // exactly where the old one had been moved to, so its frame does not tell it apart either.
    ASSERT_EQ(window, focusedWindow(mainThird1));

    EXPECT_EQ(CommandOutcome::nothingToRestore, replied(&WindowCommands::restoreFocusedWindow));
    EXPECT_EQ(text(mainThird1), frameOf(window));
}

TEST_F(WindowCommandsTest, RestoreWithoutFocusedWindowOrPermission) {
    const auto window = focusedWindow(onMain);
    commands.moveFocusedWindow(1);
    desktop.windows.focus(std::nullopt);
    EXPECT_EQ(CommandOutcome::noWindow, replied(&WindowCommands::restoreFocusedWindow));
    EXPECT_EQ(1, beeps());

    // The window has a place to go back to, so only the missing permission can stop this restore.
    desktop.windows.focus(window);
    desktop.windows.trusted = false;
    EXPECT_EQ(CommandOutcome::notTrusted, replied(&WindowCommands::restoreFocusedWindow));
    EXPECT_EQ(1, desktop.windows.prompts);
    EXPECT_EQ(text(mainThird1), frameOf(window));
}

// ---- next and previous zone ----------------------------------------------------------

// Third: 1920×1080 right of Side, no menu bar.
const platform::Screen thirdDisplay = display({3200, 0, 1920, 1080}, {3200, 0, 1920, 1080}, "Third", 3);
// The right half of Side, 2560 to 3200: half the gap comes off the inner edge and the whole gap
// off the border, giving 2564 to 3192.
const Rect sideHalf2{2564, 64, 628, 1008};
// With no panel the frame starts at y 8 and is 1080 - 16 = 1064 high; each half is 960 - 8 - 4 =
// 948 wide.
const Rect thirdHalf1{3208, 8, 948, 1064};
const Rect thirdHalf2{4164, 8, 948, 1064};

struct NeighbourRow {
    std::string name;
    // GoogleTest finds this function by argument lookup and prints the row's name on a failure
    // instead of its raw bytes.
    friend void PrintTo(const NeighbourRow& row, std::ostream* os) { *os << row.name; }
    std::optional<std::string> sideLayout; // Main has Thirds
    bool withThird;                        // Third, with Halves, right of Side
    Rect start;
    int step; // 1 next, -1 previous
    Rect expected;
};

class NeighbourZone : public WindowCommandsTest, public ::testing::WithParamInterface<NeighbourRow> {};

TEST_P(NeighbourZone, MovesOnThroughTheZonedDisplays) {
    const auto& row = GetParam();
    // A row without a side layout records Side as off, so its zones drop out of the sequence.
    assign(sideDisplay, row.sideLayout);
    if (row.withThird) {
        // set() is given the complete list again, with Third added at the end. Main keeps its
        // layout, because the store holds assignments by display key.
        desktop.displays.set({mainDisplay, sideDisplay, thirdDisplay});
        assign(thirdDisplay, "Halves");
    }
    const auto window = focusedWindow(row.start);

    const auto outcome =
        row.step > 0 ? replied(&WindowCommands::moveToNextZone) : replied(&WindowCommands::moveToPreviousZone);

    EXPECT_EQ(CommandOutcome::done, outcome);
    EXPECT_EQ(text(row.expected), frameOf(window));
    EXPECT_EQ(0, beeps());
}

// A window over the line between Main's first two zones, as much in one as in the other.
const Rect mainTie{540, 200, 200, 400};

// The zones form one ring in display order: with Halves on Side it is Main 1, 2, 3, Side 1, 2,
// then Main 1 again, and a display without zones adds nothing. The tie window covers 540 to 740,
// which is 96 points of each zone's frame; it counts as being in zone 1, so next is zone 2, where
// counting it in zone 2 would have led to zone 3.
INSTANTIATE_TEST_SUITE_P(
    Rows, NeighbourZone,
    ::testing::Values(NeighbourRow{"NextWithinDisplay", std::nullopt, false, mainThird1, 1, mainThird2},
                      NeighbourRow{"PreviousWithinDisplay", std::nullopt, false, mainThird3, -1, mainThird2},
                      NeighbourRow{"NextFromATieStartsAtTheLowerZone", std::nullopt, false, mainTie, 1, mainThird2},
                      NeighbourRow{"NextWrapsRoundOneDisplay", std::nullopt, false, mainThird3, 1, mainThird1},
                      NeighbourRow{"PreviousWrapsRoundOneDisplay", std::nullopt, false, mainThird1, -1, mainThird3},
                      // Side has no zones: the window's destination is Main, where it is in no zone.
                      NeighbourRow{"NextFromNoZone", std::nullopt, false, onSide, 1, mainThird1},
                      NeighbourRow{"PreviousFromNoZone", std::nullopt, false, onSide, -1, mainThird3},
                      NeighbourRow{"NextOntoTheNextDisplay", "Halves", false, mainThird3, 1, sideHalf1},
                      NeighbourRow{"PreviousOntoThePreviousDisplay", "Halves", false, sideHalf1, -1, mainThird3},
                      NeighbourRow{"NextWrapsFromTheLastDisplay", "Halves", false, sideHalf2, 1, mainThird1},
                      NeighbourRow{"PreviousWrapsFromTheFirstDisplay", "Halves", false, mainThird1, -1, sideHalf2},
                      NeighbourRow{"NextSkipsADisplayWithoutZones", std::nullopt, true, mainThird3, 1, thirdHalf1},
                      NeighbourRow{"PreviousSkipsADisplayWithoutZones", std::nullopt, true, thirdHalf1, -1, mainThird3},
                      NeighbourRow{"PreviousWrapsPastADisplayWithoutZones", std::nullopt, true, mainThird1, -1,
                                   thirdHalf2}),
    rowName<NeighbourRow>);

TEST_F(WindowCommandsTest, NeighbourZoneWithoutWindowOrZonesBeeps) {
    desktop.windows.focus(std::nullopt);
    EXPECT_EQ(CommandOutcome::noWindow, replied(&WindowCommands::moveToNextZone));
    const auto window = focusedWindow(onMain);
    assign(mainDisplay, std::nullopt);
    // The window is there but no display has zones, which gets a different reply from having no
    // window.
    EXPECT_EQ(CommandOutcome::noZones, replied(&WindowCommands::moveToPreviousZone));
    EXPECT_EQ(2, beeps());
    EXPECT_EQ(text(onMain), frameOf(window));
}

// ---- a window kept where it is ---------------------------------------------------------

TEST_F(WindowCommandsTest, AWindowKeptWhereItIsFailsEveryMoveAndLeavesNothingToRestore) {
    const auto window = focusedWindow(onMain);
    // Refusal is set per process, so it holds for every window of the editor.
    desktop.windows.refusesFrames.insert(editorPid);
    // The commands take different arguments, so each is wrapped in a function of one common type
    // and can run through the same check.
    const std::pair<const char*, std::function<std::optional<CommandOutcome>()>> tried[] = {
        {"move", [&] { return replied(&WindowCommands::moveFocusedWindow, 2); }},
        {"fill", [&] { return replied(&WindowCommands::fillDisplay); }},
        {"next zone", [&] { return replied(&WindowCommands::moveToNextZone); }},
        {"previous zone", [&] { return replied(&WindowCommands::moveToPreviousZone); }},
        {"snap all", [&] { return replied(&WindowCommands::snapAll); }},
    };
    for (const auto& [name, command] : tried) {
        // Adds the command's name to a failure inside the loop, where the line number alone would
        // not tell which one it was.
        SCOPED_TRACE(name);
        EXPECT_EQ(CommandOutcome::notMoved, command());
    }
    // One beep per command, counted before the restore below, which beeps as well.
    EXPECT_EQ(5, beeps());
    EXPECT_EQ(text(onMain), frameOf(window));
    EXPECT_EQ(CommandOutcome::nothingToRestore, replied(&WindowCommands::restoreFocusedWindow)) << "it never moved";
}

TEST_F(WindowCommandsTest, ARestoreThatDoesNotTakeKeepsThePlaceForTheNextTry) {
    const auto window = focusedWindow(onMain);
    ASSERT_EQ(CommandOutcome::done, replied(&WindowCommands::moveFocusedWindow, 1));
    desktop.windows.refusesFrames.insert(editorPid);
    // A refused restore must not use up the memory, or the second try further down would find
    // nothing to restore.
    EXPECT_EQ(CommandOutcome::notMoved, replied(&WindowCommands::restoreFocusedWindow));
    EXPECT_EQ(text(mainThird1), frameOf(window));
    desktop.windows.refusesFrames.clear();
    EXPECT_EQ(CommandOutcome::done, replied(&WindowCommands::restoreFocusedWindow));
    EXPECT_EQ(text(onMain), frameOf(window));
}

TEST_F(WindowCommandsTest, ADesktopThatAnswersLaterGetsTheSameRepliesAndMemory) {
    desktop.windows.answersLater = true;
    const auto window = focusedWindow(onMain);
    std::optional<CommandOutcome> early;
    // Called directly because replied() runs the queue before it looks, which would hide a reply
    // that came too early.
    commands.moveFocusedWindow(1, [&early](CommandOutcome outcome) { early = outcome; });
    EXPECT_FALSE(early) << "replied before the desktop answered";
    desktop.queue.runPending();
    EXPECT_EQ(CommandOutcome::done, early);

    // The same refusal and retry as with a desktop that answers at once: the memory has to survive
    // until a restore is confirmed.
    desktop.windows.refusesFrames.insert(editorPid);
    EXPECT_EQ(CommandOutcome::notMoved, replied(&WindowCommands::restoreFocusedWindow));
    EXPECT_EQ(1, beeps());
    desktop.windows.refusesFrames.clear();
    EXPECT_EQ(CommandOutcome::done, replied(&WindowCommands::restoreFocusedWindow));
    EXPECT_EQ(text(onMain), frameOf(window));
}

TEST_F(WindowCommandsTest, AWindowMovedTooLateToBeToldStillGoesBackToWhereItWas) {
    const auto window = focusedWindow(onMain);
    desktop.windows.confirmsLate.insert(editorPid);
    // The reply says the move failed, yet the window did arrive in zone 1. The original frame
    // therefore has to be remembered even after this reply.
    EXPECT_EQ(CommandOutcome::notMoved, replied(&WindowCommands::moveFocusedWindow, 1));
    ASSERT_EQ(text(mainThird1), frameOf(window));
    desktop.windows.confirmsLate.clear();
    // This move starts from zone 1, but the memory must still hold onMain and not be replaced by
    // mainThird1, as the restore below shows.
    ASSERT_EQ(CommandOutcome::done, replied(&WindowCommands::moveFocusedWindow, 2));
    EXPECT_EQ(CommandOutcome::done, replied(&WindowCommands::restoreFocusedWindow));
    EXPECT_EQ(text(onMain), frameOf(window));
}

// ---- snapping every window -----------------------------------------------------------

TEST_F(WindowCommandsTest, SnapAllPutsEachWindowOfTheActiveDisplayIntoTheZoneItOverlapsMost) {
    // Two zones with room between them: a window there is in no zone.
    store.update([&](TessadexConfig& c) {
        ZoneLayout apart;
        apart.name = "Apart";
        // On Main these zones cover 0 to 480 and 960 to 1920, leaving a quarter of the width
        // between them.
        apart.zones = {Zone{Uuid::random(), {0, 0, 0.25, 1}}, Zone{Uuid::random(), {0.5, 0, 0.5, 1}}};
        c.layouts.push_back(apart);
        c.displayAssignments[Displays::key(mainDisplay)] = apart.id.string();
    });
    // An edge inside the display loses half the gap even with no zone next to it: 480 - 4 = 476,
    // so the width is 476 - 8 = 468.
    const Rect apart1{8, 33, 468, 1039};
    const Rect apart2{964, 33, 948, 1039};
    const Rect between{490, 300, 450, 300};                 // in no zone
    // Spans 376 to 1064, so it covers 376 to 476 of the first zone's frame and 964 to 1064 of the
    // second's.
    const Rect tie{376, 200, 688, 200};                     // 100 points in each zone
    const Rect mostlyRight{900, 100, 500, 500};             // over the second zone
    const auto focused = focusedWindow({20, 40, 300, 300}); // in the first zone already, elsewhere
    const auto inBetween = desktop.windows.open(editorPid, between);
    const auto tied = desktop.windows.open(editorPid, tie);
    constexpr platform::Pid viewerPid = 654;
    desktop.workspace.addRunning({"com.example.viewer", "Viewer", viewerPid});
    const auto right = desktop.windows.open(viewerPid, mostlyRight);
    const auto onOtherDisplay = desktop.windows.open(viewerPid, onSide);
    // Has the same frame as the window before last, so only its type can be the reason that it
    // stays put.
    const auto dialog = desktop.windows.open(viewerPid, mostlyRight, platform::WindowType::dialog);
    desktop.workspace.addRunning({"tessadex", "Tessadex", desktop.workspace.ownPid});
    // The same frame once more, this time in the program's own process, whose windows are left out
    // of snapping.
    const auto own = desktop.windows.open(desktop.workspace.ownPid, mostlyRight);

    EXPECT_EQ(CommandOutcome::done, replied(&WindowCommands::snapAll));

    // Lying inside the zone already is not enough: the window is also resized to fill it.
    EXPECT_EQ(text(apart1), frameOf(focused));
    EXPECT_EQ(text(between), frameOf(inBetween));
    EXPECT_EQ(text(apart1), frameOf(tied)) << "a tie goes to the lower zone";
    EXPECT_EQ(text(apart2), frameOf(right));
    EXPECT_EQ(text(onSide), frameOf(onOtherDisplay));
    EXPECT_EQ(text(mostlyRight), frameOf(dialog));
    EXPECT_EQ(text(mostlyRight), frameOf(own));
    EXPECT_EQ(0, beeps());
}

TEST_F(WindowCommandsTest, SnapAllWorksOnTheFocusedWindowsDisplayOrElseThePrimary) {
    assign(sideDisplay, "Halves");
    // Opened without the focus, so it does not decide which display is snapped and must stay still
    // in the first round.
    const auto onMainWindow = desktop.windows.open(editorPid, onMain);
    const auto onSideWindow = focusedWindow({2000, 300, 400, 300});
    EXPECT_EQ(CommandOutcome::done, replied(&WindowCommands::snapAll));
    EXPECT_EQ(text(sideHalf1), frameOf(onSideWindow));
    EXPECT_EQ(text(onMain), frameOf(onMainWindow));

    desktop.windows.focus(std::nullopt);
    EXPECT_EQ(CommandOutcome::done, replied(&WindowCommands::snapAll));
    // With nothing focused, Main is the active display. The window spans 300 to 1100, covering 336
    // points of the first zone's frame and 456 of the second's, so it goes to zone 2.
    EXPECT_EQ(text(mainThird2), frameOf(onMainWindow));
    EXPECT_EQ(0, beeps());
}

TEST_F(WindowCommandsTest, SnapAllNeedsZonesAndWindowsOnTheActiveDisplay) {
    focusedWindow(onSide); // Side has no layout
    // Unlike a move, snapping does not fall back to a display with zones: the focused window makes
    // Side the active one, and that ends it.
    EXPECT_EQ(CommandOutcome::noZones, replied(&WindowCommands::snapAll));
    desktop.windows.focus(std::nullopt);
    EXPECT_EQ(CommandOutcome::noWindow, replied(&WindowCommands::snapAll)); // Main has zones, but no window
    EXPECT_EQ(2, beeps());
}

TEST_F(WindowCommandsTest, SnapAllLeavesADialogAloneAndSaysSo) {
    const auto dialog = desktop.windows.open(editorPid, onMain, platform::WindowType::dialog);
    desktop.windows.focus(dialog);
    // A separate reply from noWindow: there was a window on the display, but none that may be
    // snapped.
    EXPECT_EQ(CommandOutcome::onlyDialogs, replied(&WindowCommands::snapAll));
    EXPECT_EQ(text(onMain), frameOf(dialog));
    EXPECT_EQ(1, beeps());
    // A dialog on another display is none of the active display's.
    desktop.windows.move(dialog, {onSide.x, onSide.y, onMain.width, onMain.height});
    // With the focus gone Main is the active display, so the dialog now on Side does not count
    // towards onlyDialogs.
    desktop.windows.focus(std::nullopt);
    EXPECT_EQ(CommandOutcome::noWindow, replied(&WindowCommands::snapAll));
}

// ---- a layout from the windows -------------------------------------------------------

TEST_F(WindowCommandsTest, LayoutFromWindowsMakesTheWindowsZonesOfTheActiveDisplay) {
    // Main's visible frame is 1920×1055 from y 25 in accessibility space.
    focusedWindow({970, 25, 950, 1055});                   // the right half
    // As fractions of the visible frame, the sides are at 3/1920 = 0.002 and 958/1920 = 0.499, top
    // and bottom at 5/1055 = 0.005 and 525/1055 = 0.498. They are drawn to 0 and 0.5.
    desktop.windows.open(editorPid, {3, 30, 955, 520});    // the top left quarter, near enough
    desktop.windows.open(editorPid, {0, 552, 960, 528});   // the bottom left quarter
    desktop.windows.open(editorPid, {970, 25, 950, 1055}); // the right half again
    // Its left and right edges, at 0.263 and 0.268 of the width, are too close together to make a
    // zone.
    desktop.windows.open(editorPid, {505, 500, 10, 5});    // nothing on the grid
    desktop.windows.open(editorPid, onSide);               // another display
    const auto before = store.config().layouts.size();

    EXPECT_EQ(CommandOutcome::done, commands.layoutFromWindows("From windows"));

    const auto& layouts = store.config().layouts;
    ASSERT_EQ(before + 1, layouts.size());
    const ZoneLayout& made = layouts.back();
    EXPECT_EQ("From windows", made.name);
    std::vector<Rect> rects;
    for (const auto& zone : made.zones) rects.push_back(zone.rect);
    // Sorted by left edge and then by top, not by the order in which the windows were opened. The
    // two windows on the right half give a single zone.
    EXPECT_EQ((std::vector<Rect>{{0, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0, 0.5, 1}}), rects);
    // The new layout takes the place of Thirds on Main as part of the same command.
    EXPECT_EQ(made.id.string(), store.config().displayAssignments.at(Displays::key(mainDisplay)));
    // Leaves out the last layout, the new one, and checks that its id is not shared with any of
    // those before it.
    for (const auto& other : std::vector<ZoneLayout>(layouts.begin(), layouts.end() - 1)) EXPECT_NE(other.id, made.id);
    EXPECT_EQ(0, beeps());
}

TEST_F(WindowCommandsTest, LayoutFromWindowsWithoutAWindowChangesNothing) {
    focusedWindow(onSide);
    desktop.windows.focus(std::nullopt); // the active display is Main, which has none
    // A copy of the whole configuration, so the comparison below notices a stray layout as well as
    // a changed assignment.
    const auto before = store.config();

    EXPECT_EQ(CommandOutcome::noWindow, commands.layoutFromWindows("Empty"));

    EXPECT_EQ(before, store.config());
    EXPECT_EQ(1, beeps());
}

} // namespace
} // namespace tessadex
