#pragma once
// Running applications under KWin: the processes that own application windows, named
// by their desktop entry or window class. An application launches when its
// process's first window appears and terminates when its last window goes.

#include "platform/main_queue.h"
#include "platform/wayland/kwin_windows.h"
#include "platform/workspace.h"

#include <functional>

namespace tessadex::wayland {

class KWinWorkspace : public platform::Workspace {
public:
    // `activate` brings this program's own windows to the front.
    KWinWorkspace(KWinWindows& windows, platform::MainQueue& queue, std::function<void()> activate);

    std::vector<platform::RunningApplication> runningApplications() const override;
    std::optional<platform::RunningApplication> frontmostApplication() const override;
    std::optional<platform::RunningApplication> runningApplication(platform::Pid pid) const override;
    platform::Subscription observeLaunch(std::function<void(const platform::RunningApplication&)> handler) override;
    platform::Subscription observeTerminate(std::function<void(const platform::RunningApplication&)> handler) override;
    bool open(const std::string& location) override;
    std::optional<std::string> windowManagerName() const override { return "KWin"; }
    platform::Pid ownProcess() const override;
    // Wayland gives an ordinary client no bell.
    void beep() override {}
    void activateIgnoringOtherApps() override { activate_(); }

private:
    void openedOrClosed(const KWinWindows::Known& window, bool opened);

    KWinWindows& windows_;
    platform::MainQueue& queue_;
    std::function<void()> activate_;
    platform::Subscribers<const platform::RunningApplication&> launchObservers_;
    platform::Subscribers<const platform::RunningApplication&> terminateObservers_;
};

} // namespace tessadex::wayland
