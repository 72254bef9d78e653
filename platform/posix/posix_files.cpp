#include "platform/posix/posix_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessadex::platform {

namespace {

std::string describe(const std::string& what, const std::filesystem::path& path, int err) {
    return what + " " + path.string() + ": " + std::strerror(err);
}

// Closes a descriptor on every path out of a function.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::optional<std::filesystem::path> PosixFileService::applicationSupportFolder() const {
    // XDG: a relative value is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg);
    return std::nullopt;
}

std::filesystem::path PosixFileService::homeFolder() const {
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

bool PosixFileService::exists(const std::filesystem::path& path) const {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

ReadResult PosixFileService::read(const std::filesystem::path& path) const {
    Descriptor d{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (d.fd < 0) return {std::nullopt, describe("cannot open", path, errno)};
    std::string data;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(d.fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return {std::nullopt, describe("cannot read", path, errno)};
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    return {std::move(data), {}};
}

FileError PosixFileService::createFolder(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return "cannot create folder " + path.string() + ": " + ec.message();
    if (!std::filesystem::is_directory(path, ec)) return "not a folder: " + path.string();
    return std::nullopt;
}

FileError PosixFileService::writeAtomically(const std::filesystem::path& path, const std::string& data) {
    const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::string name = ".";
    name.append(path.filename().string()).append(".XXXXXX");
    std::string temp = (folder / name).string();
    Descriptor d{::mkostemp(temp.data(), O_CLOEXEC)};
    if (d.fd < 0) return describe("cannot create a temporary file in", folder, errno);
    auto fail = [&](const char* what) {
        const int err = errno;
        ::unlink(temp.c_str());
        return describe(what, path, err);
    };
    if (::fchmod(d.fd, 0644) != 0) return fail("cannot set permissions for");
    if (!writeAll(d.fd, data)) return fail("cannot write");
    // Flush the content before the rename so a crash cannot leave an empty file.
    if (::fsync(d.fd) != 0) return fail("cannot flush");
    if (::close(d.fd) != 0) {
        d.fd = -1;
        return fail("cannot close");
    }
    d.fd = -1;
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace");
    // Make the rename itself durable.
    Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
    return std::nullopt;
}

FileError PosixFileService::move(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return std::nullopt;
    if (errno != EINVAL && errno != ENOSYS) return describe("cannot move", from, errno);
    // File systems without no-replace renames: a hard link fails on an existing target.
    if (::link(from.c_str(), to.c_str()) != 0) return describe("cannot move", from, errno);
    if (::unlink(from.c_str()) != 0) return describe("cannot move", from, errno);
    return std::nullopt;
}

} // namespace tessadex::platform
