// Panels and the mirror window on a private X server, through Qt's xcb platform: where
// a panel lands on the root window, that the window manager never sees it, that clicks
// pass through it, that it keeps itself on top, and how it looks with and without a
// compositor.

#include "platform/qt/panels.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/client_list.h"
#include "platform/x11/displays.h"
#include "platform/x11/properties.h"

#include "private_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <xcb/shape.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace tessadex::qt {
namespace {

using x11::Reply;

// Both are shared by every test of the suite, since a process can have only one QApplication at a
// time. They are plain pointers so that TearDownTestSuite decides the order in which they go.
testing_support::PrivateServer* server = nullptr;
QApplication* application = nullptr;

// Two clients talk to the one Xvfb: Qt over its own connection, and this fixture over the
// connection that it also hands to the panels. The server does not order requests from different
// connections, so what Qt has asked for may not yet show in a reply here. Hence the tests wait for
// a state before they compare details.
class QtPanelsOnX11 : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new testing_support::PrivateServer("2000x1000x24");
        // Qt's xcb platform ends the process when it finds no display, so no application is made
        // then and SetUp fails each test instead. The two variables must be set before the
        // QApplication is constructed, because it picks its platform and display at that moment.
        if (server->display().empty()) return;
        ::setenv("DISPLAY", server->display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // QApplication keeps references to argc and argv for its whole life, so they must outlast
        // this function.
        static int argc = 1;
        static char name[] = "qt_panels_test";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        // Qt goes first, while its X server still runs. After a failed start the application is
        // null, and deleting null does nothing.
        delete application;
        application = nullptr;
        delete server;
        server = nullptr;
    }

    // Each object is built from the ones before it. The members are declared in the same order, so
    // they are destroyed in reverse: the panels first, the connection after all its users. A
    // failed assertion here skips the test's body.
    void SetUp() override {
        ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
        std::string error;
        connection = x11::Connection::open(server->display(), error);
        ASSERT_TRUE(connection) << error;
        properties = std::make_unique<x11::Properties>(*connection);
        clients = std::make_unique<x11::ClientList>(*connection, *properties);
        displays =
            std::make_unique<x11::Displays>(*connection, *properties, *clients, desktop.queue, desktop.notifications);
        panels = std::make_unique<QtPanels>(connection.get());
    }

    xcb_connection_t* c() const { return connection->get(); }

    // Runs both event loops until the condition holds; false after a 10-second deadline.
    bool waitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // Events are handled before the condition is tried, so even a condition that already
            // holds is judged after one round of both loops. Qt does not read this fixture's
            // connection, which is why it is dispatched separately.
            QApplication::sync();
            QApplication::processEvents();
            connection->dispatchEvents(false);
            if (condition()) return true;
        }
        return false;
    }

    // The window of the one panel: Qt's override-redirect top-level.
    static xcb_window_t panelWindow() {
        // The first match is taken, so a test may have only one panel at a time. winId() creates
        // the native window if there is none yet, so the id can be asked for before the window is
        // mapped.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
                return static_cast<xcb_window_t>(widget->winId());
        return XCB_WINDOW_NONE;
    }

    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_window_t w) const {
        // The null error pointer makes xcb drop an error and return no reply. A window that has
        // gone thus reads as not viewable, and a test can go on waiting.
        return Reply<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes_reply(c(), xcb_get_window_attributes(c(), w), nullptr));
    }
    int depth(xcb_window_t w) const {
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c(), xcb_get_geometry(c(), w), nullptr));
        return g ? g->depth : 0;
    }
    bool viewable(xcb_window_t w) const {
        const auto a = attributes(w);
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // The window's place on the root window.
    QRect rootGeometry(xcb_window_t w) const {
        // Geometry gives the position relative to the parent, so the window's own 0,0 is
        // translated to the root for the place. If either reply is missing the rectangle is null
        // and equals no expected one.
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c(), xcb_get_geometry(c(), w), nullptr));
        Reply<xcb_translate_coordinates_reply_t> t(
            xcb_translate_coordinates_reply(c(), xcb_translate_coordinates(c(), w, connection->root(), 0, 0), nullptr));
        return g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
    }
    int shapeRectangles(xcb_window_t w, xcb_shape_kind_t kind) const {
        Reply<xcb_shape_get_rectangles_reply_t> r(
            xcb_shape_get_rectangles_reply(c(), xcb_shape_get_rectangles(c(), w, kind), nullptr));
        // A failed request gives -1, because 0 is a real answer: a shape with no area. A window
        // without a shape of its own reports one rectangle, its whole area.
        return r ? r->rectangles_len : -1;
    }
    bool boundingShaped(xcb_window_t w) const {
        Reply<xcb_shape_query_extents_reply_t> r(
            xcb_shape_query_extents_reply(c(), xcb_shape_query_extents(c(), w), nullptr));
        return r && r->bounding_shaped;
    }
    // The root's children from bottom to top.
    std::vector<xcb_window_t> stacking() const {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c(), xcb_query_tree(c(), connection->root()), nullptr));
        // The children lie inside the reply's memory, so they are copied out before the reply
        // goes.
        if (!tree) return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }

    // The rectangle is inset by 2 on each side, so 300 by 150 gives 296 by 146 at 2,2. The
    // coordinates start at the panel's corner, not the root's.
    static platform::Drawing outline(double width, double height) {
        return {{platform::Stroke{Rect{2, 2, width - 4, height - 4}, 8, {platform::ColourName::systemRed, 0.9}, 4}}};
    }

    sim::SimDesktop desktop; // its queue and notification centre
    std::unique_ptr<x11::Connection> connection;
    std::unique_ptr<x11::Properties> properties;
    std::unique_ptr<x11::ClientList> clients;
    std::unique_ptr<x11::Displays> displays;
    std::unique_ptr<QtPanels> panels;
};

TEST_F(QtPanelsOnX11, AShownBorderIsOverrideRedirectRoundItsRectangleAndLetsClicksThrough) {
    auto border = panels->createBorder();
    // 3 outside the rectangle on every side.
    border->show(Rect{103, 203, 294, 144}, 3, outline(300, 150));
    const xcb_window_t window = panelWindow();
    ASSERT_NE(window, XCB_WINDOW_NONE);
    ASSERT_TRUE(waitFor([&] { return viewable(window); }));

    EXPECT_TRUE(attributes(window)->override_redirect);
    // The outset is added on both sides: 103 - 3 = 100, 203 - 3 = 200, 294 + 6 = 300 and 144 + 6 =
    // 150.
    EXPECT_EQ(rootGeometry(window), QRect(100, 200, 300, 150));
    EXPECT_EQ(shapeRectangles(window, XCB_SHAPE_SK_INPUT), 0) << "an empty input shape lets every click through";

    border->hide();
    EXPECT_TRUE(waitFor([&] { return !viewable(window); }));
}

TEST_F(QtPanelsOnX11, AnOverlayCoversItsDisplay) {
    const auto screens = displays->screens();
    ASSERT_FALSE(screens.empty());
    const platform::Screen& display = screens.front();
    auto overlay = panels->createOverlay();
    overlay->show(display, outline(display.frame.width, display.frame.height));
    const xcb_window_t window = panelWindow();
    ASSERT_TRUE(waitFor([&] { return viewable(window); }));
    EXPECT_EQ(rootGeometry(window).size(), QSize(int(display.frame.width), int(display.frame.height)));
    overlay->hide();
    EXPECT_TRUE(waitFor([&] { return !viewable(window); }));
}

TEST_F(QtPanelsOnX11, WithoutACompositorOnlyTheDrawingShowsAndWithOneTheWholePanel) {
    auto panel = panels->createBorder();
    panel->show(Rect{0, 0, 400, 300}, 0, outline(400, 300));
    // Without a compositor: a window of the screen's depth, cut to the outline.
    const auto shaped = [&] {
        // The window is looked up on each try: an X window's depth is fixed when it is created, so
        // going between 24 and 32 bits takes a new window with a new id.
        const xcb_window_t window = panelWindow();
        // A square frame can be cut from four rectangles, one for each side, and an uncut panel
        // from one. Only rounded corners need more than four.
        return viewable(window) && depth(window) == 24 && boundingShaped(window) &&
               shapeRectangles(window, XCB_SHAPE_SK_BOUNDING) > 4;
    };
    ASSERT_TRUE(waitFor(shaped)) << "the rounded outline, not the whole panel";

    // A compositing manager takes its selection: the shown panel turns translucent and
    // whole, and back when the manager goes.
    const xcb_window_t compositor = xcb_generate_id(c());
    // This window is never mapped and composites nothing. It exists to own the selection, whose
    // name ends in the screen's number, 0.
    xcb_create_window(c(), XCB_COPY_FROM_PARENT, compositor, connection->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c(), compositor, connection->atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    connection->flush();
    EXPECT_TRUE(waitFor([&] {
        const xcb_window_t window = panelWindow();
        return viewable(window) && depth(window) == 32 && !boundingShaped(window);
    }));
    // The server clears a selection when its owner's window is destroyed, just as when a real
    // manager exits.
    xcb_destroy_window(c(), compositor);
    connection->flush();
    EXPECT_TRUE(waitFor(shaped));
}

TEST_F(QtPanelsOnX11, APanelGoesBackAboveOrdinaryWindowsAndStaysBelowPopups) {
    auto panel = panels->createBorder();
    panel->show(Rect{0, 0, 200, 200}, 0, outline(200, 200));
    const xcb_window_t window = panelWindow();
    ASSERT_TRUE(waitFor([&] { return viewable(window); }));
    const auto below = [&](xcb_window_t lower, xcb_window_t upper) {
        const auto order = stacking();
        const auto l = std::find(order.begin(), order.end(), lower);
        const auto u = std::find(order.begin(), order.end(), upper);
        // A window missing from the list makes this false, so one that has gone never counts as
        // being in order.
        return l != order.end() && u != order.end() && l < u;
    };
    const auto restack = [&](xcb_window_t w, std::uint32_t mode) {
        // No sibling is named, so the mode applies to the whole stack: above puts the window at
        // the very top, below at the very bottom.
        xcb_configure_window(c(), w, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        connection->flush();
    };
    // Without a window manager every mapped window that is not override-redirect
    // counts as a managed one.
    const auto mapped = [&](bool overrideRedirect) {
        const xcb_window_t w = xcb_generate_id(c());
        const std::uint32_t value = overrideRedirect ? 1 : 0;
        // The window lies at 0,800, clear of the 200 by 200 panel at 0,0. Stacking order is
        // defined for siblings that do not overlap too, and it is all that the test reads.
        xcb_create_window(c(), XCB_COPY_FROM_PARENT, w, connection->root(), 0, 800, 300, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &value);
        xcb_map_window(c(), w);
        connection->flush();
        return w;
    };

    const xcb_window_t ordinary = mapped(false);
    EXPECT_TRUE(waitFor([&] { return viewable(ordinary) && below(ordinary, window); })) << "mapped over the panel";
    restack(ordinary, XCB_STACK_MODE_ABOVE);
    // The restacking and the query use the same connection, so the server handles them in that
    // order and the check cannot pass on the order from before the raise.
    EXPECT_TRUE(waitFor([&] { return below(ordinary, window); })) << "raised over the panel";

    // A popup (a menu) mapped over the panel stays over it, also when the panel is
    // put back in its place after something moved it.
    const xcb_window_t popup = mapped(true);
    ASSERT_TRUE(waitFor([&] { return viewable(popup); }));
    // The panel is now under both windows, so it has to climb past the ordinary one and stop short
    // of the popup.
    restack(window, XCB_STACK_MODE_BELOW);
    EXPECT_TRUE(waitFor([&] { return below(ordinary, window); })) << "back above the ordinary window";
    EXPECT_TRUE(below(window, popup)) << "and still below the popup";

    // Hidden and shown again, it goes straight to its place between the two.
    panel->hide();
    ASSERT_TRUE(waitFor([&] { return !viewable(window); }));
    panel->show(Rect{0, 0, 200, 200}, 0, outline(200, 200));
    ASSERT_TRUE(waitFor([&] { return viewable(window); }));
    // The order is read without a further wait, as the panel should be in its place by the time it
    // is viewable. The old id still serves, so hiding must keep the X window.
    EXPECT_TRUE(below(ordinary, window));
    EXPECT_TRUE(below(window, popup));

    xcb_destroy_window(c(), popup);
    xcb_destroy_window(c(), ordinary);
    connection->flush();
}

TEST_F(QtPanelsOnX11, TheMirrorWindowAsksToKeepItsContentAspectRatio) {
    auto view = panels->createFrameView();
    auto window = panels->createMirrorWindow(Rect{0, 0, 960, 540});
    window->setContentView(*view);
    window->setTitle("Tessadex Share — Zone 2");
    window->setContentAspectRatio(Size{16.0 / 9.0, 1});
    window->setFrame(window->frameRectForContentRect(Rect{100, 100, 640, 360}));
    window->orderFrontRegardless();

    QWidget* widget = nullptr;
    // The widget is found by its title. The title holds a dash outside ASCII, so it must be
    // decoded as UTF-8 to match.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QString::fromUtf8("Tessadex Share — Zone 2")) widget = w;
    ASSERT_NE(widget, nullptr);
    const auto id = static_cast<xcb_window_t>(widget->winId());
    ASSERT_TRUE(waitFor([&] { return viewable(id); }));
    EXPECT_EQ(rootGeometry(id).size(), QSize(640, 360));

    // The length is asked for in 32-bit units, while the reply's value length is in bytes: 18
    // words make 72.
    Reply<xcb_get_property_reply_t> hints(xcb_get_property_reply(
        c(), xcb_get_property(c(), 0, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18), nullptr));
    ASSERT_TRUE(hints);
    ASSERT_EQ(xcb_get_property_value_length(hints.get()), 18 * 4);
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(hints.get()));
    // Word 0 holds the flags, words 11 and 12 the smallest aspect ratio as numerator and
    // denominator, and 13 and 14 the largest. Equal pairs leave just one ratio. The terms are
    // integers, so 16:9 is compared with a tolerance.
    EXPECT_TRUE(values[0] & (1u << 7)) << "program-specified aspect";
    EXPECT_NEAR(double(values[11]) / values[12], 16.0 / 9.0, 1e-3);
    EXPECT_EQ(values[11], values[13]);
    EXPECT_EQ(values[12], values[14]);

    int closings = 0;
    window->setWillClose([&] { ++closings; });
    widget->close(); // as the close button does
    // The count is read with no event loop in between, so the callback has to run within close()
    // itself.
    EXPECT_EQ(closings, 1);
    window->close();
    EXPECT_EQ(closings, 1) << "a window closes once";
}

} // namespace
} // namespace tessadex::qt
