#pragma once
// Other applications' windows under KWin, as the agent reports them: a model kept
// from its messages, so asking about a window asks nobody. A frame write goes to
// the agent, which sets the window's frame and tells when KWin has changed it; the
// write answers then, or at a deadline.

#include "platform/main_queue.h"
#include "platform/wayland/agent_messages.h"
#include "platform/wayland/deadline.h"
#include "platform/windows.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::wayland {

class KWinWindows : public platform::WindowService {
public:
    struct Known {
        platform::Window window;
        std::string application;
        std::string agentId;
        std::uint64_t opened = 0; // the order windows opened in
        std::int64_t stack = 0;   // its place in KWin's stacking order: higher is above
    };

    // `send` hands a command to the agent; `ownProcess`'s windows are left out.
    KWinWindows(platform::MainQueue& queue, Deadline deadline, std::function<void(std::string)> send,
                platform::Pid ownProcess);

    // The agent's reports about windows; others are ignored.
    void handle(const AgentMessage& message);

    bool isProcessTrusted(bool prompt) override;
    std::optional<platform::Window> window(platform::WindowId id) override;
    std::optional<platform::Window> focused() override;
    std::optional<platform::Window> windowAt(Point point) override;
    std::vector<platform::Window> windows(platform::Pid pid) override;
    // Gives each window its frame; `done` runs on the main queue with one answer per
    // request, in order: whether the window is at the frame's position once KWin has
    // changed it (its size is the application's choice within KWin's limits), false
    // for a window that closed, is full screen or that KWin left where it was.
    void setFrames(std::vector<platform::FrameRequest> requests, std::function<void(std::vector<bool>)> done) override;
    // Runs `done` on the main queue once no frame write is waiting for its answer.
    void whenWritten(std::function<void()> done);
    platform::Subscription observeWindowCreated(std::function<void(const platform::Window&)> handler) override;
    platform::Subscription observeWindowClosed(std::function<void(platform::WindowId)> handler) override;

    // Every window known, in the order they opened.
    std::vector<const Known*> all() const;
    std::optional<Known> known(platform::WindowId id) const;
    // Told at once, before the window's own observers, when a window opens or closes.
    void onOpenedOrClosed(std::function<void(const Known&, bool opened)> handler) {
        openedOrClosed_ = std::move(handler);
    }

private:
    struct Batch;
    void replace(const Hello& hello);
    void update(const AgentWindow& window);
    void close(const std::string& agentId);
    void applied(std::uint64_t seq);
    void finish(const std::shared_ptr<Batch>& batch);
    bool there(platform::WindowId id, const Rect& frame) const;
    void settle();

    platform::MainQueue& queue_;
    Deadline deadline_;
    std::function<void(std::string)> send_;
    platform::Pid ownProcess_;
    std::map<std::string, platform::WindowId> ids_;
    std::map<platform::WindowId, Known> windows_;
    std::string active_;
    platform::WindowId nextId_ = 1;
    std::uint64_t nextOpened_ = 1;
    std::uint64_t nextSeq_ = 1;
    // Frame writes waiting for the agent, by sequence number.
    std::map<std::uint64_t, std::pair<std::shared_ptr<Batch>, std::size_t>> inFlight_;
    std::vector<std::function<void()>> whenWritten_;
    std::function<void(const Known&, bool)> openedOrClosed_;
    platform::Subscribers<const platform::Window&> createdObservers_;
    platform::Subscribers<platform::WindowId> closedObservers_;
};

} // namespace tessadex::wayland
