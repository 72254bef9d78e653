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

bool Windows::setFrame(const platform::Window& window, const Rect& frame) const { return setFrames({{window, frame}}); }

bool Windows::setFrames(const std::vector<WindowMove>& moves) const {
    std::vector<platform::FrameRequest> requests;
    std::vector<bool> first;
    for (const auto& [window, frame] : moves) {
        first.push_back(!memory_.remembers(window.id));
        memory_.remember(window.id, window.frame);
        requests.push_back({window.id, frame});
    }
    const auto there = service_.setFrames(requests);
    bool all = true;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (i < there.size() && there[i]) continue;
        all = false;
        // A window that never moved has nothing to go back to; one the window manager
        // moved after all, too late to be told, has.
        const auto now = service_.window(moves[i].window.id);
        if (first[i] && (!now || now->frame == moves[i].window.frame)) memory_.take(moves[i].window.id);
    }
    return all;
}

bool Windows::remembers(platform::WindowId window) const { return memory_.remembers(window); }

bool Windows::restoreFrame(const platform::Window& window) const {
    const auto before = memory_.take(window.id);
    if (!before) return false;
    const auto there = service_.setFrames({{window.id, *before}});
    if (!there.empty() && there.front()) return true;
    memory_.remember(window.id, *before);
    return false;
}

} // namespace tessadex
