/*
 * Builds the updater from the services it is given, and decides which feed it reads and where its
 * settings are kept.
 */
#include "desktop/update_service.h"

#include <QCoreApplication>

namespace tessadex::desktop {

UpdateService::UpdateService(platform::FileService& files, platform::MainQueue& queue, platform::Clock& clock,
                             updates::UpdateSource source, std::unique_ptr<platform::PackageInstaller> installer,
                             double silence)
    : files_(files), queue_(queue), clock_(clock), source_(std::move(source)), installer_(std::move(installer)),
      network_(silence) {}

std::unique_ptr<platform::UpdaterController> UpdateService::createStandardController(bool startingUpdater) {
    return std::make_unique<updates::Updater>(source_,
                                              updates::UpdaterServices{clock_, queue_, files_, network_, *installer_,
                                                                       window_,
                                                                       [this] {
                                                                           // The handler is looked up when a restart is asked
                                                                           // for, so it may be set after the controller is
                                                                           // made. With none set, nothing happens.
                                                                           if (restart_) restart_();
                                                                       }},
                                              settingsFile(), startingUpdater);
}

updates::UpdateSource UpdateService::configuredSource() {
    // An empty variable counts as unset. The override changes the address only: the key still
    // comes from the build.
    const QByteArray url = qgetenv("TESSADEX_UPDATE_FEED_URL");
    return {url.isEmpty() ? std::string(TESSADEX_UPDATE_FEED_URL) : url.toStdString(), TESSADEX_UPDATE_PUBLIC_KEY,
            QCoreApplication::applicationVersion().toStdString()};
}

std::filesystem::path UpdateService::settingsFile() const {
    // Without a support folder, a home of /home/user gives
    // /home/user/.config/Tessadex/updates.json.
    const auto folder = files_.applicationSupportFolder().value_or(files_.homeFolder() / ".config");
    return folder / "Tessadex" / "updates.json";
}

} // namespace tessadex::desktop
