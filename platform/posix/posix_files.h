#pragma once
// Files on a POSIX file system; shared by the real desktop and the simulated one.

#include "platform/files.h"

namespace tessadex::platform {

class PosixFileService : public FileService {
public:
    std::optional<std::filesystem::path> applicationSupportFolder() const override;
    std::filesystem::path homeFolder() const override;
    bool exists(const std::filesystem::path& path) const override;
    ReadResult read(const std::filesystem::path& path, std::size_t limit) const override;
    FileError createFolder(const std::filesystem::path& path) override;
    FileError writeAtomically(const std::filesystem::path& path, const std::string& data) override;
    int removeLeftoverTemporaryFiles(const std::filesystem::path& path) override;
    FileError move(const std::filesystem::path& from, const std::filesystem::path& to) override;
};

} // namespace tessadex::platform
