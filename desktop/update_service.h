#pragma once
// The update component on Linux: the update engine with Qt Network, the system's
// package tool and a window of its own. Where updates come from is build
// configuration (TESSADEX_UPDATE_FEED_URL, TESSADEX_UPDATE_PUBLIC_KEY); the
// environment variable TESSADEX_UPDATE_FEED_URL overrides the address, for tests.
// The two switches, the last check's time and a skipped version are kept in
// $XDG_CONFIG_HOME/Tessadex/updates.json.

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/main_queue.h"
#include "platform/qt/package_installer.h"
#include "platform/qt/update_network.h"
#include "platform/qt/update_window.h"
#include "updates/updater.h"

#include <filesystem>
#include <memory>

namespace tessadex::desktop {

class UpdateService : public platform::UpdateComponent {
public:
    UpdateService(platform::FileService& files, platform::MainQueue& queue, platform::Clock& clock,
                  updates::UpdateSource source = configuredSource(),
                  std::unique_ptr<platform::PackageInstaller> installer = std::make_unique<qt::PackageInstaller>(),
                  double silence = 30);
    std::unique_ptr<platform::UpdaterController> createStandardController(bool startingUpdater) override;

    // The build's feed address and key, the address overridden by the environment,
    // and this program's version.
    static updates::UpdateSource configuredSource();
    std::filesystem::path settingsFile() const;
    // What "Restart" does after an update is installed.
    void onRestart(std::function<void()> handler) { restart_ = std::move(handler); }
    qt::UpdateWindow& window() { return window_; }

private:
    platform::FileService& files_;
    platform::MainQueue& queue_;
    platform::Clock& clock_;
    updates::UpdateSource source_;
    std::unique_ptr<platform::PackageInstaller> installer_;
    qt::UpdateNetwork network_;
    qt::UpdateWindow window_;
    std::function<void()> restart_;
};

} // namespace tessadex::desktop
