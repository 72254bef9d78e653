/*
 * Passes queries straight to the window service and ties moves to the frame memory so they can be
 * undone. A move notes the old frame before the request goes out and may drop that note when the
 * answer shows a first move failed; a restore takes the note first and puts it back on failure.
 * The answers use the service, the memory and this object, so all three must outlive a pending
 * move.
 */
#include "windows/windows.h"

namespace tessadex {

bool Windows::isTrusted(bool prompt) const { return service_.isProcessTrusted(prompt); }

std::optional<platform::Window> Windows::focused() const { return service_.focused(); }

std::optional<platform::Window> Windows::at(Point point) const { return service_.windowAt(point); }

std::optional<platform::Window> Windows::window(platform::WindowId id) const { return service_.window(id); }

std::vector<platform::Window> Windows::ofApplication(platform::Pid pid) const { return service_.windows(pid); }

bool Windows::isStandard(const platform::Window& window) {
    return window.type == platform::WindowType::normal && !window.transient && !window.minimized && !window.fullScreen;
}

void Windows::setFrame(const platform::Window& window, const Rect& frame, Placed placed) const {
    setFrames({{window, frame}}, std::move(placed));
}

void Windows::setFrames(const std::vector<WindowMove>& moves, Placed placed) const {
    std::vector<platform::FrameRequest> requests;
    std::vector<bool> first;
    for (const auto& [window, frame] : moves) {
        // Must come before remember, which makes remembers true. A window listed twice is marked
        // first only once.
        first.push_back(!memory_.remembers(window.id));
        memory_.remember(window.id, window.frame);
        requests.push_back({window.id, frame});
    }
    service_.setFrames(std::move(requests), [this, moves, first = std::move(first),
                                             placed = std::move(placed)](const std::vector<bool>& there) {
        bool all = true;
        for (std::size_t i = 0; i < moves.size(); ++i) {
            // An answer shorter than moves counts the windows it leaves out as not moved.
            if (i < there.size() && there[i]) continue;
            all = false;
            // A window that never moved has nothing to go back to; one the window
            // manager moved after all, too late to be told, has.
            const auto now = service_.window(moves[i].window.id);
            if (first[i] && (!now || now->frame == moves[i].window.frame)) memory_.take(moves[i].window.id);
        }
        if (placed) placed(all);
    });
}

bool Windows::remembers(platform::WindowId window) const { return memory_.remembers(window); }

void Windows::restoreFrame(const platform::Window& window, Placed placed) const {
    const auto before = memory_.take(window.id);
    if (!before) {
        if (placed) placed(false);
        return;
    }
    service_.setFrames({{window.id, *before}}, [this, id = window.id, before = *before,
                                                placed = std::move(placed)](const std::vector<bool>& there) {
        const bool back = !there.empty() && there.front();
        // If another move noted a frame while this one was pending, remember keeps that frame and
        // drops this older one.
        if (!back) memory_.remember(id, before);
        if (placed) placed(back);
    });
}

} // namespace tessadex
