// The X11 services against a real, private X server. The test itself plays the
// window manager and the applications: it creates the windows, publishes the EWMH
// properties (client list, active window, frame extents, struts), receives the
// requests a window manager receives, and sets RandR monitors. So every case is
// exact and nothing depends on a real window manager's timing.

#include "platform/sim/sim_desktop.h"
#include "platform/x11/client_list.h"
#include "platform/x11/displays.h"
#include "platform/x11/hotkeys.h"
#include "platform/x11/windows.h"
#include "platform/x11/workspace.h"

#include "edid_block.h"
#include "private_server.h"

#include "support/frames_answered.h"

#include <gtest/gtest.h>

#include <xcb/randr.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace tessadex::x11 {
namespace {

using Ids = std::vector<std::uint32_t>;
// Shared by the hot-key tests, which spell each combination as a symbol plus these modifiers, so a
// wanted key such as {'2', ctrlAlt} names a symbol and not a physical key.
const platform::Modifiers ctrlAlt{platform::Modifier::ctrl, platform::Modifier::alt};
const platform::HotKey ctrlAltOne{'1', ctrlAlt};
using platform::FrameRequest;
using platform::WindowId;

// --- the private X server ---

using testing_support::PrivateServer;
using testing_support::run;

// Set by SetUpTestSuite before the first fixture is built and cleared after the last. It has to be
// set before a TestClient is made, because that constructor asks it for the display name.
PrivateServer* server = nullptr;

// --- the test's own client: applications and window manager in one ---

class TestClient {
public:
    // Connects to the private server and takes the first screen. The screen record lies inside the
    // connection's setup data, so it is valid for as long as the connection is and is never freed
    // by itself.
    TestClient() : c_(xcb_connect(server->display().c_str(), nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~TestClient() { xcb_disconnect(c_); }
    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return screen_->root; }

    // Interns the name, creating the atom if the server does not know it yet. Each call is a round
    // trip, which also sends every request still waiting in this connection's buffer.
    xcb_atom_t atom(const char* name) {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
        return r->atom;
    }
    // Creates a window with no border and maps it at once. Coordinates are relative to the parent,
    // and a parent of 0 means the root. The request is only buffered, so other connections can
    // count on the window only after sync(). No _NET_WM_PID is written, which makes it a window of
    // the test's own process to the services.
    xcb_window_t window(Rect r, xcb_window_t parent = 0) {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent ? parent : root(), std::int16_t(r.x), std::int16_t(r.y),
                          std::uint16_t(r.width), std::uint16_t(r.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, 0, nullptr);
        xcb_map_window(c_, w);
        return w;
    }
    // A window of another application than this test: its process is said.
    xcb_window_t app(Rect r, xcb_window_t parent = 0) {
        // The process id matters because Windows leaves out the windows of its own process.
        // Without the property the process is found to be this test's, and the window would be
        // missing from the model.
        const xcb_window_t w = window(r, parent);
        cardinals(w, "_NET_WM_PID", {otherProcess});
        return w;
    }
    // Shared by all windows made with app(). A test that needs another process writes _NET_WM_PID
    // again, which replaces this value.
    static constexpr std::uint32_t otherProcess = 4194000;
    // Replaces the whole property and never appends. The count is in items of the given format and
    // not in bytes: four cardinals of format 32 are a count of 4, while for format 8 items and
    // bytes are the same.
    void set(xcb_window_t w, const char* name, xcb_atom_t type, std::uint8_t format, const void* data,
             std::size_t count) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(name), type, format, std::uint32_t(count), data);
    }
    // An empty list still writes the property, with a length of zero. That is different from
    // remove(), after which the property does not exist.
    void cardinals(xcb_window_t w, const char* name, std::vector<std::uint32_t> values,
                   xcb_atom_t type = XCB_ATOM_CARDINAL) {
        set(w, name, type, 32, values.data(), values.size());
    }
    // Keeps the order of the names, which carries meaning for _NET_WM_WINDOW_TYPE, where a client
    // lists its types by preference.
    void atoms(xcb_window_t w, const char* name, const std::vector<const char*>& names) {
        std::vector<std::uint32_t> values;
        for (const char* n : names) values.push_back(atom(n));
        cardinals(w, name, values, XCB_ATOM_ATOM);
    }
    // The length comes from the string object, so zero bytes inside the text are sent too.
    // WM_CLASS needs this, since it holds two strings that each end in a zero.
    void text(xcb_window_t w, const char* name, xcb_atom_t type, const std::string& bytes) {
        set(w, name, type, 8, bytes.data(), bytes.size());
    }
    // Deleting a property that is not there has no effect in X, so SetUp can call this on the root
    // without looking first.
    void remove(xcb_window_t w, const char* name) { xcb_delete_property(c_, w, atom(name)); }
    // What a window manager publishes: the check window, which is answered.
    xcb_window_t publishWindowManager() {
        // The same id is written on the root and on the window itself. The root's property can
        // outlive its window manager, so only a window that still names itself shows that one is
        // running.
        const xcb_window_t check = window({0, 0, 1, 1});
        cardinals(check, "_NET_SUPPORTING_WM_CHECK", {check}, XCB_ATOM_WINDOW);
        cardinals(root(), "_NET_SUPPORTING_WM_CHECK", {check}, XCB_ATOM_WINDOW);
        return check;
    }
    void clientList(const std::vector<std::uint32_t>& windows) {
        cardinals(root(), "_NET_CLIENT_LIST", windows, XCB_ATOM_WINDOW);
    }
    void stacking(const std::vector<std::uint32_t>& windows) {
        cardinals(root(), "_NET_CLIENT_LIST_STACKING", windows, XCB_ATOM_WINDOW);
    }
    // XCB reads the values in the order of the mask's bits, x before y. A negative coordinate
    // keeps its bit pattern through the unsigned cast, and the server reads it as signed again.
    void move(xcb_window_t w, std::int32_t x, std::int32_t y) {
        const std::uint32_t position[] = {std::uint32_t(x), std::uint32_t(y)};
        xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    }
    // A round trip with a harmless question. The server handles one connection's requests in
    // order, so once the reply is here everything sent before has been carried out, and the events
    // it caused for this client have been read ahead of the reply.
    void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    // Becomes the window manager: requests sent to the root arrive here.
    void redirectRoot() {
        // Only one client at a time can select this mask on a window. A second one gets an error,
        // so an AnsweringWindowManager must have ended before the test's own client takes the role
        // over.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(c_, root(), XCB_CW_EVENT_MASK, &mask);
        sync();
    }
    // The client messages that have arrived, in order.
    std::vector<xcb_client_message_event_t> clientMessages() {
        // The round trip brings in the events that the server had already sent, so the loop below
        // can poll without blocking and still miss none of them.
        sync();
        std::vector<xcb_client_message_event_t> messages;
        // The loop ends when the queue is empty. The top bit of the response type marks an event
        // sent by another client, as these requests are, so it is masked off before the
        // comparison. Events of other kinds are dropped, and a message is returned by one call
        // only.
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c_)})
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE)
                messages.push_back(*reinterpret_cast<xcb_client_message_event_t*>(event.get()));
        return messages;
    }
    // The client messages of the type sent since the last look, the others left out.
    std::vector<xcb_client_message_event_t> clientMessages(const char* type) {
        // Messages of other types are taken from the queue as well, so a later call cannot find
        // them. A test that checks the order between types has to use the overload without an
        // argument.
        auto messages = clientMessages();
        std::erase_if(messages, [&](const auto& message) { return message.type != atom(type); });
        return messages;
    }
    // The server's one output (Xvfb's "screen").
    xcb_randr_output_t output() {
        // Asks anew on each call and takes the first output in the list, so the server must have
        // at least one.
        Reply<xcb_randr_get_screen_resources_reply_t> resources(
            xcb_randr_get_screen_resources_reply(c_, xcb_randr_get_screen_resources(c_, root()), nullptr));
        return xcb_randr_get_screen_resources_outputs(resources.get())[0];
    }
    // Written as 8-bit integers, the form in which drivers publish an EDID. The property belongs
    // to the output in the server and not to this client, so it has to be removed explicitly.
    void setEdid(const std::vector<std::uint8_t>& edid) {
        xcb_randr_change_output_property(c_, output(), atom("EDID"), XCB_ATOM_INTEGER, 8, XCB_PROP_MODE_REPLACE,
                                         std::uint32_t(edid.size()), edid.data());
    }
    void removeEdid() { xcb_randr_delete_output_property(c_, output(), atom("EDID")); }
    // A monitor, shown by the server's output ("screen") or by none (a virtual
    // monitor), set the way users set one: with xrandr.
    void monitor(const std::string& name, Rect r, bool primary, bool onOutput) {
        // xrandr wants each side as pixels/millimetres, and a quarter of the pixels serves as the
        // millimetres. A monitor of 1000 by 1000 at 1000,0 becomes "1000/250x1000/250+1000+0".
        const auto size = [](double points) {
            return std::to_string(int(points)) + "/" + std::to_string(int(points) / 4);
        };
        const std::string geometry =
            size(r.width) + "x" + size(r.height) + "+" + std::to_string(int(r.x)) + "+" + std::to_string(int(r.y));
        // The leading asterisk makes the monitor primary. A fatal assertion in a helper leaves
        // only the helper: the test is marked as failed, but its body goes on.
        ASSERT_EQ(run({"xrandr", "-display", server->display(), "--setmonitor", (primary ? "*" : "") + name, geometry,
                       onOutput ? "screen" : "none"}),
                  0);
    }
    void deleteMonitor(const std::string& name) {
        ASSERT_EQ(run({"xrandr", "-display", server->display(), "--delmonitor", name}), 0);
    }
    // A real key press and release through XTest, as a user would type it.
    // The first key that gives the keysym.
    xcb_keycode_t keycode(xcb_keysym_t keysym) {
        // Reads the mapping from the server on each call, so the answer follows a changed
        // keyboard. Some key must give the keysym, because the first entry of the result is read
        // directly. Tests that remap keys therefore look up their keycodes beforehand.
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c_);
        const xcb_keycode_t key =
            *std::unique_ptr<xcb_keycode_t, decltype(&free)>(xcb_key_symbols_get_keycode(symbols, keysym), &free);
        xcb_key_symbols_free(symbols);
        return key;
    }
    // Presses in the given order and releases in reverse, so modifiers must come first. For
    // {control, alt, one} the digit goes down last and comes up first, with both modifiers held
    // around it.
    void type(const std::vector<xcb_keycode_t>& keys) {
        for (auto k : keys) xcb_test_fake_input(c_, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k)
            xcb_test_fake_input(c_, XCB_KEY_RELEASE, *k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

private:
    // Owned: closing it in the destructor also makes the server destroy the windows this client
    // created.
    xcb_connection_t* c_;
    xcb_screen_t* screen_;
};

// A window manager that carries out each _NET_MOVERESIZE_WINDOW at once, on a thread
// and a connection of its own (the services wait for the move on the test's thread),
// and adds the window each request named to `requested`, which is the caller's again
// once this has ended.
class AnsweringWindowManager {
public:
    // The root is redirected and the atom interned before the thread starts, so a request sent as
    // soon as the constructor has returned already has a receiver, and the thread finds
    // moveResize_ set.
    explicit AnsweringWindowManager(std::vector<xcb_window_t>& requested) : requested_(requested) {
        client_.redirectRoot();
        moveResize_ = client_.atom("_NET_MOVERESIZE_WINDOW");
        thread_ = std::thread([this] { run(); });
    }
    ~AnsweringWindowManager() {
        // The flag is seen after the wait of at most 10 ms in run(). Joining orders the thread's
        // writes to the vector before the caller's reads, and it ends the thread before the
        // connection it uses is closed.
        stop_ = true;
        thread_.join();
    }
    // The thread holds a pointer to this object, so a copy could not take it over.
    AnsweringWindowManager(const AnsweringWindowManager&) = delete;
    AnsweringWindowManager& operator=(const AnsweringWindowManager&) = delete;

private:
    void run() {
        pollfd readable{xcb_get_file_descriptor(client_.get()), POLLIN, 0};
        while (!stop_) {
            // XCB's own queue is emptied before the wait on the socket. An event that was read
            // along with an earlier reply sits in that queue, and poll() would not report it.
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(client_.get())}) {
                if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
                const auto& message = *reinterpret_cast<xcb_client_message_event_t*>(event.get());
                if (message.type != moveResize_) continue;
                // Item 0 holds the gravity and flags; items 1 to 4 are x, y, width and height, in
                // the same order as the mask's bits. The numbers are applied as they come, without
                // regard to gravity or decorations, which is exact for undecorated windows without
                // a border.
                const std::uint32_t values[] = {message.data.data32[1], message.data.data32[2], message.data.data32[3],
                                                message.data.data32[4]};
                // This goes through although the root is redirected, because the server redirects
                // only the requests of clients other than the one that holds the redirection.
                xcb_configure_window(client_.get(), message.window,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                         XCB_CONFIG_WINDOW_HEIGHT,
                                     values);
                // Nothing on this connection waits for a reply here, so without the flush the move
                // would stay in the buffer while the services wait for it.
                xcb_flush(client_.get());
                requested_.push_back(message.window);
            }
            ::poll(&readable, 1, 10);
        }
    }

    TestClient client_;
    // The caller's vector, written by the thread alone. The caller must not read it before this
    // object is destroyed.
    std::vector<xcb_window_t>& requested_;
    xcb_atom_t moveResize_ = XCB_ATOM_NONE;
    // Atomic because the test's thread sets it while the answering thread reads it.
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// The keysyms of some keys, changed the way xmodmap changes them and put back at the end.
class KeyboardMapping {
public:
    explicit KeyboardMapping(TestClient& client) : client_(client) {}
    // The server is shared by the whole suite, so a mapping left changed would reach the tests
    // that follow. The sync makes sure that the server has the old keysyms before this returns.
    ~KeyboardMapping() {
        for (const auto& [keycode, keysyms] : original_) write(keycode, keysyms);
        client_.sync();
    }
    KeyboardMapping(const KeyboardMapping&) = delete;
    KeyboardMapping& operator=(const KeyboardMapping&) = delete;

    // Returns the key's whole row, one keysym per column. The number of columns is the server's,
    // the same for every key, so a row read here can be written to another key unchanged.
    std::vector<xcb_keysym_t> keysyms(xcb_keycode_t keycode) const {
        Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
            client_.get(), xcb_get_keyboard_mapping(client_.get(), keycode, 1), nullptr));
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
        return {syms, syms + reply->keysyms_per_keycode};
    }
    void set(xcb_keycode_t keycode, std::vector<xcb_keysym_t> keysyms) {
        // Only the first change of a key stores its row, since try_emplace leaves an existing
        // entry alone. If a key is swapped and later blanked, the destructor still writes the row
        // from before the swap.
        original_.try_emplace(keycode, this->keysyms(keycode));
        write(keycode, keysyms);
        client_.sync();
    }
    void swap(xcb_keycode_t a, xcb_keycode_t b) {
        // Both rows are read before either is written. Reading the second one after the first
        // write would give both keys the same keysyms.
        auto first = keysyms(a), second = keysyms(b);
        set(a, second);
        set(b, first);
    }

private:
    void write(xcb_keycode_t keycode, const std::vector<xcb_keysym_t>& keysyms) {
        // Replaces the row of one key. The server then tells its clients that the mapping changed,
        // and that notice is what the hot-key service has to react to.
        xcb_change_keyboard_mapping(client_.get(), 1, keycode, std::uint8_t(keysyms.size()), keysyms.data());
    }

    TestClient& client_;
    std::map<xcb_keycode_t, std::vector<xcb_keysym_t>> original_;
};

// --- the services under test, fresh for each test ---

class X11Services : public testing::Test {
protected:
    // One server serves all tests of the suite, so whatever lives in the server and not in a
    // client must be undone between tests. It starts before any fixture is constructed, which the
    // member wm needs in order to connect. The monitors in the tests fit into this 2000 by 1000
    // screen.
    static void SetUpTestSuite() { server = new PrivateServer("2000x1000x24"); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server or a connection.
        ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
        // Windows go with the connection that created them, but properties on the root stay
        // behind. A list or an active window left by the previous test would otherwise be taken in
        // by the new services.
        for (const char* name : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW",
                                 "_NET_SUPPORTING_WM_CHECK", "_NET_CURRENT_DESKTOP"})
            wm.remove(wm.root(), name);
        // The services use another connection, and the server promises no order between two
        // connections. The round trip makes sure that the removals are done before the services
        // first read the root.
        wm.sync();
        std::string error;
        connection = Connection::open(server->display(), error);
        ASSERT_TRUE(connection) << error;
        // Each service keeps to the ones made before it: the property reader needs the connection,
        // the client list needs both, and the remaining three share all of these along with the
        // desktop's queue.
        properties = std::make_unique<Properties>(*connection);
        clients = std::make_unique<ClientList>(*connection, *properties);
        displays = std::make_unique<Displays>(*connection, *properties, *clients, desktop.queue, desktop.notifications);
        // In the desktop's order: launches are announced before the windows that come with them.
        workspace = std::make_unique<Workspace>(*connection, *properties, *clients, desktop.queue, [] {});
        windows = std::make_unique<Windows>(*connection, *properties, *clients, desktop.queue);
    }

    void TearDown() override {
        // Created by this test's client: they go with its connection.
        for (const auto& name : createdMonitors) wm.deleteMonitor(name);
        // The EDID would outlast this connection, and a later test that counts on an output
        // without one would then find its monitor identified.
        wm.removeEdid();
        wm.sync();
    }

    // Everything the test client did has reached the services.
    void settle() {
        // The order of the four steps matters. The first round trip has the server carry out the
        // test's requests, and the second brings the resulting events in on the services'
        // connection. Only then can they be dispatched, and the callbacks that this posts are run
        // last.
        wm.sync();
        free(xcb_get_input_focus_reply(connection->get(), xcb_get_input_focus(connection->get()), nullptr));
        connection->dispatchEvents(false);
        desktop.queue.runPending();
    }

    // The window's outer frame, as the model has it.
    std::optional<Rect> frame(xcb_window_t w) {
        // Empty when the model does not know the window as an application's, so comparing the
        // result with a Rect also checks that the window is known.
        const auto window = windows->window(w);
        return window ? std::optional(window->frame) : std::nullopt;
    }
    static std::vector<WindowId> ids(const std::vector<platform::Window>& list) {
        std::vector<WindowId> result;
        for (const auto& window : list) result.push_back(window.id);
        return result;
    }
    // Registers the combinations in one batch; the ids refused, once answered.
    std::vector<std::uint32_t> registerAll(HotKeys& hotkeys, const std::vector<platform::HotKeyRegistration>& wanted) {
        // The optional tells "not answered yet" from "answered with nothing refused". The callback
        // writes to this local, so the queue must run before the function returns. An answer given
        // inside registerHotKeys itself would fail the first expectation.
        std::optional<std::vector<std::uint32_t>> taken;
        hotkeys.registerHotKeys(wanted, [&](std::vector<std::uint32_t> ids) { taken = std::move(ids); });
        EXPECT_FALSE(taken) << "answered on the main queue";
        desktop.queue.runPending();
        EXPECT_TRUE(taken);
        return taken.value_or(std::vector<std::uint32_t>{});
    }
    void monitor(const char* name, Rect r, bool primary = false, bool onOutput = false) {
        // The name is kept so that TearDown deletes the monitor, which belongs to the server and
        // would otherwise appear in the next test's displays.
        wm.monitor(name, r, primary, onOutput);
        createdMonitors.push_back(name);
    }

    sim::SimDesktop desktop; // its queue and notification centre; the X11 services replace the rest
    // Members are destroyed in reverse order, so the services go first, then the client list, the
    // properties and the connection, and the desktop with its queue last. Anything new that refers
    // to one of these must be declared after it.
    TestClient wm;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Properties> properties;
    std::unique_ptr<ClientList> clients;
    std::unique_ptr<Displays> displays;
    std::unique_ptr<Windows> windows;
    std::unique_ptr<Workspace> workspace;
    std::vector<std::string> createdMonitors;
};

TEST_F(X11Services, TrustedExactlyWhileAnEwmhWindowManagerRuns) {
    EXPECT_FALSE(windows->isProcessTrusted(false));
    // The root names this window, but the window does not name itself, so half of the check is
    // missing.
    const xcb_window_t stale = wm.window({0, 0, 1, 1});
    wm.cardinals(wm.root(), "_NET_SUPPORTING_WM_CHECK", {stale}, XCB_ATOM_WINDOW);
    settle();
    EXPECT_FALSE(windows->isProcessTrusted(false)) << "a check window that does not name itself is stale";
    wm.publishWindowManager();
    settle();
    EXPECT_TRUE(windows->isProcessTrusted(false));
}

TEST_F(X11Services, TrustFollowsTheWindowManagerAsItGoesAndIsReplaced) {
    // Trust is asked once and then known from events: each change is seen once the
    // events it caused are handled.
    const xcb_window_t first = wm.publishWindowManager();
    settle();
    ASSERT_TRUE(windows->isProcessTrusted(false));
    const xcb_window_t stale = wm.window({0, 0, 1, 1});
    wm.cardinals(wm.root(), "_NET_SUPPORTING_WM_CHECK", {stale}, XCB_ATOM_WINDOW);
    settle();
    EXPECT_FALSE(windows->isProcessTrusted(false)) << "the root names another check window";
    wm.cardinals(wm.root(), "_NET_SUPPORTING_WM_CHECK", {first}, XCB_ATOM_WINDOW);
    settle();
    EXPECT_TRUE(windows->isProcessTrusted(false)) << "and the first one again";
    // Here the root is left alone and only the check window changes, so the service has to watch
    // that window as well as the root.
    wm.remove(first, "_NET_SUPPORTING_WM_CHECK");
    settle();
    EXPECT_FALSE(windows->isProcessTrusted(false)) << "the check window no longer names itself";
    wm.cardinals(first, "_NET_SUPPORTING_WM_CHECK", {first}, XCB_ATOM_WINDOW);
    settle();
    EXPECT_TRUE(windows->isProcessTrusted(false)) << "it names itself again";
    // The root still names the destroyed window, so its property gives no hint. The end can only
    // be noticed through the window itself.
    xcb_destroy_window(wm.get(), first);
    settle();
    EXPECT_FALSE(windows->isProcessTrusted(false)) << "the window manager ended; the root's property stays";
    // A second manager has a new check window. The service must start to watch it, which the
    // destruction below then proves.
    const xcb_window_t second = wm.publishWindowManager();
    settle();
    EXPECT_TRUE(windows->isProcessTrusted(false)) << "a new window manager";
    xcb_destroy_window(wm.get(), second);
    settle();
    EXPECT_FALSE(windows->isProcessTrusted(false)) << "and it ended too";
}

TEST_F(X11Services, TheFrontmostApplicationFollowsTheActiveWindow) {
    const xcb_window_t first = wm.window({0, 0, 10, 10});
    const xcb_window_t other = wm.window({0, 0, 10, 10});
    wm.cardinals(first, "_NET_WM_PID", {1000});
    wm.cardinals(other, "_NET_WM_PID", {2000});
    wm.clientList({first, other});
    settle();
    // Steps of one sequence, not separate cases. An empty entry removes the property, and the last
    // row checks that an application is found again after there was none.
    const std::pair<std::optional<xcb_window_t>, std::optional<platform::Pid>> rows[] = {
        {first, 1000}, {other, 2000}, {std::nullopt, std::nullopt}, {first, 1000}};
    for (const auto& [active, pid] : rows) {
        if (active)
            wm.cardinals(wm.root(), "_NET_ACTIVE_WINDOW", {*active}, XCB_ATOM_WINDOW);
        else
            wm.remove(wm.root(), "_NET_ACTIVE_WINDOW");
        settle();
        const auto frontmost = workspace->frontmostApplication();
        EXPECT_EQ(frontmost ? std::optional(frontmost->processIdentifier) : std::nullopt, pid);
    }
}

TEST_F(X11Services, TheModelFollowsMovesMadeBySomeoneElseWithNoQuestionAsked) {
    // An undecorated client, and a client in a window manager's frame window (as i3
    // frames one: a title bar of 18 above, 2 at the other edges).
    const xcb_window_t bare = wm.app({100, 100, 300, 200});
    // The sizes agree: 486 + 2 + 2 = 490 across and 318 + 18 + 2 = 338 down. The client's position
    // is relative to this frame window, so moving the frame leaves it at 2,18.
    const xcb_window_t frameWindow = wm.window({200, 300, 490, 338});
    const xcb_window_t framed = wm.app({2, 18, 486, 318}, frameWindow);
    wm.clientList({bare, framed});
    settle();
    ASSERT_EQ(frame(bare), (Rect{100, 100, 300, 200}));
    ASSERT_EQ(frame(framed), (Rect{200, 300, 490, 338}));

    // Another client moves both (the window manager moves the frame, not the client in it).
    wm.move(bare, 10, 20);
    wm.move(frameWindow, 500, 400);
    // Not settle(): the server has already moved both windows, but the services have not handled
    // any event. The old frame expected next shows that the model does not ask the server when it
    // is queried.
    wm.sync();
    EXPECT_EQ(frame(bare), (Rect{100, 100, 300, 200})) << "the model answers from what it was told: nothing yet";
    settle();
    EXPECT_EQ(frame(bare), (Rect{10, 20, 300, 200}));
    EXPECT_EQ(frame(framed), (Rect{500, 400, 490, 338}));
    // Resized, by the window manager (the frame window) or by the client itself.
    const std::uint32_t width = 600;
    xcb_configure_window(wm.get(), bare, XCB_CONFIG_WINDOW_WIDTH, &width);
    // Only the frame window grows, while the client inside keeps its width of 486. The expected
    // 600 therefore comes from the frame window and not from the client.
    xcb_configure_window(wm.get(), frameWindow, XCB_CONFIG_WINDOW_WIDTH, &width);
    settle();
    EXPECT_EQ(frame(bare), (Rect{10, 20, 600, 200}));
    EXPECT_EQ(frame(framed), (Rect{500, 400, 600, 338}));

    // A window moved from here is where the window manager put it, once that is told.
    std::vector<xcb_window_t> requested;
    {
        // The inner scope ends the answering thread before the requests are read. The move also
        // sets the width back from 600 to 300, so position and size are both proved.
        const AnsweringWindowManager answering(requested);
        EXPECT_EQ(testing_support::framesAnswered(*windows, {{bare, {40, 50, 300, 200}}}), std::vector<bool>{true});
    }
    EXPECT_EQ(requested, std::vector<xcb_window_t>{bare});
    EXPECT_EQ(frame(bare), (Rect{40, 50, 300, 200}));
    // After a move made from here the model must not hold on to the frame it asked for; a later
    // move by someone else counts again.
    wm.move(bare, 60, 70);
    settle();
    EXPECT_EQ(frame(bare), (Rect{60, 70, 300, 200}));
}

TEST_F(X11Services, TheWindowTypeAndTransienceAreTold) {
    struct Row {
        const char* name;
        std::vector<const char*> types;
        bool transient;
        std::optional<platform::WindowType> expected; // none: not an application window
    };
    using enum platform::WindowType;
    // With no type given, transience decides between dialog and normal. A type that is not known
    // is passed over for the next in the list. Docks and desktops are no application windows and
    // are therefore absent, not merely typed otherwise.
    const Row rows[] = {
        {"untyped", {}, false, normal},
        {"untyped but transient", {}, true, dialog},
        {"normal", {"_NET_WM_WINDOW_TYPE_NORMAL"}, false, normal},
        {"unknown type first, then dialog",
         {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_DIALOG"},
         false,
         dialog},
        {"utility", {"_NET_WM_WINDOW_TYPE_UTILITY"}, false, utility},
        {"splash", {"_NET_WM_WINDOW_TYPE_SPLASH"}, false, utility},
        {"dock", {"_NET_WM_WINDOW_TYPE_DOCK"}, false, std::nullopt},
        {"desktop", {"_NET_WM_WINDOW_TYPE_DESKTOP"}, false, std::nullopt},
    };
    // Never put on the client list, so it serves both as the owner of the transient windows and as
    // the case of an unlisted window.
    const xcb_window_t owner = wm.window({0, 0, 10, 10});
    std::vector<std::uint32_t> list;
    for (const auto& row : rows) {
        // Made with app(), so that a missing window can only be due to its type and not to its
        // belonging to this process.
        const xcb_window_t w = wm.app({10, 10, 100, 100});
        if (!row.types.empty()) wm.atoms(w, "_NET_WM_WINDOW_TYPE", row.types);
        if (row.transient) wm.cardinals(w, "WM_TRANSIENT_FOR", {owner}, XCB_ATOM_WINDOW);
        list.push_back(w);
    }
    wm.clientList(list);
    settle();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto window = windows->window(list[i]);
        EXPECT_EQ(window ? std::optional(window->type) : std::nullopt, rows[i].expected);
        if (window) { EXPECT_EQ(window->transient, rows[i].transient); }
    }
    EXPECT_FALSE(windows->window(owner)) << "a window the window manager does not list";

    // A client may change its type while it is managed.
    wm.atoms(list[0], "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DIALOG"});
    // The window was untyped and not transient in the first round, so both values expected below
    // must come from these later changes.
    wm.cardinals(list[0], "WM_TRANSIENT_FOR", {owner}, XCB_ATOM_WINDOW);
    settle();
    EXPECT_EQ(windows->window(list[0])->type, dialog);
    EXPECT_TRUE(windows->window(list[0])->transient);
}

TEST_F(X11Services, MinimisedAndFullScreenFromTheWindowState) {
    const xcb_window_t w = wm.app({0, 0, 100, 100});
    wm.clientList({w});
    settle();
    struct Row {
        const char* name;
        std::optional<std::vector<const char*>> states; // none: the property removed
        bool minimized, fullScreen;
    };
    // The rows run on one window in turn, so each also checks that the previous state is gone: the
    // full-screen row expects the window to be no longer minimised, and the last expects neither.
    const Row rows[] = {
        {"hidden", std::vector{"_NET_WM_STATE_HIDDEN"}, true, false},
        {"full screen among others", std::vector{"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN"}, false, true},
        {"no state at all", std::nullopt, false, false},
    };
    EXPECT_FALSE(windows->window(w)->minimized);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.states)
            wm.atoms(w, "_NET_WM_STATE", *row.states);
        else
            wm.remove(w, "_NET_WM_STATE");
        settle();
        EXPECT_EQ(windows->window(w)->minimized, row.minimized);
        EXPECT_EQ(windows->window(w)->fullScreen, row.fullScreen);
    }
    // A state list of the wrong type, and one longer than any read: no state believed, no crash.
    wm.cardinals(w, "_NET_WM_STATE", {wm.atom("_NET_WM_STATE_HIDDEN")});
    // The value is the right atom but the property's type is CARDINAL, so only a check of the type
    // keeps the window from counting as minimised.
    settle();
    EXPECT_FALSE(windows->window(w)->minimized);
    wm.cardinals(w, "_NET_WM_STATE", std::vector<std::uint32_t>(Properties::maxListItems + 100, 1), XCB_ATOM_ATOM);
    settle();
    EXPECT_FALSE(windows->window(w)->minimized);
}

TEST_F(X11Services, TheProcessComesFromTheWindowOrElseFromTheServer) {
    struct Row {
        const char* name;
        std::function<void(xcb_window_t)> setPid;
        platform::Pid expected;
    };
    // The fallback gives this process because the test's own connection created the windows.
    const platform::Pid self = ::getpid();
    const Row rows[] = {
        {"_NET_WM_PID", [&](xcb_window_t w) { wm.cardinals(w, "_NET_WM_PID", {4242}); }, 4242},
        {"none set", [](xcb_window_t) {}, self},
        {"set as text", [&](xcb_window_t w) { wm.text(w, "_NET_WM_PID", XCB_ATOM_STRING, "4242"); }, self},
        {"zero", [&](xcb_window_t w) { wm.cardinals(w, "_NET_WM_PID", {0}); }, self},
        {"beyond any process id", [&](xcb_window_t w) { wm.cardinals(w, "_NET_WM_PID", {0xFFFFFFFF}); }, self},
        {"two values: the first counts",
         [&](xcb_window_t w) {
             wm.cardinals(w, "_NET_WM_PID", {4242, 4243});
         },
         4242},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Made with window() and not app(), which would already have written a process id. No
        // client list is set and no event is dispatched, so pidOf has to find the answer without
        // either.
        const xcb_window_t w = wm.window({0, 0, 10, 10});
        row.setPid(w);
        wm.sync();
        EXPECT_EQ(clients->pidOf(w), row.expected);
    }
}

TEST_F(X11Services, OuterFramesInRootCoordinates) {
    // The primary monitor is the right one, and lower: frames are still the root's.
    monitor("SIDE", {0, 0, 1000, 1000});
    // Relative to this monitor the window at 1100,250 would lie at 100,50, so a frame measured
    // from the primary monitor would fail every row.
    monitor("MAIN", {1000, 200, 1000, 800}, true);
    const xcb_window_t w = wm.app({1100, 250, 300, 200});
    wm.cardinals(w, "_NET_WM_PID", {4242});
    wm.clientList({w});
    settle();
    struct Row {
        const char* name;
        std::vector<std::uint32_t> extents;
        std::vector<std::uint32_t> shadow; // _GTK_FRAME_EXTENTS
        std::uint32_t border;
        Rect frame;
    };
    // Extents come as left, right, top, bottom. Decorations widen the frame: 1100 - 2 = 1098, 250
    // - 20 = 230, 300 + 2 + 3 = 305, 200 + 20 + 4 = 224. A shadow narrows it: 1100 + 26 = 1126 and
    // 300 - 26 - 26 = 248. A border of 1 adds 2 to each side length and leaves the corner, since X
    // positions a window by its border's outer corner.
    const Row rows[] = {
        {"with decorations", {2, 3, 20, 4}, {}, 0, {1098, 230, 305, 224}},
        {"wrong length: no decorations", {2, 3, 20}, {}, 0, {1100, 250, 300, 200}},
        {"absurd width: no decorations", {2, 3, 20, 100000}, {}, 0, {1100, 250, 300, 200}},
        {"a header bar's shadow left out", {}, {26, 26, 23, 29}, 0, {1126, 273, 248, 148}},
        {"a shadow wider than the window: none", {}, {200, 200, 0, 0}, 0, {1100, 250, 300, 200}},
        {"an X border counted once", {}, {}, 1, {1100, 250, 302, 202}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // All three inputs are written for each row, even when empty or zero, because the rows
        // share one window and the previous row's values would otherwise still apply.
        wm.cardinals(w, "_NET_FRAME_EXTENTS", row.extents);
        wm.cardinals(w, "_GTK_FRAME_EXTENTS", row.shadow);
        xcb_configure_window(wm.get(), w, XCB_CONFIG_WINDOW_BORDER_WIDTH, &row.border);
        settle();
        EXPECT_EQ(frame(w), row.frame);
    }
    const auto window = windows->window(w);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->id, w);
    EXPECT_EQ(window->pid, 4242);
}

TEST_F(X11Services, AWindowMoveIsOneMessageWithTheWholeFrame) {
    const xcb_window_t w = wm.app({100, 100, 300, 200});
    wm.cardinals(w, "_NET_FRAME_EXTENTS", {1, 1, 20, 5});
    wm.clientList({w});
    // Makes this client the receiver of the request. It carries nothing out, so the message can be
    // examined, and the answer of the move is of no interest here.
    wm.redirectRoot();
    settle();
    testing_support::framesAnswered(*windows, {{w, Rect{-40, 12, 800, 600}}});
    const auto messages = wm.clientMessages("_NET_MOVERESIZE_WINDOW");
    ASSERT_EQ(messages.size(), 1u) << "one _NET_MOVERESIZE_WINDOW for one move";
    EXPECT_EQ(messages[0].window, w);
    // North-west gravity, position and size, from a tool.
    EXPECT_EQ(messages[0].data.data32[0], 1u | 0xFu << 8 | 2u << 12);
    // The position is that of the outer frame, as north-west gravity asks. A negative value
    // travels in an unsigned field, -40 as 4294967256, so it is cast back before it is compared.
    EXPECT_EQ(std::int32_t(messages[0].data.data32[1]), -40);
    EXPECT_EQ(messages[0].data.data32[2], 12u);
    EXPECT_EQ(messages[0].data.data32[3], 798u) << "the outer width without the side decorations";
    // The outer height without the top and bottom decorations: 600 - 20 - 5 = 575.
    EXPECT_EQ(messages[0].data.data32[4], 575u);
}

TEST_F(X11Services, SeveralWindowsAreAskedForTogetherThenAwaited) {
    const xcb_window_t a = wm.app({0, 0, 300, 200});
    const xcb_window_t b = wm.app({400, 0, 300, 200});
    const xcb_window_t held = wm.app({800, 0, 300, 200});
    wm.clientList({a, b, held});
    settle();
    std::optional<std::vector<bool>> placed;
    std::vector<xcb_window_t> requested;
    {
        const AnsweringWindowManager answering(requested);
        // The unknown id stands between two real ones, which shows that it gets its own false in
        // its own place and does not keep the window after it from being moved.
        placed = testing_support::framesAnswered(*windows, {{a, {10, 500, 400, 300}},
                                                            {0xFFFFFFF0, {0, 0, 100, 100}}, // no such window
                                                            {b, {420, 500, 400, 300}}});
    }
    // Read only after the answering thread has been joined. The unknown id is missing here, so no
    // request was sent for it.
    EXPECT_EQ(requested, (std::vector<xcb_window_t>{a, b}));
    EXPECT_EQ(placed, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(frame(a), (Rect{10, 500, 400, 300})) << "known as soon as the move is done";
    EXPECT_EQ(frame(b), (Rect{420, 500, 400, 300}));

    // This window manager answers nothing: both requests go out before the first
    // window is waited for, and each window kept where it is is then maximised once.
    wm.redirectRoot();
    // The test's client can take the redirection because the answering one's connection is closed.
    // It runs on this same thread, which is busy waiting in the call, so no request can be
    // answered.
    EXPECT_EQ(testing_support::framesAnswered(*windows, {{held, {0, 0, 300, 300}}, {a, {0, 0, 300, 300}}}),
              (std::vector<bool>{false, false}));
    // Taken without a filter, because the order between the two kinds of message is what is
    // checked: both moves come before the first state change.
    const auto messages = wm.clientMessages();
    std::vector<std::pair<std::string, xcb_window_t>> sent;
    for (const auto& message : messages)
        sent.emplace_back(message.type == wm.atom("_NET_MOVERESIZE_WINDOW") ? "move" : "state", message.window);
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, xcb_window_t>>{
                        {"move", held}, {"move", a}, {"state", held}, {"state", a}}));
}

TEST_F(X11Services, FrameWritesLeaveTheShadowOutAndPutTheBorderAround) {
    wm.redirectRoot();
    struct Row {
        const char* name;
        std::vector<std::uint32_t> shadow; // _GTK_FRAME_EXTENTS
        std::uint32_t border;
        std::int32_t x, y;
        std::uint32_t width, height;
    };
    // The write reverses what the read does. With the shadow, x is -40 - 26 = -66, y is 12 - 23 =
    // -11, the width 800 + 52 = 852 and the height 600 + 52 = 652. With the border the corner
    // stays, and each side loses twice the border: 800 - 2 = 798 and 600 - 2 = 598.
    const Row rows[] = {
        {"a header-bar window: its shadow around the frame", {26, 26, 23, 29}, 0, -66, -11, 852, 652},
        {"an undecorated window with an X border: the border's corner at the point", {}, 1, -40, 12, 798, 598},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new window for each row, which is then the only one listed, so neither extents nor a
        // border carry over. clientMessages empties the queue each time, so the count of one holds
        // for every row.
        const xcb_window_t w = wm.app({100, 100, 300, 200});
        wm.cardinals(w, "_GTK_FRAME_EXTENTS", row.shadow);
        xcb_configure_window(wm.get(), w, XCB_CONFIG_WINDOW_BORDER_WIDTH, &row.border);
        wm.clientList({w});
        settle();
        testing_support::framesAnswered(*windows, {{w, Rect{-40, 12, 800, 600}}});
        const auto messages = wm.clientMessages("_NET_MOVERESIZE_WINDOW");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(std::int32_t(messages[0].data.data32[1]), row.x);
        EXPECT_EQ(std::int32_t(messages[0].data.data32[2]), row.y);
        EXPECT_EQ(messages[0].data.data32[3], row.width);
        EXPECT_EQ(messages[0].data.data32[4], row.height);
    }
}

TEST_F(X11Services, WithoutFrameExtentsTheWindowManagersFrameWindowIsTheFrame) {
    // As i3 frames a floating window: a title bar of 18 above, 2 at the other edges,
    // and the client's own X border of 1.
    const xcb_window_t frameWindow = wm.window({200, 100, 490, 338});
    // With the border the client takes 486 by 318. Adding the frame's edges gives 486 + 4 = 490
    // and 318 + 18 + 2 = 338, the size of the frame window. No _NET_FRAME_EXTENTS is set, so the
    // window tree is the only source for it.
    const xcb_window_t client = wm.app({2, 18, 484, 316}, frameWindow);
    const std::uint32_t border = 1;
    xcb_configure_window(wm.get(), client, XCB_CONFIG_WINDOW_BORDER_WIDTH, &border);
    wm.clientList({client});
    wm.redirectRoot();
    settle();
    EXPECT_EQ(frame(client), (Rect{200, 100, 490, 338}));
    // Such a window manager places the client's border corner at the point, its frame around.
    EXPECT_EQ(testing_support::framesAnswered(*windows, {{client, Rect{10, 20, 800, 600}}}), std::vector<bool>{false});
    const auto messages = wm.clientMessages("_NET_MOVERESIZE_WINDOW");
    ASSERT_EQ(messages.size(), 1u);
    // The client's corner within the frame is added: 10 + 2 = 12 and 20 + 18 = 38. The size loses
    // the edges and the border: 800 - 4 - 2 = 794 and 600 - 20 - 2 = 578.
    EXPECT_EQ(std::int32_t(messages[0].data.data32[1]), 12);
    EXPECT_EQ(std::int32_t(messages[0].data.data32[2]), 38);
    EXPECT_EQ(messages[0].data.data32[3], 794u);
    EXPECT_EQ(messages[0].data.data32[4], 578u);
}

TEST_F(X11Services, AMaximisedWindowIsReleasedBeforeItMoves) {
    const xcb_window_t w = wm.app({0, 0, 300, 200});
    wm.atoms(w, "_NET_WM_STATE", {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
    wm.clientList({w});
    wm.redirectRoot();
    settle();
    // This window manager never answers: the move goes out after a short wait all the
    // same, and the window is found where it was.
    EXPECT_EQ(testing_support::framesAnswered(*windows, {{w, Rect{10, 10, 300, 200}}}), std::vector<bool>{false});
    const auto messages = wm.clientMessages();
    // Exactly two: a window that was released from maximised is not also asked to maximise when it
    // stays where it was, unlike a plain window that is kept in place.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, wm.atom("_NET_WM_STATE"));
    EXPECT_EQ(messages[0].data.data32[0], 0u) << "remove";
    // Both directions go into one message, as _NET_WM_STATE allows two atoms at a time, so the
    // window does not pass through a half-maximised state.
    EXPECT_EQ(messages[0].data.data32[1], wm.atom("_NET_WM_STATE_MAXIMIZED_VERT"));
    EXPECT_EQ(messages[0].data.data32[2], wm.atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    EXPECT_EQ(messages[1].type, wm.atom("_NET_MOVERESIZE_WINDOW"));
    EXPECT_EQ(messages[1].data.data32[0], 1u | 0xFu << 8 | 2u << 12) << "position and size together";

    // A full-screen window is let go of too.
    wm.atoms(w, "_NET_WM_STATE", {"_NET_WM_STATE_FULLSCREEN"});
    // The model must have read the new state before the move; otherwise it would still release the
    // two maximised states.
    settle();
    testing_support::framesAnswered(*windows, {{w, Rect{10, 10, 300, 200}}});
    const auto fullScreen = wm.clientMessages();
    // Only the release and the move are pinned down here; whatever may follow them is left open.
    ASSERT_GE(fullScreen.size(), 2u);
    EXPECT_EQ(fullScreen[0].data.data32[1], wm.atom("_NET_WM_STATE_FULLSCREEN"));
    EXPECT_EQ(fullScreen[1].type, wm.atom("_NET_MOVERESIZE_WINDOW"));
}

TEST_F(X11Services, AWindowKeptWhereItIsIsMaximisedToBeFreedOnce) {
    const xcb_window_t w = wm.app({0, 0, 300, 200});
    wm.clientList({w});
    wm.redirectRoot();
    settle();
    // This window manager never answers: the window stays where it is, is asked to
    // maximise (which frees it from a tiling of the window manager's own), and is
    // left alone when it does not.
    EXPECT_EQ(testing_support::framesAnswered(*windows, {{w, Rect{10, 10, 300, 200}}}), std::vector<bool>{false});
    const auto messages = wm.clientMessages();
    // One move and one request to maximise, and nothing after them: the attempt is not repeated
    // when the window still does not move.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, wm.atom("_NET_MOVERESIZE_WINDOW"));
    EXPECT_EQ(messages[1].type, wm.atom("_NET_WM_STATE"));
    EXPECT_EQ(messages[1].data.data32[0], 1u) << "add";
    EXPECT_EQ(messages[1].data.data32[1], wm.atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

TEST_F(X11Services, WritesToWindowsNotManagedOrOursAreIgnored) {
    // It says another process, so its absence from the client list is the only reason to refuse
    // it.
    const xcb_window_t unmanaged = wm.app({0, 0, 300, 200});
    const xcb_window_t ours = wm.app({0, 0, 300, 200});
    wm.cardinals(ours, "_NET_WM_PID", {std::uint32_t(::getpid())});
    wm.clientList({ours});
    wm.redirectRoot();
    settle();
    // Ids are wider in the model than in X. The third id, 1 << 40, has no bits in its lower 32, so
    // cutting it down would turn it into 0; an id must be refused and not shortened.
    EXPECT_EQ(testing_support::framesAnswered(*windows, {{unmanaged, {10, 10, 300, 200}},
                                                         {0, {10, 10, 300, 200}},
                                                         {WindowId{1} << 40, {10, 10, 300, 200}},
                                                         {ours, {10, 10, 300, 200}}}),
              (std::vector<bool>{false, false, false, false}));
    // Looks at every type of message, so a refused window must not receive a state change either.
    EXPECT_TRUE(wm.clientMessages().empty());
    EXPECT_FALSE(windows->window(ours)) << "our own windows are no other application's";
}

TEST_F(X11Services, AVanishedWindowIsAbsent) {
    const xcb_window_t w = wm.app({0, 0, 300, 200});
    wm.cardinals(w, "_NET_WM_PID", {4242});
    wm.clientList({w});
    wm.stacking({w});
    wm.cardinals(wm.root(), "_NET_ACTIVE_WINDOW", {w}, XCB_ATOM_WINDOW);
    settle();
    ASSERT_TRUE(windows->window(w));
    // Gone before its destruction is told: the move finds it gone.
    xcb_destroy_window(wm.get(), w);
    // The server has destroyed the window, but the services have not handled that event and still
    // hold it in the model. The move must cope with that and answer false.
    wm.sync();
    EXPECT_EQ(testing_support::framesAnswered(*windows, {{w, Rect{1, 1, 10, 10}}}), std::vector<bool>{false});
    // Told, while the window manager still lists it: absent everywhere.
    settle();
    // Both lists and the active window still name the destroyed window, so each way of asking has
    // to notice by itself that it is gone.
    EXPECT_FALSE(windows->window(w));
    EXPECT_FALSE(windows->focused());
    EXPECT_FALSE(windows->windowAt({10, 10}));
    EXPECT_TRUE(windows->windows(4242).empty());
    EXPECT_FALSE(windows->window(0xFFFFFFFF)) << "an id no window ever had";
}

TEST_F(X11Services, TheWindowAtAPointIsTheTopmostClientUnderIt) {
    // A decorated client: a frame on the root holding a title bar and the client window.
    const xcb_window_t frameWindow = wm.window({100, 100, 400, 300});
    wm.window({0, 0, 400, 25}, frameWindow); // the title bar
    const xcb_window_t client = wm.app({5, 25, 390, 270}, frameWindow);
    const xcb_window_t above = wm.app({450, 150, 200, 200}); // undecorated, over the frame's right part
    wm.window({1000, 500, 100, 100});                        // no client's, nor holding one
    const xcb_window_t hidden = wm.app({1200, 100, 200, 200});
    wm.atoms(hidden, "_NET_WM_STATE", {"_NET_WM_STATE_HIDDEN"});
    const xcb_window_t elsewhere = wm.app({1200, 400, 200, 200});
    wm.cardinals(elsewhere, "_NET_WM_DESKTOP", {1});
    wm.cardinals(wm.root(), "_NET_CURRENT_DESKTOP", {0});
    const xcb_window_t ours = wm.app({1600, 100, 200, 200});
    wm.cardinals(ours, "_NET_WM_PID", {std::uint32_t(::getpid())});
    const xcb_window_t dock = wm.app({1600, 500, 200, 200});
    wm.atoms(dock, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    wm.clientList({client, above, hidden, elsewhere, ours, dock});
    struct Row {
        const char* name;
        Point point;
        std::optional<xcb_window_t> expected;
    };
    // Points on the decoration belong to the client inside the frame. A point on a window that
    // does not count gives nothing, and each of those windows lies alone, so nothing beneath it
    // could be hit instead.
    const Row rows[] = {
        {"inside the client", {200, 200}, client},
        {"on the frame's title bar: the client it holds", {200, 110}, client},
        {"on the frame's border", {102, 300}, client},
        {"where another window lies above", {470, 200}, above},
        {"on a window that holds no client", {1050, 550}, std::nullopt},
        {"the bare root", {1500, 900}, std::nullopt},
        {"a minimised window", {1300, 200}, std::nullopt},
        {"our own window", {1700, 200}, std::nullopt},
        {"a dock", {1700, 600}, std::nullopt},
        {"a window on another desktop", {1300, 500}, std::nullopt},
    };
    // The same rows are run for each way of finding the order, so the two lookups cannot drift
    // apart unnoticed.
    const auto check = [&](const char* how) {
        SCOPED_TRACE(how);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            const auto hit = windows->windowAt(row.point);
            EXPECT_EQ(hit ? std::optional(xcb_window_t(hit->id)) : std::nullopt, row.expected);
        }
    };
    settle();
    // SetUp removed the stacking list and none has been published yet, so the order has to come
    // from the server's own window tree.
    check("no stacking list: down the window tree");
    wm.stacking({client, above, hidden, elsewhere, ours, dock});
    settle();
    check("by the stacking list");
    // The values are valid ids and only the type is wrong. Believing the list would give the same
    // hits, so this mainly shows that a malformed list does not take the lookup away.
    wm.cardinals(wm.root(), "_NET_CLIENT_LIST_STACKING", {client, above}, XCB_ATOM_CARDINAL);
    settle();
    check("a stacking list of the wrong type is none: down the window tree");
    wm.stacking({client, above, hidden, elsewhere, ours, dock});
    settle();

    // The stacking list decides which of two overlapping windows is on top.
    wm.stacking({above, client});
    settle();
    EXPECT_EQ(windows->windowAt({470, 200})->id, client);
}

TEST_F(X11Services, ApplicationsAreTheProcessesOfTheClients) {
    const xcb_window_t first = wm.app({0, 0, 10, 10});
    const xcb_window_t dock = wm.app({0, 0, 10, 10});
    const xcb_window_t other = wm.app({0, 0, 10, 10});
    const xcb_window_t second = wm.app({0, 0, 10, 10});
    const xcb_window_t ours = wm.app({0, 0, 10, 10});
    for (auto [w, pid] : {std::pair{first, 1000u}, {dock, 1000u}, {second, 1000u}, {other, 2000u}})
        wm.cardinals(w, "_NET_WM_PID", {pid});
    wm.cardinals(ours, "_NET_WM_PID", {std::uint32_t(::getpid())});
    wm.atoms(dock, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    // The instance "edit" and the class "Editor" each end in a zero: 5 + 7 = 12 bytes. The length
    // is passed because a string built from the literal alone would stop at the first zero. The
    // application takes its identifier from the class.
    wm.text(first, "WM_CLASS", XCB_ATOM_STRING, std::string("edit\0Editor\0", 12));
    // This order differs from the order of creation. The applications come in the order of their
    // first window in the list, with three windows of process 1000 making one entry.
    wm.clientList({first, dock, other, second, ours});
    wm.cardinals(wm.root(), "_NET_ACTIVE_WINDOW", {other}, XCB_ATOM_WINDOW);
    settle();

    const auto apps = workspace->runningApplications();
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].processIdentifier, 1000);
    EXPECT_EQ(apps[0].bundleIdentifier, "Editor");
    EXPECT_EQ(apps[0].localizedName, "Editor");
    EXPECT_EQ(apps[1].processIdentifier, 2000);
    EXPECT_EQ(apps[1].bundleIdentifier, std::nullopt) << "no WM_CLASS";
    EXPECT_EQ(workspace->frontmostApplication()->processIdentifier, 2000);

    EXPECT_EQ(ids(windows->windows(1000)), (std::vector<WindowId>{first, second}));
    // The test's own process is one of the three applications, yet its windows are not offered.
    // Workspace and Windows treat the own process differently on purpose of what each reports.
    EXPECT_TRUE(windows->windows(::getpid()).empty());
    // The focused window follows the active one: an application window of another process.
    const std::pair<xcb_window_t, std::optional<WindowId>> rows[] = {
        {other, other}, {first, first}, {dock, std::nullopt}, {ours, std::nullopt}};
    for (const auto& [active, expected] : rows) {
        wm.cardinals(wm.root(), "_NET_ACTIVE_WINDOW", {active}, XCB_ATOM_WINDOW);
        settle();
        const auto focused = windows->focused();
        EXPECT_EQ(focused ? std::optional(focused->id) : std::nullopt, expected);
    }
}

TEST_F(X11Services, LaunchTerminateAndNewWindowsAreReportedOnTheMainQueue) {
    std::vector<std::string> events;
    // The returned objects are kept to the end of the test, so the observers stay installed
    // through all the list changes.
    const auto launches = workspace->observeLaunch(
        [&](const auto& app) { events.push_back("launch " + std::to_string(app.processIdentifier)); });
    const auto ends = workspace->observeTerminate(
        [&](const auto& app) { events.push_back("end " + std::to_string(app.processIdentifier)); });
    const auto created = windows->observeWindowCreated(
        [&](const platform::Window& w) { events.push_back("window " + std::to_string(w.id)); });

    const xcb_window_t a = wm.app({0, 0, 10, 10});
    const xcb_window_t b = wm.app({0, 0, 10, 10});
    const xcb_window_t dock = wm.app({0, 0, 10, 10});
    const xcb_window_t ours = wm.app({0, 0, 10, 10});
    wm.cardinals(a, "_NET_WM_PID", {3000});
    wm.cardinals(b, "_NET_WM_PID", {3000});
    wm.cardinals(dock, "_NET_WM_PID", {3000});
    wm.atoms(dock, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    wm.cardinals(ours, "_NET_WM_PID", {std::uint32_t(::getpid())});
    wm.clientList({a});
    settle();
    wm.clientList({a, b, dock, ours});
    settle();
    // The second list brings b, whose process is already known, so only its window is told. The
    // dock is no application window, and our own process is launched without its window being
    // told. The launch comes before b's window: all launches of one change are announced first.
    EXPECT_EQ(events,
              (std::vector<std::string>{"launch 3000", "window " + std::to_string(a),
                                        "launch " + std::to_string(::getpid()), "window " + std::to_string(b)}));

    events.clear();
    // Dropping a alone ends nothing, since process 3000 still has b and the dock. Both list
    // changes are made before the services look, and the process must still be ended only once.
    wm.clientList({b, dock, ours});
    wm.sync();
    wm.clientList({});
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"end 3000", "end " + std::to_string(::getpid())}))
        << "a process ends with its last window; a window is told once";
}

TEST_F(X11Services, AnApplicationsWindowsAreThoseOfTheCurrentDesktop) {
    const xcb_window_t onFirst = wm.app({0, 0, 10, 10});
    const xcb_window_t onSecond = wm.app({0, 0, 10, 10});
    const xcb_window_t onAll = wm.app({0, 0, 10, 10});
    const xcb_window_t unsaid = wm.app({0, 0, 10, 10});
    for (xcb_window_t w : {onFirst, onSecond, onAll, unsaid}) wm.cardinals(w, "_NET_WM_PID", {4000});
    wm.cardinals(onFirst, "_NET_WM_DESKTOP", {0});
    wm.cardinals(onSecond, "_NET_WM_DESKTOP", {1});
    // The value EWMH uses for a window shown on all desktops, so it must pass the filter whatever
    // the current desktop is.
    wm.cardinals(onAll, "_NET_WM_DESKTOP", {0xFFFFFFFF});
    wm.text(unsaid, "_NET_WM_DESKTOP", XCB_ATOM_STRING, "1"); // not a number: no desktop said
    wm.clientList({onFirst, onSecond, onAll, unsaid});
    // Settles on each call, so a test line can write a property and compare the result at once.
    const auto shown = [&] {
        settle();
        return ids(windows->windows(4000));
    };

    // SetUp removed _NET_CURRENT_DESKTOP, so there is nothing to filter by, and a window on
    // desktop 1 is offered along with the others.
    EXPECT_EQ(shown(), (std::vector<WindowId>{onFirst, onSecond, onAll, unsaid})) << "no current desktop: all of them";
    wm.cardinals(wm.root(), "_NET_CURRENT_DESKTOP", {1});
    EXPECT_EQ(shown(), (std::vector<WindowId>{onSecond, onAll, unsaid}));
    wm.cardinals(wm.root(), "_NET_CURRENT_DESKTOP", {0});
    EXPECT_EQ(shown(), (std::vector<WindowId>{onFirst, onAll, unsaid}));
    // A window sent to another desktop goes with it.
    wm.cardinals(onFirst, "_NET_WM_DESKTOP", {1});
    EXPECT_EQ(shown(), (std::vector<WindowId>{onAll, unsaid}));
}

TEST_F(X11Services, AClosedWindowIsReportedByItsIdOnTheMainQueue) {
    std::vector<WindowId> closed;
    const auto watching = windows->observeWindowClosed([&](WindowId w) { closed.push_back(w); });
    const xcb_window_t a = wm.app({0, 0, 10, 10});
    const xcb_window_t b = wm.app({0, 0, 10, 10});
    const xcb_window_t ours = wm.window({0, 0, 10, 10}); // its process is found to be this one
    wm.clientList({a, b, ours});
    settle();
    EXPECT_TRUE(closed.empty());

    // The windows still exist in the server; leaving the client list is what counts as closed.
    // Both a and ours leave it here.
    wm.clientList({b});
    settle();
    EXPECT_EQ(closed, std::vector<WindowId>{a}) << "ours closed too, but it is no other application's";
}

TEST_F(X11Services, TheWindowManagerIsNamedByItsCheckWindow) {
    EXPECT_EQ(workspace->windowManagerName(), std::nullopt) << "none runs";
    const xcb_window_t check = wm.publishWindowManager();
    struct Row {
        const char* name;
        const char* type;
        std::string bytes;
        std::optional<std::string> expected;
    };
    // The rows share one check window and each replaces its name, so the three refused names must
    // not leave the previous one standing. The last is a single byte over the limit.
    const Row rows[] = {
        {"its UTF-8 name", "UTF8_STRING", "Openbox", "Openbox"},
        {"a name beyond ASCII", "UTF8_STRING", "Fenêtres", "Fenêtres"},
        {"not UTF-8", "UTF8_STRING", "\xff\xfe", std::nullopt},
        {"of another type", "STRING", "Openbox", std::nullopt},
        {"far too long", "UTF8_STRING", std::string(Properties::maxTextBytes + 1, 'a'), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wm.text(check, "_NET_WM_NAME", wm.atom(row.type), row.bytes);
        // A plain round trip is enough and no event is dispatched, so the name is asked for when
        // it is wanted and not kept from events.
        wm.sync();
        EXPECT_EQ(workspace->windowManagerName(), row.expected);
    }
    wm.remove(check, "_NET_WM_NAME");
    wm.sync();
    EXPECT_EQ(workspace->windowManagerName(), std::nullopt) << "no name given";
}

TEST_F(X11Services, MonitorsAndDockStrutsMakeTheDisplays) {
    int announcements = 0;
    // Counts how often the change is announced. The handle is kept so that the observer stays
    // installed while the count is compared through the whole test.
    const auto counting = desktop.notifications.observe(platform::screenParametersChanged, [&] { ++announcements; });
    monitor("LEFT", {0, 0, 1000, 1000}, true, true);
    monitor("RIGHT", {1000, 0, 1000, 1000});
    settle();
    EXPECT_EQ(announcements, 1) << "one announcement for the burst";
    auto screens = displays->screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].localizedName, "LEFT");
    EXPECT_EQ(screens[1].localizedName, "RIGHT");
    EXPECT_EQ(screens[1].frame, (Rect{1000, 0, 1000, 1000}));
    EXPECT_FALSE(screens[0].identified) << "an output without an EDID identifies nothing";
    EXPECT_FALSE(screens[1].identified);
    EXPECT_TRUE(screens[0].displayNumber && screens[1].displayNumber) << "but both can be captured";
    EXPECT_NE(screens[0].displayNumber, screens[1].displayNumber);

    const xcb_window_t dock = wm.window({1000, 960, 1000, 40});
    wm.atoms(dock, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    // The first four numbers are left, right, top and bottom; the last two are the range along the
    // bottom edge. Forty pixels are reserved from x = 1000 to 1999, so only the right monitor
    // shrinks, 1000 - 40 = 960, and the left one keeps its full height.
    wm.cardinals(dock, "_NET_WM_STRUT_PARTIAL", {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 1000, 1999});
    wm.clientList({dock});
    settle();
    EXPECT_EQ(announcements, 2);
    screens = displays->screens();
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 0, 1000, 1000}));
    EXPECT_EQ(screens[1].visibleFrame, (Rect{1000, 0, 1000, 960}));

    // The dock grows: watched on the dock itself.
    wm.cardinals(dock, "_NET_WM_STRUT_PARTIAL", {0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 1000, 1999});
    // The client list is the same as before, so this change is only heard if the dock's own
    // properties are watched. The height is now 1000 - 60 = 940.
    settle();
    EXPECT_EQ(announcements, 3);
    EXPECT_EQ(displays->screens()[1].visibleFrame, (Rect{1000, 0, 1000, 940}));

    // Nothing that changes the displays is announced.
    wm.text(dock, "WM_NAME", XCB_ATOM_STRING, "panel");
    settle();
    EXPECT_EQ(announcements, 3);
}

TEST_F(X11Services, PanelsOutsideTheClientListNarrowTheDisplays) {
    int announcements = 0;
    const auto counting = desktop.notifications.observe(platform::screenParametersChanged, [&] { ++announcements; });
    monitor("MAIN", {0, 0, 1000, 1000}, true, true);
    settle();
    // An unmanaged top-level window reserving the top; the window manager's work
    // area follows, and its change is what is heard.
    const xcb_window_t panel = wm.window({0, 0, 1000, 30});
    // The older, shorter form of the strut: left, right, top, bottom with no range, so the 30 at
    // the top hold for the whole edge. The panel is never listed as a client.
    wm.cardinals(panel, "_NET_WM_STRUT", {0, 0, 30, 0});
    wm.cardinals(wm.root(), "_NET_WORKAREA", {0, 30, 1000, 970});
    settle();
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(displays->screens()[0].visibleFrame, (Rect{0, 30, 1000, 970}));

    // A taskbar of the window manager's own, with no strut: only the work area of the
    // current desktop shows it.
    wm.cardinals(wm.root(), "_NET_WORKAREA", {0, 30, 1000, 970, 0, 30, 1000, 944});
    // The work area holds four numbers for each desktop, so desktop 1 uses the second group: from
    // 30 down for 944, which ends at 974 and not at 1000. Two properties change, yet one
    // announcement is expected.
    wm.cardinals(wm.root(), "_NET_CURRENT_DESKTOP", {1});
    settle();
    EXPECT_EQ(announcements, 3);
    EXPECT_EQ(displays->screens()[0].visibleFrame, (Rect{0, 30, 1000, 944}));
}

TEST_F(X11Services, AMonitorWithAnEdidIsKnownByIt) {
    wm.setEdid(edidBlock("DEL", 0xA0C4, 77, "DELL U2720Q"));
    monitor("DP-1", {0, 0, 2000, 1000}, true, true);
    settle();
    const auto screens = displays->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].localizedName, "DELL U2720Q");
    EXPECT_EQ(screens[0].displayNumber, wm.output());
    // EDID packs the three letters of the maker into five bits each, A being 1. D, E and L are 4,
    // 5 and 12, so the number is 4 * 1024 + 5 * 32 + 12 = 4268, which is 0x10AC.
    EXPECT_EQ(std::tuple(screens[0].vendor, screens[0].model, screens[0].serial), std::tuple(0x10ACu, 0xA0C4u, 77u));
    EXPECT_FALSE(screens[0].builtin) << "Xvfb's connector is no panel";

    // The output's properties are watched: a block that is no EDID leaves only the name.
    wm.setEdid(std::vector<std::uint8_t>(128, 0xAB));
    // The block has the usual length of 128 bytes but not an EDID's header, so the length alone
    // must not be enough. The name falls back to the one the monitor was given.
    settle();
    EXPECT_EQ(displays->screens()[0].localizedName, "DP-1");
    EXPECT_FALSE(displays->screens()[0].identified);
}

TEST_F(X11Services, HotKeysAreGrabbedWholeOrNotAtAll) {
    HotKeys hotkeys(*connection, desktop.queue);
    std::vector<std::uint32_t> pressed;
    const auto presses = hotkeys.installHandler([&](std::uint32_t id) { pressed.push_back(id); });
    ASSERT_EQ(registerAll(hotkeys, {{ctrlAltOne, 7}}), Ids{});
    {
        std::string error;
        // Grabs conflict only between clients, so the second program needs a connection of its
        // own. It asks for two combinations and only the one already held is refused, which shows
        // that a batch is not refused as a whole.
        auto otherConnection = Connection::open(server->display(), error);
        HotKeys otherProgram(*otherConnection, desktop.queue);
        EXPECT_EQ(registerAll(otherProgram, {{ctrlAltOne, 1}, {{'3', ctrlAlt}, 2}}), (Ids{1})) << "held by the first";
    }

    // Another client holds only the Caps Lock variant of ⌃⌥2: the combination is
    // taken, and the variants granted on the way are given back.
    TestClient other;
    const xcb_keycode_t two = other.keycode('2'), one = other.keycode('1');
    const xcb_keycode_t control = other.keycode(0xFFE3), alt = other.keycode(0xFFE9);
    const std::uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    const auto grab = [&](std::uint16_t modifiers) {
        // The checked form waits for the server's verdict and gives an error only when the grab
        // was refused, so the lambda returns true when it was granted.
        Reply<xcb_generic_error_t> error{
            xcb_request_check(other.get(), xcb_grab_key_checked(other.get(), 1, other.root(), modifiers, two,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC))};
        return !error;
    };
    // X matches the modifiers of a grab exactly, so a combination has to be grabbed once more for
    // Caps Lock. Holding just that variant makes the service fail part of the way through.
    ASSERT_TRUE(grab(controlAlt | XCB_MOD_MASK_LOCK));
    EXPECT_EQ(registerAll(hotkeys, {{{'2', ctrlAlt}, 8}}), (Ids{8}));
    // This client could not get the plain variant if the service still held it, so the success
    // proves that the grab was undone.
    EXPECT_TRUE(grab(controlAlt)) << "the plain variant was given back";

    // A press of ⌃⌥1 reaches the handler with its id, on the main queue.
    wm.type({control, alt, one});
    settle();
    EXPECT_EQ(pressed, std::vector<std::uint32_t>{7});
}

TEST_F(X11Services, APressQueuedForAHandlerThatHasGoneReachesOnlyTheOthers) {
    HotKeys hotkeys(*connection, desktop.queue);
    std::vector<std::string> heard;
    const auto hear = [&](std::string who) {
        return [&heard, who](std::uint32_t id) { heard.push_back(who + " " + std::to_string(id)); };
    };
    const auto staying = hotkeys.installHandler(hear("staying"));
    auto leaving = hotkeys.installHandler(hear("leaving"));
    ASSERT_EQ(registerAll(hotkeys, {{ctrlAltOne, 7}}), Ids{});

    // The press is read from the server and queued for both handlers; one ends before
    // the main queue gets to it.
    wm.type({wm.keycode(0xFFE3), wm.keycode(0xFFE9), wm.keycode('1')});
    // The first half of settle() without running the queue, so that the press has been read but
    // not yet delivered when the handler goes.
    free(xcb_get_input_focus_reply(connection->get(), xcb_get_input_focus(connection->get()), nullptr));
    connection->dispatchEvents(false);
    ASSERT_TRUE(heard.empty()) << "delivered on the main queue, not while the events are read";
    leaving.reset();
    desktop.queue.runPending();
    EXPECT_EQ(heard, std::vector<std::string>{"staying 7"});

    // The service goes while a press is queued (on a connection of its own, which
    // outlives it): the press reaches nobody.
    std::string error;
    // Declared before the service, so the connection is still open when the service is destroyed
    // with a press queued.
    const auto own = Connection::open(server->display(), error);
    ASSERT_TRUE(own) << error;
    auto gone = std::make_unique<HotKeys>(*own, desktop.queue);
    const auto orphan = gone->installHandler(hear("gone"));
    ASSERT_EQ(registerAll(*gone, {{{'2', ctrlAlt}, 8}}), Ids{});
    wm.type({wm.keycode(0xFFE3), wm.keycode(0xFFE9), wm.keycode('2')});
    free(xcb_get_input_focus_reply(own->get(), xcb_get_input_focus(own->get()), nullptr));
    own->dispatchEvents(false);
    ASSERT_EQ(desktop.queue.pendingCount(), 1u) << "the press, queued";
    // The handler's handle outlives its service here, and the queued task outlives it too. The
    // task must find out that the service is gone instead of using it.
    gone.reset();
    desktop.queue.runPending();
    EXPECT_EQ(heard, std::vector<std::string>{"staying 7"});
}

TEST_F(X11Services, HotKeysFollowTheirKeyWhenTheKeyboardMappingChanges) {
    HotKeys hotkeys(*connection, desktop.queue);
    std::vector<std::uint32_t> pressed;
    const auto presses = hotkeys.installHandler([&](std::uint32_t id) { pressed.push_back(id); });
    ASSERT_EQ(registerAll(hotkeys, {{ctrlAltOne, 7}}), Ids{});

    // Looked up before any change, since keycode() follows the current mapping. From here on the
    // names mean the physical keys that first gave these symbols.
    const xcb_keycode_t one = wm.keycode('1'), two = wm.keycode('2');
    const xcb_keycode_t control = wm.keycode(0xFFE3), alt = wm.keycode(0xFFE9);

    KeyboardMapping keyboard(wm);
    const std::vector<xcb_keysym_t> digitOne = keyboard.keysyms(one);
    keyboard.swap(one, two);
    // Lets the service read the notice of the new mapping and move its grabs before the keys are
    // typed.
    settle();
    wm.type({control, alt, one});
    settle();
    EXPECT_TRUE(pressed.empty()) << "the key that was 1 is 2 now";
    wm.type({control, alt, two});
    settle();
    EXPECT_EQ(pressed, std::vector<std::uint32_t>{7}) << "1 now lies on the key that was 2";

    // No key gives 1 any more: the combination is lost.
    keyboard.set(two, std::vector<xcb_keysym_t>(digitOne.size(), XCB_NO_SYMBOL));
    settle();
    wm.type({control, alt, two});
    settle();
    // Still the one press from before: the key that lost its symbol must not keep its grab.
    EXPECT_EQ(pressed.size(), 1u);

    // It comes back with its key.
    keyboard.set(one, digitOne);
    // This key had the symbols of 2 since the swap. Giving it the digit's row again must restore
    // the hot key without a new registration.
    settle();
    wm.type({control, alt, one});
    settle();
    EXPECT_EQ(pressed, (std::vector<std::uint32_t>{7, 7}));
}

TEST_F(X11Services, AHotKeyWhoseSymbolNeedsAltGrLeavesThatKeyToItsOwnShortcut) {
    HotKeys hotkeys(*connection, desktop.queue);
    std::vector<std::uint32_t> pressed;
    const auto presses = hotkeys.installHandler([&](std::uint32_t id) { pressed.push_back(id); });
    const xcb_keycode_t eight = wm.keycode('8'), bracket = wm.keycode('[');
    const xcb_keycode_t control = wm.keycode(0xFFE3), alt = wm.keycode(0xFFE9);

    // As a German layout has it: [ only on the 8 key, behind AltGr (the fifth column).
    KeyboardMapping keyboard(wm);
    std::vector<xcb_keysym_t> withAltGr = keyboard.keysyms(eight);
    ASSERT_GE(withAltGr.size(), 5u);
    // Columns count from 0, so index 4 is the fifth. The first columns still give 8, which puts
    // both symbols on one physical key.
    withAltGr[4] = '[';
    keyboard.set(eight, withAltGr);
    // The ordinary bracket key is blanked, so that the symbol can be found only behind AltGr.
    // Otherwise the registration would simply use that key.
    keyboard.set(bracket, std::vector<xcb_keysym_t>(keyboard.keysyms(bracket).size(), XCB_NO_SYMBOL));
    settle();

    // Both combinations would need the same physical key. Grabbing it for the bracket would take
    // Ctrl+Alt+8 over, so the bracket, id 91, is refused and 8 is granted in the same batch.
    EXPECT_EQ(registerAll(hotkeys, {{{'8', ctrlAlt}, 8}, {{'[', ctrlAlt}, 91}}), (Ids{91}));
    wm.type({control, alt, eight});
    settle();
    EXPECT_EQ(pressed, std::vector<std::uint32_t>{8});
}

TEST_F(X11Services, OpenHandsLocationsToXdgOpenButNotMissingFiles) {
    // A stand-in xdg-open that records what it was asked to open.
    const std::filesystem::path bin =
        std::filesystem::temp_directory_path() / ("tessadex-open-" + std::to_string(::getpid()));
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // directory.
    std::filesystem::create_directories(bin);
    const auto log = bin / "opened";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << log.string() << "'\n";
    // The search through PATH runs only executable files, and a newly written file is not one.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // Kept so that the old value can be put back. getenv gives null when the variable is not set,
    // and a string cannot be built from that.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    // A path that does not exist must be refused before anything is started. The next call names
    // the directory just made, which does exist.
    EXPECT_FALSE(workspace->open("/System/Applications/System Settings.app"));
    EXPECT_TRUE(workspace->open(bin.string()));

    ::setenv("PATH", path.c_str(), 1);
    std::ifstream in(log);
    std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The log is read without any waiting, so the test counts on open() returning only after the
    // script has written. Exactly one line also proves that the missing path was never handed on.
    EXPECT_EQ(opened, bin.string() + "\n");
    std::filesystem::remove_all(bin);
}

} // namespace
} // namespace tessadex::x11
