#include "desktop/linux_desktop.h"

#include "platform/qt/diagnostics.h"

#include <QAbstractEventDispatcher>

namespace tessadex::desktop {

LinuxDesktop::LinuxDesktop(std::unique_ptr<x11::Connection> connection)
    : connection_(std::move(connection)), workspace_(*connection_, properties_, clients_, queue_, activateOwnWindows),
      platform_{displays_, queue_,   notifications_, files_,  preferences_, clock_,  windows_,    workspace_,
                hotkeys_,  updates_, input_,         panels_, capture_,     alerts_, statusItem_, shell_},
      notifier_(connection_->fd(), QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { pump(false); });
    // While the button is held the X events are read at the drag's ticks instead.
    input_.onTick([this] { pump(false); });
    // Replies to our own requests may bring events along; they wait in xcb's queue,
    // where the socket notifier cannot see them.
    beforeBlocking_ = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                       [this] { pump(true); });
    connection_->flush();
}

LinuxDesktop::~LinuxDesktop() { QObject::disconnect(beforeBlocking_); }

void LinuxDesktop::sync(bool delayedWork, std::function<void()> done) {
    // Long enough for a drag's frame write, a rule's placement passes, the debounced
    // save and the arrange after a display change.
    const double horizon = delayedWork ? 5.0 : 0.0;
    connection_->roundTrip();
    pump(true);
    // The drag samples the pointer on a timer: the latest move counts now.
    input_.catchUp();
    queue_.whenSettled(horizon, [this, done = std::move(done)] {
        connection_->roundTrip();
        pump(true);
        done();
    });
}

void LinuxDesktop::pump(bool queuedOnly) {
    if (lost_) return;
    if (connection_->dispatchEvents(queuedOnly)) {
        // A dragged window's frame moves at every step of the drag, each step one
        // more event: they wait for the drag's next tick, so a drag wakes the program
        // at the sampling's pace however fast it goes.
        notifier_.setEnabled(!input_.sampling());
        return;
    }
    lost_ = true;
    notifier_.setEnabled(false);
    qCDebug(tessadexDiagnostics, "the X server has gone away");
    // At once: Qt may notice the loss on its own connection next and end the process.
    if (serverLost_) serverLost_();
}

} // namespace tessadex::desktop
