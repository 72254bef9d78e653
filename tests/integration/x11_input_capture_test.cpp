// The pointer watch and the screen capture against a real, private X server. Input
// comes through XTest, as xdotool sends it; pictures are of windows the test paints.
// Two monitors make the spaces of frames and of screens differ from root coordinates:
// LEFT (with an EDID, so it has a display number) at root (0,100) 1000 × 900, and
// the primary RIGHT at root (1000,0) 1000 × 1000.

#include "platform/sim/sim_desktop.h"
#include "platform/x11/capture.h"
#include "platform/x11/client_list.h"
#include "platform/x11/displays.h"
#include "platform/x11/input.h"

#include "edid_block.h"
#include "private_server.h"

#include <gtest/gtest.h>

#include <xcb/randr.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::x11 {
namespace {

using platform::Modifier;
using platform::Modifiers;
using Kind = platform::PointerEvent::Kind;

// --- the private X server ---

using testing_support::PrivateServer;
using testing_support::run;
PrivateServer* server = nullptr;

// --- the user: input through XTest, windows to look at ---

class User {
public:
    User() : c_(xcb_connect(server->display().c_str(), nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        symbols_ = xcb_key_symbols_alloc(c_);
    }
    ~User() {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(c_);
    }
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    void moveTo(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
    // Moves by an offset, the way a real mouse reports its motion.
    void moveBy(int dx, int dy) { fake(XCB_MOTION_NOTIFY, 1, dx, dy); }
    void press(std::uint8_t button) { fake(XCB_BUTTON_PRESS, button); }
    void release(std::uint8_t button) { fake(XCB_BUTTON_RELEASE, button); }
    void keyDown(xcb_keysym_t keysym) { fake(XCB_KEY_PRESS, keycode(keysym)); }
    void keyUp(xcb_keysym_t keysym) { fake(XCB_KEY_RELEASE, keycode(keysym)); }
    xcb_keycode_t keycode(xcb_keysym_t keysym) {
        std::unique_ptr<xcb_keycode_t, decltype(&free)> codes(xcb_key_symbols_get_keycode(symbols_, keysym), &free);
        return codes ? codes.get()[0] : XCB_NO_SYMBOL;
    }

    // Which keys are modifiers: `perModifier` keycodes (0 for none) for each of shift,
    // lock, control, mod1 … mod5.
    struct ModifierMap {
        std::uint8_t perModifier = 0;
        std::vector<xcb_keycode_t> keys;
    };
    ModifierMap modifierMap() {
        Reply<xcb_get_modifier_mapping_reply_t> map(
            xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr));
        const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(map.get());
        return {map->keycodes_per_modifier, {keys, keys + 8 * map->keycodes_per_modifier}};
    }
    bool setModifierMap(const ModifierMap& map) {
        Reply<xcb_set_modifier_mapping_reply_t> reply(xcb_set_modifier_mapping_reply(
            c_, xcb_set_modifier_mapping(c_, map.perModifier, map.keys.data()), nullptr));
        return reply && reply->status == XCB_MAPPING_STATUS_SUCCESS;
    }

    // A window of one colour (0xRRGGBB), unmanaged: it lies exactly where it is put.
    xcb_window_t paint(int x, int y, int width, int height, std::uint32_t colour, xcb_window_t parent = 0) {
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t values[] = {colour, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent ? parent : screen_->root, std::int16_t(x),
                          std::int16_t(y), std::uint16_t(width), std::uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, w);
        sync();
        return w;
    }
    void repaint(xcb_window_t w, std::uint32_t colour) {
        xcb_change_window_attributes(c_, w, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(c_, 0, w, 0, 0, 0, 0);
        sync();
    }
    void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    void setEdid(const std::vector<std::uint8_t>& edid) {
        Reply<xcb_randr_get_screen_resources_reply_t> resources(
            xcb_randr_get_screen_resources_reply(c_, xcb_randr_get_screen_resources(c_, screen_->root), nullptr));
        const char name[] = "EDID";
        Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
        xcb_randr_change_output_property(c_, xcb_randr_get_screen_resources_outputs(resources.get())[0], atom->atom,
                                         XCB_ATOM_INTEGER, 8, XCB_PROP_MODE_REPLACE, std::uint32_t(edid.size()),
                                         edid.data());
        sync();
    }

private:
    void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
        xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? screen_->root : XCB_NONE,
                            std::int16_t(x), std::int16_t(y), 0);
        sync();
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    xcb_key_symbols_t* symbols_;
};

// --- the services under test, fresh for each test ---

constexpr std::uint32_t red = 0xFF0000, blue = 0x0000FF, green = 0x00FF00;

// A stream's frames as its output receives them.
struct Frames {
    std::vector<platform::CapturedFrame> all;
    std::function<void(const platform::CapturedFrame&)> output() {
        return [this](const platform::CapturedFrame& frame) { all.push_back(frame); };
    }
    const CapturedImage* picture(std::size_t i) const {
        return dynamic_cast<const CapturedImage*>(all.at(i).surface.get());
    }
};

// A capture of a rectangle given in LEFT's own pixels; LEFT is at root (0, 100).
platform::CaptureRequest onLeft(Rect area, std::int64_t width, std::int64_t height) {
    return {{area.x, area.y + 100, area.width, area.height}, width, height, 30};
}

void noStop(const platform::CaptureError& error) { ADD_FAILURE() << "the stream stopped: " << error; }

class X11InputAndCapture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new PrivateServer("2000x1000x24");
        if (server->display().empty()) return;
        User user;
        user.setEdid(edidBlock("TSX", 7, 42, "Left"));
        run({"xrandr", "-display", server->display(), "--setmonitor", "LEFT", "1000/250x900/225+0+100", "screen"});
        run({"xrandr", "-display", server->display(), "--setmonitor", "*RIGHT", "1000/250x1000/250+1000+0", "none"});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
        std::string error;
        connection = Connection::open(server->display(), error);
        ASSERT_TRUE(connection) << error;
        properties = std::make_unique<Properties>(*connection);
        clients = std::make_unique<ClientList>(*connection, *properties);
        displays = std::make_unique<Displays>(*connection, *properties, *clients, desktop.queue, desktop.notifications);
        input = std::make_unique<Input>(*connection, desktop.queue);
        capture = std::make_unique<Capture>(
            *connection, desktop.queue,
            [this](xcb_window_t window, std::optional<platform::Pid> process) { return ours(window, process); });
        user = std::make_unique<User>();
        const auto screens = displays->screens();
        ASSERT_EQ(screens.size(), 2u);
        ASSERT_EQ(screens[0].localizedName, "RIGHT");
    }

    // A red square painted at LEFT's own (10,10), 40 × 40, and a stream of it, started:
    // its first frame is in `frames`.
    std::shared_ptr<platform::CaptureStream> streamOfSquare(Frames& frames) {
        square = user->paint(10, 110, 40, 40, red);
        auto stream = capture->stream(
            onLeft({10, 10, 40, 40}, 40, 40), frames.output(), [](const auto&) {}, noStop);
        desktop.queue.runPending();
        return stream;
    }

    // Everything the user did has reached the services and their tasks have run.
    void settle() {
        user->sync();
        free(xcb_get_input_focus_reply(connection->get(), xcb_get_input_focus(connection->get()), nullptr));
        connection->dispatchEvents(false);
        desktop.queue.runPending();
    }

    sim::SimDesktop desktop; // its queue and clock; the X11 services replace the rest
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Properties> properties;
    std::unique_ptr<ClientList> clients;
    std::unique_ptr<Displays> displays;
    std::unique_ptr<Input> input;
    std::unique_ptr<Capture> capture;
    std::unique_ptr<User> user;
    xcb_window_t square = 0; // painted by streamOfSquare
    // What the capture takes for this program's own windows: every window here is
    // made by this process, so a test says which count.
    std::function<bool(xcb_window_t, std::optional<platform::Pid>)> ours = [](auto, auto) { return false; };
};

// --- the pointer watch ---

const char* nameOf(Kind kind) {
    switch (kind) {
    case Kind::buttonDown:
        return "down";
    case Kind::buttonUp:
        return "up";
    case Kind::motion:
        return "motion";
    case Kind::modifiersChanged:
        return "modifiers";
    }
    return "?";
}

struct Seen {
    std::string event;
    Point at;
    bool leftButton;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* os) {
    *os << seen.event << " at (" << seen.at.x << ", " << seen.at.y << ")" << (seen.leftButton ? " held" : "");
}

TEST_F(X11InputAndCapture, ALeftDragReachesTheWatchInOrderWherePointerAndButtonWere) {
    std::vector<Seen> seen;
    const auto watch = input->watch([&](const platform::PointerEvent& event) {
        seen.push_back({nameOf(event.kind), event.position, event.leftButton});
    });
    // A tick reports where the pointer was at the tick before: two see any move.
    const auto sample = [&] {
        for (int tick = 0; tick < 2; ++tick) {
            settle();
            desktop.queue.advance(Input::samplingInterval);
        }
    };

    user->moveTo(300, 400);
    user->press(3);
    user->release(3);
    sample();
    EXPECT_TRUE(seen.empty()) << "the right button is no drag";

    user->press(1);
    settle();
    user->moveTo(350, 420); // absolute: no raw motion, only the sampling sees it
    sample();
    sample(); // the pointer rests: no motion reported
    user->moveBy(10, 0);
    sample();
    user->moveTo(400, 450);
    user->release(1); // released before the next sample: the last position still counts
    settle();
    user->moveTo(500, 300);
    sample();

    // In root coordinates, whichever monitor is primary.
    const std::vector<Seen> expected{{"down", {300, 400}, true},
                                     {"motion", {350, 420}, true},
                                     {"motion", {360, 420}, true},
                                     {"motion", {400, 450}, true},
                                     {"up", {400, 450}, false}};
    EXPECT_EQ(seen, expected);
    // Asked for, the pointer is where an event would put it.
    EXPECT_EQ(input->mouseLocation(), (Point{500, 300}));
}

TEST_F(X11InputAndCapture, EveryEventCarriesTheModifierKeysHeld) {
    struct Row {
        const char* name;
        xcb_keysym_t key;
        Modifier modifier;
    };
    const Row rows[] = {
        {"shift", 0xFFE1, Modifier::shift},
        {"control", 0xFFE3, Modifier::ctrl},
        {"alt", 0xFFE9, Modifier::alt},
        {"super", 0xFFEB, Modifier::super},
    };
    std::vector<Modifiers> changes;
    std::vector<Point> changedAt;
    std::optional<Modifiers> atPress;
    const auto watch = input->watch([&](const platform::PointerEvent& event) {
        if (event.kind == Kind::buttonDown) atPress = event.modifiers;
        if (event.kind != Kind::modifiersChanged) return;
        changes.push_back(event.modifiers);
        changedAt.push_back(event.position);
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        changes.clear();
        user->keyDown(row.key);
        settle();
        // xdotool releases a key twice: still one change.
        user->keyUp(row.key);
        user->keyUp(row.key);
        settle();
        EXPECT_EQ(changes, (std::vector<Modifiers>{{row.modifier}, {}}));
    }

    // Shift held before the press is in the press; the events are taken in order,
    // each step reaching us before the next.
    changes.clear();
    changedAt.clear();
    user->moveTo(1200, 300);
    user->keyDown(0xFFE1);
    settle();
    user->press(1);
    settle();
    user->release(1);
    user->keyDown('a'); // a key that is no modifier changes nothing
    user->keyUp('a');
    settle();
    user->keyUp(0xFFE1);
    settle();
    EXPECT_EQ(atPress, (Modifiers{Modifier::shift}));
    EXPECT_EQ(changes, (std::vector<Modifiers>{{Modifier::shift}, {}}));
    EXPECT_EQ(changedAt.back(), (Point{1200, 300})) << "the pointer as last seen, at the press";
}

TEST_F(X11InputAndCapture, TheModifierKeysFollowTheModifierMapping) {
    const User::ModifierMap original = user->modifierMap();
    // One more key for each modifier: B for Shift, none for the others.
    User::ModifierMap bIsShift{std::uint8_t(original.perModifier + 1), {}};
    for (int modifier = 0; modifier < 8; ++modifier) {
        const auto row = original.keys.begin() + modifier * original.perModifier;
        bIsShift.keys.insert(bIsShift.keys.end(), row, row + original.perModifier);
        bIsShift.keys.push_back(modifier == 0 ? user->keycode('b') : 0);
    }
    std::vector<Modifiers> changes;
    const auto watch = input->watch([&](const platform::PointerEvent& event) {
        if (event.kind == Kind::modifiersChanged) changes.push_back(event.modifiers);
    });
    struct Step {
        const char* name;
        const User::ModifierMap& map;
        std::vector<Modifiers> changesWithB;
    };
    // The last step gives the server its mapping back, whatever the first found.
    const Step steps[] = {{"B made a Shift key", bIsShift, {{Modifier::shift}, {}}},
                          {"the mapping restored", original, {}}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_TRUE(user->setModifierMap(step.map));
        settle();
        changes.clear();
        user->keyDown('b');
        settle();
        user->keyUp('b');
        settle();
        EXPECT_EQ(changes, step.changesWithB);
    }
}

// --- capture ---

constexpr std::uint32_t opaque = 0xFF000000;

TEST_F(X11InputAndCapture, FramesHaveTheOutputSizeAndThePaintedPixels) {
    // Red with a blue right half, at root (100,100): LEFT's own (100,0).
    const xcb_window_t painted = user->paint(100, 100, 200, 100, red);
    user->paint(100, 0, 100, 100, blue, painted);
    struct Row {
        const char* name;
        int width, height;
    };
    const Row rows[] = {{"as large", 200, 100}, {"halved", 100, 50}, {"doubled", 400, 200}, {"squeezed", 50, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Frames frames;
        std::optional<std::optional<platform::CaptureError>> started;
        auto stream = capture->stream(
            onLeft({100, 0, 200, 100}, row.width, row.height), frames.output(),
            [&](const auto& error) { started = error; }, noStop);
        desktop.queue.runPending();
        ASSERT_TRUE(started) << "completes on the main queue";
        ASSERT_FALSE(*started) << **started;
        ASSERT_EQ(frames.all.size(), 1u);
        EXPECT_EQ(frames.all[0].status, platform::FrameStatus::complete);
        const CapturedImage* picture = frames.picture(0);
        ASSERT_TRUE(picture);
        const auto pixels = picture->pixels();
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width, row.width);
        EXPECT_EQ(pixels->height, row.height);
        EXPECT_EQ(pixels->bytesPerLine, row.width * 4);
        const int w = row.width, h = row.height;
        EXPECT_EQ(picture->pixel(0, 0), opaque | red);
        EXPECT_EQ(picture->pixel(w / 2 - 1, h - 1), opaque | red);
        EXPECT_EQ(picture->pixel(w / 2, 0), opaque | blue);
        EXPECT_EQ(picture->pixel(w - 1, h - 1), opaque | blue);
        stream->stop(nullptr);
        desktop.queue.runPending();
    }
}

TEST_F(X11InputAndCapture, AStreamFollowsTheScreenUntilItStops) {
    const xcb_window_t painted = user->paint(1200, 0, 100, 100, red); // on LEFT's right, so not captured
    Frames frames;
    const auto stream = streamOfSquare(frames);
    ASSERT_EQ(frames.all.size(), 1u);

    user->repaint(painted, blue);
    desktop.queue.advance(1.0 / 30);
    ASSERT_EQ(frames.all.size(), 2u);
    EXPECT_EQ(frames.all[1].status, platform::FrameStatus::idle) << "nothing changed in the zone";
    EXPECT_FALSE(frames.all[1].surface);

    user->repaint(square, green);
    desktop.queue.advance(1.0 / 30);
    ASSERT_EQ(frames.all.size(), 3u);
    EXPECT_EQ(frames.all[2].status, platform::FrameStatus::complete);
    ASSERT_TRUE(frames.picture(2));
    EXPECT_EQ(frames.picture(2)->pixel(20, 20), opaque | green);
    EXPECT_EQ(frames.picture(0)->pixel(20, 20), opaque | red) << "a picture handed out is never written again";

    bool stopped = false;
    stream->stop([&](const auto& error) { stopped = !error; });
    desktop.queue.advance(1);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(frames.all.size(), 3u) << "no frames after the stop";
}

TEST_F(X11InputAndCapture, PicturesKeepTheirPixelsHoweverLongTheyAreHeld) {
    Frames frames;
    const auto stream = streamOfSquare(frames);
    // More pictures held at once than the capture keeps buffers for.
    const std::vector<std::uint32_t> colours{red, green, blue, green, red, blue, green};
    for (std::size_t i = 1; i < colours.size(); ++i) {
        user->repaint(square, colours[i]);
        desktop.queue.advance(1.0 / 30);
    }
    ASSERT_EQ(frames.all.size(), colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(frames.picture(i));
        EXPECT_EQ(frames.picture(i)->pixel(0, 0), opaque | colours[i]);
        EXPECT_EQ(frames.picture(i)->pixel(39, 39), opaque | colours[i]);
    }
    stream->stop(nullptr);
    desktop.queue.runPending();
    EXPECT_EQ(frames.picture(0)->pixel(5, 5), opaque | red) << "and after the stream has stopped";
}

TEST_F(X11InputAndCapture, LeftOutWindowsShowWhatTheyCover) {
    // A red square with a blue window over its right half, both made by this process.
    user->paint(10, 110, 40, 40, red);
    const xcb_window_t over = user->paint(30, 110, 20, 40, blue);
    const platform::Pid self = ::getpid();
    struct Row {
        const char* name;
        std::function<bool(xcb_window_t, std::optional<platform::Pid>)> ours;
        std::uint32_t left, right; // the colours of the picture's halves
    };
    const Row rows[] = {
        {"none ours", [](auto, auto) { return false; }, red, blue},
        {"the window on top ours", [&](xcb_window_t window, auto) { return window == over; }, red, red},
        {"this process ours: all its windows", [&](auto, std::optional<platform::Pid> p) { return p == self; }, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ours = row.ours;
        Frames frames;
        auto stream = capture->stream(
            onLeft({10, 10, 40, 40}, 40, 40), frames.output(), [](const auto&) {}, noStop);
        desktop.queue.runPending();
        ASSERT_EQ(frames.all.size(), 1u);
        ASSERT_TRUE(frames.picture(0));
        EXPECT_EQ(frames.picture(0)->pixel(5, 20), opaque | row.left);
        EXPECT_EQ(frames.picture(0)->pixel(35, 20), opaque | row.right);

        // A left-out window's drawing is no news; what it covers still is.
        user->repaint(over, green);
        desktop.queue.advance(1.0 / 30);
        ASSERT_EQ(frames.all.size(), 2u);
        EXPECT_EQ(frames.all[1].status,
                  row.right == blue ? platform::FrameStatus::complete : platform::FrameStatus::idle);
        user->repaint(over, blue);
        stream->stop(nullptr);
        desktop.queue.runPending();
    }
}

TEST_F(X11InputAndCapture, ThePointerShowsAtItsPlace) {
    // The pointer over the middle of a red square: the server's default pointer is black and white.
    user->paint(10, 110, 40, 40, red);
    user->moveTo(30, 130);
    Frames frames;
    auto stream = capture->stream(
        onLeft({10, 10, 40, 40}, 40, 40), frames.output(), [](const auto&) {}, noStop);
    desktop.queue.runPending();
    ASSERT_TRUE(frames.picture(0));
    const auto pointerPixels = [&](const CapturedImage& picture, int x0, int y0) {
        int count = 0;
        for (int y = y0 - 8; y < y0 + 8; ++y)
            for (int x = x0 - 8; x < x0 + 8; ++x) count += picture.pixel(x, y) != (opaque | red);
        return count;
    };
    EXPECT_GT(pointerPixels(*frames.picture(0), 20, 20), 0);

    // The pointer moves within the square: the picture follows it.
    user->moveTo(20, 120);
    desktop.queue.advance(1.0 / 30);
    ASSERT_EQ(frames.all.size(), 2u);
    ASSERT_TRUE(frames.picture(1));
    EXPECT_GT(pointerPixels(*frames.picture(1), 10, 10), 0);
    EXPECT_EQ(pointerPixels(*frames.picture(1), 30, 30), 0) << "it left its old place";
    user->moveTo(30, 130);
    stream->stop(nullptr);
    desktop.queue.runPending();
}

TEST_F(X11InputAndCapture, AStartFailsOffTheScreen) {
    const std::pair<const char*, Rect> rows[] = {{"left of the screen", {-200, 0, 100, 100}},
                                                 {"below the screen", {0, 1000, 100, 100}}};
    for (const auto& [name, area] : rows) {
        SCOPED_TRACE(name);
        Frames frames;
        std::optional<platform::CaptureError> error;
        auto stream = capture->stream(
            onLeft(area, 100, 100), frames.output(), [&](const auto& e) { error = e; }, noStop);
        desktop.queue.advance(1);
        EXPECT_TRUE(error);
        EXPECT_TRUE(frames.all.empty());
    }
}

} // namespace
} // namespace tessadex::x11
