#pragma once
// Running applications as the window manager shows them: the processes that own
// managed windows, named by their WM_CLASS class. An application launches when its
// process's first window appears and terminates when its last window goes.

#include "platform/main_queue.h"
#include "platform/workspace.h"
#include "platform/x11/client_list.h"

#include <functional>

namespace tessadex::x11 {

class Workspace : public platform::Workspace {
public:
    // `activate` brings this program's own windows to the front.
    Workspace(Connection& connection, Properties& properties, ClientList& clients, platform::MainQueue& queue,
              std::function<void()> activate);

    std::vector<platform::RunningApplication> runningApplications() const override;
    std::optional<platform::RunningApplication> frontmostApplication() const override;
    std::optional<platform::RunningApplication> runningApplication(platform::Pid pid) const override;
    platform::Subscription observeLaunch(std::function<void(const platform::RunningApplication&)> handler) override;
    platform::Subscription observeTerminate(std::function<void(const platform::RunningApplication&)> handler) override;
    // Opens it with xdg-open (platform/posix/open_location.h).
    bool open(const std::string& location) override;
    // _NET_WM_NAME of the window manager's _NET_SUPPORTING_WM_CHECK window.
    std::optional<std::string> windowManagerName() const override;
    platform::Pid ownProcess() const override;
    void beep() override;
    void activateIgnoringOtherApps() override { activate_(); }

private:
    void clientsChanged(const std::vector<Client>& added, const std::vector<Client>& removed);

    Connection& connection_;
    Properties& properties_;
    ClientList& clients_;
    platform::MainQueue& queue_;
    std::function<void()> activate_;
    // Delivered on the main queue.
    platform::Subscribers<const platform::RunningApplication&> launchObservers_;
    platform::Subscribers<const platform::RunningApplication&> terminateObservers_;
};

} // namespace tessadex::x11
