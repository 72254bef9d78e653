#pragma once
// SIGTERM and SIGINT as an event of the main loop: the signal handler only writes a
// byte to a pipe; the loop reads it and runs the handler like any other task.

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace tessadex::qt {

class TerminationSignals {
public:
    // Installs the signal handlers; `handler` runs on the main loop at each signal.
    explicit TerminationSignals(std::function<void()> handler);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tessadex::qt
