#pragma once
// Updates on Linux come with the distribution's package, never from the program
// itself. This component keeps the two automatic-update settings in
// $XDG_CONFIG_HOME/Tessadex/updates.json, so the settings window shows what the user
// chose, and a check tells the user where updates come from. Nothing is downloaded.

#include "platform/files.h"
#include "platform/updates.h"

#include <filesystem>

namespace tessadex::qt {

class PackagedUpdates : public platform::UpdateComponent {
public:
    explicit PackagedUpdates(platform::FileService& files) : files_(files) {}
    std::unique_ptr<platform::UpdaterController> createStandardController(bool startingUpdater) override;

    // The settings file.
    std::filesystem::path settingsFile() const;
    // What a check tells the user.
    static std::string checkMessage();

private:
    platform::FileService& files_;
};

} // namespace tessadex::qt
