/*
 * Collects the status of two simulated displays with known settings and checks it as JSON and as
 * text. The setup fills the store with a layout in use on one display, the other display switched
 * off, and a disabled rule; collect() turns that and an optional share into a Status, which both
 * printers take. A change to the setup has to be followed in the expected strings.
 */
#include "control/status_report.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "config/layout_templates.h"
#include "platform/sim/sim_desktop.h"
#include "share/zone_share.h"

#include "support/screens.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessadex::control {
namespace {

using nlohmann::json;

// Main: 1920×1080 with a 25-pixel panel at its top, "Halves" assigned; Side: 1280×1024
// to its right, bottoms level, so it starts 56 pixels lower.
const platform::Screen mainDisplay =
    testing_support::numberedDisplay({0, 0, 1920, 1080}, {0, 25, 1920, 1055}, "Main", 1);
const platform::Screen sideDisplay =
    testing_support::numberedDisplay({1920, 56, 1280, 1024}, {1920, 56, 1280, 1024}, "Side\nTwo", 2);

class StatusReportTest : public ::testing::Test {
protected:
    sim::SimDesktop desktop;
    // Optional so that the store is built in SetUp, after the displays are set, and not along with
    // the fixture.
    std::optional<ConfigStore> store;

    void SetUp() override {
        desktop.displays.set({mainDisplay, sideDisplay});
        store.emplace(desktop.platform);
        store->update([](TessadexConfig& c) {
            c.layouts.push_back(LayoutTemplates::layout(*LayoutTemplates::named("Halves")));
            c.displayAssignments[Displays::key(mainDisplay)] = c.layouts.back().id.string();
            c.displayAssignments[Displays::key(sideDisplay)] = std::string(TessadexConfig::off);
            AppRule rule;
            rule.bundleID = "XTerm";
            rule.appName = "xterm";
            rule.zoneNumber = 2;
            rule.displayKey = Displays::key(sideDisplay);
            rule.enabled = false;
            c.rules.push_back(rule);
            c.dragModifier = DragModifier::option;
        });
    }

    Status collect(std::optional<Session> share = std::nullopt) {
        auto status = collectStatus(*store, desktop.displays.screens(), share);
        // Filled in by hand, as collectStatus is not told which desktop it runs on.
        status.desktop = "x11";
        return status;
    }
};

TEST_F(StatusReportTest, JsonGivesEveryDisplayWithItsZonesInPixelsFromTheTopLeft) {
    // Session counts zones from 0, so index 1 shows up as zone 2 below.
    const json status = json::parse(statusJson(collect(Session{Displays::key(mainDisplay), 1})));
    ASSERT_EQ(status["displays"].size(), 2u);
    const json& main = status["displays"][0];
    EXPECT_EQ(main["key"], Displays::key(mainDisplay));
    EXPECT_EQ(main["name"], "Main");
    EXPECT_EQ(main["frame"], json::parse("[0, 0, 1920, 1080]"));
    EXPECT_EQ(main["visibleFrame"], json::parse("[0, 25, 1920, 1055]"));
    EXPECT_EQ(main["layout"]["name"], "Halves");
    // Halves with the gap of 8: each half loses 8 at the outer edges and 4 at the middle.
    EXPECT_EQ(main["zones"], json::parse("[[8, 33, 948, 1039], [964, 33, 948, 1039]]"));

    const json& side = status["displays"][1];
    EXPECT_EQ(side["frame"], json::parse("[1920, 56, 1280, 1024]"));
    // A display that is off stays in the list, with null for its layout and no zones.
    EXPECT_TRUE(side["layout"].is_null());
    EXPECT_TRUE(side["zones"].empty());

    EXPECT_EQ(status["rules"], json::parse(R"([{"app": "XTerm", "name": "xterm", "zone": 2,
        "display": ")" + Displays::key(sideDisplay) +
                                           R"(", "enabled": false}])"));
    EXPECT_EQ(status["drag"], json::parse(R"({"enabled": true, "modifier": "Alt"})"));
    EXPECT_EQ(status["share"],
              json::parse(R"({"sharing": true, "zone": 2, "display": ")" + Displays::key(mainDisplay) + R"("})"));
}

TEST_F(StatusReportTest, JsonIsOneLineWhateverTheNamesHold) {
    const std::string line = statusJson(collect());
    // JSON writes the break inside the name as an escape, so the line stays whole and parsing
    // gives the name back.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(json::parse(line)["displays"][1]["name"], "Side\nTwo");
}

TEST_F(StatusReportTest, TextNamesLayoutsZonesRulesDragAndShare) {
    // Zones read as width, height, x and y and are numbered from 1. Unlike the JSON, this text
    // keeps the line break of the display's name; the answer to the status command, as the
    // executor's test shows, has none. A rule that is not enabled is marked (off).
    EXPECT_EQ(statusText(collect()),
              "desktop x11; display Main (" + Displays::key(mainDisplay) +
                  ") 1920x1080+0+0: layout Halves, zones 1=948x1039+8+33 2=948x1039+964+33; display Side\nTwo (" +
                  Displays::key(sideDisplay) + ") 1280x1024+1920+56: no layout; rules: XTerm to zone 2 of " +
                  Displays::key(sideDisplay) + " (off); drag snapping on with Alt; not sharing");
}

} // namespace
} // namespace tessadex::control
