/*
 * Decides whether this process is the one that keeps running. claim() alternates between taking
 * the lock and asking its holder to reopen, until one of them settles it or the deadline passes.
 * Once the lock is taken, requests reaching the local server go through serve() to the handlers.
 */
#include "platform/qt/instance_guard.h"

#include <chrono>
#include <thread>

namespace tessadex::qt {

InstanceGuard::InstanceGuard(const std::string& folder, std::string_view display)
    : lockPath_(folder + "/" + platform::lockFileName(display)),
      socketPath_(folder + "/" + platform::socketFileName(display)) {}

InstanceGuard::Claim InstanceGuard::claim(std::string& error) {
    using Clock = std::chrono::steady_clock;
    // The steady clock keeps the wait unaffected by changes to the system time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    for (;;) {
        switch (lock_.take(lockPath_, error)) {
        case platform::InstanceLock::Outcome::taken:
            server_.emplace(socketPath_, [this](std::string_view request, LocalServer::Answer answer) {
                serve(request, std::move(answer));
            });
            // Running unreachable would leave commands and a second start unanswered.
            return server_->listen(error) ? Claim::first : Claim::deaf;
        case platform::InstanceLock::Outcome::failed:
            return Claim::failed;
        case platform::InstanceLock::Outcome::heldByAnother:
            break;
        }
        // The holder may be starting and not listen yet, or be ending and release the
        // lock: both are tried again until the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Claim::unanswered;
        // The time left bounds the ask: 1200 ms into the wait, it may take 1800.
        if (const auto answer = platform::ask(socketPath_, "reopen\n", static_cast<int>(left.count()), error)) {
            if (*answer == "ok") return Claim::reopenedRunning;
            // Any other answer ends the claim at once; only a missing answer is tried again.
            error = socketPath_ + " answered reopen with " + *answer;
            return Claim::unanswered;
        }
        // Keeps the loop from spinning when ask() fails at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void InstanceGuard::serve(std::string_view request, LocalServer::Answer answer) {
    // Answered with ok even when no reopen handler is set.
    if (request == "reopen") {
        if (reopen_) reopen_();
        answer("ok");
    } else if ((request == "sync" || request == "sync events") && sync_) {
        // The callback holds its own copy of answer, so the handler may call it after serve() has
        // returned.
        sync_(request == "sync" ? SyncDepth::delayedWork : SyncDepth::events, [answer] { answer("synced"); });
    } else if (command_) {
        command_(request, [answer](std::string text) { answer(std::move(text)); });
    } else {
        answer("error: unknown request");
    }
}

} // namespace tessadex::qt
