/*
 * Connects the program's services to an agent script in KWin: messages come in through one
 * handler, commands go out through the agent. The handler lets displays, windows, hotkeys and
 * input take a message before it completes a wait, so a callback finds them up to date. Waits are
 * for the first hello or for numbered pings, and each has a deadline, so a lost answer cannot hold
 * a caller for ever. A sync puts one ping before the queued work and one after it.
 */
#include "desktop/kwin_desktop.h"

#include "platform/qt/diagnostics.h"
#include "platform/wayland/deadline.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QScreen>

#include <unistd.h>

#include <utility>
#include <variant>

namespace tessadex::desktop {

namespace {

// The agent answers a ping within milliseconds; a sync never waits longer than this
// for one that is lost.
constexpr double pingWait = 5.0;
// KWin runs a loaded script at once; a slow machine with sanitizers needs a moment.
constexpr double helloWait = 10.0;
// Long enough for a rule's placement passes, the debounced save and the arrange
// after a display change.
constexpr double delayedWorkHorizon = 5.0;

// The displays get this as a function, not a list, so Qt's screens can be read afresh at each
// call.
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

// The timers' context is declared after the services and does not exist yet while they are made,
// so the deadline function they receive must not be called from their constructors.
KWinDesktop::KWinDesktop()
    : agent_(QDBusConnection::sessionBus(), [this](const wayland::AgentMessage& message) { handle(message); }),
      displays_(notifications_, qtOutputs), windows_(queue_, deadlines(), toAgent(), ::getpid()),
      workspace_(windows_, queue_, activateOwnWindows),
      hotkeys_(QDBusConnection::sessionBus(), queue_, deadlines(), toAgent()),
      panels_(
          [this](std::string command, std::function<void()> handled) {
              // The ping goes out after the command, so its answer shows the command was handled.
              // At the deadline the callback runs too, without that proof.
              agent_.send(std::move(command));
              roundTrip(std::move(handled));
          },
          ::getpid()),
      platform_{displays_, queue_,   notifications_, files_,  preferences_, clock_,  windows_,    workspace_,
                hotkeys_,  updates_, input_,         panels_, capture_,     alerts_, statusItem_, shell_} {}

bool KWinDesktop::start(const std::string& script, std::string& error) {
    // Qt may hear of an output after the agent told of it.
    const auto follow = [this](QScreen* screen) {
        // With timers_ as context, Qt drops these connections when the desktop is destroyed,
        // before the lambda could use a dead object.
        QObject::connect(screen, &QScreen::geometryChanged, &timers_, [this] { displays_.outputsChanged(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) follow(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &timers_, [this, follow](QScreen* screen) {
        follow(screen);
        displays_.outputsChanged();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &timers_, [this] { displays_.outputsChanged(); });
    return agent_.start(script, error);
}

void KWinDesktop::whenReady(std::function<void()> ready, std::function<void(const std::string&)> failed) {
    // A hello handled before this call is not remembered, so the callbacks have to be in place
    // before the first one is handled.
    ready_ = std::move(ready);
    helloDeadline_ = wayland::deadline(timers_, helloWait, [this, failed = std::move(failed)] {
        // Taking ready_ out makes the two outcomes exclusive: after a failure, a late hello finds
        // nothing to run.
        if (std::exchange(ready_, nullptr)) failed("the agent script in KWin did not report to Tessadex");
    });
}

void KWinDesktop::onServerLost(std::function<void()> handler) {
    // A second call replaces the watcher and with it the earlier handler.
    kwinWatcher_ = std::make_unique<QDBusServiceWatcher>(QStringLiteral("org.kde.KWin"), QDBusConnection::sessionBus(),
                                                         QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(kwinWatcher_.get(), &QDBusServiceWatcher::serviceUnregistered, [handler = std::move(handler)] {
        qCDebug(tessadexDiagnostics, "KWin has left the session bus");
        handler();
    });
}

wayland::Deadline KWinDesktop::deadlines() {
    return [this](double seconds, std::function<void()> work) {
        return wayland::deadline(timers_, seconds, std::move(work));
    };
}

std::function<void(std::string)> KWinDesktop::toAgent() {
    return [this](std::string command) { agent_.send(std::move(command)); };
}

void KWinDesktop::handle(const wayland::AgentMessage& message) {
    displays_.handle(message);
    windows_.handle(message);
    hotkeys_.handle(message);
    input_.handle(message);
    if (std::holds_alternative<wayland::Hello>(message)) {
        if (helloDeadline_) helloDeadline_->cancel();
        if (auto ready = std::exchange(ready_, nullptr)) ready();
    }
    if (const auto* pong = std::get_if<wayland::Pong>(&message)) {
        // A pong that comes after its deadline finds no entry and is ignored.
        if (const auto found = pings_.find(pong->seq); found != pings_.end()) {
            // Moved out and erased before the call, because the callback may start another ping
            // and so change the map.
            auto [done, deadline] = std::move(found->second);
            pings_.erase(found);
            deadline->cancel();
            done();
        }
    }
}

void KWinDesktop::roundTrip(std::function<void()> done) {
    const std::uint64_t seq = nextPing_++;
    auto late = wayland::deadline(timers_, pingWait, [this, seq] {
        const auto found = pings_.find(seq);
        if (found == pings_.end()) return;
        qCDebug(tessadexDiagnostics, "the KWin agent did not answer a ping in time");
        auto unanswered = std::move(found->second.first);
        pings_.erase(found);
        unanswered();
    });
    // Stored before the ping is sent, so that its answer finds the entry.
    pings_.emplace(seq, std::make_pair(std::move(done), std::move(late)));
    agent_.send(wayland::pingCommand(seq));
}

void KWinDesktop::sync(bool delayedWork, std::function<void()> done) {
    // Without delayed work the horizon is zero.
    const double horizon = delayedWork ? delayedWorkHorizon : 0.0;
    // Each step starts only when the one before has finished: a ping, the queue, the frames
    // written, the shortcuts answered. The last ping covers commands sent in the meantime. If both
    // pings are lost, they add about ten seconds.
    roundTrip([this, horizon, done = std::move(done)]() mutable {
        queue_.whenSettled(horizon, [this, done = std::move(done)]() mutable {
            windows_.whenWritten([this, done = std::move(done)]() mutable {
                hotkeys_.whenAnswered([this, done = std::move(done)]() mutable { roundTrip(std::move(done)); });
            });
        });
    });
}

} // namespace tessadex::desktop
