#pragma once
// The real desktop in an X11 session, through xcb. Needs a QApplication.

#include "desktop/desktop.h"
#include "platform/qt/panels.h"
#include "platform/x11/capture.h"
#include "platform/x11/client_list.h"
#include "platform/x11/displays.h"
#include "platform/x11/hotkeys.h"
#include "platform/x11/input.h"
#include "platform/x11/windows.h"
#include "platform/x11/workspace.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace tessadex::desktop {

class LinuxDesktop : public Desktop {
public:
    explicit LinuxDesktop(std::unique_ptr<x11::Connection> connection);
    ~LinuxDesktop() override;

    platform::Platform& platform() override { return platform_; }
    std::string name() const override { return "x11"; }
    // At once: the X server answers every question when it is asked.
    void whenReady(std::function<void()> ready, std::function<void(const std::string&)>) override { ready(); }
    void onServerLost(std::function<void()> handler) override { serverLost_ = std::move(handler); }
    // The X events sent before this call are handled, a drag has seen where the
    // pointer is, with `delayedWork` also the delayed work they started that falls
    // due within a few seconds has run, and the server has taken the requests that
    // work made.
    void sync(bool delayedWork, std::function<void()> done) override;

private:
    // Hands the X events that have arrived to the services.
    void pump(bool queuedOnly);

    std::unique_ptr<x11::Connection> connection_;
    x11::Properties properties_{*connection_};
    x11::ClientList clients_{*connection_, properties_};
    x11::Displays displays_{*connection_, properties_, clients_, queue_, notifications_};
    // The workspace listens to the clients first: an application's launch is
    // announced before the windows it opens with.
    x11::Workspace workspace_;
    x11::Windows windows_{*connection_, properties_, clients_, queue_};
    x11::HotKeys hotkeys_{*connection_, queue_};
    x11::Input input_{*connection_, queue_};
    qt::QtPanels panels_{connection_.get()};
    x11::Capture capture_{*connection_, queue_};
    platform::Platform platform_;

    QSocketNotifier notifier_;
    QMetaObject::Connection beforeBlocking_;
    std::function<void()> serverLost_;
    bool lost_ = false;
};

} // namespace tessadex::desktop
