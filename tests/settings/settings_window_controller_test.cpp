/*
 * Runs the settings window controller against a simulated desktop and a real configuration store.
 * Tests open the window through show, then act either on the simulated window, as a user would, or
 * on the navigation, and check that the two stay in step. The shell records the order of window
 * steps, and the simulated queue decides when delayed saves run, so a test can tell a save made on
 * closing from one that was due anyway.
 */
#include "settings/settings_window_controller.h"

#include "config/config_json.h"
#include "config/config_store.h"
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tessadex::sim {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace around
// the step's class; failed comparisons of steps then print as readable text.
inline void PrintTo(const SimApplicationShell::Step& step, std::ostream* os) {
    *os << step.name << " after " << step.activationsBefore << " activation(s)";
}
} // namespace tessadex::sim

namespace tessadex {
namespace {

using Step = sim::SimApplicationShell::Step;
using Steps = std::vector<Step>;

class SettingsWindowControllerTest : public ::testing::Test {
protected:
    // The members below are already built when this body runs, so time advances with the store and
    // the controller in place.
    SettingsWindowControllerTest() {
        desktop.queue.advance(5); // the start-up save is done; nothing is pending
    }

    // at throws while no window has been made, so a test has to call show first.
    sim::SimApplicationShell::Window& window() { return *desktop.shell.windows.at(0); }
    std::size_t windowsMade() const { return desktop.shell.windows.size(); }

    // What the configuration file holds now.
    TessadexConfig configOnDisk() const {
        const auto text = desktop.files.read(store.fileURL(), ConfigJSON::Limits::fileBytes);
        if (!text.data) throw std::runtime_error("no configuration file: " + text.error);
        return std::get<TessadexConfig>(ConfigJSON::decode(*text.data));
    }

    // Declaration order matters: the store uses the desktop's platform and the controller uses
    // both, and destruction runs in reverse.
    sim::SimDesktop desktop;
    ConfigStore store{desktop.platform};
    SettingsWindowController controller{desktop.platform, store};
};

TEST_F(SettingsWindowControllerTest, TheFirstOpeningMakesTheWindowOnTheLayoutsTabAndBringsItToTheFront) {
    controller.show(std::nullopt);

    ASSERT_EQ(windowsMade(), 1u);
    const platform::SettingsWindowLook expected{
        "Tessadex",
        15,
        {900, 600},
        {820, 520},
        {{{"Layouts", "rectangle.split.3x1"},
          {"Displays", "display.2"},
          {"App Rules", "app.badge.checkmark"},
          {"General", "gearshape"}},
         16,
         {800, 500}},
    };
    EXPECT_EQ(window().look, expected);
    EXPECT_EQ(controller.nav().tab(), SettingsTab::layouts);
    EXPECT_EQ(window().selectedTab, 0u);
    EXPECT_TRUE(window().visible);
    // Made and centred, then the program turns regular, is activated, and the window
    // comes to the front.
    EXPECT_EQ(desktop.shell.steps, (Steps{{"create", 0}, {"center", 0}, {"front", 1}}));
}

TEST_F(SettingsWindowControllerTest, OpeningAgainReusesTheWindowAndSwitchesOnlyWhenATabIsGiven) {
    controller.show(std::nullopt);
    // Clears the recorded steps but not the activation count, so the next step reports 2, one
    // activation for each opening.
    desktop.shell.steps.clear();

    controller.show(SettingsTab::general);
    EXPECT_EQ(window().selectedTab, 3u);
    EXPECT_EQ(desktop.shell.steps, (Steps{{"front", 2}})) << "brought to the front again";

    controller.show(std::nullopt);
    EXPECT_EQ(controller.nav().tab(), SettingsTab::general);
    EXPECT_EQ(window().selectedTab, 3u);
    EXPECT_EQ(windowsMade(), 1u);
}

TEST_F(SettingsWindowControllerTest, ATabGivenAtTheFirstOpeningIsTheOneShown) {
    controller.show(SettingsTab::general);
    EXPECT_EQ(window().selectedTab, 3u);
    EXPECT_EQ(controller.nav().tab(), SettingsTab::general);
}

TEST_F(SettingsWindowControllerTest, ClosingWritesTheConfigurationAtOnceAndLeavesTheTaskbar) {
    struct Row {
        std::string name;
        std::function<void(ConfigStore&)> before;
        int gapOnDisk;
    };
    const std::vector<Row> rows{
        {"nothing changed", [](ConfigStore&) {}, 8},
        {"an edit waits for its delayed save", [](ConfigStore& s) { s.update([](TessadexConfig& c) { c.gap = 21; }); },
         21},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store.update([](TessadexConfig& c) { c.gap = 8; });
        controller.show(std::nullopt);
        // The save of gap 8 has to finish before the file is removed. Otherwise the delayed save
        // could create the file again, and a close that wrote nothing would go unnoticed.
        desktop.queue.advance(5);
        std::filesystem::remove(store.fileURL());
        row.before(store);

        window().close();

        EXPECT_EQ(configOnDisk(), store.config());
        EXPECT_EQ(configOnDisk().gap, row.gapOnDisk);
        EXPECT_FALSE(store.hasPendingSave());
        EXPECT_FALSE(window().visible);
    }
}

TEST_F(SettingsWindowControllerTest, ReopeningShowsTheSameWindowOnTheTabChosenLast) {
    controller.show(std::nullopt);
    // Tabs count from zero in the order of the window's look, so 2 is App Rules.
    window().choose(2);
    EXPECT_EQ(controller.nav().tab(), SettingsTab::rules) << "the tab bar sets the navigation";
    window().close();

    controller.show(std::nullopt);

    EXPECT_EQ(windowsMade(), 1u);
    EXPECT_TRUE(window().visible);
    EXPECT_EQ(window().selectedTab, 2u);
}

TEST_F(SettingsWindowControllerTest, TheNavigationSwitchesTheTabBar) {
    controller.show(std::nullopt);
    // The opposite direction to choosing in the tab bar: a change made in the navigation has to
    // reach the window.
    controller.nav().setTab(SettingsTab::displays);
    EXPECT_EQ(window().selectedTab, 1u);
}

} // namespace
} // namespace tessadex
