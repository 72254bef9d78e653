#pragma once
// The update component's working, on any desktop: the daily schedule, a check
// (feed, its signature, the newest applicable release), the offer, the verified
// download and the hand-off to the system's package tool. The desktop lends it the
// network, the package tool and a window; the clock and main queue time it.

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/main_queue.h"
#include "platform/updates.h"
#include "updates/update_feed.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tessadex::updates {

// Where updates come from: build configuration. Empty address or key: not configured.
struct UpdateSource {
    std::string feedUrl;
    std::string publicKey; // 64 hex digits
    std::string runningVersion;
};

struct UpdaterServices {
    platform::Clock& clock;
    platform::MainQueue& queue;
    platform::FileService& files;
    platform::UpdateTransport& transport;
    platform::PackageInstaller& installer;
    platform::UpdateWindow& window;
    std::function<void()> restart; // ends this run and starts the installed program afresh
};

inline constexpr double firstCheckDelay = 5 * 60; // after start: start-up is not slowed
inline constexpr double checkInterval = 24 * 60 * 60;

// Seconds until the next automatic check: a day after the last one, but never
// sooner than a few minutes after start, nor later than a day from now (a last
// check in the future means the clock was set back).
double automaticCheckDelay(double now, double startedAt, std::optional<double> lastCheck);

class Updater : public platform::UpdaterController {
public:
    // Reads the kept settings; with `running`, schedules the automatic checks.
    Updater(UpdateSource source, UpdaterServices services, std::filesystem::path stateFile, bool running);
    ~Updater() override;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    void checkForUpdates() override;
    bool automaticallyChecksForUpdates() const override { return checks_; }
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override { return downloads_; }
    void setAutomaticallyDownloadsUpdates(bool on) override;

private:
    enum class Origin { user, schedule };

    void check(Origin origin);
    void feedArrived(Origin origin, std::string feed);
    void offer(Origin origin, const Release& release);
    void download(Origin origin, const Release& release);
    void offerDownloaded();
    void install();
    void fail(Origin origin, const std::string& heading, const std::string& what);
    void show(platform::UpdatePrompt prompt);
    void chosen(platform::UpdateChoice choice);
    void schedule();
    void save();
    // Runs `work` with the fetch's result unless this updater is gone by then.
    std::function<void(platform::Fetched)> whileAlive(std::function<void(platform::Fetched)> work);

    UpdateSource source_;
    UpdaterServices services_;
    std::filesystem::path stateFile_;
    std::optional<PublicKey> key_;
    std::optional<Version> running_;
    double startedAt_;
    bool started_;
    bool checks_ = false;
    bool downloads_ = false;
    std::optional<double> lastCheck_;
    std::string skipped_;
    bool busy_ = false;     // a check, download or installation is under way
    bool userBusy_ = false; // and it is the user's, whose window shows it
    std::optional<Release> offered_;
    std::optional<std::string> package_; // verified, for offered_
    platform::TaskHandle timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tessadex::updates
