#pragma once
// Simulated windows of other applications: a test opens, focuses, moves, minimises
// and closes them; windows that keep the frame they had when a move is asked, or take
// it too late for the move to be told so; trust; and every frame asked, in order.
// The latest window is the topmost. Openings and closings reach the observers on the
// main queue, as a desktop's events would.

#include "platform/main_queue.h"
#include "platform/windows.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tessadex::sim {

class SimWindows : public platform::WindowService {
public:
    explicit SimWindows(platform::MainQueue& queue) : queue_(queue) {}

    // --- what the system calls ---
    bool isProcessTrusted(bool prompt) override;
    std::optional<platform::Window> window(platform::WindowId id) override;
    std::optional<platform::Window> focused() override;
    std::optional<platform::Window> windowAt(Point point) override;
    std::vector<platform::Window> windows(platform::Pid pid) override;
    // Each request is logged in `frameRequests`; a window takes its frame unless its
    // application refuses frames. Answers at once, or on the main queue with
    // `answersLater`, as a desktop that waits for a compositor does.
    void setFrames(std::vector<platform::FrameRequest> requests, std::function<void(std::vector<bool>)> done) override;
    platform::Subscription observeWindowCreated(std::function<void(const platform::Window&)> handler) override;
    platform::Subscription observeWindowClosed(std::function<void(platform::WindowId)> handler) override;

    // --- what a test sets up ---
    bool trusted = true;
    int prompts = 0; // calls with prompt true

    // A window of the process opens, frame in the desktop's space, listed last in its
    // application's windows and topmost. It gets the id of the window closed last, if
    // any, as a desktop may give a new window a closed one's id.
    platform::WindowId open(platform::Pid pid, Rect frame, platform::WindowType type = platform::WindowType::normal,
                            bool transient = false);
    // Tells the observers about an open window once more, as a desktop does for a
    // window shown again.
    void announce(platform::WindowId id);
    void close(platform::WindowId id);
    // The focused window; none for the desktop itself.
    void focus(std::optional<platform::WindowId> id);
    // Changes made by the user or the application: not logged.
    void move(platform::WindowId id, Rect frame);
    void minimise(platform::WindowId id, bool minimised);
    void setFullScreen(platform::WindowId id, bool fullScreen);
    // Shown on another workspace than the current one, or back on it.
    void setElsewhere(platform::WindowId id, bool elsewhere);
    std::optional<Rect> frameOf(platform::WindowId id) const;

    // Applications whose windows keep their frames, and ones whose windows take a
    // frame too late for the move to be told so.
    std::set<platform::Pid> refusesFrames;
    std::set<platform::Pid> confirmsLate;
    bool answersLater = false;
    // Every frame asked, in order.
    std::vector<platform::FrameRequest> frameRequests;
    // The frames asked of one window, in order.
    std::vector<Rect> framesAskedOf(platform::WindowId id) const;

private:
    struct Entry {
        platform::Window window;
        bool elsewhere = false;
    };

    platform::MainQueue& queue_;
    std::map<platform::WindowId, Entry> windows_;
    std::vector<platform::WindowId> stacking_; // bottom to top
    std::optional<platform::WindowId> focused_;
    platform::WindowId next_ = 1;
    std::vector<platform::WindowId> closed_;
    platform::Subscribers<const platform::Window&> createdObservers_;
    platform::Subscribers<platform::WindowId> closedObservers_;
};

} // namespace tessadex::sim
