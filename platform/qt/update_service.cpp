/*
 * Puts together an updater from the services given to the constructor and the network, window and
 * installer held here. It also decides where the feed is read from and where the updater's
 * settings are stored.
 */
#include "platform/qt/update_service.h"

#include <QCoreApplication>

namespace tessadex::qt {

UpdateService::UpdateService(platform::FileService& files, platform::MainQueue& queue, platform::Clock& clock,
                             platform::UpdateSource source, std::unique_ptr<platform::PackageInstaller> installer,
                             double silence)
    : files_(files), queue_(queue), clock_(clock), source_(std::move(source)), installer_(std::move(installer)),
      network_(silence) {}

// The installer is dereferenced here, so the constructor must have received one.
std::unique_ptr<platform::UpdaterController> UpdateService::createStandardController(bool startingUpdater) {
    return std::make_unique<platform::Updater>(source_,
                                               platform::UpdaterServices{clock_, queue_, files_, network_, *installer_,
                                                                         window_,
                                                                         [this] {
                                                                             // Looked up when a restart is asked for, so restart_
                                                                             // may be set after the controller is made. The
                                                                             // callback holds `this`, so the service must outlive
                                                                             // its use.
                                                                             if (restart_) restart_();
                                                                         }},
                                               settingsFile(), startingUpdater);
}

platform::UpdateSource UpdateService::configuredSource() {
    const QByteArray url = qgetenv("TESSADEX_UPDATE_FEED_URL");
    // An empty variable counts as unset. The environment can change only the address, not the key
    // or version.
    return {url.isEmpty() ? std::string(TESSADEX_UPDATE_FEED_URL) : url.toStdString(), TESSADEX_UPDATE_PUBLIC_KEY,
            QCoreApplication::applicationVersion().toStdString()};
}

std::filesystem::path UpdateService::settingsFile() const {
    const auto folder = files_.applicationSupportFolder().value_or(files_.homeFolder() / ".config");
    return folder / "Tessadex" / "updates.json";
}

} // namespace tessadex::qt
