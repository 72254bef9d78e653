/*
 * Finds a private folder, derives file names from the display, and sets up or contacts a local
 * stream socket there. The lock must be held before listenAt(), which removes what it finds at the
 * path; a program that finds the lock held can use ask() to reach the holder. Descriptors live in
 * UniqueFd, so every early return closes them. Failures come back as an empty result or an
 * outcome, with the reason in the caller's error string.
 */
#include "platform/posix/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tessadex::platform {

namespace {

// Reads errno, so it must follow the failed call before anything else can overwrite it.
std::string reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// A folder only this user may enter: theirs, a real folder (not a link to one) and
// closed to group and others.
bool isPrivateFolder(const std::string& path) {
    // lstat looks at a link itself, so a link to a good folder fails S_ISDIR. Mode 0750 leaves 050
    // under the mask and is refused; 0700 leaves 0.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

// The display name without its screen number, with only characters that need no
// care in a path.
std::string displayPart(std::string_view display) {
    std::string name(display);
    const auto colon = name.rfind(':');
    if (colon != std::string::npos) {
        // The search starts at the last colon, so dots in a host name survive: "my.host:10.0"
        // becomes "my.host:10", while "wayland-0" has no colon and stays whole.
        const auto dot = name.find('.', colon);
        if (dot != std::string::npos) name.resize(dot);
    }
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                           c == '.' || c == '-' || c == '_';
        if (!plain) c = '_';
    }
    // The prefix also keeps the result from being "." or ".." when it serves as a folder name.
    return "tessadex-" + name;
}

std::optional<sockaddr_un> addressOf(const std::string& path, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that just fills the array is refused too, since the copy below includes the
    // terminating zero.
    if (path.size() >= sizeof address.sun_path) {
        error = path + ": the path is too long for a local socket";
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

} // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// Takes ownership of fd, which must not be the descriptor already held: that one is closed first.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::optional<std::string> privateRuntimeFolder(std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && isPrivateFolder(runtime)) return std::string(runtime);
    std::vector<std::string> reasons;
    // An existing folder is no failure yet; the privacy check decides whether it may be used. Each
    // refusal is kept, so that the final error can name them all.
    const auto made = [&](const std::string& folder) {
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            reasons.push_back(reason("cannot create " + folder));
            return false;
        }
        if (isPrivateFolder(folder)) return true;
        reasons.push_back(folder + " is not a private folder of this user");
        return false;
    };
    if (const std::string shared = "/tmp/tessadex-" + std::to_string(::getuid()); made(shared)) return shared;
    // Anyone may take a name in /tmp first; the home folder is the user's alone. The
    // host's name keeps machines that share a home apart.
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        cache = std::string(home) + "/.cache";
    // The call gets one byte less than the array, so the name stays terminated even if it is cut
    // off.
    char host[256] = {};
    if (!cache.empty() && ::gethostname(host, sizeof host - 1) == 0) {
        ::mkdir(cache.c_str(), 0700);
        // The parent must be made and checked before the host's folder inside it. The result of
        // making the cache folder is ignored because a failure shows up here.
        const std::string tessadex = cache + "/tessadex";
        if (const std::string own = tessadex + "/" + displayPart(host); made(tessadex) && made(own)) return own;
    }
    error.clear();
    for (const auto& r : reasons) error += (error.empty() ? "" : "; ") + r;
    if (error.empty()) error = "no home folder for a private folder";
    return std::nullopt;
}

bool waylandSession() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return wayland && *wayland && type && std::string_view(type) == "wayland";
}

std::optional<std::string> sessionDisplay() {
    const char* display = std::getenv(waylandSession() ? "WAYLAND_DISPLAY" : "DISPLAY");
    if (!display || !*display) return std::nullopt;
    return std::string(display);
}

std::string socketFileName(std::string_view display) { return displayPart(display) + ".socket"; }

std::string lockFileName(std::string_view display) { return displayPart(display) + ".lock"; }

InstanceLock::Outcome InstanceLock::take(const std::string& path, std::string& error) {
    // Never through a link: the lock is a file of ours in our own folder.
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) {
        error = reason("cannot open the lock " + path);
        return Outcome::failed;
    }
    // The lock belongs to this opening of the file, so a second take() while one is held gives
    // heldByAnother, even within the same process.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return Outcome::heldByAnother;
        error = reason("cannot lock " + path);
        return Outcome::failed;
    }
    // Stored only on success; on the other paths the local descriptor closes and file_ keeps what
    // it had.
    file_ = std::move(file);
    return Outcome::taken;
}

bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::getuid();
}

UniqueFd listenAt(const std::string& path, std::string& error) {
    const auto address = addressOf(path, error);
    if (!address) return {};
    // Linux reports EISDIR for a folder. rmdir removes only an empty one; anything still at the
    // path makes bind fail below.
    if (::unlink(path.c_str()) != 0 && errno == EISDIR) ::rmdir(path.c_str());
    UniqueFd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!server) {
        error = reason("cannot make a local socket");
        return {};
    }
    // The folder is private already; the socket is closed to others as well.
    if (::bind(server.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(server.get(), SOMAXCONN) != 0) {
        error = reason("cannot listen at " + path);
        return {};
    }
    return server;
}

std::optional<std::string> ask(const std::string& path, std::string_view request, int deadlineMs, std::string& error,
                               std::size_t answerLimit) {
    const auto address = addressOf(path, error);
    if (!address) return std::nullopt;
    // One deadline covers sending and receiving together: with 1000 ms, a request that takes 300
    // ms to send leaves 700 ms for the answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    // Waits for the socket to be ready for `events`, until the deadline.
    const auto ready = [&](int fd, short events) {
        // Rounds down, so less than a millisecond left counts as expired. The check for a positive
        // value matters because poll takes a negative timeout as waiting forever.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd one{fd, events, 0};
        return left.count() > 0 && ::poll(&one, 1, static_cast<int>(left.count())) == 1;
    };
    UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!connection ||
        ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        error = reason("cannot connect to " + path);
        return std::nullopt;
    }
    // Checked before sending, so another user's program never receives the request.
    if (!peerIsThisUser(connection.get())) {
        error = path + " is served by another user";
        return std::nullopt;
    }
    // The request goes out exactly as given, without an added newline. A send may take only part
    // of it, and the rest goes round again.
    while (!request.empty()) {
        if (!ready(connection.get(), POLLOUT)) {
            error = path + ": the request could not be sent in time";
            return std::nullopt;
        }
        // Without MSG_NOSIGNAL, a peer that has closed its end would raise SIGPIPE, which ends the
        // process by default.
        const auto sent = ::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL);
        // A peer that stops reading may have answered already.
        if (sent < 0 && errno != EAGAIN && errno != EINTR) break;
        if (sent > 0) request.remove_prefix(static_cast<std::size_t>(sent));
    }
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        if (answer.size() > answerLimit || !ready(connection.get(), POLLIN)) {
            error = path + ": no answer in time";
            return std::nullopt;
        }
        char chunk[4096];
        const auto got = ::recv(connection.get(), chunk, sizeof chunk, 0);
        // Zero means the peer closed its end. Text received without a newline is then dropped, as
        // a partial answer counts as none.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            error = path + ": the connection ended without an answer";
            return std::nullopt;
        }
        if (got > 0) answer.append(chunk, static_cast<std::size_t>(got));
    }
    // Anything that arrived after the first newline is discarded.
    answer.resize(answer.find('\n'));
    return answer;
}

} // namespace tessadex::platform
