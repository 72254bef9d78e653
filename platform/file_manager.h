#pragma once
// The desktop's file manager, asked to show files.

#include <filesystem>
#include <vector>

namespace tessadex::platform {

class FileManager {
public:
    virtual ~FileManager() = default;
    // Opens a file-manager window with these files selected; answers whether a file
    // manager took the request.
    virtual bool showItems(const std::vector<std::filesystem::path>& files) = 0;
};

} // namespace tessadex::platform
