// The KWin backend's own parts without KWin: the agent's messages checked as
// untrusted input, the displays made of its reports, the window model with its
// asynchronous frame writes on the simulated main queue, the key sequences KWin
// matches shortcuts by on several keyboard layouts, and the pointer events made of
// the user's window moves.

#include "platform/sim/sim_desktop.h"
#include "platform/wayland/agent_messages.h"
#include "platform/wayland/kwin_displays.h"
#include "platform/wayland/kwin_hotkeys.h"
#include "platform/wayland/kwin_input.h"
#include "platform/wayland/kwin_windows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

namespace tessadex::wayland {
namespace {

using nlohmann::json;

// The tests below edit this text by searching for "{a}", 41, "stack":7 and "x":10,"y":20, so its
// spelling and spacing matter: a search that finds nothing makes replace throw. The pid must stay
// the first 41 in it, and stack the last field, because one junk row cuts the text off there.
const std::string window1 =
    R"({"id":"{a}","pid":41,"type":"normal","transient":false,"frame":{"x":10,"y":20,"width":300,"height":200},)"
    R"("minimized":false,"fullScreen":false,"application":"org.kde.kate","stack":7})";
// The work area is 44 pixels shorter than the frame, so a test can tell which of the two was read.
const std::string screen1 = R"({"name":"DP-1","manufacturer":"","model":"","serial":"",)"
                            R"("frame":{"x":0,"y":0,"width":1920,"height":1080},)"
                            R"("workArea":{"x":0,"y":0,"width":1920,"height":1036}})";

// Windows and screens are JSON objects already joined by commas, without the list's brackets. The
// active window defaults to the id in window1, so window1 has the focus unless a test says
// otherwise.
std::string hello(const std::string& windows, const std::string& screens, const std::string& active = "{a}") {
    return R"({"event":"hello","windows":[)" + windows + R"(],"active":")" + active + R"(","screens":[)" + screens +
           "]}";
}

// Apart from the position of its work area, the sample's values differ from field to field where
// they can, so two numbers read into each other's place would show.
TEST(AgentMessages, AWholeHelloIsRead) {
    const auto message = parseAgentMessage(hello(window1, screen1));
    ASSERT_TRUE(message);
    const auto& read = std::get<Hello>(*message);
    // The sizes are asserted before the elements are read, since indexing an empty vector is
    // undefined.
    ASSERT_EQ(read.windows.size(), 1u);
    // The first false is transient; the two after the frame are minimized and fullScreen.
    EXPECT_EQ(read.windows[0], (AgentWindow{"{a}", 41, platform::WindowType::normal, false, Rect{10, 20, 300, 200},
                                            false, false, "org.kde.kate", 7}));
    EXPECT_EQ(read.active, "{a}");
    ASSERT_EQ(read.screens.size(), 1u);
    EXPECT_EQ(read.screens[0].workArea, (Rect{0, 0, 1920, 1036}));
}

// The agent sends -1 for such a process and the parser turns it into 0; the message itself is
// still accepted.
TEST(AgentMessages, AProcessTheCompositorCannotNameIsNone) {
    std::string unnamed = window1;
    unnamed.replace(unnamed.find("41"), 2, "-1");
    const auto message = parseAgentMessage(R"({"event":"window","window":)" + unnamed + "}");
    ASSERT_TRUE(message);
    EXPECT_EQ(std::get<WindowChanged>(*message).window.pid, 0);
}

// Each text breaks one rule of the format, and the parser must answer with nothing at all. One bad
// screen beside a good window and a good screen costs the whole hello, so no half-read state
// reaches the model.
TEST(AgentMessages, JunkIsDroppedWhole) {
    std::string manyWindows;
    // The loop runs to windowLimit inclusive and so makes one window more than the limit; the
    // comma goes before each window but the first.
    for (std::size_t i = 0; i <= windowLimit; ++i) manyWindows += (i ? "," : "") + window1;
    // The first of each pair names the case in a failure message. The limits are passed by exactly
    // one, as with idLimit + 1 letters. In the last row the cut takes window1's closing brace
    // along with the stack field, so "}}" closes both the window and the message and leaves valid
    // JSON.
    const std::vector<std::pair<std::string, std::string>> junk = {
        {"not JSON", "{\"event\":"},
        {"not an object", "[1,2]"},
        {"no event", "{}"},
        {"an unknown event", R"({"event":"explode"})"},
        {"a window without an id", R"({"event":"window","window":{"pid":1}})"},
        {"an id too long", R"({"event":"closed","id":")" + std::string(idLimit + 1, 'x') + "\"}"},
        {"a frame of negative width",
         R"({"event":"screens","screens":[{"name":"","manufacturer":"","model":"","serial":"",)"
         R"("frame":{"x":0,"y":0,"width":-5,"height":10},"workArea":{"x":0,"y":0,"width":5,"height":10}}]})"},
        {"a coordinate out of range", hello(R"({"id":"{b}","pid":1,"type":"normal","transient":false,)"
                                            R"("frame":{"x":1e12,"y":0,"width":1,"height":1},)"
                                            R"("minimized":false,"fullScreen":false,"application":"","stack":0})",
                                            screen1)},
        {"a pid that is text", hello(R"({"id":"{b}","pid":"1","type":"normal","transient":false,)"
                                     R"("frame":{"x":0,"y":0,"width":1,"height":1},)"
                                     R"("minimized":false,"fullScreen":false,"application":"","stack":0})",
                                     screen1)},
        {"an unknown window type", R"({"event":"window","window":{"id":"{b}","pid":1,"type":"weird",)"
                                   R"("transient":false,"frame":{"x":0,"y":0,"width":1,"height":1},)"
                                   R"("minimized":false,"fullScreen":false,"application":"","stack":0}})"},
        {"too many windows", hello(manyWindows, screen1)},
        {"a negative sequence number", R"({"event":"applied","seq":-3})"},
        {"text that is not UTF-8", "{\"event\":\"closed\",\"id\":\"\xff\xfe\"}"},
        {"a message too long", std::string(messageLimit + 1, ' ')},
        {"one bad screen among good ones", hello(window1, screen1 + R"(,{"name":3})")},
        {"a shortcut without a name", R"({"event":"shortcut","name":""})"},
        {"a registration without its answer", R"({"event":"shortcutReady","name":"Tessadex Ctrl+Alt+1"})"},
        {"a move step without a position", R"({"event":"moveStep","x":4})"},
        {"a move step far off", R"({"event":"moveStep","x":4,"y":1e9})"},
        {"a window without its place in the stacking order",
         R"({"event":"window","window":)" + window1.substr(0, window1.find(R"(,"stack")")) + "}}"},
    };
    for (const auto& [name, text] : junk) EXPECT_FALSE(parseAgentMessage(text)) << name;
}

// Unlike a single message, a report survives a bad entry: the second step lacks y and is skipped,
// while its neighbours are kept in their order. A report that is not a list, or is too large,
// gives an empty result.
TEST(AgentMessages, AReportIsAListWhoseBadMessagesAloneAreDropped) {
    const auto messages = parseAgentReport(
        R"([{"event":"moveStep","x":1,"y":2},{"event":"moveStep","x":4},{"event":"closed","id":"7"}])");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(std::get<UserMove>(messages[0]).pointer, (Point{1, 2}));
    EXPECT_EQ(std::get<WindowClosed>(messages[1]).id, "7");
    std::string tooMany = "[";
    // The count is inclusive, so the list holds reportLimit + 1 messages, each valid by itself;
    // their number alone is what is wrong.
    for (std::size_t n = 0; n <= reportLimit; ++n) tooMany += std::string(n ? "," : "") + R"({"event":"pong","seq":1})";
    const std::vector<std::pair<std::string, std::string>> junk{
        {"one message, not a list", R"({"event":"closed","id":"7"})"},
        {"not JSON", "[{"},
        {"too many messages", tooMany + "]"},
        {"a report too long", "[" + std::string(messageLimit, ' ') + "]"},
    };
    for (const auto& [name, text] : junk) EXPECT_TRUE(parseAgentReport(text).empty()) << name;
}

// A registration answer may be a refusal: registered is false here, and the message still parses
// and carries its name. Positions may be negative and fractional, as on a display left of the
// origin.
TEST(AgentMessages, ShortcutsAndMovesAreRead) {
    const auto ready =
        parseAgentMessage(R"({"event":"shortcutReady","name":"Tessadex Ctrl+Alt+!","registered":false})");
    ASSERT_TRUE(ready);
    EXPECT_EQ(std::get<ShortcutReady>(*ready).name, "Tessadex Ctrl+Alt+!");
    EXPECT_FALSE(std::get<ShortcutReady>(*ready).registered);
    const auto pressed = parseAgentMessage(R"({"event":"shortcut","name":"Tessadex Ctrl+Alt+1"})");
    ASSERT_TRUE(pressed);
    EXPECT_EQ(std::get<ShortcutPressed>(*pressed).name, "Tessadex Ctrl+Alt+1");
    const auto step = parseAgentMessage(R"({"event":"moveStep","x":-40,"y":12.5})");
    ASSERT_TRUE(step);
    EXPECT_EQ(std::get<UserMove>(*step).stage, UserMove::Stage::stepped);
    EXPECT_EQ(std::get<UserMove>(*step).pointer, (Point{-40, 12.5}));
    // Both sides are parsed before they are compared, so the order of the fields and the spacing
    // in the command do not matter.
    EXPECT_EQ(json::parse(shortcutCommand("Tessadex Ctrl+Alt+1", "Ctrl+Alt+1")),
              json::parse(R"({"op":"shortcut","name":"Tessadex Ctrl+Alt+1","keys":"Ctrl+Alt+1"})"));
}

// KWin matches on the symbol that the key gives with Shift applied. Where Shift changes the symbol
// to a non-letter it is used up and left out, so Shift with 1 on the US layout is "!"; with a
// letter it stays in the sequence.
TEST(KWinKeySequence, IsWhatKWinSeesOnTheLayout) {
    using platform::Modifier;
    const platform::Modifiers ctrlAlt{Modifier::ctrl, Modifier::alt};
    const platform::Modifiers ctrlAltShift{Modifier::ctrl, Modifier::alt, Modifier::shift};
    // An empty expected value means that the layout gives no sequence for the key.
    struct Row {
        const char* layout;
        platform::HotKey key;
        std::optional<std::string> expected;
    };
    // The keysym picks a key and the modifiers then decide the symbol written. On the French
    // layout '1' finds the key that gives "&" unshifted, so without Shift the sequence has "&" and
    // with Shift it has "1". Super is written as Meta and comes before Ctrl.
    const std::vector<Row> rows = {
        {"us", {'1', ctrlAlt}, "Ctrl+Alt+1"},
        {"us", {'1', ctrlAltShift}, "Ctrl+Alt+!"},
        {"us", {'2', ctrlAltShift}, "Ctrl+Alt+@"},
        {"us", {'0', ctrlAltShift}, "Ctrl+Alt+)"},
        {"us", {0xFF0D, ctrlAlt}, "Ctrl+Alt+Return"},
        {"us", {']', ctrlAlt}, "Ctrl+Alt+]"},
        {"us", {'z', ctrlAlt}, "Ctrl+Alt+Z"},
        {"us", {'2', {Modifier::ctrl, Modifier::super}}, "Meta+Ctrl+2"},
        // Shift that gives a letter stays.
        {"us", {'z', ctrlAltShift}, "Ctrl+Alt+Shift+Z"},
        {"de", {'2', ctrlAltShift}, "Ctrl+Alt+\""},
        {"de", {'3', ctrlAltShift}, "Ctrl+Alt+§"},
        {"de", {'z', ctrlAlt}, "Ctrl+Alt+Z"},
        // Behind AltGr on a German keyboard: not to be had.
        {"de", {']', ctrlAlt}, std::nullopt},
        // The digits are the shifted level of a French keyboard.
        {"fr", {'1', ctrlAlt}, "Ctrl+Alt+&"},
        {"fr", {'1', ctrlAltShift}, "Ctrl+Alt+1"},
    };
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    ASSERT_TRUE(context);
    for (const auto& row : rows) {
        // The fields are rules, model, layout, variant and options; null leaves the library's
        // default in place.
        const xkb_rule_names names{nullptr, nullptr, row.layout, nullptr, nullptr};
        xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        ASSERT_TRUE(keymap) << row.layout;
        // Each keymap here has a single layout, so the layout index is 0.
        EXPECT_EQ(kwinKeySequence(keymap, 0, row.key), row.expected)
            << row.layout << " " << platform::keys::shortcutName(row.key.modifiers, row.key.keysym);
        // Every pass compiles its own keymap, so each one is released before the next.
        xkb_keymap_unref(keymap);
    }
    // The second layout of two.
    const xkb_rule_names both{nullptr, nullptr, "us,de", nullptr, nullptr};
    // One keymap holds both layouts, US at index 0 and German at index 1. The same key with Shift
    // is "@" on the first and a double quote on the second, so the expected value shows that the
    // index is respected.
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &both, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ASSERT_TRUE(keymap);
    EXPECT_EQ(kwinKeySequence(keymap, 1, {'2', ctrlAltShift}), "Ctrl+Alt+\"");
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
}

// A move is translated with a little state: whether one is under way. The start yields two events
// at the same point, a press and a motion, so a watcher sees movement at once; the finish yields
// the release.
TEST(KWinInputEvents, AMoveIsAPressWithAFirstMotionThenMotionAndReleaseWithTheDragKeyHeld) {
    KWinInput input;
    std::vector<platform::PointerEvent> seen;
    auto watch = input.watch([&](const platform::PointerEvent& event) { seen.push_back(event); });
    // The first step comes before any start and the last finish comes after the move has ended, so
    // these two reports must yield no event.
    for (const char* report : {R"({"event":"moveStep","x":1,"y":1})", R"({"event":"moveStarted","x":10,"y":20})",
                               R"({"event":"moveStep","x":30,"y":40})", R"({"event":"moveFinished","x":50,"y":60})",
                               R"({"event":"moveFinished","x":70,"y":80})"})
        input.handle(*parseAgentMessage(report));
    using Kind = platform::PointerEvent::Kind;
    // The reports carry just a position and no modifiers, so the events name all four; whichever
    // drag key is configured then counts as held.
    const platform::Modifiers any{platform::Modifier::ctrl, platform::Modifier::alt, platform::Modifier::shift,
                                  platform::Modifier::super};
    EXPECT_EQ(seen, (std::vector<platform::PointerEvent>{{Kind::buttonDown, {10, 20}, true, any},
                                                         {Kind::motion, {10, 20}, true, any},
                                                         {Kind::motion, {30, 40}, true, any},
                                                         {Kind::buttonUp, {50, 60}, false, any}}))
        << "a step or end outside a move is dropped";
    // The dropped finish still updates the pointer's position, so the location is 70, 80 and not
    // the 50, 60 of the last event.
    EXPECT_EQ(input.mouseLocation(), (Point{70, 80}));
}

TEST(AgentMessages, CommandsAreJsonInWholePixels) {
    // The values show the rounding: 10.4 becomes 10, 20.6 becomes 21 and 299.5 becomes 300. The
    // height of 0.2 would round to 0 and is raised to 1, so a window never gets an empty size.
    const auto command = json::parse(frameCommand(7, "{a}", Rect{10.4, 20.6, 299.5, 0.2}));
    EXPECT_EQ(command, json::parse(R"({"op":"frame","seq":7,"id":"{a}","x":10,"y":21,"width":300,"height":1})"));
    // A half rounds up, 1920.5 to 1921. The panel is named by title and pid, not by a window id as
    // in the frame command.
    EXPECT_EQ(json::parse(panelCommand("Tessadex panel 2", 4321, Rect{1920.5, 0, 1280, 1024})),
              json::parse(R"({"op":"panel","title":"Tessadex panel 2","pid":4321,"x":1921,"y":0,"width":1280,)"
                          R"("height":1024})"));
    EXPECT_EQ(json::parse(windowCommand("Tessadex Share", 4321, Rect{0, 0, 640, 360})),
              json::parse(R"({"op":"window","title":"Tessadex Share","pid":4321,"x":0,"y":0,"width":640,)"
                          R"("height":360})"));
    EXPECT_EQ(json::parse(commandList({pingCommand(1), pingCommand(2)})).size(), 2u);
    // An empty list is still valid JSON and not an empty string.
    EXPECT_EQ(commandList({}), "[]");
}

// Names are tried in this order: the agent's own, then that of the Qt output with the same frame,
// then "Display" with the position in the list counted from 1.
TEST(KWinScreens, NamedByTheAgentElseByQtsOutputOfTheSameFrame) {
    AgentScreen named{"DP-1", "Dell Inc.", "U2720Q", "123456", Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1036}};
    // Its frame equals that of the one Qt output passed in below, which supplies the connector
    // name but no maker, model or serial; so the display is named but not identified.
    AgentScreen numbered{"", "", "", "", Rect{1920, 0, 1280, 1024}, Rect{1920, 0, 1280, 1024}};
    AgentScreen unknown{"", "", "", "", Rect{3200, 0, 800, 600}, Rect{3200, 0, 800, 600}};
    const auto screens = screensOf({named, numbered, unknown}, {{Rect{1920, 0, 1280, 1024}, "HDMI-A-1", "", "", ""}});
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[0].localizedName, "DP-1");
    EXPECT_TRUE(screens[0].identified);
    // The agent sends the serial as text; digits are turned into the number they spell.
    EXPECT_EQ(screens[0].serial, 123456u);
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 0, 1920, 1036}));
    EXPECT_EQ(screens[1].localizedName, "HDMI-A-1");
    EXPECT_FALSE(screens[1].identified);
    EXPECT_EQ(screens[2].localizedName, "Display 3");
    // The same identity gives the same numbers in every run.
    EXPECT_EQ(screensOf({named}, {})[0].vendor, screens[0].vendor);
}

// After a resize the agent may report the new frame while Qt still holds the old one. Here the
// origin 1920, 0 agrees but the size does not, 960 × 540 against 1920 × 1080, and the name is
// kept.
TEST(KWinScreens, ADisplayQtHasNotSeenResizedYetKeepsItsName) {
    AgentScreen left{"", "", "", "", Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}};
    AgentScreen resized{"", "", "", "", Rect{1920, 0, 960, 540}, Rect{1920, 0, 960, 540}};
    // The agent's list is in the opposite order to Qt's, so pairing the two by position would swap
    // the names.
    const auto screens = screensOf({resized, left}, {{Rect{0, 0, 1920, 1080}, "Virtual-0", "", "", ""},
                                                     {Rect{1920, 0, 1920, 1080}, "Virtual-1", "", "", ""}});
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].localizedName, "Virtual-1");
    EXPECT_EQ(screens[1].localizedName, "Virtual-0");
}

// The agent and Qt report a new display separately and in either order. The agent's list is kept,
// so that it can be named again when Qt catches up.
TEST(KWinScreens, AnOutputQtHearsOfAfterTheAgentNamesItsDisplayThen) {
    platform::NotificationCenter notifications;
    int changes = 0;
    auto observed = notifications.observe(platform::screenParametersChanged, [&] { ++changes; });
    std::vector<OutputIdentity> outputs{{Rect{0, 0, 1920, 1080}, "Virtual-0", "", "", ""}};
    // The callback reads outputs by reference, so the entry pushed further down is seen at the
    // next outputsChanged.
    KWinDisplays displays(notifications, [&] { return outputs; });
    const AgentScreen left{"", "", "", "", Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}};
    const AgentScreen right{"", "", "", "", Rect{1920, 0, 1920, 1080}, Rect{1920, 0, 1920, 1080}};
    // Qt knows just the left display at this point, so the right one gets the fallback name; this
    // is the first of the two notifications counted.
    displays.handle(ScreensChanged{{left, right}});
    ASSERT_EQ(displays.screens().size(), 2u);
    EXPECT_EQ(displays.screens()[1].localizedName, "Display 2");
    displays.outputsChanged();
    EXPECT_EQ(changes, 1) << "nothing new from Qt, nothing told";

    // This output has the frame of the second display, so its name changes from "Display 2" to
    // "Virtual-1" and observers are told once more.
    outputs.push_back({Rect{1920, 0, 1920, 1080}, "Virtual-1", "", "", ""});
    displays.outputsChanged();
    EXPECT_EQ(displays.screens()[1].localizedName, "Virtual-1");
    EXPECT_EQ(changes, 2);
}

// The model runs on a simulated queue and clock, and its commands to KWin are collected as text,
// so a test plays the agent's side: it reads what was sent and decides what to answer, and when.
class KWinWindowsTest : public ::testing::Test {
protected:
    // The queue and the list of commands are declared before the window model, which refers to
    // both: members are built in this order and destroyed in reverse.
    sim::SimMainQueue queue{0};
    std::vector<std::string> sent;
    // The last argument, 99, is this program's own pid, whose windows the model leaves out.
    KWinWindows windows{
        queue, [this](double seconds, std::function<void()> work) { return queue.postAfter(seconds, std::move(work)); },
        [this](std::string command) { sent.push_back(std::move(command)); }, 99};

    // Goes through the real parser, so a malformed sample fails here and not in the model. Work
    // that the message puts on the queue is run before returning, so a test can check the outcome
    // at once.
    void tell(const std::string& text) {
        const auto message = parseAgentMessage(text);
        ASSERT_TRUE(message) << text;
        windows.handle(*message);
        queue.runPending();
    }
    // Needs a command to have been sent already: back() on an empty vector is undefined. The
    // answer to a write must carry this number.
    std::uint64_t lastSeq() const { return json::parse(sent.back())["seq"].get<std::uint64_t>(); }
};

TEST_F(KWinWindowsTest, TheModelFollowsTheAgent) {
    std::vector<platform::WindowId> opened, closed;
    auto created = windows.observeWindowCreated([&](const platform::Window& w) { opened.push_back(w.id); });
    auto gone = windows.observeWindowClosed([&](platform::WindowId id) { closed.push_back(id); });
    std::string own = window1;
    // Both replacements keep the text's length, so an offset found before the first one is still
    // right after it.
    own.replace(own.find("{a}"), 3, "{o}").replace(own.find("41"), 2, "99");
    tell(hello(window1 + "," + own, screen1));
    ASSERT_EQ(opened.size(), 1u) << "this program's own window is left out";
    ASSERT_TRUE(windows.focused());
    EXPECT_EQ(windows.focused()->frame, (Rect{10, 20, 300, 200}));
    EXPECT_EQ(windows.windows(41).size(), 1u);
    // The frame spans 10 to 310 across and 20 to 220 down, so 15, 25 is inside it and 500, 500 is
    // not.
    EXPECT_EQ(windows.windowAt({15, 25})->id, opened[0]);
    EXPECT_FALSE(windows.windowAt({500, 500}));
    tell(R"({"event":"closed","id":"{a}"})");
    // The close is reported with the same id the model gave at creation, not the agent's own text
    // id.
    EXPECT_EQ(closed, opened);
    EXPECT_FALSE(windows.window(opened[0]));
    EXPECT_FALSE(windows.focused());
}

// Both windows have the same frame, so the stacking number alone decides: 9 is above 7 although
// the window at 7 has the focus.
TEST_F(KWinWindowsTest, TheWindowAtAPointIsTheTopmostInKWinsStackingOrder) {
    std::string above = window1;
    above.replace(above.find("{a}"), 3, "{b}").replace(above.find(R"("stack":7)"), 9, R"("stack":9)");
    tell(hello(window1 + "," + above, screen1, "{a}"));
    const auto top = windows.windowAt({15, 25});
    ASSERT_TRUE(top);
    EXPECT_NE(top->id, windows.focused()->id) << "the focused window is below";
    std::string raised = window1;
    // A later report of the same window replaces its place in the order; 12 is now above 9.
    raised.replace(raised.find(R"("stack":7)"), 9, R"("stack":12)");
    tell(R"({"event":"window","window":)" + raised + "}");
    EXPECT_EQ(windows.windowAt({15, 25})->id, windows.focused()->id);
}

// A write is answered in two steps: the window's new frame arrives as an ordinary change, then
// "applied" with the command's number closes the write, and the model compares where the window is
// with where it was sent.
TEST_F(KWinWindowsTest, AFrameWriteAnswersWhenKWinHasMovedTheWindow) {
    tell(hello(window1, screen1));
    const auto id = windows.focused()->id;
    // Empty until the callback runs, which tells "not answered yet" from "answered with false".
    std::optional<std::vector<bool>> answer;
    // No window has id + 100, so this entry is false in the answer, at its own place in the list,
    // without a command being sent.
    windows.setFrames({{id, Rect{0, 0, 960, 1036}}, {id + 100, Rect{1, 1, 1, 1}}},
                      [&](std::vector<bool> placed) { answer = placed; });
    queue.runPending();
    ASSERT_EQ(sent.size(), 1u) << "nothing is sent for a window that is not there";
    EXPECT_FALSE(answer);
    std::string moved = window1;
    // Just the origin changes to 0, 0; the size stays 300 × 200 and not the 960 × 1036 asked for,
    // and the write still counts as placed.
    moved.replace(moved.find(R"("x":10,"y":20)"), 13, R"("x":0,"y":0)");
    tell(R"({"event":"window","window":)" + moved + "}");
    tell(R"({"event":"applied","seq":)" + std::to_string(lastSeq()) + "}");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (std::vector<bool>{true, false}));
}

// KWin confirms the command but no new frame was reported, so the window is still at 10, 20 and
// not at 500, 500: the confirmation alone does not make the write a success.
TEST_F(KWinWindowsTest, AWindowKWinLeftWhereItWasIsNotThere) {
    tell(hello(window1, screen1));
    std::optional<std::vector<bool>> answer;
    windows.setFrames({{windows.focused()->id, Rect{500, 500, 100, 100}}},
                      [&](std::vector<bool> placed) { answer = placed; });
    tell(R"({"event":"applied","seq":)" + std::to_string(lastSeq()) + "}");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::vector<bool>{false});
    bool written = false;
    // The write above has been answered and none is outstanding, so the callback is due once the
    // queue runs.
    windows.whenWritten([&] { written = true; });
    queue.runPending();
    EXPECT_TRUE(written);
}

TEST_F(KWinWindowsTest, AWriteKWinNeverAnswersIsJudgedAtTheDeadlineByWhereTheWindowIs) {
    tell(hello(window1, screen1));
    std::optional<std::vector<bool>> answer;
    // The window stays at 10, 20. The first target has that origin and counts as placed although
    // its size differs; the second is at 0, 0 and does not.
    windows.setFrames({{windows.focused()->id, Rect{10, 20, 800, 600}}, {windows.focused()->id, Rect{0, 0, 1, 1}}},
                      [&](std::vector<bool> placed) { answer = placed; });
    // The clock is simulated, so no real time passes. The deadline falls within the second step:
    // there is no answer after the first and there is one after the second.
    queue.advance(1.0);
    EXPECT_FALSE(answer);
    queue.advance(1.5);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace tessadex::wayland
