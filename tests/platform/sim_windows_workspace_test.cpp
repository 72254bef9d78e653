// The simulated windows and workspace behave as the system expects of a
// desktop: these are what the other subsystems' tests stand on.

#include "platform/sim/sim_desktop.h"

#include "support/frames_answered.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessadex {
namespace {

using platform::WindowId;

constexpr platform::Pid appPid = 42;

// The reference is bound to a member of the desktop, so the desktop has to be declared first.
struct SimWindowsTest : ::testing::Test {
    sim::SimDesktop desktop;
    sim::SimWindows& windows = desktop.windows;
};

TEST_F(SimWindowsTest, OpeningsAndClosingsAreToldOnTheMainQueueWhileSubscribed) {
    std::vector<std::string> heard;
    auto opened = windows.observeWindowCreated(
        [&](const platform::Window& window) { heard.push_back("opened " + std::to_string(window.id)); });
    auto closed = windows.observeWindowClosed([&](WindowId id) { heard.push_back("closed " + std::to_string(id)); });
    const WindowId window = windows.open(appPid, {0, 0, 100, 100});
    // The window is closed before anything is delivered. Its opening is still told, and told
    // before its closing.
    windows.close(window);
    EXPECT_TRUE(heard.empty()) << "told later, not inside open and close";
    desktop.queue.runPending();
    const std::string id = std::to_string(window);
    EXPECT_EQ((std::vector<std::string>{"opened " + id, "closed " + id}), heard);

    // Only the opening subscription ends. The list stays at its two entries although another
    // window opens.
    opened.reset();
    windows.open(appPid, {0, 0, 100, 100});
    desktop.queue.runPending();
    EXPECT_EQ(2u, heard.size()) << "no longer subscribed";
}

TEST_F(SimWindowsTest, ANewWindowMayGetAClosedOnesId) {
    const WindowId first = windows.open(appPid, {0, 0, 100, 100});
    const WindowId second = windows.open(appPid, {0, 0, 100, 100});
    EXPECT_NE(first, second);
    windows.close(first);
    // The freed id goes to the next window, here one of process 7. Code that remembers windows by
    // id therefore has to forget an id when its window closes.
    EXPECT_EQ(first, windows.open(7, {0, 0, 50, 50}));
    EXPECT_EQ(7, windows.window(first)->pid);
}

TEST_F(SimWindowsTest, RefusedFramesAreLoggedButChangeNothing) {
    const WindowId window = windows.open(appPid, {0, 0, 500, 500});
    windows.refusesFrames.insert(appPid);
    // One answer comes back for the one frame asked. It is false, the request is still logged, and
    // the window keeps its old frame.
    EXPECT_EQ(std::vector<bool>{false}, testing_support::framesAnswered(windows, {{window, {10, 10, 500, 500}}}));
    EXPECT_EQ((std::vector<Rect>{Rect{10, 10, 500, 500}}), windows.framesAskedOf(window));
    EXPECT_EQ(std::optional<Rect>(Rect{0, 0, 500, 500}), windows.frameOf(window));
}

TEST_F(SimWindowsTest, ALateFrameIsTakenButNotToldSo) {
    const WindowId window = windows.open(appPid, {0, 0, 500, 500});
    windows.confirmsLate.insert(appPid);
    // The answer is false although the window does take the frame, so a false answer is no proof
    // that the window stayed where it was.
    EXPECT_EQ(std::vector<bool>{false}, testing_support::framesAnswered(windows, {{window, {10, 10, 500, 500}}}));
    EXPECT_EQ(std::optional<Rect>(Rect{10, 10, 500, 500}), windows.frameOf(window));
}

// ---- workspace -------------------------------------------------------------------

TEST(SimWorkspace, LaunchAndTerminateNotifyCurrentObserversOnTheMainQueue) {
    sim::SimDesktop desktop;
    auto& workspace = desktop.workspace;
    std::vector<std::string> heard;
    // Kept until the end of the test, since the subscription lasts no longer than its handle. Both
    // callbacks refer to the list above, which outlives them.
    const auto launched =
        workspace.observeLaunch([&](const auto& app) { heard.push_back("launch " + app.localizedName); });
    auto terminated =
        workspace.observeTerminate([&](const auto& app) { heard.push_back("terminate " + app.localizedName); });

    workspace.launch({"com.example.editor", "Editor", appPid});
    workspace.frontmost = appPid;
    EXPECT_TRUE(heard.empty());
    // The application counts as running before the queue has delivered its launch.
    EXPECT_EQ("Editor", workspace.frontmostApplication()->localizedName);
    desktop.queue.runPending();
    EXPECT_EQ(std::vector<std::string>{"launch Editor"}, heard);

    workspace.terminate(appPid);
    // The termination has already been reported when this handle goes, and its callback must still
    // not run. The launch entry remains the only one.
    terminated.reset(); // gone before the queue delivers
    desktop.queue.runPending();
    EXPECT_EQ(std::vector<std::string>{"launch Editor"}, heard);
    EXPECT_TRUE(workspace.runningApplications().empty());
    EXPECT_EQ(std::nullopt, workspace.frontmostApplication());
}

TEST(SimWorkspace, OpenRecordsEachAttemptAndAnswersWhetherItOpened) {
    sim::SimDesktop desktop;
    desktop.workspace.openable = {"https://example.com"};
    // A target that is not listed as openable answers false but leaves its entry in the log like
    // the other.
    EXPECT_FALSE(desktop.workspace.open("/nowhere"));
    EXPECT_TRUE(desktop.workspace.open("https://example.com"));
    EXPECT_EQ((std::vector<std::string>{"/nowhere", "https://example.com"}), desktop.workspace.openAttempts);
}

} // namespace
} // namespace tessadex
