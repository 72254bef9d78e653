/*
 * Checks the window look-ups, the moves and the trust question against a simulated accessibility
 * tree, where windows and controls are elements with named attributes. A test builds elements, may
 * damage or remove some attributes, makes the call, and then compares the answer or the state of
 * the tree. The tree records each read, write and hit-test, so several tests also fix the exact
 * requests and their order. They clear that record after their set-up, or its requests could mix
 * with those of the call. Screen points count y upwards and accessibility frames count it
 * downwards, so points are written as 900 minus the accessibility y.
 */
#include "windows/ax.h"

#include "platform/sim/sim_desktop.h"

#include "support/sim_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using platform::AttributeValue;
using platform::Element;
using Request = sim::SimAccessibility::Request;

// Appears as app 42 in the expected request lines, so changing the number means changing those
// lines too.
constexpr platform::Pid appPid = 42;
constexpr Rect windowFrame{100, 100, 400, 300}; // accessibility space

// The flip between the two coordinate systems depends on the display's height. Without this known
// height of 900, the points in the tests would not land where they are meant to.
void useMainDisplay(sim::SimDesktop& desktop) {
    // One 1440×900 display, so screen y = 900 − accessibility y.
    desktop.displays.set({sim::makeScreen({0, 0, 1440, 900}, {0, 0, 1440, 875}, "Main", 1)});
}

// Gives an element a short name for the request lines. Applications and nodes carry their id,
// which tells a button from its window in an expected list.
std::string describe(const Element& e) {
    switch (e.kind) {
    case Element::Kind::application:
        return "app " + std::to_string(e.id);
    case Element::Kind::systemWide:
        return "system";
    case Element::Kind::node:
        break;
    }
    return "node " + std::to_string(e.id);
}

// Writes truth values, points and sizes as text. Other kinds, such as strings and elements, give
// an empty text, so a write of one of those would show its attribute but not its value.
std::string describe(const AttributeValue& v) {
    std::ostringstream os;
    if (const auto* b = std::get_if<bool>(&v)) os << (*b ? "true" : "false");
    if (const auto* p = std::get_if<Point>(&v)) os << "(" << p->x << "," << p->y << ")";
    if (const auto* s = std::get_if<Size>(&v)) os << s->width << "x" << s->height;
    return os.str();
}

// The requests made so far, one readable line each.
std::vector<std::string> requestLog(const sim::SimAccessibility& ax) {
    std::vector<std::string> lines;
    for (const auto& r : ax.requests) {
        switch (r.kind) {
        case Request::Kind::read:
            lines.push_back("read " + describe(r.element) + " " + r.attribute);
            break;
        case Request::Kind::write:
            // Only a write carries a value, so this is the only case that may dereference it.
            lines.push_back("write " + describe(r.element) + " " + r.attribute + " " + describe(*r.value));
            break;
        case Request::Kind::hitTest:
            lines.push_back("hitTest " + describe(r.element));
            break;
        }
    }
    return lines;
}

// A chain of `depth` nested groups inside the window, all covering its area.
Element nestedIn(sim::SimAccessibility& ax, const Element& window, int depth) {
    Element current = window;
    // Each group becomes the parent of the next, and all share the window's frame, so a point
    // inside the window hits the innermost one. With a depth of 24, exactly 24 parent steps lead
    // from there to the window.
    for (int i = 0; i < depth; ++i) current = ax.addChild(current, "AXGroup", windowFrame);
    return current;
}

struct AXTest : ::testing::Test {
    // Must be declared before the two references below, which are bound to parts of it.
    testing_support::SimSystem system;
    sim::SimDesktop& desktop = system.desktop;
    sim::SimAccessibility& ax = desktop.accessibility;

    // Runs before each test body, so the coordinate flip is ready before the first point is looked
    // up.
    AXTest() { useMainDisplay(desktop); }
    std::vector<std::string> log() const { return requestLog(ax); }
};

// ---- hit-test ------------------------------------------------------------------

TEST(AXHitTest, ResolvesTheWindowUnderTheScreenPoint) {
    struct Row {
        std::string name;
        std::function<void(sim::SimAccessibility&, const Element& window)> setUp;
        Point cocoaPoint;
        bool findsWindow;
    };
    // This point lies inside the window, which spans 100 to 500 across and 100 to 400 down in
    // accessibility space. The 750 on the screen becomes 900 - 750 = 150.
    const Point inside{150, 900 - 150}; // accessibility (150, 150)
    // The two nested rows mark the limit of the search: a window 24 parents up is found, one 25 up
    // is not. The limit keeps the walk finite even if an application's parents never lead to a
    // window.
    const std::vector<Row> rows{
        {"on the window itself", [](auto&, const auto&) {}, inside, true},
        {"button naming its window",
         [](sim::SimAccessibility& a, const Element& w) {
             const Element button = a.addChild(w, "AXButton", {120, 120, 80, 40});
             // With the parent gone, walking upwards leads nowhere, so the window can be found
             // only through the button's own AXWindow attribute.
             a.erase(button, "AXParent");
             a.set(button, "AXWindow", w);
         },
         inside, true},
        {"text area found by parents",
         [](sim::SimAccessibility& a, const Element& w) {
             const Element group = a.addChild(w, "AXGroup", {100, 100, 400, 300});
             a.addChild(group, "AXTextArea", {110, 110, 200, 200});
         },
         inside, true},
        {"window exactly 24 parent steps up", [](sim::SimAccessibility& a, const Element& w) { nestedIn(a, w, 24); },
         inside, true},
        {"window 25 parent steps up", [](sim::SimAccessibility& a, const Element& w) { nestedIn(a, w, 25); }, inside,
         false},
        {"menu bar without a window ancestor",
         [](sim::SimAccessibility& a, const Element&) {
             // The bar is made 200 high so that it covers the point at 150. Its parent is the
             // application and not the window, so the walk upwards must end without a result,
             // although a window lies at the same place.
             a.addChild(a.applicationElement(appPid), "AXMenuBar", {0, 0, 1440, 200});
         },
         inside, false},
        // (150, 150) in screen space is (150, 750) in accessibility space: below the window.
        {"desktop under an unflipped point", [](auto&, const auto&) {}, Point{150, 150}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row gets a desktop of its own. The windows share one frame, so on a common desktop
        // an element left by an earlier row could take the hit.
        testing_support::SimSystem freshSystem;
        sim::SimDesktop& fresh = freshSystem.desktop;
        useMainDisplay(fresh);
        const Element window = fresh.accessibility.addWindow(appPid, windowFrame);
        row.setUp(fresh.accessibility, window);
        const auto found = freshSystem.ax.window(row.cocoaPoint);
        if (row.findsWindow)
            EXPECT_EQ(std::optional<Element>(window), found);
        else
            EXPECT_EQ(std::nullopt, found);
    }
}

TEST_F(AXTest, HitTestAsksTheSystemAndStopsAtTheWindowRole) {
    const Element window = ax.addWindow(appPid, windowFrame);
    const Element button = ax.addChild(window, "AXButton", {120, 120, 80, 40});
    ax.requests.clear();
    EXPECT_EQ(std::optional<Element>(window), system.ax.window({130, 900 - 130}));
    const std::string b = describe(button), w = describe(window);
    // The button is no window and names none, so the walk goes on to its parent. There the role
    // alone settles it: nothing more is read from the window. Each request is a call to another
    // application, so an extra one costs time on every look-up.
    EXPECT_EQ((std::vector<std::string>{"hitTest system", "read " + b + " AXRole", "read " + b + " AXWindow",
                                        "read " + b + " AXParent", "read " + w + " AXRole"}),
              log());
}

// ---- standard windows ------------------------------------------------------------

TEST_F(AXTest, StandardWindowNeedsRoleSubroleAndNeitherMinimisedNorFullScreen) {
    struct Row {
        std::string name;
        std::function<void(sim::SimAccessibility&, const Element&)> edit;
        bool standard;
    };
    // The first two rows show that absent attributes for minimised and full screen count the same
    // as false, while an absent role or subrole rules the window out. The subrole is compared
    // exactly, including its case.
    const std::vector<Row> rows{
        {"normal window, no minimised or full-screen attributes", [](auto&, const auto&) {}, true},
        {"minimised and full screen false",
         [](sim::SimAccessibility& a, const Element& w) {
             a.set(w, "AXMinimized", false);
             a.set(w, "AXFullScreen", false);
         },
         true},
        {"dialog", [](sim::SimAccessibility& a, const Element& w) { a.set(w, "AXSubrole", std::string("AXDialog")); },
         false},
        {"floating panel",
         [](sim::SimAccessibility& a, const Element& w) { a.set(w, "AXSubrole", std::string("AXFloatingWindow")); },
         false},
        {"subrole in another case",
         [](sim::SimAccessibility& a, const Element& w) { a.set(w, "AXSubrole", std::string("axstandardwindow")); },
         false},
        {"minimised", [](sim::SimAccessibility& a, const Element& w) { a.set(w, "AXMinimized", true); }, false},
        {"full screen", [](sim::SimAccessibility& a, const Element& w) { a.set(w, "AXFullScreen", true); }, false},
        {"absent subrole", [](sim::SimAccessibility& a, const Element& w) { a.erase(w, "AXSubrole"); }, false},
        {"absent role", [](sim::SimAccessibility& a, const Element& w) { a.erase(w, "AXRole"); }, false},
        {"role not a string", [](sim::SimAccessibility& a, const Element& w) { a.set(w, "AXRole", true); }, false},
        {"unresponsive application", [](sim::SimAccessibility& a, const Element&) { a.unresponsive.insert(appPid); },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Windows of earlier rows stay on the desktop. They do no harm, because the question is
        // put to this very element and not to a point.
        const Element window = ax.addWindow(appPid, windowFrame);
        row.edit(ax, window);
        EXPECT_EQ(row.standard, system.ax.isStandardWindow(window));
        // The mark applies to the whole application, so left in place it would make any row added
        // after it answer false.
        ax.unresponsive.clear();
    }
}

// ---- frame ---------------------------------------------------------------------

TEST_F(AXTest, FrameReadsPositionAndSizeOrNothing) {
    struct Row {
        std::string name;
        std::function<void(sim::SimAccessibility&, const Element&)> edit;
        std::optional<Rect> frame;
    };
    // Two kinds of wrong value are told apart. A string or an element in place of the geometry
    // gives no frame at all, while a geometry value of the other kind gives zeros for that half
    // and keeps the other half.
    const std::vector<Row> rows{
        {"position and size", [](auto&, const auto&) {}, windowFrame},
        {"position without size", [](sim::SimAccessibility& a, const Element& w) { a.erase(w, "AXSize"); },
         std::nullopt},
        {"size without position", [](sim::SimAccessibility& a, const Element& w) { a.erase(w, "AXPosition"); },
         std::nullopt},
        {"size that is not a geometry value",
         [](sim::SimAccessibility& a, const Element& w) { a.set(w, "AXSize", std::string("400x300")); }, std::nullopt},
        {"position that is an element", [](sim::SimAccessibility& a, const Element& w) { a.set(w, "AXPosition", w); },
         std::nullopt},
        {"position holding a size reads as a zero origin",
         [](sim::SimAccessibility& a, const Element& w) {
             // A size of 7 by 9 is not reinterpreted as the point (7, 9). The origin reads as
             // zero, and the real size of 400 by 300 remains.
             a.set(w, "AXPosition", Size{7, 9});
         },
         Rect{0, 0, 400, 300}},
        {"size holding a point reads as a zero size",
         [](sim::SimAccessibility& a, const Element& w) {
             a.set(w, "AXSize", Point{7, 9});
         },
         Rect{100, 100, 0, 0}},
        {"vanished window", [](sim::SimAccessibility& a, const Element& w) { a.removeElement(w); }, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Element window = ax.addWindow(appPid, windowFrame);
        row.edit(ax, window);
        // Compares whole optionals, so a frame of zeros and no frame at all count as different
        // answers.
        EXPECT_EQ(row.frame, system.ax.frame(window));
    }
}

// ---- setFrame --------------------------------------------------------------------

TEST(AXSetFrame, WritesTwiceAndSwitchesTheEnhancedInterfaceOffOnlyForTheWrites) {
    struct Row {
        std::string name;
        std::optional<AttributeValue> enhanced;
        bool switched;
    };
    // Only a value that is truly true causes the switch. False, absent and a string are left
    // alone, since writing true back afterwards would change an application that had not been in
    // that state.
    const std::vector<Row> rows{
        {"enhanced interface on", AttributeValue(true), true},
        {"enhanced interface off", AttributeValue(false), false},
        {"enhanced interface absent", std::nullopt, false},
        {"enhanced interface not a Boolean", AttributeValue(std::string("yes")), false},
    };
    const Rect target{0, 25, 720, 850};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing_support::SimSystem fresh;
        auto& a = fresh.desktop.accessibility;
        const Element window = a.addWindow(appPid, windowFrame);
        const Element app = a.applicationElement(appPid);
        // The attribute belongs to the application, not to the window, so switching it affects all
        // windows of that process for a moment.
        if (row.enhanced) a.set(app, "AXEnhancedUserInterface", *row.enhanced);
        a.requests.clear();

        fresh.ax.setFrame(window, target);

        const std::string w = describe(window);
        // A first move reads where the window was, to put it back there on request.
        std::vector<std::string> expected{"read " + w + " AXPosition", "read " + w + " AXSize",
                                          "read app 42 AXEnhancedUserInterface"};
        // Turned off before the first write and, further down, on again only after the last, so
        // all four geometry writes happen while it is off.
        if (row.switched) expected.push_back("write app 42 AXEnhancedUserInterface false");
        // The position and then the size are written, and then both once more. The whole list is
        // compared, so leaving out the second round or swapping the two writes fails the test.
        for (int i = 0; i < 2; ++i) {
            expected.push_back("write " + w + " AXPosition (0,25)");
            expected.push_back("write " + w + " AXSize 720x850");
        }
        if (row.switched) expected.push_back("write app 42 AXEnhancedUserInterface true");
        EXPECT_EQ(expected, requestLog(a));
        EXPECT_EQ(std::optional<Rect>(target), a.frameOf(window));
        // Compared with the value from before the call: true is back at true, the string is
        // untouched, and an absent attribute has not been created.
        EXPECT_EQ(row.enhanced, a.get(app, "AXEnhancedUserInterface"));
    }
}

TEST_F(AXTest, RestoringPutsBackTheFrameFromBeforeTheFirstMoveOnce) {
    const Element window = ax.addWindow(appPid, windowFrame);
    // The first move stores the frame the window had until then, and this is what a restore later
    // returns to.
    system.ax.setFrame(window, {0, 25, 720, 850});
    ax.requests.clear();
    // The window now stands in the left half. If this move stored its frame again, the restore
    // below would bring back that half instead of the original place.
    system.ax.setFrame(window, {720, 25, 720, 850});
    const std::string w = describe(window);
    EXPECT_EQ((std::vector<std::string>{"read app 42 AXEnhancedUserInterface", "write " + w + " AXPosition (720,25)",
                                        "write " + w + " AXSize 720x850", "write " + w + " AXPosition (720,25)",
                                        "write " + w + " AXSize 720x850"}),
              log())
        << "a later move reads no frame";

    // Restoring uses up the stored frame. The second call finds none, answers false and leaves the
    // window where it is.
    EXPECT_TRUE(system.ax.restoreFrame(window));
    EXPECT_EQ(std::optional<Rect>(windowFrame), ax.frameOf(window));
    EXPECT_FALSE(system.ax.restoreFrame(window));
    EXPECT_EQ(std::optional<Rect>(windowFrame), ax.frameOf(window));
}

TEST_F(AXTest, VanishedWindowAnswersNothingAndIsNotMoved) {
    const Element window = ax.addWindow(appPid, windowFrame);
    ax.removeElement(window);
    // The element outlives its window here, as it does when a window closes between look-up and
    // move. The call has to come back without effect, and the reads below must answer with
    // nothing, zero, false or an empty list.
    system.ax.setFrame(window, {0, 0, 10, 10});
    EXPECT_EQ(std::nullopt, system.ax.frame(window));
    EXPECT_EQ(0, system.ax.pid(window));
    EXPECT_FALSE(system.ax.isStandardWindow(window));
    EXPECT_TRUE(system.ax.windows(appPid).empty());
    EXPECT_EQ(std::nullopt, system.ax.window({150, 900 - 150}));
}

TEST_F(AXTest, UnresponsiveApplicationAnswersNothing) {
    const Element window = ax.addWindow(appPid, windowFrame);
    ax.focus(appPid, window);
    // The window is focused and its application frontmost, so the look-ups below would succeed if
    // the application answered. Their empty results can come only from its silence.
    desktop.workspace.frontmost = appPid;
    ax.unresponsive.insert(appPid);

    EXPECT_EQ(std::nullopt, system.ax.focusedWindow());
    EXPECT_EQ(std::nullopt, system.ax.window({150, 900 - 150}));
    EXPECT_EQ(std::nullopt, system.ax.frame(window));
    EXPECT_TRUE(system.ax.windows(appPid).empty());
    system.ax.setFrame(window, {0, 0, 10, 10});
    // Asks the simulation itself, because a read through the application would answer nothing here
    // whether or not the window had moved.
    EXPECT_EQ(std::optional<Rect>(windowFrame), ax.frameOf(window));
}

// ---- focused window, windows, pid, trust ----------------------------------------------

TEST_F(AXTest, FocusedWindowComesFromTheFrontmostApplicationOnly) {
    const Element window = ax.addWindow(appPid, windowFrame);
    EXPECT_EQ(std::nullopt, system.ax.focusedWindow()) << "no frontmost application";

    desktop.workspace.frontmost = appPid;
    // An application with windows but no focused one gives nothing; no window is picked in its
    // place.
    EXPECT_EQ(std::nullopt, system.ax.focusedWindow()) << "windows but none focused";

    ax.focus(appPid, window);
    ax.requests.clear();
    EXPECT_EQ(std::optional<Element>(window), system.ax.focusedWindow());
    // One read is enough: the frontmost process comes from the workspace, and no list of windows
    // is searched.
    EXPECT_EQ((std::vector<std::string>{"read app 42 AXFocusedWindow"}), log());

    // The focus in application 42 still exists, but it no longer counts once another process is
    // frontmost.
    desktop.workspace.frontmost = 7; // a desktop shell with no windows at all
    EXPECT_EQ(std::nullopt, system.ax.focusedWindow());
}

TEST(AXDesktops, EachAsksOnlyTheDesktopItWasGiven) {
    // Two desktops alive at once, the second made last: neither answers for the other.
    testing_support::SimSystem first;
    // Made last, so if the code kept the latest desktop in some shared place, the calls on the
    // first one would be answered from this one and fail.
    testing_support::SimSystem second;
    useMainDisplay(first.desktop);
    useMainDisplay(second.desktop);
    const Element window = first.desktop.accessibility.addWindow(appPid, windowFrame);
    first.desktop.workspace.frontmost = appPid;
    // Only the first desktop gets a window, a frontmost application and a focus. Any answer from
    // the second would therefore have come from the wrong one.
    first.desktop.accessibility.focus(appPid, window);

    EXPECT_EQ(std::optional<Element>(window), first.ax.focusedWindow());
    EXPECT_EQ(std::optional<Element>(window), first.ax.window({150, 900 - 150}));
    EXPECT_EQ(std::nullopt, second.ax.focusedWindow());
    EXPECT_EQ(std::nullopt, second.ax.window({150, 900 - 150}));
}

TEST_F(AXTest, WindowsListsTheApplicationsWindowsInItsOrder) {
    const Element first = ax.addWindow(appPid, windowFrame);
    const Element second = ax.addWindow(appPid, windowFrame, "AXDialog");
    const Element third = ax.addWindow(appPid, windowFrame);
    // Belongs to another process and must not appear in the list for 42.
    ax.addWindow(7, windowFrame);
    ax.removeElement(second);
    ax.requests.clear();
    // The removed window in the middle leaves no gap, and the two others keep their order. The
    // list takes a single read, without asking each window about itself.
    EXPECT_EQ((std::vector<Element>{first, third}), system.ax.windows(appPid));
    EXPECT_EQ((std::vector<std::string>{"read app 42 AXWindows"}), log());

    EXPECT_TRUE(system.ax.windows(99).empty()) << "unknown process";
    // Replaces the list with a single element. A value of the wrong kind gives an empty list, not
    // a list of one.
    ax.set(ax.applicationElement(appPid), "AXWindows", first);
    EXPECT_TRUE(system.ax.windows(appPid).empty()) << "not an array";
}

TEST_F(AXTest, TypedReadsAnswerOnlyTheirKind) {
    const Element window = ax.addWindow(appPid, windowFrame);
    ax.set(window, "AXMinimized", true);
    EXPECT_EQ(std::optional<std::string>("AXWindow"), system.ax.string(window, "AXRole"));
    EXPECT_EQ(std::optional<bool>(true), system.ax.boolean(window, "AXMinimized"));
    // The attribute exists but holds a string. A typed read does not convert it, so the caller
    // cannot tell a wrong kind from a missing attribute.
    EXPECT_EQ(std::nullopt, system.ax.boolean(window, "AXRole"));
    EXPECT_EQ(std::nullopt, system.ax.string(window, "AXMinimized"));
    EXPECT_EQ(std::nullopt, system.ax.element(window, "AXRole"));
    EXPECT_EQ(std::nullopt, system.ax.copyAttr(window, "AXNoSuchAttribute"));
}

TEST_F(AXTest, PidIsZeroWhenUnknown) {
    const Element window = ax.addWindow(appPid, windowFrame);
    EXPECT_EQ(appPid, system.ax.pid(window));
    // The system-wide element belongs to no single process, so it gets the same zero as an element
    // that does not exist. Callers have to treat zero as unknown.
    EXPECT_EQ(0, system.ax.pid(ax.systemWideElement()));
    EXPECT_EQ(0, system.ax.pid(Element{Element::Kind::node, 999}));
}

TEST_F(AXTest, TrustIsAskedAfreshAndPromptsOnlyWhenAsked) {
    // Changed here and again below without building anything new, so an answer kept from an
    // earlier call would be noticed.
    ax.trusted = false;
    EXPECT_FALSE(system.ax.isTrusted(false));
    EXPECT_EQ(0, ax.prompts);
    // Asking with a prompt still answers with the present state, false. The prompt is a side
    // effect, counted once for this call.
    EXPECT_FALSE(system.ax.isTrusted(true));
    EXPECT_EQ(1, ax.prompts);
    ax.trusted = true;
    EXPECT_TRUE(system.ax.isTrusted(false));
    // The count stays at 1: the question without a prompt added none.
    EXPECT_EQ(1, ax.prompts);
}

} // namespace
} // namespace tessadex
