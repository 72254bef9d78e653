#pragma once
// One running program per user and X display: the first listens on a local socket;
// a later start asks it to reopen (it shows its settings window) and ends, so two
// programs never compete for the same key grabs. The socket lives in
// $XDG_RUNTIME_DIR, or in a private folder under /tmp named for the user id, and
// only this user may connect to it.
//
// A request is one line; the running program answers each with one line:
//   "reopen" → "ok"       show the settings window (a second start sends it)
//   "sync"   → "synced"   once the program has caught up with the desktop, so that
//                          scripts and tests can wait for it instead of guessing
//   "sync events" → "synced"  once the X events so far are handled, before the
//                          delayed work they start (a debounced save) runs
// Anything else, or a line longer than a request can be, ends the connection.

#include <QByteArray>
#include <QLocalServer>
#include <QString>

#include <functional>
#include <optional>

namespace tessadex::qt {

class SingleInstance {
public:
    enum class Claim {
        first,           // no other program runs: this one now listens
        reopenedRunning, // the running program was asked to reopen, and answered
        unanswered,      // a program listens but did not answer
    };

    static constexpr const char* reopenRequest = "reopen\n";
    static constexpr const char* reopenAnswer = "ok\n";
    static constexpr const char* syncRequest = "sync\n";
    static constexpr const char* syncEventsRequest = "sync events\n";
    static constexpr const char* syncAnswer = "synced\n";
    // How long either side waits for the other.
    static constexpr int deadlineMs = 3000;

    // The socket's file name for an X display name (":1", "host:10.0"): the screen
    // number is left out, as every screen belongs to the same display.
    static QString socketName(const QString& display);
    // The folder for the socket, made when needed; none, with the reason, when no
    // private folder can be had.
    static std::optional<QString> socketFolder(QString& error);

    explicit SingleInstance(QString socketPath) : socketPath_(std::move(socketPath)) {}

    // Asks a running program to reopen; with none running (a socket left by one that
    // crashed included) starts listening.
    Claim claim(QString& error);
    // Runs for each reopen request once this program listens.
    void onReopen(std::function<void()> handler) { reopen_ = std::move(handler); }
    // Runs for each sync request; the answer goes once the handler calls `done`.
    enum class SyncDepth { events, delayedWork };
    using SyncHandler = std::function<void(SyncDepth depth, std::function<void()> done)>;
    void onSync(SyncHandler handler) { sync_ = std::move(handler); }

private:
    void serve(QLocalSocket* client);

    QString socketPath_;
    QLocalServer server_;
    std::function<void()> reopen_;
    SyncHandler sync_;
};

} // namespace tessadex::qt
