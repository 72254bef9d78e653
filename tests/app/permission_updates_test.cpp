#include "app/permission.h"
#include "app/updates.h"

#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessadex {
namespace {

const std::string accessibilityPage = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
const std::string securityPage = "x-apple.systempreferences:com.apple.preference.security";
const std::string settingsApplication = "/System/Applications/System Settings.app";

// ---- Permission ------------------------------------------------------------------

TEST(PermissionRequest, PromptsThenOpensTheFirstSettingsLocationThatOpens) {
    struct Row {
        std::string name;
        bool trusted;
        std::set<std::string> openable;
        std::vector<std::string> attempts;
    };
    const std::vector<Row> rows{
        {"accessibility list opens", false, {accessibilityPage, securityPage}, {accessibilityPage}},
        {"already trusted still opens the list", true, {accessibilityPage}, {accessibilityPage}},
        {"only the security page opens", false, {securityPage}, {accessibilityPage, securityPage}},
        {"no page opens: the settings application", false, {}, {accessibilityPage, securityPage, settingsApplication}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sim::SimDesktop desktop;
        desktop.accessibility.trusted = row.trusted;
        desktop.workspace.openable = row.openable;
        Permission::request();
        EXPECT_EQ(row.attempts, desktop.workspace.openAttempts);
        EXPECT_EQ(1, desktop.accessibility.prompts);
    }
}

TEST(PermissionPaneName, NamesTheWindowManagerThatMovesWindows) {
    struct Row {
        std::string name;
        bool trusted;
        std::optional<std::string> windowManager;
        std::string pane;
    };
    const std::vector<Row> rows{
        {"a named window manager", true, "Openbox", "Window manager: Openbox"},
        {"a window manager without a name", true, std::nullopt, "Window manager: running, without a name"},
        {"an empty name is no name", true, "", "Window manager: running, without a name"},
        {"no window manager", false, std::nullopt, "No window manager is running"},
        {"a stale name without a window manager", false, "Openbox", "No window manager is running"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sim::SimDesktop desktop;
        desktop.accessibility.trusted = row.trusted;
        desktop.workspace.windowManager = row.windowManager;
        EXPECT_EQ(row.pane, Permission::paneName());
        EXPECT_EQ(0, desktop.accessibility.prompts) << "reading the name asks for nothing";
    }
}

// ---- Updates ---------------------------------------------------------------------

struct UpdatesTest : ::testing::Test {
    sim::SimDesktop desktop; // a fresh platform: no controller yet
    sim::SimUpdates::State& component = desktop.updates.state;
};

TEST_F(UpdatesTest, CheckNowBeforeStartOnlyActivates) {
    Updates::checkNow();
    EXPECT_EQ(1, desktop.workspace.activations);
    EXPECT_EQ(0, component.controllersCreated);
    EXPECT_EQ(0, component.checks);
}

TEST_F(UpdatesTest, StartCreatesOneRunningControllerThatChecksOnRequest) {
    Updates::start();
    Updates::start();
    EXPECT_EQ(1, component.controllersCreated);
    EXPECT_TRUE(component.startedUpdater);

    Updates::checkNow();
    EXPECT_EQ(1, desktop.workspace.activations);
    EXPECT_EQ(1, component.checks);
}

TEST_F(UpdatesTest, SettingsReadFalseAndWritesAreLostBeforeStart) {
    component.automaticChecks = true;
    component.automaticDownloads = true;
    EXPECT_FALSE(Updates::automaticChecks());
    EXPECT_FALSE(Updates::automaticDownloads());

    Updates::setAutomaticChecks(false);
    Updates::setAutomaticDownloads(false);
    EXPECT_TRUE(component.automaticChecks);
    EXPECT_TRUE(component.automaticDownloads);

    Updates::start();
    EXPECT_TRUE(Updates::automaticChecks());
    EXPECT_TRUE(Updates::automaticDownloads());
}

TEST_F(UpdatesTest, SettingsWrittenAfterStartAreReadBackFromTheComponent) {
    Updates::start();
    Updates::setAutomaticChecks(false);
    Updates::setAutomaticDownloads(true);
    EXPECT_FALSE(component.automaticChecks);
    EXPECT_TRUE(component.automaticDownloads);
    EXPECT_FALSE(Updates::automaticChecks());
    EXPECT_TRUE(Updates::automaticDownloads());
}

TEST(UpdatesPlatform, ANewPlatformStartsWithoutTheOldController) {
    {
        sim::SimDesktop first;
        Updates::start();
        ASSERT_EQ(1, first.updates.state.controllersCreated);
    }
    sim::SimDesktop second; // may well sit where the first one was
    EXPECT_FALSE(Updates::automaticChecks());
    Updates::checkNow();
    EXPECT_EQ(0, second.updates.state.checks);
    Updates::start();
    EXPECT_EQ(1, second.updates.state.controllersCreated);
}

} // namespace
} // namespace tessadex
