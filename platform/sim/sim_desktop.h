#pragma once
// The simulated desktop: displays set by the test, a main queue driven by a virtual
// clock, files in a private temporary folder with injectable failures, the
// former version's preferences read from that folder, and simulated windows,
// workspace, hotkeys, update component, status item and application shell.
// Destroying it removes the folder.

#include "platform/platform.h"
#include "platform/posix/json_preferences.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_alerts.h"
#include "platform/sim/sim_application_shell.h"
#include "platform/sim/sim_capture.h"
#include "platform/sim/sim_hotkeys.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_panels.h"
#include "platform/sim/sim_status_item.h"
#include "platform/sim/sim_updates.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/sim_workspace.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

namespace tessadex::sim {

class SimDisplays : public platform::DisplayService {
public:
    std::vector<platform::Screen> screens() const override { return screens_; }
    void set(std::vector<platform::Screen> screens) { screens_ = std::move(screens); }

private:
    std::vector<platform::Screen> screens_;
};

// Tasks run in order of due time, then of posting; the clock jumps to each task's
// due time as it runs.
class SimMainQueue : public platform::MainQueue, public platform::Clock {
public:
    explicit SimMainQueue(double start) : now_(start) {}

    void post(std::function<void()> work) override;
    platform::TaskHandle postAfter(double seconds, std::function<void()> work) override;
    platform::TaskHandle repeatEvery(double interval, std::function<void()> work) override;
    double now() const override { return now_; }

    // Moves the clock forward, running every task that falls due on the way.
    void advance(double seconds);
    // Runs what is due now (posted work and zero delays).
    void runPending() { advance(0); }
    // Tasks still waiting, cancelled ones excluded.
    size_t pendingCount() const;

private:
    struct Entry {
        double due;
        std::uint64_t order;
        double interval; // 0 for a one-shot task
        platform::TaskHandle handle;
        std::function<void()> work;
    };
    platform::TaskHandle schedule(double due, double interval, std::function<void()> work);

    double now_;
    std::uint64_t nextOrder_ = 0;
    std::vector<Entry> entries_;
};

class SimFiles : public platform::PosixFileService {
public:
    explicit SimFiles(std::filesystem::path root) : root_(std::move(root)) {}

    std::optional<std::filesystem::path> applicationSupportFolder() const override { return root_ / "config"; }
    std::filesystem::path homeFolder() const override { return root_ / "home"; }
    platform::ReadResult read(const std::filesystem::path& path, std::size_t limit) const override;
    platform::FileError writeAtomically(const std::filesystem::path& path, const std::string& data) override;
    platform::FileError move(const std::filesystem::path& from, const std::filesystem::path& to) override;

    // Failures a test can inject: files that exist but cannot be read, moves and
    // writes that fail. Each write and move is counted.
    std::set<std::filesystem::path> unreadable;
    bool failMoves = false;
    bool failWrites = false;
    int writes = 0;

private:
    std::filesystem::path root_;
};

class SimDesktop {
public:
    // 1 January 2026, so time stamps are realistic and fixed.
    static constexpr double startTime = 1767225600;

    SimDesktop();
    ~SimDesktop();
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    const std::filesystem::path root; // the private folder, removed on destruction
    SimDisplays displays;
    SimMainQueue queue{startTime};
    platform::NotificationCenter notifications;
    SimFiles files;
    platform::JsonPreferencesService preferences{files};
    SimWindows windows{queue};
    SimWorkspace workspace{queue};
    SimHotKeys hotkeys{queue};
    SimUpdates updates;
    SimInput input{windows};
    SimPanels panels;
    SimCapture capture{queue};
    SimAlerts alerts;
    SimStatusItem statusItem;
    SimApplicationShell shell{workspace};
    platform::Platform platform;
};

// A display for tests.
platform::Screen makeScreen(Rect frame, Rect visibleFrame, std::string name,
                            std::optional<std::uint32_t> number = std::nullopt);

} // namespace tessadex::sim
