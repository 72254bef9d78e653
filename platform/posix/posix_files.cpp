#include "platform/posix/posix_files.h"

#include <algorithm>
#include <cctype>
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

// Temporary files written after this are this process's own.
const auto processStart = std::filesystem::file_time_type::clock::now();
// As the kernel's limit on the links followed in one path.
constexpr int maximumLinkHops = 40;
// mkostemp replaces the six X of a template.
constexpr std::size_t temporarySuffixLength = 6;
constexpr mode_t newFileMode = 0644;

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

// The file a path names once the symbolic links in its last part are followed: the
// path itself unless it is a link. None for a loop of links.
std::optional<std::filesystem::path> followLinks(std::filesystem::path path) {
    for (int hop = 0; hop < maximumLinkHops; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(path, ec)) return path;
        const auto target = std::filesystem::read_symlink(path, ec);
        if (ec) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

// The name mkostemp gives a temporary file for `file`: "." + its name + "." + six letters or digits.
std::string temporaryPrefix(const std::filesystem::path& file) {
    // Appended step by step: GCC 12 at -O2 wrongly reports an overlapping copy in "." + name + ".".
    std::string prefix = ".";
    prefix += file.filename().string();
    prefix += '.';
    return prefix;
}

bool isTemporaryName(const std::string& name, const std::string& prefix) {
    return name.size() == prefix.size() + temporarySuffixLength && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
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

ReadResult PosixFileService::read(const std::filesystem::path& path, std::size_t limit) const {
    // Without blocking: opening a FIFO would wait for a writer that may never come.
    Descriptor d{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (d.fd < 0) return {std::nullopt, describe("cannot open", path, errno)};
    struct stat st {};
    if (::fstat(d.fd, &st) != 0) return {std::nullopt, describe("cannot read", path, errno)};
    if (!S_ISREG(st.st_mode)) return {std::nullopt, "cannot read " + path.string() + ": not a regular file"};
    const auto tooLarge = [&] {
        constexpr std::size_t mebibyte = 1024 * 1024;
        const std::string size =
            limit % mebibyte == 0 ? std::to_string(limit / mebibyte) + " MiB" : std::to_string(limit) + " bytes";
        return ReadResult{std::nullopt, "cannot read " + path.string() + ": larger than " + size};
    };
    if (static_cast<std::uintmax_t>(st.st_size) > limit) return tooLarge();
    std::string data;
    char buffer[16384];
    // The size can change while reading: the limit holds for what is read, not what was seen.
    for (;;) {
        const ssize_t n = ::read(d.fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return {std::nullopt, describe("cannot read", path, errno)};
        }
        if (data.size() + static_cast<size_t>(n) > limit) return tooLarge();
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

FileError PosixFileService::writeAtomically(const std::filesystem::path& link, const std::string& data) {
    // Through a link the target is replaced, beside itself, so the rename stays atomic
    // and the link (someone's dotfiles) stays as it is.
    const auto target = followLinks(link);
    if (!target) return describe("cannot write", link, ELOOP);
    const auto& path = *target;
    const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : newFileMode;
    std::string temp = (folder / (temporaryPrefix(path) + std::string(temporarySuffixLength, 'X'))).string();
    Descriptor d{::mkostemp(temp.data(), O_CLOEXEC)};
    if (d.fd < 0) return describe("cannot create a temporary file in", folder, errno);
    auto fail = [&](const char* what) {
        const int err = errno;
        ::unlink(temp.c_str());
        return describe(what, path, err);
    };
    if (::fchmod(d.fd, mode) != 0) return fail("cannot set permissions for");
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

int PosixFileService::removeLeftoverTemporaryFiles(const std::filesystem::path& link) {
    const auto path = followLinks(link).value_or(link);
    const auto prefix = temporaryPrefix(path);
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        // Only plain files of our own pattern; a newer one belongs to a writer running now.
        std::error_code entryError;
        if (!isTemporaryName(it->path().filename().string(), prefix) || !it->is_regular_file(entryError) ||
            it->is_symlink(entryError))
            continue;
        const auto written = std::filesystem::last_write_time(it->path(), entryError);
        if (!entryError && written < processStart && ::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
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
