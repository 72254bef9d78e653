#pragma once
// One running program per user and X display. The first takes a lock in the private
// runtime folder, held for its whole run, and listens on a local socket beside it; a
// later start finds the lock taken, asks the running program to reopen (it shows its
// settings window) and ends, so two programs never compete for the same key grabs.
// Nothing at the socket's path can let a second program run: the lock decides.
//
// A request is one line; the running program answers each with one line:
//   "reopen" → "ok"       show the settings window (a second start sends it)
//   "sync"   → "synced"   once the program has caught up with the desktop, so that
//                          scripts and tests can wait for it instead of guessing
//   "sync events" → "synced"  once the X events so far are handled, before the
//                          delayed work they start (a debounced save) runs
// Anything else goes to the command handler, which answers it in one line (an answer
// starting with "error:" when it fails); without a handler it gets such an error.

#include "platform/posix/local_socket.h"
#include "platform/qt/local_server.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessadex::qt {

class InstanceGuard {
public:
    enum class Claim {
        first,           // no other program runs: this one holds the lock
        reopenedRunning, // the running program was asked to reopen, and answered
        unanswered,      // a program holds the lock but did not answer
        failed,          // the lock could not be taken, so another program might run
        deaf,            // the lock is taken but nothing can listen at the socket's place
    };

    // How long a second start waits for the running program to answer.
    static constexpr int deadlineMs = 3000;

    // The lock and the socket for an X display, in `folder`, which must be private.
    InstanceGuard(const std::string& folder, std::string_view display);

    // Takes the lock and listens, or asks the program holding it to reopen. `error`
    // says why on `unanswered` and `failed`, and on `first` when this program cannot
    // listen (it runs; a later start then finds it unanswering and ends).
    Claim claim(std::string& error);
    const std::string& socketPath() const { return socketPath_; }

    // Runs for each reopen request once this program listens.
    void onReopen(std::function<void()> handler) { reopen_ = std::move(handler); }
    // Runs for each sync request; the answer goes once the handler calls `done`.
    enum class SyncDepth { events, delayedWork };
    using SyncHandler = std::function<void(SyncDepth depth, std::function<void()> done)>;
    void onSync(SyncHandler handler) { sync_ = std::move(handler); }
    // Answers every other request: the answer goes once the handler calls `answer`.
    using CommandHandler = std::function<void(std::string_view request, std::function<void(std::string)> answer)>;
    void onCommand(CommandHandler handler) { command_ = std::move(handler); }

private:
    void serve(std::string_view request, LocalServer::Answer answer);

    std::string lockPath_;
    std::string socketPath_;
    platform::InstanceLock lock_;
    std::optional<LocalServer> server_;
    std::function<void()> reopen_;
    SyncHandler sync_;
    CommandHandler command_;
};

} // namespace tessadex::qt
