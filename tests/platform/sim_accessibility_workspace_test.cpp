// The simulated accessibility and workspace behave as the system expects of a
// desktop: these are what the other subsystems' tests stand on.

#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessadex {
namespace {

using platform::Element;

constexpr platform::Pid appPid = 42;

// The desktop is declared before the reference into it, because members are initialised in
// declaration order.
struct SimAccessibilityTest : ::testing::Test {
    sim::SimDesktop desktop;
    sim::SimAccessibility& ax = desktop.accessibility;
    std::vector<Element> created;

    // Creates an observer, registers it for window creation and schedules it, in that order. The
    // caller must keep the returned pointer for as long as it wants to hear of windows. The
    // callback writes into the fixture's list through this, so the observer must not outlive the
    // fixture.
    std::unique_ptr<platform::WindowObserver> watch(platform::Pid pid) {
        auto result = ax.createObserver(pid, [this](const Element& window) { created.push_back(window); });
        EXPECT_EQ(0, result.error);
        EXPECT_EQ(0, result.observer->addNotification(ax.applicationElement(pid), "AXWindowCreated"));
        result.observer->schedule();
        // The explicit move is needed because a member of a local object is not moved implicitly
        // on return, and a unique_ptr cannot be copied.
        return std::move(result.observer);
    }
};

TEST_F(SimAccessibilityTest, ScheduledObserverHearsOfNewWindowsOnTheMainQueue) {
    auto observer = watch(appPid);
    EXPECT_EQ(1u, ax.scheduledObservers(appPid));
    const Element window = ax.addWindow(appPid, {0, 0, 100, 100});
    // A window of another process. It must not reach the observer of appPid, so the list below
    // holds exactly one element.
    ax.addWindow(7, {0, 0, 100, 100});
    EXPECT_TRUE(created.empty()) << "delivered later, not inside addWindow";
    desktop.queue.runPending();
    EXPECT_EQ(std::vector<Element>{window}, created);
}

TEST_F(SimAccessibilityTest, UnscheduledOrDestroyedObserverHearsNothing) {
    auto observer = watch(appPid);
    ax.addWindow(appPid, {0, 0, 100, 100});
    observer->unschedule(); // after the window appeared, before delivery
    desktop.queue.runPending();
    EXPECT_EQ(0u, ax.scheduledObservers(appPid));

    // Scheduled again so that the silence after the next window comes from destroying the observer
    // and not from the unschedule above.
    observer->schedule();
    ax.addWindow(appPid, {0, 0, 100, 100});
    observer.reset();
    desktop.queue.runPending();
    EXPECT_TRUE(created.empty());
}

TEST_F(SimAccessibilityTest, ObserverFailuresAreReportedByProcess) {
    // Errors are set per process: 42 is refused at creation and gets no observer, while 7 gets one
    // whose addNotification then fails.
    ax.observerCreateErrors[appPid] = -25204;
    ax.notificationErrors[7] = -25205;
    const auto refused = ax.createObserver(appPid, [](const Element&) {});
    EXPECT_EQ(-25204, refused.error);
    EXPECT_EQ(nullptr, refused.observer);

    const auto other = ax.createObserver(7, [](const Element&) {});
    // Fatal on purpose, since the next line dereferences the observer.
    ASSERT_NE(nullptr, other.observer);
    EXPECT_EQ(-25205, other.observer->addNotification(ax.applicationElement(7), "AXWindowCreated"));
}

TEST_F(SimAccessibilityTest, HitTestFindsTheTopmostLiveWindow) {
    const Element below = ax.addWindow(appPid, {0, 0, 500, 500});
    const Element above = ax.addWindow(7, {100, 100, 500, 500});
    // The point (200, 200) lies in both windows, and the one added later is on top. The point (50,
    // 50) lies outside the upper one, which begins at (100, 100).
    EXPECT_EQ(std::optional<Element>(above), ax.elementAtPosition(ax.systemWideElement(), 200, 200));
    EXPECT_EQ(std::optional<Element>(below), ax.elementAtPosition(ax.systemWideElement(), 50, 50));
    ax.removeElement(above);
    EXPECT_EQ(std::optional<Element>(below), ax.elementAtPosition(ax.systemWideElement(), 200, 200));
    EXPECT_EQ(std::nullopt, ax.elementAtPosition(ax.applicationElement(appPid), 50, 50)) << "not system-wide";
}

TEST_F(SimAccessibilityTest, RefusedFrameWritesAreLoggedButChangeNothing) {
    const Element window = ax.addWindow(appPid, {0, 0, 500, 500});
    ax.refusesFrames.insert(appPid);
    ax.setAttribute(window, "AXPosition", Point{10, 10});
    // Only the frame is refused for this process. The minimised state is taken, and the log holds
    // both writes in the order they were asked.
    ax.setAttribute(window, "AXMinimized", true);
    EXPECT_EQ((std::vector<std::string>{"AXPosition", "AXMinimized"}), ax.writesTo(window));
    EXPECT_EQ(std::optional<Rect>(Rect{0, 0, 500, 500}), ax.frameOf(window));
    EXPECT_EQ(std::optional<platform::AttributeValue>(true), ax.get(window, "AXMinimized"));
}

TEST_F(SimAccessibilityTest, HashIsStablePerElement) {
    const Element a = ax.addWindow(appPid, {0, 0, 10, 10});
    const Element b = ax.addWindow(appPid, {0, 0, 10, 10});
    // An element built afresh from the same kind and id must hash alike, so the hash follows the
    // value and not the object.
    EXPECT_EQ(ax.hash(a), ax.hash(Element{Element::Kind::node, a.id}));
    EXPECT_NE(ax.hash(a), ax.hash(b));
    // Here the process id equals the window's id, so only the kind of element tells the two apart.
    EXPECT_NE(ax.hash(ax.applicationElement(static_cast<platform::Pid>(a.id))), ax.hash(a));
}

// ---- workspace -------------------------------------------------------------------

TEST(SimWorkspace, LaunchAndTerminateNotifyCurrentObserversOnTheMainQueue) {
    sim::SimDesktop desktop;
    auto& workspace = desktop.workspace;
    std::vector<std::string> heard;
    // The handle is never used again but has to be kept, because dropping it would end the
    // subscription. The list it writes to is declared earlier and so is destroyed later.
    const auto launched =
        workspace.observeLaunch([&](const auto& app) { heard.push_back("launch " + app.localizedName); });
    auto terminated =
        workspace.observeTerminate([&](const auto& app) { heard.push_back("terminate " + app.localizedName); });

    workspace.launch({"com.example.editor", "Editor", appPid});
    workspace.frontmost = appPid;
    EXPECT_TRUE(heard.empty());
    // The running application can be asked for at once; just the notification waits for the queue.
    EXPECT_EQ("Editor", workspace.frontmostApplication()->localizedName);
    desktop.queue.runPending();
    EXPECT_EQ(std::vector<std::string>{"launch Editor"}, heard);

    workspace.terminate(appPid);
    terminated.reset(); // gone before the queue delivers
    desktop.queue.runPending();
    EXPECT_EQ(std::vector<std::string>{"launch Editor"}, heard);
    EXPECT_TRUE(workspace.runningApplications().empty());
    // The test does not clear frontmost itself, yet a terminated application is no longer
    // answered.
    EXPECT_EQ(std::nullopt, workspace.frontmostApplication());
}

TEST(SimWorkspace, OpenRecordsEachAttemptAndAnswersWhetherItOpened) {
    sim::SimDesktop desktop;
    // Only targets listed here open. The failed attempt is recorded too, and in the order of the
    // calls.
    desktop.workspace.openable = {"https://example.com"};
    EXPECT_FALSE(desktop.workspace.open("/nowhere"));
    EXPECT_TRUE(desktop.workspace.open("https://example.com"));
    EXPECT_EQ((std::vector<std::string>{"/nowhere", "https://example.com"}), desktop.workspace.openAttempts);
}

} // namespace
} // namespace tessadex
