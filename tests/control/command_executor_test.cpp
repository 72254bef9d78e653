/*
 * Sends commands to the executor on a simulated desktop and checks both the one-line answer and
 * what changed in the store, the windows or the share. Requests written as words take the path of
 * a script: encoded into a request line, decoded, parsed, run. Commands as a shortcut or the menu
 * gives them are built as Command values and run directly, with fields such as toggle or a layout
 * id. Work the desktop puts off runs when a test advances the simulated queue.
 */
#include "control/command_executor.h"

#include "config/config_store.h"
#include "config/layout_templates.h"
#include "platform/sim/sim_desktop.h"
#include "rules/rule_engine.h"
#include "settings/displays_tab.h"
#include "share/zone_share.h"

#include "support/screens.h"
#include "support/sim_commands.h"
#include "support/sim_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

namespace tessadex::control {
namespace {

// Main: 1920×1080, "Thirds" assigned; Side: 1280×1024 to its right, no layout.
const platform::Screen mainDisplay =
    testing_support::numberedDisplay({0, 0, 1920, 1080}, {0, 0, 1920, 1080}, "Main", 1);
const platform::Screen sideDisplay =
    testing_support::numberedDisplay({1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, "Side", 2);
// Both keys are computed from the displays above when the program starts; constants of one source
// file are initialized from top to bottom, so these must stay below them.
const std::string mainKey = Displays::key(mainDisplay);
const std::string sideKey = Displays::key(sideDisplay);
constexpr platform::Pid editorPid = 321;

class CommandExecutorTest : public ::testing::Test {
protected:
    // Members are constructed in the order written and later ones are handed earlier ones: the
    // store needs the desktop, the chain needs system, store, rule engine and share. Reordering
    // would hand over objects not yet built.
    testing_support::SimSystem system;
    sim::SimDesktop& desktop = system.desktop;
    ConfigStore store{desktop.platform};
    RuleEngine ruleEngine{desktop.platform, store, system.windows, system.displays};
    ZoneShare zoneShare{desktop.platform, store, system.displays};
    testing_support::SimCommands chain{system, store, ruleEngine, zoneShare};
    std::vector<std::optional<SettingsTab>>& settingsShown = chain.settingsShown;

    void SetUp() override {
        desktop.displays.set({mainDisplay, sideDisplay});
        desktop.workspace.addRunning({"com.example.editor", "Editor", editorPid});
        desktop.workspace.frontmost = editorPid;
        store.update([](TessadexConfig& c) {
            c.layouts.push_back(LayoutTemplates::layout(*LayoutTemplates::named("Thirds")));
            // back() is the layout just added, so the assignment holds even if the store already
            // has another one called Thirds.
            c.displayAssignments[mainKey] = c.layouts.back().id.string();
        });
    }

    std::string ask(const std::vector<std::string>& words) { return chain.answer(requestLine(words)); }

    platform::WindowId focusedWindow(Rect frame) {
        const auto window = desktop.windows.open(editorPid, frame);
        desktop.windows.focus(window);
        return window;
    }

    // The name must exist, as the result of the search is dereferenced unchecked. The first match
    // counts, and the reference points into the stored layouts, so read it before the next update.
    const ZoneLayout& layoutNamed(const std::string& name) const {
        const auto& layouts = store.config().layouts;
        return *std::find_if(layouts.begin(), layouts.end(), [&](const ZoneLayout& l) { return l.name == name; });
    }
};

TEST_F(CommandExecutorTest, RequestsThatAreNoCommandGetAnError) {
    // Text that does not look like an array is an unknown request; an array that is cut off or
    // holds a number is malformed; well-formed words that make no command bring the parser's own
    // reason.
    EXPECT_EQ(chain.answer("quit"), "error: unknown request");
    EXPECT_EQ(chain.answer(R"(["move", 2])"), "error: malformed request");
    EXPECT_EQ(chain.answer(R"(["move")"), "error: malformed request");
    EXPECT_EQ(ask({"move", "x"}), "error: move: x is not a zone number from 1 to 1000");
}

TEST_F(CommandExecutorTest, WindowCommandsSayWhatTheyDidOrWhyNot) {
    EXPECT_EQ(ask({"move", "2"}), "error: no window to act on");
    const auto window = focusedWindow({300, 200, 800, 600});
    // Nine is a valid zone number for the parser, but Thirds has three zones, so the refusal comes
    // from the layout.
    EXPECT_EQ(ask({"move", "9"}), "error: zone 9 is out of range: the layout has fewer zones");
    EXPECT_EQ(ask({"restore"}), "error: Tessadex has not moved the focused window, so there is nothing to restore");
    EXPECT_EQ(ask({"move", "2"}), "moved the focused window to zone 2");
    EXPECT_NE(desktop.windows.frameOf(window), (Rect{300, 200, 800, 600}));
    EXPECT_EQ(ask({"restore"}), "the focused window is back where it was");
    EXPECT_EQ(desktop.windows.frameOf(window), (Rect{300, 200, 800, 600}));
}

TEST_F(CommandExecutorTest, AWindowCommandAnswersOnceTheDesktopHasToldAndOnlyThen) {
    // From here on window calls are answered only when the queue runs, so the executor has to hold
    // its answer back.
    desktop.windows.answersLater = true;
    const auto window = focusedWindow({300, 200, 800, 600});
    std::vector<std::string> answers;
    const auto keep = [&answers](std::string text) { answers.push_back(std::move(text)); };

    chain.executor.answer(requestLine({"move", "2"}), keep);
    EXPECT_TRUE(answers.empty()) << "answered before the desktop told";
    desktop.queue.runPending();
    EXPECT_EQ(answers, std::vector<std::string>{"moved the focused window to zone 2"});

    // A window the desktop keeps where it is: the failure, and its beep, come with the desktop's answer.
    desktop.windows.refusesFrames.insert(editorPid);
    chain.executor.answer(requestLine({"move", "3"}), keep);
    EXPECT_EQ(desktop.workspace.beeps, 0);
    desktop.queue.runPending();
    EXPECT_EQ(answers.back(), "error: the window manager did not move the focused window there");
    EXPECT_EQ(desktop.workspace.beeps, 1);
    EXPECT_EQ(answers.size(), 2u);
    // The window does not fall back to its opening frame: the first move, to zone 2, still stands.
    EXPECT_NE(desktop.windows.frameOf(window), (Rect{300, 200, 800, 600}));
}

TEST_F(CommandExecutorTest, LayoutChoosesByNameForTheActiveDisplayOrTheOneNamed) {
    // No focused window: the primary display.
    EXPECT_EQ(ask({"layout", "Halves"}), "display " + mainKey + " uses layout Halves");
    // The name is resolved when the command runs; the store keeps the layout's id.
    EXPECT_EQ(store.config().displayAssignments.at(mainKey), layoutNamed("Halves").id.string());

    // The display holding the focused window.
    focusedWindow({2000, 100, 600, 400});
    // The window starts at x 2000, inside Side, which spans 1920 to 3200.
    EXPECT_EQ(ask({"layout", "Thirds"}), "display " + sideKey + " uses layout Thirds");
    EXPECT_EQ(store.config().displayAssignments.at(sideKey), layoutNamed("Thirds").id.string());

    EXPECT_EQ(ask({"layout", "--display", mainKey, "off"}), "display " + mainKey + " has no layout");
    // off is stored as a value of its own, while default removes the entry.
    EXPECT_EQ(store.config().displayAssignments.at(mainKey), "off");
    EXPECT_EQ(ask({"layout", "--display", mainKey, "default"}), "display " + mainKey + " uses the default layout");
    EXPECT_FALSE(store.config().displayAssignments.contains(mainKey));
}

TEST_F(CommandExecutorTest, LayoutRefusesUnknownNamesAndDisplaysButTakesRememberedOnes) {
    const auto before = store.config();
    EXPECT_EQ(ask({"layout", "Nothing Like It"}), "error: no layout is named Nothing Like It");
    EXPECT_EQ(ask({"layout", "--display", "16-9-9", "Halves"}),
              "error: no display has the key 16-9-9 (tessadex status lists the displays)");
    EXPECT_EQ(store.config(), before);

    // The display is still not connected; being remembered is enough to assign it a layout.
    store.update([](TessadexConfig& c) { c.knownDisplays["16-9-9"] = "Away"; });
    EXPECT_EQ(ask({"layout", "--display", "16-9-9", "Halves"}), "display 16-9-9 uses layout Halves");
}

TEST_F(CommandExecutorTest, DragAndSettingsGoThroughTheStoreAndTheWindow) {
    EXPECT_EQ(ask({"drag", "off"}), "drag snapping is off");
    EXPECT_FALSE(store.config().dragEnabled);
    EXPECT_EQ(ask({"drag", "on"}), "drag snapping is on");
    EXPECT_TRUE(store.config().dragEnabled);
    EXPECT_EQ(ask({"settings"}), "the settings window is open");
    EXPECT_EQ(ask({"settings", "rules"}), "the settings window is open");
    EXPECT_EQ(settingsShown, (std::vector<std::optional<SettingsTab>>{std::nullopt, SettingsTab::rules}));
}

TEST_F(CommandExecutorTest, AScriptKeepsAZoneSharedWhileTheKeysAndTheMenuToggleIt) {
    EXPECT_EQ(ask({"share", "2"}), "sharing zone 2");
    desktop.queue.advance(1);
    // Sessions count zones from 0, commands from 1, so zone 2 is index 1.
    EXPECT_EQ(zoneShare.session(), (Session{mainKey, 1}));
    EXPECT_EQ(ask({"share", "2"}), "already sharing zone 2");
    desktop.queue.advance(1);
    EXPECT_EQ(zoneShare.session(), (Session{mainKey, 1}));

    // A shortcut's command: the same zone again ends the share.
    EXPECT_EQ(chain.run({.kind = Command::Kind::share, .zone = 2, .toggle = true}), "stopped sharing zone 2");
    EXPECT_FALSE(zoneShare.isSharing());
    EXPECT_EQ(ask({"stop-share"}), "nothing was shared");

    // The menu's: a zone of the display it lists, which must have that zone.
    EXPECT_EQ(chain.run({.kind = Command::Kind::share, .zone = 3, .displayKey = mainKey, .toggle = true}),
              "sharing zone 3");
    desktop.queue.advance(1);
    EXPECT_EQ(zoneShare.session(), (Session{mainKey, 2}));
    EXPECT_EQ(chain.run({.kind = Command::Kind::share, .zone = 1, .displayKey = sideKey, .toggle = true}),
              "error: no display has a layout with zones");
    // The refused share for Side left the running one alone, or this would answer that nothing was
    // shared.
    EXPECT_EQ(ask({"stop-share"}), "stopped sharing");
    EXPECT_FALSE(zoneShare.isSharing());
}

TEST_F(CommandExecutorTest, ArrangeAppliesTheRules) {
    store.update([](TessadexConfig& c) {
        c.rules.push_back(AppRule{Uuid::random(), "com.example.editor", "Editor", 3, std::nullopt, true});
    });
    // The window begins on Side, which has no layout; the rule names no display, and the window
    // ends up on Main.
    const auto window = focusedWindow({2000, 100, 600, 400});
    EXPECT_EQ(ask({"arrange"}), "arranged the windows of the applications that have rules");
    // Thirds of Main are 640 wide and zone 3 starts at 1280. Of the gap of 8, half goes on the
    // inner side and all of it on the outer ones: x 1280 + 4 = 1284, width 640 - 4 - 8 = 628,
    // height 1080 - 16 = 1064.
    EXPECT_EQ(desktop.windows.frameOf(window), (Rect{1284, 8, 628, 1064}));
}

TEST_F(CommandExecutorTest, TheMenuChoosesALayoutByItsIdWhenNamesRepeat) {
    store.update([](TessadexConfig& c) {
        c.layouts.push_back(LayoutTemplates::layout(*LayoutTemplates::named("Halves"), std::string("Same")));
        c.layouts.push_back(LayoutTemplates::layout(*LayoutTemplates::named("Thirds"), std::string("Same")));
    });
    // The second of the two, so that choosing it proves the id decided and not the name.
    const std::string second = store.config().layouts.back().id.string();
    EXPECT_EQ(chain.run({.kind = Command::Kind::layout, .displayKey = sideKey, .layout = "Same", .layoutId = second}),
              "display " + sideKey + " uses layout Same");
    EXPECT_EQ(store.config().displayAssignments.at(sideKey), second);
    EXPECT_EQ(ask({"layout", "--display", sideKey, "Same"}), "display " + sideKey + " uses layout Same");
    EXPECT_NE(store.config().displayAssignments.at(sideKey), second) << "a name takes the first of that name";
}

TEST_F(CommandExecutorTest, ReloadOfABrokenFileSaysWhyAndKeepsTheConfiguration) {
    desktop.queue.advance(1);
    const auto before = store.config();
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the reload. It is valid JSON with a value of the wrong type.
    std::ofstream(store.fileURL()) << "{\"layouts\": 3}";
    const std::string answer = ask({"reload"});
    EXPECT_EQ(answer, "error: the configuration was not reloaded and stays as it was: " + store.fileURL().string() +
                          ": layouts: expected an array");
    EXPECT_EQ(store.config(), before);
}

TEST_F(CommandExecutorTest, EveryAnswerIsOneLineWhateverANameHolds) {
    store.update([](TessadexConfig& c) {
        c.layouts.push_back(LayoutTemplates::layout(*LayoutTemplates::named("Halves"), std::string("Two\nLines")));
        c.displayAssignments[sideKey] = c.layouts.back().id.string();
    });
    // The line break still counts for finding the layout; it becomes a space only in the answer.
    EXPECT_EQ(ask({"layout", "--display", mainKey, "Two\nLines"}), "display " + mainKey + " uses layout Two Lines");
    EXPECT_EQ(ask({"status"}).find('\n'), std::string::npos);
}

} // namespace
} // namespace tessadex::control
