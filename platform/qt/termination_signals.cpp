/*
 * Brings SIGTERM and SIGINT to the main loop through a pipe that the notifier watches. The pipe
 * belongs to the whole process, so only one TerminationSignals may exist at a time.
 */
#include "platform/qt/termination_signals.h"

#include "platform/qt/diagnostics.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tessadex::qt {

namespace {

// The pipe the handler writes to: [0] read by the loop, [1] written by the handler.
int wakeup[2] = {-1, -1};

extern "C" void onSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeup[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> handler) : handler_(std::move(handler)) {
    if (::pipe2(wakeup, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCDebug(tessadexDiagnostics, "cannot watch for SIGTERM and SIGINT: no pipe");
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(wakeup[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        // Empties the pipe, so signals that pile up before the loop runs lead to one call.
        while (::read(wakeup[0], bytes, sizeof bytes) > 0) {}
        handler_();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // Default handling returns before the pipe closes, so no signal writes to a closed descriptor.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    notifier_.reset();
    for (int& fd : wakeup) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

} // namespace tessadex::qt
