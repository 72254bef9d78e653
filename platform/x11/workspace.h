#pragma once
// Running applications as the window manager shows them: the processes that own
// managed windows, named by their WM_CLASS class. An application launches when its
// process's first window appears and terminates when its last window goes.

#include "platform/main_queue.h"
#include "platform/workspace.h"
#include "platform/x11/client_list.h"

#include <map>
#include <memory>

namespace tessadex::x11 {

class Workspace : public platform::Workspace {
  public:
    // `activate` brings this program's own windows to the front.
    Workspace(Connection &connection, Properties &properties, ClientList &clients, platform::MainQueue &queue,
              std::function<void()> activate);

    std::vector<platform::RunningApplication> runningApplications() const override;
    std::optional<platform::RunningApplication> frontmostApplication() const override;
    std::optional<platform::RunningApplication> runningApplication(platform::Pid pid) const override;
    platform::WorkspaceToken
    observeLaunch(std::function<void(const platform::RunningApplication &)> handler) override;
    platform::WorkspaceToken
    observeTerminate(std::function<void(const platform::RunningApplication &)> handler) override;
    void removeObserver(platform::WorkspaceToken token) override;
    // Runs xdg-open with the location as its one argument (no shell). True when it
    // exits successfully within a moment, or is still busy handing the location on.
    bool open(const std::string &location) override;
    // _NET_WM_NAME of the window manager's _NET_SUPPORTING_WM_CHECK window.
    std::optional<std::string> windowManagerName() const override;
    void beep() override;
    void activateIgnoringOtherApps() override { activate_(); }

  private:
    using Handler = std::function<void(const platform::RunningApplication &)>;
    void clientsChanged(const std::vector<Client> &added, const std::vector<Client> &removed);
    void notify(const std::map<platform::WorkspaceToken, Handler> &observers,
                const platform::RunningApplication &app);
    // Collects the exit status of a child that outlived the wait in `open`.
    void reapLater(int child);

    Connection &connection_;
    Properties &properties_;
    ClientList &clients_;
    platform::MainQueue &queue_;
    std::function<void()> activate_;
    std::map<platform::WorkspaceToken, Handler> launchObservers_;
    std::map<platform::WorkspaceToken, Handler> terminateObservers_;
    platform::WorkspaceToken next_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tessadex::x11
