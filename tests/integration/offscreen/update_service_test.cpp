// The update component end to end against a feed served on loopback, with a key
// pair made here: real Qt Network, the real window (offscreen, its buttons
// clicked) and a stand-in for the package tool that copies what it is given.

#include "desktop/update_service.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/system_clock.h"
#include "platform/qt/qt_main_queue.h"
#include "support/update_publisher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace tessadex::qt {
namespace {

using testing_support::UpdatePublisher;

// Runs the event loop until `done` holds or the deadline passes.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    // The condition is tested before the deadline on each round, so one that already holds returns
    // true at once. False means time ran out, and callers assert on it.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(milliseconds)) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A small HTTP server: each path answers with its bytes, a truncated body, a body
// that never ends, or nothing at all.
class LoopbackServer {
public:
    // whole and truncated announce the full length first; endless and trickle announce none, so
    // the client learns the size only by counting; silent keeps the connection open without a
    // reply.
    enum class Answer { whole, truncated, endless, silent, trickle };

    LoopbackServer() {
        // No port is given, so the system picks a free one. url() can read it back because
        // listening has begun before the constructor returns.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is drained. The
            // socket is the context of its own handlers, which therefore go when it is deleted.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    // Replaces what the path answered before and leaves other paths alone. The lookup happens per
    // request, so a test can change answers between checks.
    void serve(const std::string& path, std::string body, Answer how = Answer::whole) { paths_[path] = {body, how}; }

private:
    void answer(QTcpSocket* socket) {
        const QByteArray request = socket->readAll();
        const auto line = request.left(request.indexOf("\r\n")).split(' ');
        // The request line splits at spaces: "GET /feed.json HTTP/1.1" gives /feed.json. value(1)
        // yields an empty array when there is no second word.
        const auto it = paths_.find(line.value(1).toStdString());
        if (it == paths_.end()) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return socket->disconnectFromHost();
        }
        const auto& [body, how] = it->second;
        switch (how) {
        case Answer::silent:
            return;
        case Answer::whole:
        case Answer::truncated:
            // The full length is announced in both cases, so a truncated answer breaks its
            // promise: of the 307217 bytes of the fixture's package, 153608 go out.
            // disconnectFromHost() lets written bytes drain before closing.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(static_cast<qint64>(body.size())) + "\r\n\r\n");
            socket->write(body.data(), static_cast<qint64>(how == Answer::whole ? body.size() : body.size() / 2));
            return socket->disconnectFromHost();
        case Answer::endless: {
            // 100 MB without a length, a piece each time the last one is gone.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            // Shared because the lambda is copied into the signal connection while more() below
            // runs the local one; a plain captured integer would give each its own total.
            auto sent = std::make_shared<qint64>(0);
            const auto more = [socket, sent] {
                const QByteArray piece(64 << 10, ' ');
                // 100 << 20 is 104857600 bytes, or 1600 pieces of 64 KiB when each write is taken
                // in full.
                if (*sent >= (100 << 20)) return socket->disconnectFromHost();
                *sent += socket->write(piece);
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
            return more();
        }
        case Answer::trickle: {
            // A byte each 0.3 s, for ever: never silent for long, never done.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            // Owned by the socket, so the ticking ends when the client hangs up and the socket is
            // deleted.
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            return timer->start(300);
        }
        }
    }

    QTcpServer server_;
    std::map<std::string, std::pair<std::string, Answer>> paths_;
};

// The package tool's stand-in: as if installed from the package, it copies the
// package it is given and notes where it found it.
class StandInInstaller : public PackageInstaller {
public:
    // sh -c takes the word after the script as $0, so the last "sh" fills that place and the
    // package path that follows arrives as $1. The && leaves no new 'from' file when the copy
    // fails.
    explicit StandInInstaller(const QString& folder)
        : PackageInstaller({QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("cp \"$1\" '%1/installed.deb' && echo \"$1\" > '%1/from'").arg(folder),
                            QStringLiteral("sh")}) {}
    bool installedFromPackage() const override { return true; }
};

// Members are destroyed from the last up, so the controller and the service go before the queue,
// clock and files the service was built with.
struct UpdateServiceTest : testing::Test {
    QTemporaryDir folder;
    UpdatePublisher publisher;
    LoopbackServer server;
    QtMainQueue queue;
    platform::SystemClock clock;
    platform::PosixFileService files;
    // 307200 filler bytes and 17 of text, 307217 in all.
    const std::string package = std::string(300 << 10, 'p') + "the 0.2.0 package";
    std::unique_ptr<desktop::UpdateService> service;
    std::unique_ptr<platform::UpdaterController> controller;

    void start(const std::string& feedUrl) {
        // Set before the service exists, so a lookup of the configuration folder through this
        // variable lands in the temporary folder, not the user's own.
        qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
        service = std::make_unique<desktop::UpdateService>(
            files, queue, clock, updates::UpdateSource{feedUrl, publisher.publicKeyHex(), "0.1.0"},
            std::make_unique<StandInInstaller>(folder.path()), 1.0);
        controller = service->createStandardController(true);
    }
    // Signs the very string that is served, since a signature covers exact bytes. The signer
    // vouches for the feed; each release carries its own signature field, so a test can pair a
    // good feed with a bad package signature.
    void publish(const std::vector<nlohmann::json>& releases, const UpdatePublisher& signer) {
        const std::string feed = UpdatePublisher::feed(releases);
        server.serve("/feed.json", feed);
        server.serve("/feed.json.sig", signer.sign(feed));
    }
    // Describes the fixture's package whatever /t.deb really serves; the rows with wrong bytes or
    // lengths rest on that.
    nlohmann::json newer() const { return publisher.release("0.2.0", server.url("/t.deb"), package, "Snaps faster."); }

    // The heading is the first label in child order and the message the second. value() gives a
    // null pointer when there are fewer, so both labels must exist.
    QString heading() { return service->window().widget().findChildren<QLabel*>().value(0)->text(); }
    QString message() { return service->window().widget().findChildren<QLabel*>().value(1)->text(); }
    // Hidden buttons do not count, so a non-null result tells which state the window is in, and
    // the tests wait on that.
    QPushButton* button(const QString& text) {
        for (auto* button : service->window().widget().findChildren<QPushButton*>())
            if (button->text() == text && button->isVisible()) return button;
        return nullptr;
    }
    bool installed() const { return QFile::exists(folder.filePath(QStringLiteral("installed.deb"))); }
};

TEST_F(UpdateServiceTest, ANewerSignedReleaseIsOfferedAndTheVerifiedPackageHandedToThePackageTool) {
    publish({newer()}, publisher);
    server.serve("/t.deb", package);
    start(server.url("/feed.json"));
    controller->checkForUpdates();
    // The test has not run the event loop yet: the window has to open at once, not when the feed
    // arrives.
    EXPECT_TRUE(service->window().widget().isVisible());
    ASSERT_TRUE(waitUntil([&] { return button(QStringLiteral("Install")); })) << heading().toStdString();
    EXPECT_EQ("Tessadex 0.2.0 is available", heading());
    EXPECT_TRUE(button(QStringLiteral("Later")));
    EXPECT_TRUE(button(QStringLiteral("Skip This Version")));
    EXPECT_FALSE(installed());

    button(QStringLiteral("Install"))->click();
    // Restart marks the end of download, checks and installation, so the files read below are
    // complete by then.
    ASSERT_TRUE(waitUntil([&] { return button(QStringLiteral("Restart")); })) << message().toStdString();
    EXPECT_EQ("Tessadex 0.2.0 is installed", heading());
    QFile copy(folder.filePath(QStringLiteral("installed.deb")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(package, copy.readAll().toStdString());
    // The package was handed over from a private folder, removed afterwards.
    QFile from(folder.filePath(QStringLiteral("from")));
    ASSERT_TRUE(from.open(QIODevice::ReadOnly));
    const QString path = QString::fromUtf8(from.readAll()).trimmed();
    // The file is named for the release, not for the URL, which ends in /t.deb.
    EXPECT_TRUE(path.endsWith(QStringLiteral("/tessadex_0.2.0_amd64.deb"))) << path.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(UpdateServiceTest, EveryBadAnswerIsRefusedInPlainWordsAndNothingIsInstalled) {
    UpdatePublisher stranger;
    // serve sets up one answer; says is a fragment the message must contain, which leaves the
    // wording around it free.
    struct Row {
        const char* name;
        std::function<void()> serve;
        const char* says;
    };
    // The server is shared, so a row inherits the paths earlier ones set: the silent row replaces
    // only the feed, and the last row publishes again in place of the trickling one.
    const std::vector<Row> rows{
        {"feed signed by a stranger", [&] { publish({newer()}, stranger); }, "not signed by Tessadex"},
        {"package signed by a stranger",
         [&] {
             auto release = newer();
             // The feed is signed with the right key and the served bytes match the release, so
             // this signature is the one thing wrong.
             release["signature"] = stranger.sign(package);
             publish({release}, publisher);
             server.serve("/t.deb", package);
         },
         "not signed by Tessadex"},
        {"wrong hash",
         [&] {
             publish({newer()}, publisher);
             // As long as the announced package, so a length check passes and the hash is what
             // fails.
             server.serve("/t.deb", std::string(package.size(), 'x'));
         },
         "checksum"},
        {"truncated download",
         [&] {
             publish({newer()}, publisher);
             server.serve("/t.deb", package, LoopbackServer::Answer::truncated);
         },
         "stopped sending the download"},
        {"short download",
         [&] {
             publish({newer()}, publisher);
             // 307207 bytes under a Content-Length that agrees: the transfer itself is complete,
             // and only comparison with the release shows that 10 are missing.
             server.serve("/t.deb", package.substr(10));
         },
         "incomplete"},
        {"oversized download",
         [&] {
             publish({newer()}, publisher);
             server.serve("/t.deb", package + "more");
         },
         "larger than announced"},
        {"older version", [&] { publish({publisher.release("0.0.9", server.url("/t.deb"), package)}, publisher); },
         "is the newest version"},
        {"equal version", [&] { publish({publisher.release("0.1.0", server.url("/t.deb"), package)}, publisher); },
         "is the newest version"},
        {"server never answers", [&] { server.serve("/feed.json", "", LoopbackServer::Answer::silent); },
         "did not answer in time"},
        {"100 MB feed", [&] { server.serve("/feed.json", "", LoopbackServer::Answer::endless); }, "larger than"},
        {"a byte at a time", [&] { server.serve("/feed.json", "", LoopbackServer::Answer::trickle); },
         "did not answer in time"},
        {"plain HTTP elsewhere",
         [&] {
             auto release = newer();
             // The rows above use plain HTTP on loopback and get through, so the host makes this
             // one invalid. It is changed before publish() so that the feed's signature still
             // fits.
             release["url"] = "http://updates.example/t.deb";
             publish({release}, publisher);
         },
         "not valid"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.serve();
        start(server.url("/feed.json"));
        controller->checkForUpdates();
        // A bad feed, or one with nothing newer, ends at Close. A bad package shows only after its
        // download, so those rows reach Install first and need the click.
        ASSERT_TRUE(waitUntil([&] { return button(QStringLiteral("Close")) || button(QStringLiteral("Install")); }));
        if (auto* install = button(QStringLiteral("Install"))) {
            install->click();
            ASSERT_TRUE(waitUntil([&] { return button(QStringLiteral("Close")); }));
        }
        EXPECT_TRUE(message().contains(QString::fromUtf8(row.says))) << message().toStdString();
        // The folder is shared by all rows, so one wrongly installed package also fails the rows
        // after it.
        EXPECT_FALSE(installed());
    }
}

TEST_F(UpdateServiceTest, AServerThatIsDownIsSaidSo) {
    // Listening and closing again yields a port that was free a moment ago, so the connection is
    // refused instead of left hanging.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const std::string url = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/feed.json";
    closed.close();
    start(url);
    controller->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return button(QStringLiteral("Close")); }));
    EXPECT_EQ("Tessadex could not check for updates", heading());
    EXPECT_EQ("The update server could not be reached.", message());
}

TEST_F(UpdateServiceTest, ABuildWithoutAnAddressChecksNothing) {
    start("");
    controller->checkForUpdates();
    // Read without waitUntil(): this outcome has to be on show when checkForUpdates() returns.
    EXPECT_EQ("Update checks are not set up", heading());
    EXPECT_TRUE(button(QStringLiteral("Close")));
}

// The publisher's script makes what the component accepts.
TEST(SignReleaseScript, ItsFeedAndPackageVerify) {
    QTemporaryDir folder;
    // ASSERT cannot be used in a lambda that returns a value, so failures are recorded with EXPECT
    // and the caller goes on with whatever was printed.
    const auto run = [](const QStringList& arguments) {
        QProcess script;
        // Debian's Python, which has the signing library from the package list.
        script.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(SIGN_RELEASE_SCRIPT)} + arguments);
        EXPECT_TRUE(script.waitForFinished(30000));
        EXPECT_EQ(0, script.exitCode()) << script.readAllStandardError().toStdString();
        return script.readAllStandardOutput().trimmed().toStdString();
    };
    const QString keyFile = folder.filePath(QStringLiteral("release.key"));
    // keygen leaves the private key in the file and prints the public one, which is parsed here
    // for the checks below.
    const auto key = updates::parsePublicKey(run({QStringLiteral("keygen"), keyFile}));
    ASSERT_TRUE(key);
    EXPECT_FALSE(QFile::permissions(keyFile) & (QFile::ReadGroup | QFile::ReadOther))
        << "the private key is kept private";
    const std::string package = "a package\n";
    QFile file(folder.filePath(QStringLiteral("t.deb")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(package.data(), static_cast<qint64>(package.size()));
    // Closed so that the bytes are written out before the script, another process, reads them.
    file.close();
    const QString feedFile = folder.filePath(QStringLiteral("feed.json"));
    run({QStringLiteral("release"), QStringLiteral("--key"), keyFile, QStringLiteral("--feed"), feedFile,
         QStringLiteral("--version"), QStringLiteral("0.2.0"), QStringLiteral("--url"),
         QStringLiteral("https://updates.example/t.deb"), QStringLiteral("--notes"), QStringLiteral("Notes."),
         QStringLiteral("--minimum-system"), QStringLiteral("12"), file.fileName()});
    // An unreadable file becomes an empty string, so output the script failed to write shows as a
    // failed check below.
    const auto read = [](const QString& path) {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
    };
    const std::string feed = read(feedFile);
    EXPECT_TRUE(updates::verifyFeedSignature(feed, read(feedFile + QStringLiteral(".sig")), *key));
    const auto releases = updates::parseFeed(feed);
    // The variant holds the releases or an error text. The part after << runs only when the
    // assertion fails, so std::get finds the string there.
    ASSERT_TRUE(std::holds_alternative<std::vector<updates::Release>>(releases)) << std::get<std::string>(releases);
    const auto& release = std::get<std::vector<updates::Release>>(releases).at(0);
    EXPECT_EQ("0.2.0", release.version.text());
    // No value means no reason to refuse the package.
    EXPECT_EQ(std::nullopt, updates::refusePackage(package, release, *key));
}

} // namespace
} // namespace tessadex::qt
