/*
 * Answers the platform's window queries from two members: a table of windows by id and a list of
 * the same ids from bottom to top. Opening and closing change both together, so each id in the
 * list has an entry and looking it up with `at` cannot throw. Queries return copies, so a caller
 * sees a later change only by asking again. Created and closed events go through the main queue,
 * after the table has already changed; moving, focusing and minimising tell no observer.
 */
#include "platform/sim/sim_windows.h"

#include <algorithm>

namespace tessadex::sim {

using platform::Window;
using platform::WindowId;

bool SimWindows::isProcessTrusted(bool prompt) {
    if (prompt) ++prompts;
    return trusted;
}

std::optional<Window> SimWindows::window(WindowId id) {
    const auto found = windows_.find(id);
    if (found == windows_.end()) return std::nullopt;
    return found->second.window;
}

// Looks the id up afresh, so a focused id that has no open window gives none.
std::optional<Window> SimWindows::focused() { return focused_ ? window(*focused_) : std::nullopt; }

std::optional<Window> SimWindows::windowAt(Point point) {
    for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
        const Entry& entry = windows_.at(*it);
        // A hidden window does not block the point: the search goes on to the one beneath it.
        if (entry.elsewhere || entry.window.minimized) continue;
        const Rect& f = entry.window.frame;
        // Left and top edges are in, right and bottom out: a frame at x 0 of width 100 holds 99.5
        // but not 100.
        if (point.x >= f.x && point.x < f.x + f.width && point.y >= f.y && point.y < f.y + f.height)
            return entry.window;
    }
    return std::nullopt;
}

std::vector<Window> SimWindows::windows(platform::Pid pid) {
    std::vector<Window> found;
    // Nothing here raises a window: the stacking order is the opening order.
    for (const WindowId id : stacking_) {
        const Entry& entry = windows_.at(id);
        // Minimised windows stay in this list, although `windowAt` passes them over.
        if (entry.window.pid == pid && !entry.elsewhere) found.push_back(entry.window);
    }
    return found;
}

void SimWindows::setFrames(std::vector<platform::FrameRequest> requests, std::function<void(std::vector<bool>)> done) {
    std::vector<bool> there;
    for (const auto& request : requests) {
        frameRequests.push_back(request);
        const auto found = windows_.find(request.window);
        if (found == windows_.end()) {
            // Each request gets one answer in its own position, so an unknown window must still
            // add its false.
            there.push_back(false);
            continue;
        }
        Window& window = found->second.window;
        if (!refusesFrames.contains(window.pid)) window.frame = request.frame;
        // The answer compares frames, not whether anything moved: a refusing window already at the
        // asked frame answers true, while a late one takes the frame and answers false.
        there.push_back(window.frame == request.frame && !confirmsLate.contains(window.pid));
    }
    // The answers are settled by now and only their delivery waits, so a window closed before the
    // queue runs does not change them.
    if (answersLater)
        queue_.post([done = std::move(done), there = std::move(there)] { done(there); });
    else
        done(there);
}

platform::Subscription SimWindows::observeWindowCreated(std::function<void(const Window&)> handler) {
    return createdObservers_.add(std::move(handler));
}

platform::Subscription SimWindows::observeWindowClosed(std::function<void(WindowId)> handler) {
    return closedObservers_.add(std::move(handler));
}

WindowId SimWindows::open(platform::Pid pid, Rect frame, platform::WindowType type, bool transient) {
    WindowId id = next_;
    // Closed ids are reused last in, first out: after opening 1 and 2 and closing 1, then 2, the
    // next three windows get 2, 1 and 3.
    if (closed_.empty()) {
        ++next_;
    } else {
        id = closed_.back();
        closed_.pop_back();
    }
    windows_[id] = Entry{Window{id, pid, type, transient, frame, false, false}, false};
    stacking_.push_back(id);
    // Must follow the insertion, since `announce` finds the window by its id.
    announce(id);
    return id;
}

void SimWindows::announce(WindowId id) {
    // The event carries a copy of the window as it is now; a move made before the queue runs does
    // not show in it. An id that is not open posts nothing.
    if (const auto found = window(id)) createdObservers_.post(queue_, *found);
}

void SimWindows::close(WindowId id) {
    // Stopping here on a second close keeps the id from entering `closed_` twice, which would give
    // two open windows the same id.
    if (!windows_.erase(id)) return;
    std::erase(stacking_, id);
    closed_.push_back(id);
    // Without this, a new window reusing the id would appear focused. Focus passes to no other
    // window.
    if (focused_ == id) focused_.reset();
    closedObservers_.post(queue_, id);
}

void SimWindows::focus(std::optional<WindowId> id) { focused_ = id; }

void SimWindows::move(WindowId id, Rect frame) {
    // `refusesFrames` has no say here; it only holds back `setFrames`.
    if (const auto found = windows_.find(id); found != windows_.end()) found->second.window.frame = frame;
}

void SimWindows::minimise(WindowId id, bool minimised) {
    if (const auto found = windows_.find(id); found != windows_.end()) found->second.window.minimized = minimised;
}

void SimWindows::setFullScreen(WindowId id, bool fullScreen) {
    if (const auto found = windows_.find(id); found != windows_.end()) found->second.window.fullScreen = fullScreen;
}

void SimWindows::setElsewhere(WindowId id, bool elsewhere) {
    // The window keeps its place in the stack, and `window` still finds it by id.
    if (const auto found = windows_.find(id); found != windows_.end()) found->second.elsewhere = elsewhere;
}

std::optional<Rect> SimWindows::frameOf(WindowId id) const {
    const auto found = windows_.find(id);
    if (found == windows_.end()) return std::nullopt;
    return found->second.window.frame;
}

std::vector<Rect> SimWindows::framesAskedOf(WindowId id) const {
    std::vector<Rect> frames;
    // The log outlives a close, so a reused id also brings the frames asked of its earlier window,
    // refused ones included.
    for (const auto& request : frameRequests)
        if (request.window == id) frames.push_back(request.frame);
    return frames;
}

} // namespace tessadex::sim
