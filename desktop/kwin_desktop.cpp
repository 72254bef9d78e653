#include "desktop/kwin_desktop.h"

#include "platform/qt/diagnostics.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <unistd.h>

#include <variant>

namespace tessadex::desktop {

namespace {

// The agent answers a ping within milliseconds; a sync never waits longer than this
// for one that is lost.
constexpr double pingWait = 5.0;
// KWin runs a loaded script at once; a slow machine with sanitizers needs a moment.
constexpr int helloWaitMs = 10000;
// Long enough for a rule's placement passes, the debounced save and the arrange
// after a display change.
constexpr double delayedWorkHorizon = 5.0;

std::vector<wayland::OutputIdentity> qtOutputs() {
    std::vector<wayland::OutputIdentity> outputs;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect frame = screen->geometry();
        outputs.push_back({Rect{double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())},
                           screen->name().toStdString(), screen->manufacturer().toStdString(),
                           screen->model().toStdString(), screen->serialNumber().toStdString()});
    }
    return outputs;
}

} // namespace

KWinDesktop::KWinDesktop()
    : agent_(QDBusConnection::sessionBus(), [this](const wayland::AgentMessage& message) { handle(message); }),
      displays_(notifications_, qtOutputs),
      windows_(
          queue_, [this](std::string command) { agent_.send(std::move(command)); }, ::getpid()),
      workspace_(windows_, queue_, activateOwnWindows), platform_{displays_,    queue_,   notifications_, files_,
                                                                  preferences_, clock_,   windows_,       workspace_,
                                                                  hotkeys_,     updates_, input_,         panels_,
                                                                  capture_,     alerts_,  statusItem_,    shell_} {}

bool KWinDesktop::start(const std::string& script, std::string& error) {
    if (!agent_.start(script, error)) return false;
    // The system starts from what the agent tells first: the displays and windows.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(helloWaitMs);
    started_ = [&loop] { loop.quit(); };
    loop.exec();
    started_ = nullptr;
    if (!greeted_) error = "the agent script did not report to Tessadex";
    return greeted_;
}

void KWinDesktop::onServerLost(std::function<void()> handler) {
    kwinWatcher_ = std::make_unique<QDBusServiceWatcher>(QStringLiteral("org.kde.KWin"), QDBusConnection::sessionBus(),
                                                         QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(kwinWatcher_.get(), &QDBusServiceWatcher::serviceUnregistered, [handler = std::move(handler)] {
        qCDebug(tessadexDiagnostics, "KWin has left the session bus");
        handler();
    });
}

void KWinDesktop::handle(const wayland::AgentMessage& message) {
    displays_.handle(message);
    windows_.handle(message);
    if (std::holds_alternative<wayland::Hello>(message)) {
        greeted_ = true;
        if (started_) started_();
    }
    if (const auto* pong = std::get_if<wayland::Pong>(&message)) {
        if (const auto found = pings_.find(pong->seq); found != pings_.end()) {
            auto done = std::move(found->second);
            pings_.erase(found);
            done();
        }
    }
}

void KWinDesktop::roundTrip(std::function<void()> done) {
    const std::uint64_t seq = nextPing_++;
    pings_.emplace(seq, std::move(done));
    agent_.send(wayland::pingCommand(seq));
    queue_.postAfter(pingWait, [this, seq] {
        const auto found = pings_.find(seq);
        if (found == pings_.end()) return;
        qCDebug(tessadexDiagnostics, "the KWin agent did not answer a ping in time");
        auto late = std::move(found->second);
        pings_.erase(found);
        late();
    });
}

void KWinDesktop::sync(bool delayedWork, std::function<void()> done) {
    const double horizon = delayedWork ? delayedWorkHorizon : 0.0;
    roundTrip([this, horizon, done = std::move(done)]() mutable {
        queue_.whenSettled(horizon, [this, done = std::move(done)]() mutable {
            windows_.whenWritten([this, done = std::move(done)]() mutable { roundTrip(std::move(done)); });
        });
    });
}

} // namespace tessadex::desktop
