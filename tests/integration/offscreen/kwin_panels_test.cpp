// Our own windows on KWin, on Qt's offscreen platform: each panel is a window of its
// own title, shown at the size asked, and the agent is told where it goes before it
// shows and again only when that changes; the share's mirror window likewise, as an
// ordinary window.

#include "platform/wayland/kwin_panels.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tessadex::wayland {
namespace {

using nlohmann::json;

// Plays the agent's side of KWinPanels: commands are recorded as JSON and their completions held
// back until a test calls agentHandles(). This lets a test look at the moment between telling the
// agent and its answer, when a window must not be open yet. What is visible is then read from Qt's
// own top-level windows, found by title.
constexpr platform::Pid ownPid = 4321;

struct KWinPanelsTest : ::testing::Test {
    std::vector<json> sent;
    // What runs once the agent has handled each command, in order.
    std::vector<std::function<void()>> handled;
    // Declared last because its callback writes to sent and handled; it is destroyed before them.
    // A command that is not valid JSON makes parse throw and so fails the test.
    KWinPanels panels{[this](std::string command, std::function<void()> then) {
                          sent.push_back(json::parse(command));
                          handled.push_back(std::move(then));
                      },
                      ownPid};

    // The list is emptied before anything runs, so a completion that sends another command adds to
    // a fresh list instead of the one being walked. That command then waits for the next call.
    void agentHandles() {
        for (auto& then : std::exchange(handled, {})) then();
    }

    static QWidget* shownTitled(const std::string& title) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle().toStdString() == title) return widget;
        return nullptr;
    }
    // JSON objects compare equal whatever the order of their keys, but a missing or additional
    // field makes them differ.
    static json placed(const std::string& op, const std::string& title, int x, int y, int width, int height) {
        return {{"op", op}, {"title", title}, {"pid", ownPid},   {"x", x},
                {"y", y},   {"width", width}, {"height", height}};
    }
    static json panel(const std::string& title, int x, int y, int width, int height) {
        return placed("panel", title, x, y, width, height);
    }
};

const platform::Drawing outline{{platform::Stroke{{4, 4, 100, 50}, 6, {platform::ColourName::accent, 1}, 3}}};

TEST_F(KWinPanelsTest, TheAgentIsToldWhereAPanelGoesOnceForEachNewFrame) {
    const auto overlay = panels.createOverlay();
    platform::Screen display;
    display.frame = Rect{1920, 0, 1280, 1024};
    overlay->show(display, outline);
    // The title is chosen by KWinPanels, so it is taken from the command itself; the other fields
    // are what is really compared.
    ASSERT_EQ(sent, std::vector<json>{panel(sent.at(0)["title"], 1920, 0, 1280, 1024)});
    const std::string title = sent[0]["title"];
    EXPECT_EQ(shownTitled(title), nullptr) << "open before the agent knows it";
    agentHandles();
    const QWidget* shown = shownTitled(title);
    ASSERT_NE(shown, nullptr) << "no window titled " << title;
    EXPECT_EQ(shown->size(), QSize(1280, 1024));

    // Only the drawing differs here, and a new drawing alone needs no word to the agent.
    overlay->show(display, {});
    EXPECT_EQ(sent.size(), 1u) << "the same frame again";
    overlay->hide();
    EXPECT_EQ(shownTitled(title), nullptr);
    display.frame = Rect{0, 0, 1920, 1080};
    overlay->show(display, outline);
    EXPECT_EQ(sent.back(), panel(title, 0, 0, 1920, 1080));
    // Hidden while the answer is outstanding: the late completion must not bring the panel back.
    overlay->hide();
    agentHandles();
    EXPECT_EQ(shownTitled(title), nullptr) << "hidden before the agent answered";
    overlay->show(display, outline);
    // Two commands so far, one for each frame. The agent knows the second one although the panel
    // was hidden before the answer, so it is not sent again.
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_NE(shownTitled(title), nullptr) << "where the agent already knows it goes, it opens at once";
}

TEST_F(KWinPanelsTest, EachPanelHasATitleOfItsOwnAndABorderGoesRoundItsRectangle) {
    const auto overlay = panels.createOverlay();
    const auto border = panels.createBorder();
    platform::Screen display;
    display.frame = Rect{0, 0, 800, 600};
    overlay->show(display, outline);
    border->show(Rect{100, 100, 200, 150}, 4, outline);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0]["title"], sent[1]["title"]);
    // The border's width of 4 is added on all sides: 100 - 4 = 96 for the corner, 200 + 8 = 208
    // wide and 150 + 8 = 158 high.
    EXPECT_EQ(sent[1], panel(sent[1]["title"], 96, 96, 208, 158));
}

TEST_F(KWinPanelsTest, TheMirrorOpensWhereTheAgentIsToldAndTellsItsClosingOnce) {
    const auto mirror = panels.createMirrorWindow(Rect{0, 0, 960, 540});
    const auto view = panels.createFrameView();
    mirror->setContentView(*view);
    int closings = 0;
    mirror->setWillClose([&] { ++closings; });
    mirror->setTitle("Tessadex Share — Zone 2");
    // Replaces the frame given at creation; only this later one may appear in the command sent on
    // opening.
    mirror->setFrame(Rect{100, 200, 640, 360});
    EXPECT_TRUE(sent.empty()) << "nothing is placed before it opens";

    mirror->orderFrontRegardless();
    ASSERT_EQ(sent, std::vector<json>{placed("window", "Tessadex Share — Zone 2", 100, 200, 640, 360)});
    EXPECT_EQ(shownTitled("Tessadex Share — Zone 2"), nullptr) << "open before the agent knows it";
    agentHandles();
    const QWidget* shown = shownTitled("Tessadex Share — Zone 2");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), QSize(640, 360));
    mirror->orderFrontRegardless();
    agentHandles();
    EXPECT_EQ(sent.size(), 1u) << "shown again, it stays where the user may have put it";
    // Unlike showing again, an explicit new frame on an open window is sent to the agent at once.
    mirror->setFrame(Rect{0, 0, 320, 180});
    EXPECT_EQ(sent.back(), placed("window", "Tessadex Share — Zone 2", 0, 0, 320, 180));

    mirror->close();
    // The second close must do nothing, so the callback has run once in all.
    mirror->close();
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(shownTitled("Tessadex Share — Zone 2"), nullptr);
    mirror->orderFrontRegardless();
    agentHandles();
    EXPECT_EQ(shownTitled("Tessadex Share — Zone 2"), nullptr) << "closed for good";
}

} // namespace
} // namespace tessadex::wayland
