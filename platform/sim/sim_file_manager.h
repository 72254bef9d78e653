#pragma once
// Simulated file manager: records what it was asked to show; absent, it takes nothing.

#include "platform/file_manager.h"

#include <vector>

namespace tessadex::sim {

class SimFileManager : public platform::FileManager {
public:
    bool showItems(const std::vector<std::filesystem::path>& files) override {
        if (!present) return false;
        shown.push_back(files);
        return true;
    }

    bool present = true;
    std::vector<std::vector<std::filesystem::path>> shown;
};

} // namespace tessadex::sim
