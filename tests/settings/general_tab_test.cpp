/*
 * Runs the general settings tab against simulated system services and a real config store. Gap,
 * snapping and reset go through the store, which announces each edit at once and writes the file
 * later. Update switches and the login item bypass the configuration and go straight to their
 * services. Time moves only when a test advances the simulated queue, so the delayed save and the
 * polling can be checked to a fraction of a second. One counter follows configuration edits and
 * another follows redraws, which tells the two effects apart.
 */
#include "settings/general_tab.h"

#include "config/config_json.h"
#include "platform/sim/sim_file_manager.h"
#include "platform/sim/sim_login_item.h"
#include "support/printing.h"
#include "support/sim_system.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tessadex {
namespace {

using testing_support::rowName;

// The store and the tab refer to the objects declared above them, so declaration order is also the
// order of dependence. The edit counter comes before its subscription and therefore outlives it.
class GeneralTabTest : public ::testing::Test {
protected:
    GeneralTabTest() {
        counting = desktop().notifications.observe(tessadexConfigChanged, [this] { ++edits; });
        // This is the name the permission text shows once a window manager is found.
        desktop().workspace.windowManager = "Openbox";
        tab.setChanged([this] { ++redraws; });
        sim.updates.start();
    }

    sim::SimDesktop& desktop() { return sim.desktop; }
    const TessadexConfig& config() const { return store.config(); }
    // Reads what has really been saved, which can lag behind config(). The result is dereferenced
    // unchecked, so the file must already exist and be readable.
    std::string fileOnDisk() { return *desktop().files.read(store.fileURL(), ConfigJSON::Limits::fileBytes).data; }

    testing_support::SimSystem sim;
    ConfigStore store{sim.desktop.platform};
    sim::SimLoginItem loginItem;
    sim::SimFileManager fileManager;
    GeneralTab tab{store,
                   {sim.windows, sim.permission, sim.updates, loginItem, fileManager, sim.desktop.workspace,
                    sim.desktop.input, sim.desktop.queue, sim.desktop.notifications},
                   "0.1.0"};
    int edits = 0;
    platform::Subscription counting;
    int redraws = 0;
};

// The stored gap is a free number, while shown is a position in the list of entries, or nothing
// when no entry matches.
struct GapRow {
    std::string name;
    double stored;
    std::optional<std::size_t> shown;
};

class GapEntries : public GeneralTabTest, public ::testing::WithParamInterface<GapRow> {};

TEST(GeneralTabGap, TheEntriesAreNoneAndWholePoints) {
    const std::vector<GeneralTab::GapEntry> expected{{0, "None"},   {4, "4 pt"},   {8, "8 pt"},
                                                     {12, "12 pt"}, {16, "16 pt"}, {24, "24 pt"}};
    EXPECT_EQ(GeneralTab::gapEntries(), expected);
}

TEST_P(GapEntries, AStoredGapShowsItsEntryOrNone) {
    store.update([&](TessadexConfig& c) { c.gap = GetParam().stored; });
    EXPECT_EQ(tab.gapIndex(), GetParam().shown);
}

// Only an exact match selects an entry: 8 is at index 2 and 24 at index 5. A gap of 10 is not
// moved to 8 or 12, and 12.0001 does not count as 12, so the tab never shows a value that differs
// from the stored one.
INSTANTIATE_TEST_SUITE_P(Rows, GapEntries,
                         ::testing::Values(GapRow{"zero", 0, 0}, GapRow{"default", 8, 2}, GapRow{"largest", 24, 5},
                                           GapRow{"between", 10, std::nullopt},
                                           GapRow{"near_twelve", 12.0001, std::nullopt},
                                           GapRow{"above_entries", 64, std::nullopt}),
                         rowName<GapRow>);

TEST_F(GeneralTabTest, ChoosingAGapEditsTheConfigurationAndWritesTheFileHalfASecondLater) {
    tab.chooseGap(3);
    EXPECT_EQ(config().gap, 12);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(tab.gapIndex(), 3u);
    // The edit is already in memory and announced, but the file still holds the old gap until the
    // half second has passed.
    EXPECT_EQ(nlohmann::json::parse(fileOnDisk())["gap"], 8.0);
    desktop().queue.advance(0.5);
    EXPECT_EQ(nlohmann::json::parse(fileOnDisk())["gap"], 12.0);
    // The same entry again changes nothing.
    tab.chooseGap(3);
    EXPECT_EQ(edits, 1);
}

TEST_F(GeneralTabTest, TurningSnappingOffDisablesTheKeyChoiceWhichKeepsItsValue) {
    ASSERT_EQ(tab.dragModifierTitles(), (std::vector<std::string>{"Shift", "Alt", "Ctrl", "Super"}));
    // Index 2 is Ctrl in the titles above.
    tab.chooseDragModifier(2);
    EXPECT_EQ(config().dragModifier, DragModifier::control);
    EXPECT_TRUE(tab.dragModifierEnabled());

    tab.setDragEnabled(false);
    EXPECT_FALSE(config().dragEnabled);
    EXPECT_FALSE(tab.dragModifierEnabled());
    EXPECT_EQ(tab.dragModifierIndex(), 2u);
    // One edit for the key and one for the switch. Turning snapping off must not touch the key, so
    // that turning it on again brings back the same choice.
    EXPECT_EQ(edits, 2);
}

TEST_F(GeneralTabTest, TheUpdateSwitchesAreReadOnAppearingAndWrittenThrough) {
    // Set directly in the simulated updater, behind the tab's back, to show that the tab holds its
    // own copy until appear() loads it.
    sim.desktop.updates.state.automaticChecks = true;
    sim.desktop.updates.state.automaticDownloads = true;
    EXPECT_FALSE(tab.autoCheck()) << "loaded only when the tab shows";
    tab.appear();
    EXPECT_TRUE(tab.autoCheck());
    EXPECT_TRUE(tab.autoInstall());
    EXPECT_TRUE(tab.autoInstallEnabled());

    // Written through to the updater at once. The install switch becomes unavailable because it
    // depends on automatic checks, but its own value stays true in the tab and in the updater.
    tab.setAutoCheck(false);
    EXPECT_FALSE(sim.desktop.updates.state.automaticChecks);
    EXPECT_FALSE(tab.autoInstallEnabled());
    EXPECT_TRUE(tab.autoInstall()) << "the download switch keeps its value";
    EXPECT_TRUE(sim.desktop.updates.state.automaticDownloads);

    tab.checkNow();
    EXPECT_EQ(sim.desktop.updates.state.checks, 1);
    EXPECT_EQ(edits, 0) << "update settings are not configuration";
}

TEST_F(GeneralTabTest, ThePollFollowsTheWindowManagerAndTheLoginItemOnlyWhileTheTabShows) {
    // Has to precede the construction below, because the tab is asked for its answer before it has
    // appeared.
    desktop().windows.trusted = false;
    GeneralTab fresh{store,
                     {sim.windows, sim.permission, sim.updates, loginItem, fileManager, sim.desktop.workspace,
                      sim.desktop.input, sim.desktop.queue, sim.desktop.notifications},
                     std::nullopt};
    int freshRedraws = 0;
    fresh.setChanged([&] { ++freshRedraws; });
    EXPECT_FALSE(fresh.trusted());
    EXPECT_EQ(fresh.permissionHeadline(), "Tessadex needs a window manager to move windows");
    EXPECT_EQ(fresh.permissionDetail(), "No window manager is running. Start a window manager that follows the EWMH "
                                        "standard, such as openbox, xfwm4 or KWin.");

    fresh.appear();
    // Discards whatever appear() drew, so the count below covers the poll alone.
    freshRedraws = 0;
    desktop().windows.trusted = true;
    loginItem.registered = true; // changed outside the program
    // The poll runs every 1.5 seconds. At 1.4 the old answer still stands, and the next 0.1 brings
    // the first poll. That poll finds two changes, the window manager and the login item, and
    // draws once for both.
    desktop().queue.advance(1.4);
    EXPECT_FALSE(fresh.trusted());
    desktop().queue.advance(0.1);
    EXPECT_TRUE(fresh.trusted());
    EXPECT_TRUE(fresh.loginEnabled());
    EXPECT_EQ(fresh.permissionHeadline(), "Tessadex can move windows");
    EXPECT_EQ(fresh.permissionDetail(), "Window manager: Openbox");
    EXPECT_EQ(freshRedraws, 1);
    // Three seconds hold two more polls, both with the same answers as before.
    desktop().queue.advance(3);
    EXPECT_EQ(freshRedraws, 1) << "an unchanged answer draws nothing";

    fresh.disappear();
    EXPECT_FALSE(fresh.polling());
    desktop().windows.trusted = false;
    // Long enough for two polls had the timer kept running. The answer stays at its outdated
    // value, which shows that leaving the tab stops the questions and not only the drawing.
    desktop().queue.advance(3);
    EXPECT_TRUE(fresh.trusted()) << "not asked while the tab is away";
    fresh.appear();
    desktop().queue.advance(1.5);
    EXPECT_FALSE(fresh.trusted());
}

TEST_F(GeneralTabTest, AFailedLoginChangeShowsTheSystemsReasonAndTheRealStateUntilASuccess) {
    // The simulated service refuses with this reason, and the tab places it between its own
    // opening words and its advice.
    loginItem.failure = "cannot create folder /home/user/.config/autostart: Permission denied";
    tab.setLoginEnabled(true);
    // The switch reports the state of the login item and not the requested one, so a refused
    // change leaves it off.
    EXPECT_FALSE(tab.loginEnabled());
    EXPECT_EQ(tab.loginError(), "Couldn't change: cannot create folder /home/user/.config/autostart: Permission "
                                "denied. Check that /home/user/.config/autostart can be written and try again.");

    loginItem.failure = std::nullopt;
    tab.setLoginEnabled(true);
    EXPECT_TRUE(tab.loginEnabled());
    EXPECT_EQ(tab.loginError(), std::nullopt);
    tab.setLoginEnabled(false);
    EXPECT_FALSE(loginItem.registered);
    // The refused attempt counts too: one failure, one switch on, one switch off.
    EXPECT_EQ(loginItem.changes, 3);
}

TEST_F(GeneralTabTest, ShowConfigFileWritesAPendingEditFirstThenAsksTheFileManager) {
    tab.chooseGap(5);
    // No time has passed since the choice, so the save is still waiting. Without this check the
    // test could pass with nothing left to write.
    ASSERT_TRUE(store.hasPendingSave());
    tab.showConfigFile();
    // The save is forced before the file is shown, so the user never opens a file that lacks the
    // latest choice.
    EXPECT_FALSE(store.hasPendingSave());
    EXPECT_EQ(nlohmann::json::parse(fileOnDisk())["gap"], 24.0);
    ASSERT_EQ(fileManager.shown.size(), 1u);
    EXPECT_EQ(fileManager.shown[0], std::vector<std::filesystem::path>{store.fileURL()});
    EXPECT_TRUE(desktop().workspace.openAttempts.empty());

    // With no file manager to highlight the file, the fallback opens the folder that contains it.
    fileManager.present = false;
    tab.showConfigFile();
    EXPECT_EQ(desktop().workspace.openAttempts, std::vector<std::string>{store.folderURL().string()})
        << "without a file manager on the bus, the folder opens";
}

TEST_F(GeneralTabTest, ResetAsksFirstAndKeepsTheRememberedDisplays) {
    // Moves each setting checked below away from its default, so that a reset which skips one of
    // them is noticed. Only one layout is left, which makes the six at the end proof of
    // restoration.
    store.update([](TessadexConfig& c) {
        c.knownDisplays["builtin"] = "Built-in Display";
        c.rules.push_back({Uuid::random(), "xterm", "XTerm", 2, std::nullopt, true});
        c.layouts.erase(c.layouts.begin() + 1, c.layouts.end());
        c.gap = 16;
        c.dragEnabled = false;
        c.applyRulesToNewWindows = false;
    });
    // A copy, not a reference, so it keeps the old values while the store changes.
    const auto before = config();

    tab.askToReset();
    EXPECT_TRUE(tab.confirmReset());
    tab.answerReset(false);
    EXPECT_FALSE(tab.confirmReset());
    EXPECT_EQ(config(), before);

    // Clears the edit made by the setup. The confirmed reset changes many fields but must announce
    // itself once.
    edits = 0;
    tab.askToReset();
    tab.answerReset(true);
    EXPECT_FALSE(tab.confirmReset());
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(config().knownDisplays, before.knownDisplays);
    EXPECT_TRUE(config().rules.empty());
    EXPECT_EQ(config().layouts.size(), 6u);
    EXPECT_EQ(config().gap, 8);
    EXPECT_TRUE(config().dragEnabled);
    EXPECT_TRUE(config().applyRulesToNewWindows);
    EXPECT_EQ(GeneralTab::resetConfirmation.title, "Reset Tessadex to defaults?");
}

struct VersionRow {
    std::string name;
    std::optional<std::string> version;
    std::string text;
};

class VersionText : public ::testing::TestWithParam<VersionRow> {};

// The version is fixed when the tab is built, so each row makes its own tab and services and does
// not use the shared fixture.
TEST_P(VersionText, NamesTheVersionOrDev) {
    testing_support::SimSystem sim;
    ConfigStore store{sim.desktop.platform};
    sim::SimLoginItem loginItem;
    sim::SimFileManager fileManager;
    const GeneralTab tab{store,
                         {sim.windows, sim.permission, sim.updates, loginItem, fileManager, sim.desktop.workspace,
                          sim.desktop.input, sim.desktop.queue, sim.desktop.notifications},
                         GetParam().version};
    EXPECT_EQ(tab.versionText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Rows, VersionText,
                         ::testing::Values(VersionRow{"released", "0.1.0", "Tessadex 0.1.0"},
                                           VersionRow{"none", std::nullopt, "Tessadex dev"},
                                           VersionRow{"empty", "", "Tessadex dev"}),
                         rowName<VersionRow>);

TEST_F(GeneralTabTest, AnEditFromElsewhereRedrawsTheTab) {
    // Goes to the store directly and not through the tab, so the redraw can only come from the tab
    // listening to the store's announcement. A gap of 4 is the entry at index 1.
    store.update([](TessadexConfig& c) { c.gap = 4; });
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(tab.gapIndex(), 1u);
}

} // namespace
} // namespace tessadex
