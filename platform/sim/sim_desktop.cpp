/*
 * Time here moves only through advance(), which runs queued tasks one by one in order of due time
 * and sets the clock to match. The file service checks its injected failures first and otherwise
 * works on the real file system. The desktop object ties these together: it makes a temporary
 * folder, hands the simulated services to the platform aggregate, and deletes the folder at the
 * end.
 */
#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace tessadex::sim {

void SimMainQueue::post(std::function<void()> work) { schedule(now_, 0, std::move(work)); }

platform::TaskHandle SimMainQueue::postAfter(double seconds, std::function<void()> work) {
    // A negative delay counts as zero, so the task is never due in the past.
    return schedule(now_ + std::max(0.0, seconds), 0, std::move(work));
}

platform::TaskHandle SimMainQueue::repeatEvery(double interval, std::function<void()> work) {
    // With a zero interval each repeat would be due at once and advance() would never finish.
    if (interval <= 0) throw std::invalid_argument("repeat interval must be positive");
    return schedule(now_ + interval, interval, std::move(work));
}

platform::TaskHandle SimMainQueue::schedule(double due, double interval, std::function<void()> work) {
    auto handle = std::make_shared<platform::Cancellable>();
    // The rising order number separates tasks with equal due times, which then run in the order
    // they were scheduled.
    entries_.push_back({due, nextOrder_++, interval, handle, std::move(work)});
    return handle;
}

void SimMainQueue::advance(double seconds) {
    const double end = now_ + seconds;
    for (;;) {
        // Done afresh on each round, because the task that just ran may have cancelled others.
        std::erase_if(entries_, [](const Entry& e) { return e.handle->isCancelled(); });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == entries_.end() || next->due > end) break;
        // Taken out of the list before it runs: the work may schedule more tasks, which can
        // reallocate the vector and invalidate the iterator.
        Entry entry = std::move(*next);
        entries_.erase(next);
        now_ = std::max(now_, entry.due);
        // The next repeat is queued before the work runs and shares its handle, so the work can
        // cancel its own repetition. With an interval of 2 from time 0, advance(5) runs it at 2
        // and 4, leaves one entry due at 6 and ends at 5.
        if (entry.interval > 0)
            entries_.push_back({entry.due + entry.interval, nextOrder_++, entry.interval, entry.handle, entry.work});
        entry.work();
    }
    now_ = end;
}

// Cancelled entries stay in the list until the next advance(), hence the filter. A repeating task
// counts once.
size_t SimMainQueue::pendingCount() const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.handle->isCancelled(); }));
}

platform::ReadResult SimFiles::read(const std::filesystem::path& path, std::size_t limit) const {
    if (unreadable.contains(path)) return {std::nullopt, "cannot open " + path.string() + ": Permission denied"};
    return PosixFileService::read(path, limit);
}

platform::FileError SimFiles::writeAtomically(const std::filesystem::path& path, const std::string& data) {
    // Counted before the failure check, so failed attempts are included.
    ++writes;
    if (failWrites) return "cannot write " + path.string() + ": No space left on device";
    return PosixFileService::writeAtomically(path, data);
}

platform::FileError SimFiles::move(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (failMoves) return "cannot move " + from.string() + ": Operation not permitted";
    return PosixFileService::move(from, to);
}

namespace {
std::filesystem::path makeTemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessadex-sim-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards the string holds the name of the created
    // folder.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}
} // namespace

// Members are built in declaration order: root before files, which needs it, and platform last,
// once the services it receives exist. The queue is passed twice because it is both main queue and
// clock.
SimDesktop::SimDesktop()
    : root(makeTemporaryFolder()),
      files(root), platform{displays, queue,   notifications, files,  preferences, queue,  windows,    workspace,
                            hotkeys,  updates, input,         panels, capture,     alerts, statusItem, shell} {}

SimDesktop::~SimDesktop() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

platform::Screen makeScreen(Rect frame, Rect visibleFrame, std::string name, std::optional<std::uint32_t> number) {
    platform::Screen s;
    s.frame = frame;
    s.visibleFrame = visibleFrame;
    s.localizedName = std::move(name);
    s.displayNumber = number;
    return s;
}

} // namespace tessadex::sim
