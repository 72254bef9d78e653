#pragma once
// The program's local socket with plain POSIX calls: the private folder it lives in,
// the lock that keeps one program per user and display, and both ends of a
// connection, each checking that the other runs as this user. The event loop that
// serves the socket is elsewhere; nothing here blocks except `ask`, which a second
// start uses before it has an event loop.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessadex::platform {

// A file descriptor, closed with its owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// The folder for the socket and the lock: $XDG_RUNTIME_DIR when it is a folder of
// this user that no one else may enter, otherwise /tmp/tessadex-<uid>, made when
// needed and checked the same way, otherwise (another user took that name first)
// ${XDG_CACHE_HOME:-~/.cache}/tessadex/<host>, in the user's own home. None, with
// the reasons, when none is private: in a folder others can write to, they could
// listen first and answer for us.
std::optional<std::string> privateRuntimeFolder(std::string& error);

// The longest request line the program reads, its newline not counted.
inline constexpr std::size_t requestLimit = 4096;

// Whether this is a Wayland session: WAYLAND_DISPLAY set and XDG_SESSION_TYPE
// wayland. DISPLAY is set there as well, for XWayland, and does not make it X11.
bool waylandSession();
// The display the program serves in this session, by which its lock and socket are
// named: WAYLAND_DISPLAY in a Wayland session, else DISPLAY; none when unset.
std::optional<std::string> sessionDisplay();

// The file names for an X display name (":1", "host:10.0"): the screen number is left
// out, as every screen belongs to the same display.
std::string socketFileName(std::string_view display);
std::string lockFileName(std::string_view display);

// An exclusive lock on a file, held until the object ends or the process does,
// however it ends: a crash cannot leave it behind, and nothing at the socket's path
// can take its place.
class InstanceLock {
public:
    enum class Outcome { taken, heldByAnother, failed };
    // Tries once, without waiting; `error` says why on `failed`.
    Outcome take(const std::string& path, std::string& error);

private:
    UniqueFd file_;
};

// Whether the process at the other end of a connected local socket runs as this user
// (for a server's socket, the user who made it listen).
bool peerIsThisUser(int fd);

// A non-blocking socket listening at `path`, readable and writable by this user only.
// What was left at the path is removed first: a socket or file of an earlier run, or
// an empty folder; the caller holds the lock, so no running program owns it.
UniqueFd listenAt(const std::string& path, std::string& error);

// Sends one request to the program listening at `path` and answers its one-line
// answer without the newline; none, with the reason, when nothing listens there, it
// runs as another user, or it does not answer in time with at most `answerLimit` bytes.
std::optional<std::string> ask(const std::string& path, std::string_view request, int deadlineMs, std::string& error,
                               std::size_t answerLimit = 4096);

} // namespace tessadex::platform
