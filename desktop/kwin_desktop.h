#pragma once
// The real desktop in a Wayland session of KDE Plasma: KWin hosts Tessadex's agent
// script, which reports windows, focus, displays, its global shortcuts' presses and
// the user's window moves, applies frames and keeps our panels above other windows.
// Needs a QApplication on Qt's Wayland platform.

#include "desktop/desktop.h"
#include "platform/wayland/kwin_agent.h"
#include "platform/wayland/kwin_capture.h"
#include "platform/wayland/kwin_displays.h"
#include "platform/wayland/kwin_hotkeys.h"
#include "platform/wayland/kwin_input.h"
#include "platform/wayland/kwin_panels.h"
#include "platform/wayland/kwin_windows.h"
#include "platform/wayland/kwin_workspace.h"

#include <QDBusServiceWatcher>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace tessadex::desktop {

class KWinDesktop : public Desktop {
public:
    KWinDesktop();

    // Loads the agent script at `script` into KWin; on failure says why.
    bool start(const std::string& script, std::string& error);

    platform::Platform& platform() override { return platform_; }
    std::string name() const override { return "kwin"; }
    // Once the agent has told the displays and windows.
    void whenReady(std::function<void()> ready, std::function<void(const std::string&)> failed) override;
    void onServerLost(std::function<void()> handler) override;
    // The agent has handled what KWin told before this call and, with
    // `delayedWork`, the delayed work that falls due within a few seconds has run,
    // KWin has applied the frames it wrote and the shortcuts registered are answered.
    void sync(bool delayedWork, std::function<void()> done) override;

private:
    // What the services are handed to set deadlines and to send the agent commands.
    wayland::Deadline deadlines();
    std::function<void(std::string)> toAgent();
    void handle(const wayland::AgentMessage& message);
    // Runs `done` once the agent has handled every command sent so far, or at a deadline.
    void roundTrip(std::function<void()> done);

    wayland::KWinAgent agent_;
    wayland::KWinDisplays displays_;
    wayland::KWinWindows windows_;
    wayland::KWinWorkspace workspace_;
    wayland::KWinHotKeys hotkeys_;
    wayland::KWinInput input_;
    wayland::KWinPanels panels_;
    wayland::KWinCapture capture_{queue_};
    platform::Platform platform_;

    std::unique_ptr<QDBusServiceWatcher> kwinWatcher_;
    // The pings' deadlines run in its context.
    QObject timers_;
    // Runs once the agent has told its first state.
    std::function<void()> ready_;
    platform::TaskHandle helloDeadline_;
    std::uint64_t nextPing_ = 1;
    // Each ping's completion and its deadline, by number.
    std::map<std::uint64_t, std::pair<std::function<void()>, platform::TaskHandle>> pings_;
};

} // namespace tessadex::desktop
