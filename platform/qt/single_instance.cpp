/*
 * Lets one running program per socket answer for later starts. A claim first acts as a client: it
 * connects, asks the running program to reopen and waits for the answer. If nobody accepts the
 * connection, it becomes the server instead, and from then on each client's one-line request is
 * handled from the event loop, under a deadline. The socket's name is derived from the display,
 * and its folder is one that belongs to the user's session or is checked to be private.
 */
#include "platform/qt/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tessadex::qt {

namespace {

const QByteArray reopenRequestBytes(SingleInstance::reopenRequest);
const QByteArray reopenAnswerBytes(SingleInstance::reopenAnswer);
const QByteArray syncRequestBytes(SingleInstance::syncRequest);
const QByteArray syncEventsRequestBytes(SingleInstance::syncEventsRequest);
const QByteArray syncAnswerBytes(SingleInstance::syncAnswer);
// Longer than any request: a peer sending more is not one of ours.
constexpr qint64 longestRequest = 16;

} // namespace

QString SingleInstance::socketName(const QString& display) {
    QString name = display;
    const auto colon = name.lastIndexOf(QLatin1Char(':'));
    // The screen number goes, so that all screens of a display share one name: "host.lan:0.1"
    // becomes "host.lan:0". Looking for the dot only after the colon keeps those in the host name.
    if (colon >= 0) {
        const auto dot = name.indexOf(QLatin1Char('.'), colon);
        if (dot >= 0) name.truncate(dot);
    }
    // Only characters that need no care in a path.
    for (QChar& c : name) {
        const bool plain = (c.unicode() < 128 && c.isLetterOrNumber()) || QStringLiteral(":.-_").contains(c);
        if (!plain) c = QLatin1Char('_');
    }
    return QStringLiteral("tessadex-%1.socket").arg(name);
}

std::optional<QString> SingleInstance::socketFolder(QString& error) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) return runtime;
    const std::string folder = "/tmp/tessadex-" + std::to_string(::getuid());
    // A folder that already exists is no error here, but has to pass the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("cannot create %1: %2").arg(QString::fromStdString(folder), std::strerror(errno));
        return std::nullopt;
    }
    // Someone else's folder, or one others can reach, would let them answer for us.
    struct stat info {};
    // lstat does not follow a symbolic link, so a link put in the folder's place is refused. The
    // mask refuses any group or other permission, such as mode 0750.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        error = QStringLiteral("%1 is not a private folder of this user").arg(QString::fromStdString(folder));
        return std::nullopt;
    }
    return QString::fromStdString(folder);
}

SingleInstance::Claim SingleInstance::claim(QString& error) {
    QLocalSocket running;
    running.connectToServer(socketPath_);
    if (running.waitForConnected(deadlineMs)) {
        running.write(reopenRequestBytes);
        // Once connected, somebody is listening, so a failure from here on is unanswered and the
        // socket is left in place.
        if (!running.waitForBytesWritten(deadlineMs)) return Claim::unanswered;
        // The answer may come in pieces; each wait has the full deadline again.
        while (running.bytesAvailable() < reopenAnswerBytes.size() && running.waitForReadyRead(deadlineMs)) {}
        return running.read(reopenAnswerBytes.size()) == reopenAnswerBytes ? Claim::reopenedRunning : Claim::unanswered;
    }

    // Nothing listens: a socket file still there was left by a program that crashed.
    QLocalServer::removeServer(socketPath_);
    // Has to be set before listening, as the socket gets its permissions then.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // Failing to listen still makes this the first instance, with the error set, but one that
    // later starts cannot reach.
    if (!server_.listen(socketPath_)) {
        error = server_.errorString();
        return Claim::first;
    }
    // One signal may stand for several waiting connections, so the loop takes them all.
    QObject::connect(&server_, &QLocalServer::newConnection, [this] {
        while (QLocalSocket* client = server_.nextPendingConnection()) serve(client);
    });
    return Claim::first;
}

void SingleInstance::serve(QLocalSocket* client) {
    // The client belongs to the server until it is done with.
    QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    const auto end = [client] {
        client->abort();
        client->deleteLater();
    };
    // A child of the client, so it goes with it and cannot fire for a deleted one.
    auto* deadline = new QTimer(client);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, client, end);
    deadline->start(deadlineMs);
    QObject::connect(client, &QLocalSocket::readyRead, client, [this, client, deadline, end] {
        // Part of a line is left in the buffer until the rest arrives, the deadline passes or it
        // grows beyond the longest request.
        if (!client->canReadLine()) {
            if (client->bytesAvailable() > longestRequest) end();
            return;
        }
        const QByteArray line = client->readLine(longestRequest + 1);
        if (line == reopenRequestBytes) {
            // Reopening comes before the answer, so a client that reads the answer knows the
            // handler has returned.
            if (reopen_) reopen_();
            client->write(reopenAnswerBytes);
            client->disconnectFromServer();
        } else if ((line == syncRequestBytes || line == syncEventsRequestBytes) && sync_) {
            // Catching up may take longer than a request may wait to be read.
            deadline->stop();
            const auto depth = line == syncRequestBytes ? SyncDepth::delayedWork : SyncDepth::events;
            // The client may hang up and be deleted before the sync is done, hence the guarded
            // pointer.
            sync_(depth, [client = QPointer<QLocalSocket>(client)] {
                if (!client) return;
                client->write(syncAnswerBytes);
                client->disconnectFromServer();
            });
        } else {
            end();
        }
    });
}

} // namespace tessadex::qt
