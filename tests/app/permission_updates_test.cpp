/*
 * Checks, on a simulated desktop, how the permission is requested and described, and how the
 * updater is wrapped. For the permission, what counts is whether a window manager is running; its
 * name only refines the text. For updates, everything but bringing the application forward depends
 * on start(): before it there is no controller, so checks do nothing, settings read false and
 * writes are dropped.
 */
#include "updates/updates.h"
#include "windows/permission.h"

#include "platform/sim/sim_desktop.h"

#include "support/sim_system.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessadex {
namespace {

// ---- Permission ------------------------------------------------------------------

TEST(PermissionRequest, PromptsAndOpensNoLocation) {
    // A running window manager is the permission here: no settings page grants it.
    for (const bool trusted : {false, true}) {
        // Names the pass in a failure message, as both run the same expectations.
        SCOPED_TRACE(trusted ? "trusted" : "not trusted");
        testing_support::SimSystem system;
        sim::SimDesktop& desktop = system.desktop;
        desktop.windows.trusted = trusted;
        system.permission.request();
        EXPECT_TRUE(desktop.workspace.openAttempts.empty());
        // The request prompts even when the permission is already there; deciding whether to ask
        // is left to the caller. Each pass has its own system, so the count begins at 0.
        EXPECT_EQ(1, desktop.windows.prompts);
    }
}

TEST(PermissionPaneName, NamesTheWindowManagerThatMovesWindows) {
    struct Row {
        std::string name;
        bool trusted;
        std::optional<std::string> windowManager;
        std::string pane;
    };
    // The running state is decided first and the name second, so the last row ignores "Openbox"
    // because nothing is running. A missing and an empty name give the same text.
    const std::vector<Row> rows{
        {"a named window manager", true, "Openbox", "Window manager: Openbox"},
        {"a window manager without a name", true, std::nullopt, "Window manager: running, without a name"},
        {"an empty name is no name", true, "", "Window manager: running, without a name"},
        {"no window manager", false, std::nullopt, "No window manager is running"},
        {"a stale name without a window manager", false, "Openbox", "No window manager is running"},
    };
    // One system serves all rows. Every row sets both inputs, so none sees a value of the row
    // before, while the prompt count adds up and must still be 0 at the end.
    testing_support::SimSystem system;
    sim::SimDesktop& desktop = system.desktop;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        desktop.windows.trusted = row.trusted;
        desktop.workspace.windowManager = row.windowManager;
        EXPECT_EQ(row.pane, system.permission.paneName());
        EXPECT_EQ(0, desktop.windows.prompts) << "reading the name asks for nothing";
    }
}

// ---- Updates ---------------------------------------------------------------------

struct UpdatesTest : ::testing::Test {
    testing_support::SimSystem system; // a fresh platform: no controller yet
    sim::SimDesktop& desktop = system.desktop;
    Updates& updates = system.updates;
    // The simulated component's own state, which lets a test set and read values without passing
    // through `updates`.
    sim::SimUpdates::State& component = desktop.updates.state;
};

TEST_F(UpdatesTest, CheckNowBeforeStartOnlyActivates) {
    updates.checkNow();
    EXPECT_EQ(1, desktop.workspace.activations);
    EXPECT_EQ(0, component.controllersCreated);
    EXPECT_EQ(0, component.checks);
}

TEST_F(UpdatesTest, StartCreatesOneRunningControllerThatChecksOnRequest) {
    updates.start();
    // A repeated start must keep the first controller and not create another.
    updates.start();
    EXPECT_EQ(1, component.controllersCreated);
    EXPECT_TRUE(component.startedUpdater);

    updates.checkNow();
    EXPECT_EQ(1, desktop.workspace.activations);
    EXPECT_EQ(1, component.checks);
}

TEST_F(UpdatesTest, SettingsReadFalseAndWritesAreLostBeforeStart) {
    // Set to true behind the wrapper, so the false read below can't have come from the component.
    component.automaticChecks = true;
    component.automaticDownloads = true;
    EXPECT_FALSE(updates.automaticChecks());
    EXPECT_FALSE(updates.automaticDownloads());

    updates.setAutomaticChecks(false);
    updates.setAutomaticDownloads(false);
    EXPECT_TRUE(component.automaticChecks);
    EXPECT_TRUE(component.automaticDownloads);

    // Both settings read true from here on, which shows that the two false writes were lost and
    // not kept back for the start.
    updates.start();
    EXPECT_TRUE(updates.automaticChecks());
    EXPECT_TRUE(updates.automaticDownloads());
}

TEST_F(UpdatesTest, SettingsWrittenAfterStartAreReadBackFromTheComponent) {
    updates.start();
    // The two settings get opposite values, so a mix-up between them would be noticed.
    updates.setAutomaticChecks(false);
    updates.setAutomaticDownloads(true);
    EXPECT_FALSE(component.automaticChecks);
    EXPECT_TRUE(component.automaticDownloads);
    EXPECT_FALSE(updates.automaticChecks());
    EXPECT_TRUE(updates.automaticDownloads());
}

TEST(UpdatesPlatform, ANewPlatformStartsWithoutTheOldController) {
    {
        testing_support::SimSystem first;
        first.updates.start();
        ASSERT_EQ(1, first.desktop.updates.state.controllersCreated);
    }
    // The first system has ended with its block. If its controller were remembered outside the
    // platform, the check below would reach a component although this one was never started.
    testing_support::SimSystem second; // may well sit where the first one was
    EXPECT_FALSE(second.updates.automaticChecks());
    second.updates.checkNow();
    EXPECT_EQ(0, second.desktop.updates.state.checks);
    second.updates.start();
    EXPECT_EQ(1, second.desktop.updates.state.controllersCreated);
}

} // namespace
} // namespace tessadex
