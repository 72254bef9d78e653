/*
 * Panels, frame views and mirror windows enter themselves in their owner's lists when constructed
 * and leave them when destroyed, so the lists hold plain pointers to living objects only. The
 * factory methods give ownership to the caller and count what they create. The owner must outlive
 * these objects, since their destructors reach back into it.
 */
#include "platform/sim/sim_panels.h"

#include <algorithm>

namespace tessadex::sim {

namespace {
// Counts characters rather than bytes: an accented letter stored as two bytes counts as one.
std::size_t codePoints(const std::string& text) {
    // Continuation bytes of UTF-8 (10xxxxxx) start no character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}
} // namespace

SimPanel::SimPanel(SimPanels& owner) : owner_(owner) { owner_.panels_.push_back(this); }
SimPanel::~SimPanel() { std::erase(owner_.panels_, this); }

SimFrameView::SimFrameView(SimPanels& owner) : owner_(owner) { owner_.frameViews_.push_back(this); }
SimFrameView::~SimFrameView() { std::erase(owner_.frameViews_, this); }

SimMirrorWindow::SimMirrorWindow(SimPanels& owner, const Rect& contentRect)
    : owner_(owner), frame_(frameRectForContentRect(contentRect)) {
    owner_.windows_.push_back(this);
}
SimMirrorWindow::~SimMirrorWindow() { std::erase(owner_.windows_, this); }

// As y grows downwards, the title bar is added by moving the top up: content at y 100 and 200 high
// gives a frame at y 72 and 228 high. contentRect() is the inverse.
Rect SimMirrorWindow::frameRectForContentRect(const Rect& contentRect) const {
    return Rect{contentRect.x, contentRect.y - titleBarHeight, contentRect.width, contentRect.height + titleBarHeight};
}

Rect SimMirrorWindow::contentRect() const {
    return Rect{frame_.x, frame_.y + titleBarHeight, frame_.width, frame_.height - titleBarHeight};
}

void SimMirrorWindow::close() {
    if (closed_) return;
    if (willClose_) {
        // A copy is called because the handler may replace willClose_ while it runs. The window
        // still counts as visible and keeps its content until the handler returns.
        auto handler = willClose_;
        handler();
    }
    closed_ = true;
    visible_ = false;
    content_ = nullptr;
}

Size SimPanels::measure(const std::string& text, const platform::Font& font) const {
    // Five characters at font size 10 measure 30 by 12.
    return Size{0.6 * font.size * static_cast<double>(codePoints(text)), 1.2 * font.size};
}

std::unique_ptr<platform::Overlay> SimPanels::createOverlay() {
    ++panelsCreated;
    return std::make_unique<SimPanel>(*this);
}

std::unique_ptr<platform::Border> SimPanels::createBorder() {
    // Overlays and borders share this count, which does not fall when one is destroyed.
    ++panelsCreated;
    return std::make_unique<SimPanel>(*this);
}

std::unique_ptr<platform::MirrorWindow> SimPanels::createMirrorWindow(const Rect& contentRect) {
    ++windowsCreated;
    return std::make_unique<SimMirrorWindow>(*this, contentRect);
}

std::unique_ptr<platform::FrameView> SimPanels::createFrameView() { return std::make_unique<SimFrameView>(*this); }

} // namespace tessadex::sim
