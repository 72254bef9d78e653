/*
 * Turns the agent's messages into a window model and answers questions from it alone. Two maps
 * move together: ids_ turns the agent's string id into a WindowId, and windows_ holds the window
 * under that number. A frame write becomes a Batch shared by its entries in inFlight_; the agent's
 * last answer, or the deadline, finishes it. Success is read from the model, so a window's new
 * frame has to be handled before the FrameApplied for its write. Observers and results go through
 * the main queue, while the openedOrClosed_ hook runs inside the change itself.
 */
#include "platform/wayland/kwin_windows.h"

#include "diagnostics/debug.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

namespace tessadex::wayland {

namespace {

// KWin changes a frame within tens of milliseconds (a Wayland client's new size
// shows once it has drawn it); a write not answered by then is not coming.
constexpr double frameWait = 2.0;
// Rounding apart, a window at the frame asked for is there.
constexpr double frameTolerance = 1;

} // namespace

struct KWinWindows::Batch {
    std::vector<platform::FrameRequest> requests;
    // One slot per request, at the same index; an empty slot is a write not answered yet.
    std::vector<std::optional<bool>> answers;
    std::function<void(std::vector<bool>)> done;
    platform::TaskHandle deadline;
    std::chrono::steady_clock::time_point sent = std::chrono::steady_clock::now();
    bool finished = false;
};

KWinWindows::KWinWindows(platform::MainQueue& queue, Deadline deadline, std::function<void(std::string)> send,
                         platform::Pid ownProcess)
    : queue_(queue), deadline_(std::move(deadline)), send_(std::move(send)), ownProcess_(ownProcess) {}

void KWinWindows::handle(const AgentMessage& message) {
    if (const auto* hello = std::get_if<Hello>(&message))
        replace(*hello);
    else if (const auto* changed = std::get_if<WindowChanged>(&message))
        update(changed->window);
    else if (const auto* closed = std::get_if<WindowClosed>(&message))
        close(closed->id);
    else if (const auto* active = std::get_if<ActiveChanged>(&message))
        active_ = active->id;
    else if (const auto* written = std::get_if<FrameApplied>(&message))
        applied(written->seq);
}

void KWinWindows::replace(const Hello& hello) {
    // A new agent (KWin restarted, or the script was loaded again) tells everything anew.
    std::vector<std::string> gone;
    // Windows reported again under the same agent id keep their WindowId, so ids held by callers
    // stay good. The others are copied out first because close() erases from the map walked here.
    for (const auto& [agentId, id] : ids_) {
        const bool kept = std::any_of(hello.windows.begin(), hello.windows.end(),
                                      [&](const AgentWindow& w) { return w.id == agentId; });
        if (!kept) gone.push_back(agentId);
    }
    for (const auto& agentId : gone) close(agentId);
    for (const auto& window : hello.windows) update(window);
    active_ = hello.active;
}

void KWinWindows::update(const AgentWindow& reported) {
    if (reported.pid != 0 && reported.pid == ownProcess_) return;
    const auto found = ids_.find(reported.id);
    const bool opened = found == ids_.end();
    // At the limit only new windows are turned away; those already known still take their updates.
    if (opened && ids_.size() >= windowLimit) return;
    const platform::WindowId id = opened ? nextId_++ : found->second;
    Known& known = windows_[id];
    known.window = {
        id, reported.pid, reported.type, reported.transient, reported.frame, reported.minimized, reported.fullScreen};
    known.application = reported.application;
    known.agentId = reported.id;
    known.stack = reported.stack;
    if (!opened) return;
    ids_.emplace(reported.id, id);
    known.opened = nextOpened_++;
    // Both maps and the opening number are set by now, so a hook that calls all() finds the new
    // window in its place.
    if (openedOrClosed_) openedOrClosed_(known, true);
    createdObservers_.post(queue_, known.window);
}

void KWinWindows::close(const std::string& agentId) {
    const auto found = ids_.find(agentId);
    if (found == ids_.end()) return;
    const platform::WindowId id = found->second;
    ids_.erase(found);
    if (const auto known = windows_.find(id); known != windows_.end()) {
        // The hook runs before the erase so that all() still lists the closing window. Writes in
        // flight for it stay in inFlight_ and are answered false through there().
        if (openedOrClosed_) openedOrClosed_(known->second, false);
        windows_.erase(known);
    }
    closedObservers_.post(queue_, id);
}

bool KWinWindows::isProcessTrusted(bool) {
    // KWin runs the agent: every window it manages can be moved.
    return true;
}

std::optional<platform::Window> KWinWindows::window(platform::WindowId id) {
    const auto found = windows_.find(id);
    if (found == windows_.end()) return std::nullopt;
    return found->second.window;
}

std::optional<platform::Window> KWinWindows::focused() {
    // active_ may name a window the model left out, such as one of this program's own; that counts
    // as no focus.
    const auto found = ids_.find(active_);
    if (active_.empty() || found == ids_.end()) return std::nullopt;
    return window(found->second);
}

std::optional<platform::Window> KWinWindows::windowAt(Point point) {
    // The topmost in KWin's stacking order of those holding the point.
    const Known* top = nullptr;
    for (const Known* known : all()) {
        if (known->window.minimized || !mouseInRect(point, known->window.frame)) continue;
        // On equal stack the later opened window wins, because all() yields them in opening order:
        // stacks 3, 5, 5 pick the third.
        if (!top || known->stack >= top->stack) top = known;
    }
    if (!top) return std::nullopt;
    return top->window;
}

std::vector<platform::Window> KWinWindows::windows(platform::Pid pid) {
    std::vector<platform::Window> result;
    for (const Known* known : all())
        if (known->window.pid == pid) result.push_back(known->window);
    return result;
}

std::vector<const KWinWindows::Known*> KWinWindows::all() const {
    std::vector<const Known*> result;
    // The pointers lead into windows_, whose entries stay put when others come and go; each is
    // good until its own window closes.
    for (const auto& [id, known] : windows_) result.push_back(&known);
    std::sort(result.begin(), result.end(), [](const Known* a, const Known* b) { return a->opened < b->opened; });
    return result;
}

std::optional<KWinWindows::Known> KWinWindows::known(platform::WindowId id) const {
    const auto found = windows_.find(id);
    if (found == windows_.end()) return std::nullopt;
    return found->second;
}

void KWinWindows::setFrames(std::vector<platform::FrameRequest> requests, std::function<void(std::vector<bool>)> done) {
    auto batch = std::make_shared<Batch>();
    batch->answers.resize(requests.size());
    batch->requests = std::move(requests);
    batch->done = std::move(done);
    for (std::size_t index = 0; index < batch->requests.size(); ++index) {
        const auto& request = batch->requests[index];
        const auto found = windows_.find(request.window);
        if (found == windows_.end() || found->second.window.fullScreen) {
            batch->answers[index] = false;
            continue;
        }
        const std::uint64_t seq = nextSeq_++;
        // Entered before sending, so an answer that comes back during send_ finds its entry.
        inFlight_.emplace(seq, std::make_pair(batch, index));
        send_(frameCommand(seq, found->second.agentId, request.frame));
    }
    // The weak reference keeps the timer from holding a finished batch; until then the entries in
    // inFlight_ own it.
    batch->deadline = deadline_(frameWait, [this, weak = std::weak_ptr<Batch>(batch)] {
        const auto late = weak.lock();
        if (!late || late->finished) return;
        Debug::log([] { return std::string("KWin did not report a frame written within the deadline"); });
        // With the batch's remaining numbers gone, a late FrameApplied does nothing in applied(),
        // and these writes no longer hold settle() back.
        std::erase_if(inFlight_, [&](const auto& entry) { return entry.second.first == late; });
        finish(late);
    });
    // Needed when nothing was sent: with all requests refused, or none given, no FrameApplied will
    // come. An empty list counts as answered and yields an empty result.
    if (std::all_of(batch->answers.begin(), batch->answers.end(), [](const auto& a) { return a.has_value(); }))
        finish(batch);
}

void KWinWindows::applied(std::uint64_t seq) {
    const auto found = inFlight_.find(seq);
    if (found == inFlight_.end()) return;
    auto [batch, index] = found->second;
    inFlight_.erase(found);
    batch->answers[index] = there(batch->requests[index].window, batch->requests[index].frame);
    if (std::all_of(batch->answers.begin(), batch->answers.end(), [](const auto& a) { return a.has_value(); }))
        finish(batch);
}

void KWinWindows::finish(const std::shared_ptr<Batch>& batch) {
    if (batch->finished) return;
    batch->finished = true;
    if (batch->deadline) batch->deadline->cancel();
    Debug::log([&] {
        const auto elapsed = std::chrono::steady_clock::now() - batch->sent;
        return "KWin answered " + std::to_string(batch->requests.size()) + " frame write(s) in " +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) + " ms";
    });
    // An answer given stands; only an empty slot is checked against the model now. Slots true,
    // false, empty give true, false and whatever there() says of the third.
    std::vector<bool> answers;
    for (std::size_t index = 0; index < batch->requests.size(); ++index)
        answers.push_back(
            batch->answers[index].value_or(false) ||
            (!batch->answers[index] && there(batch->requests[index].window, batch->requests[index].frame)));
    queue_.post([batch, answers = std::move(answers)] { batch->done(answers); });
    // This batch's entries must be out of inFlight_ by now, or settle() would keep the
    // whenWritten_ callbacks back.
    settle();
}

bool KWinWindows::there(platform::WindowId id, const Rect& frame) const {
    const auto found = windows_.find(id);
    if (found == windows_.end()) return false;
    const auto& window = found->second.window;
    // Only the position counts, within the tolerance inclusive: asked for a left edge of 100.4,
    // rounded to 100, a window at 101 is there and one at 102 is not.
    return !window.fullScreen && std::abs(window.frame.x - std::round(frame.minX())) <= frameTolerance &&
           std::abs(window.frame.y - std::round(frame.minY())) <= frameTolerance;
}

void KWinWindows::whenWritten(std::function<void()> done) {
    whenWritten_.push_back(std::move(done));
    settle();
}

void KWinWindows::settle() {
    if (!inFlight_.empty()) return;
    // Taking the whole list out first means each callback is posted once, and one added meanwhile
    // lands in a fresh list.
    for (auto& done : std::exchange(whenWritten_, {})) queue_.post(std::move(done));
}

platform::Subscription KWinWindows::observeWindowCreated(std::function<void(const platform::Window&)> handler) {
    return createdObservers_.add(std::move(handler));
}

platform::Subscription KWinWindows::observeWindowClosed(std::function<void(platform::WindowId)> handler) {
    return closedObservers_.add(std::move(handler));
}

} // namespace tessadex::wayland
