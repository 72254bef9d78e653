#pragma once
// Files as the configuration store needs them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tessadex::platform {

// The result of a file operation: empty on success, otherwise a description.
using FileError = std::optional<std::string>;

// Beyond this a file of settings other than the configuration is not read: no file
// can make the start slow or large.
inline constexpr std::size_t settingsFileBytes = 1024 * 1024;

struct ReadResult {
    std::optional<std::string> data; // none when the file is missing or unreadable
    std::string error;               // why, when data is none
};

class FileService {
public:
    virtual ~FileService() = default;
    // The folder for per-user application data ($XDG_CONFIG_HOME); none when unset,
    // and callers then use ~/.config.
    virtual std::optional<std::filesystem::path> applicationSupportFolder() const = 0;
    virtual std::filesystem::path homeFolder() const = 0;
    virtual bool exists(const std::filesystem::path& path) const = 0;
    // A regular file's content, when it holds at most `limit` bytes. Anything else (a
    // FIFO, a device, a folder, a longer file) is an error, found without blocking
    // and without reading past the limit.
    virtual ReadResult read(const std::filesystem::path& path, std::size_t limit) const = 0;
    // Creates the folder and its parents; succeeds when it exists already.
    virtual FileError createFolder(const std::filesystem::path& path) = 0;
    // Durable and atomic: afterwards the file holds either its old content or all of
    // the new, whatever happens meanwhile. A symbolic link is written through: its
    // target gets the new content and keeps its mode, the link stays.
    virtual FileError writeAtomically(const std::filesystem::path& path, const std::string& data) = 0;
    // Removes the temporary files that writeAtomically of this file left behind when
    // it was interrupted, if they are older than this process; answers their number.
    virtual int removeLeftoverTemporaryFiles(const std::filesystem::path& path) = 0;
    // Fails when the target exists.
    virtual FileError move(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

} // namespace tessadex::platform
