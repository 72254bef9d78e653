#pragma once
// Serves the program's local socket from Qt's event loop. A connection carries one
// request: a line of at most `requestLimit` bytes, ended by a newline, without
// control characters, sent within `requestDeadlineMs`; it gets one line in answer,
// then the connection ends. A request that is too long, malformed or late gets an
// error answer. Nothing here waits for a peer: a silent or flooding one costs one of
// a few connection slots until its deadline, and connections beyond those, or from
// another user, are closed at once, before a byte is read. A long answer goes out as the
// peer reads it, until the answer's deadline. When listening stops (no
// descriptor left, the socket broken) the server listens again.

#include "platform/posix/local_socket.h"

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessadex::qt {

class LocalServer {
public:
    static constexpr std::size_t requestLimit = platform::requestLimit;
    static constexpr std::size_t connectionLimit = 16;
    static constexpr int requestDeadlineMs = 3000;
    // Some requests wait for the program to catch up with the desktop, which includes
    // delayed work due within 5 s.
    static constexpr int answerDeadlineMs = 20000;

    // Sends the answer line (without its newline) and ends the connection; calls after
    // the first, or after the connection ended, do nothing.
    using Answer = std::function<void(std::string_view line)>;
    using Handler = std::function<void(std::string_view request, Answer answer)>;

    LocalServer(std::string path, Handler handler);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Starts listening; false, with the reason, when it cannot.
    bool listen(std::string& error);

private:
    struct Connection;

    void acceptAll();
    void shedOne();
    void pauseThen(void (LocalServer::*retry)());
    void resumeAccepting();
    void listenAgain();
    void read(const std::shared_ptr<Connection>& reading);
    void finish(Connection& connection, std::string_view line);
    // Sends what the peer takes now of the answer; true once all is sent or the peer is gone.
    bool sendSome(Connection& connection);
    void drop(Connection& connection);

    std::string path_;
    Handler handler_;
    platform::UniqueFd listener_;
    std::unique_ptr<QSocketNotifier> acceptor_;
    // Held so that a connection can still be accepted and closed when the process has
    // no other descriptor left, instead of staying queued.
    platform::UniqueFd spare_;
    QTimer retry_;
    void (LocalServer::*retryAction_)() = &LocalServer::resumeAccepting;
    std::vector<std::shared_ptr<Connection>> connections_;
    // Connections that have ended, deleted once their signals have returned.
    std::vector<std::shared_ptr<Connection>> ended_;
    QTimer reap_;
};

} // namespace tessadex::qt
