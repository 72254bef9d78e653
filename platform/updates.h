#pragma once
// The software-update component: it finds, verifies and installs signed updates
// itself; the program only starts it, asks for checks and keeps two settings.

#include <memory>

namespace tessadex::platform {

class UpdaterController {
public:
    virtual ~UpdaterController() = default;
    virtual void checkForUpdates() = 0; // user-initiated; shows its own windows
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
};

class UpdateComponent {
public:
    virtual ~UpdateComponent() = default;
    virtual std::unique_ptr<UpdaterController> createStandardController(bool startingUpdater) = 0;
};

} // namespace tessadex::platform
