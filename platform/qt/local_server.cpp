#include "platform/qt/local_server.h"

#include "platform/qt/diagnostics.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessadex::qt {

namespace {

// How long accepting rests after the system refused a connection for want of
// resources, or listening failed, before it tries again.
constexpr int retryMs = 250;

bool isMalformed(std::string_view request) {
    return std::any_of(request.begin(), request.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

} // namespace

struct LocalServer::Connection {
    explicit Connection(platform::UniqueFd socket) : fd(std::move(socket)), notifier(fd.get(), QSocketNotifier::Read) {}

    platform::UniqueFd fd; // first, so that it closes after the notifier that watches it is gone
    std::string buffer;
    bool asked = false; // the whole request arrived; the handler answers it
    QSocketNotifier notifier;
    QTimer deadline;
    // The part of a long answer the peer has not taken yet, sent as it reads.
    std::string unsent;
    std::unique_ptr<QSocketNotifier> writer;
};

LocalServer::LocalServer(std::string path, Handler handler) : path_(std::move(path)), handler_(std::move(handler)) {
    retry_.setSingleShot(true);
    reap_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, [this] { (this->*retryAction_)(); });
    // Ended connections are deleted outside of their own notifier's signal.
    QObject::connect(&reap_, &QTimer::timeout, [this] { ended_.clear(); });
}

LocalServer::~LocalServer() {
    connections_.clear();
    ended_.clear();
    if (listener_) ::unlink(path_.c_str());
}

bool LocalServer::listen(std::string& error) {
    listener_ = platform::listenAt(path_, error);
    if (!listener_) return false;
    acceptor_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    QObject::connect(acceptor_.get(), &QSocketNotifier::activated, [this] { acceptAll(); });
    if (!spare_) spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    return true;
}

void LocalServer::acceptAll() {
    for (;;) {
        platform::UniqueFd socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket) {
            switch (errno) {
            case EAGAIN:
                return;
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EMFILE:
            case ENFILE:
                shedOne();
                return;
            case ENOBUFS:
            case ENOMEM:
                pauseThen(&LocalServer::resumeAccepting);
                return;
            default:
                qCDebug(tessadexDiagnostics, "the local socket stopped accepting (%s); listening again",
                        std::strerror(errno));
                pauseThen(&LocalServer::listenAgain);
                return;
            }
        }
        // Another user's connection, or one beyond the slots, ends here, unread.
        if (!platform::peerIsThisUser(socket.get()) || connections_.size() >= connectionLimit) continue;
        auto connection = std::make_shared<Connection>(std::move(socket));
        Connection* raw = connection.get();
        QObject::connect(&raw->notifier, &QSocketNotifier::activated,
                         [this, weak = std::weak_ptr<Connection>(connection)] {
                             if (const auto reading = weak.lock()) read(reading);
                         });
        raw->deadline.setSingleShot(true);
        QObject::connect(&raw->deadline, &QTimer::timeout, [this, raw] {
            if (raw->writer) return drop(*raw); // a peer that does not read its answer
            finish(*raw, raw->asked ? "error: no answer in time" : "error: no request in time");
        });
        raw->deadline.start(requestDeadlineMs);
        connections_.push_back(std::move(connection));
    }
}

void LocalServer::shedOne() {
    // The waiting peer is accepted on the spare descriptor and closed at once, so it
    // learns now instead of waiting in the queue; the next one comes with the next
    // round of the event loop.
    if (spare_) {
        spare_.reset();
        const int refused = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (refused >= 0) ::close(refused);
        spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    if (!spare_) pauseThen(&LocalServer::resumeAccepting);
}

void LocalServer::pauseThen(void (LocalServer::*retry)()) {
    if (acceptor_) acceptor_->setEnabled(false);
    retryAction_ = retry;
    retry_.start(retryMs);
}

void LocalServer::resumeAccepting() { acceptor_->setEnabled(true); }

void LocalServer::listenAgain() {
    acceptor_.reset();
    listener_.reset();
    std::string error;
    if (!listen(error)) {
        qCDebug(tessadexDiagnostics, "%s", error.c_str());
        pauseThen(&LocalServer::listenAgain);
    }
}

void LocalServer::read(const std::shared_ptr<Connection>& reading) {
    Connection& connection = *reading;
    char chunk[1024];
    for (;;) {
        const std::size_t room = std::min(sizeof chunk, requestLimit + 1 - connection.buffer.size());
        const auto got = ::recv(connection.fd.get(), chunk, room, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) drop(connection);
            return;
        }
        if (got == 0) {
            if (connection.buffer.empty())
                drop(connection);
            else
                finish(connection, "error: the request ends without a newline");
            return;
        }
        connection.buffer.append(chunk, static_cast<std::size_t>(got));
        const auto end = connection.buffer.find('\n');
        if (end != std::string::npos) {
            // One request per connection: whatever follows it is not read.
            const std::string request = connection.buffer.substr(0, end);
            if (isMalformed(request)) {
                finish(connection, "error: a request is one line of text");
                return;
            }
            connection.asked = true;
            connection.notifier.setEnabled(false);
            connection.deadline.start(answerDeadlineMs);
            handler_(request, [this, weak = std::weak_ptr<Connection>(reading)](std::string_view line) {
                if (const auto answered = weak.lock()) finish(*answered, line);
            });
            return;
        }
        if (connection.buffer.size() > requestLimit) {
            finish(connection, "error: a request is at most " + std::to_string(requestLimit) + " bytes");
            return;
        }
    }
}

void LocalServer::finish(Connection& connection, std::string_view line) {
    if (connection.writer) return; // answered already
    connection.unsent = std::string(line) + '\n';
    connection.notifier.setEnabled(false);
    if (sendSome(connection)) return drop(connection);
    // A long answer, such as the status of many zones, goes out as the peer reads it,
    // until the answer's deadline.
    connection.writer = std::make_unique<QSocketNotifier>(connection.fd.get(), QSocketNotifier::Write);
    QObject::connect(connection.writer.get(), &QSocketNotifier::activated, [this, &connection] {
        if (sendSome(connection)) drop(connection);
    });
    connection.deadline.start(answerDeadlineMs);
}

bool LocalServer::sendSome(Connection& connection) {
    for (;;) {
        const auto sent = ::send(connection.fd.get(), connection.unsent.data(), connection.unsent.size(),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        // A peer that has gone gets nothing more.
        if (sent < 0) return errno != EAGAIN;
        connection.unsent.erase(0, static_cast<std::size_t>(sent));
        if (connection.unsent.empty()) return true;
    }
}

void LocalServer::drop(Connection& connection) {
    const auto found =
        std::find_if(connections_.begin(), connections_.end(), [&](const auto& c) { return c.get() == &connection; });
    if (found == connections_.end()) return;
    connection.notifier.setEnabled(false);
    if (connection.writer) connection.writer->setEnabled(false);
    connection.deadline.stop();
    connection.fd.reset();
    ended_.push_back(std::move(*found));
    connections_.erase(found);
    reap_.start(0);
}

} // namespace tessadex::qt
