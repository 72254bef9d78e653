/*
 * Makes the overlay, border and mirror windows and tells the agent where each belongs before it
 * opens. A window sends its title and frame through the owner's send_ and shows its widget in the
 * callback that follows. Panel serves as both overlay and border and redraws only on a change;
 * Mirror also sends a new place when moved while visible. Both keep a reference to the KWinPanels
 * that made them, which must outlive them.
 */
#include "platform/wayland/kwin_panels.h"

#include "platform/qt/mirror_widget.h"
#include "platform/qt/panel_widget.h"
#include "platform/wayland/agent_messages.h"

#include <cmath>
#include <utility>

namespace tessadex::wayland {

class KWinPanels::Panel : public platform::Overlay, public platform::Border {
public:
    Panel(KWinPanels& owner, std::string title) : owner_(owner), title_(std::move(title)) {
        // Always blended: every Wayland compositor composites.
        widget_.setWindowTitle(QString::fromStdString(title_));
    }

    void show(const platform::Screen& display, platform::Drawing drawing) override {
        place(display.frame, std::move(drawing));
    }
    void show(const Rect& around, double outset, platform::Drawing drawing) override {
        place(tessadex::outset(around, outset), std::move(drawing));
    }
    void hide() override {
        // A callback still on its way finds this false and leaves the panel closed.
        shown_ = false;
        widget_.hide();
    }

private:
    void place(const Rect& frame, platform::Drawing drawing) {
        // Rounds to the nearest pixel: 99.6 gives 100, where a plain cast would give 99.
        const QSize size(static_cast<int>(std::lround(frame.w())), static_cast<int>(std::lround(frame.h())));
        if (size != widget_.size()) widget_.resize(size);
        // Compares with the last frame and drawing, so it must run before they are replaced below.
        // A move alone keeps the picture.
        if (frame.size() != frame_.size() || drawing != drawing_) widget_.setPicture(qt::renderDrawing(drawing, size));
        const bool moved = frame != frame_;
        frame_ = frame;
        drawing_ = std::move(drawing);
        shown_ = true;
        if (!moved) {
            open();
            return;
        }
        // The agent hears where it goes before it opens, so it opens there.
        owner_.send_(panelCommand(title_, owner_.ownProcess_, frame), [this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired()) open();
        });
    }
    void open() {
        if (shown_ && !widget_.isVisible()) widget_.show();
    }

    KWinPanels& owner_;
    std::string title_;
    qt::PanelWidget widget_{true};
    Rect frame_;
    platform::Drawing drawing_;
    bool shown_ = false; // as last asked
    // Held only by the panel, so it expires with it; a callback that comes later sees that and
    // does not touch the destroyed object.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>();
};

// The share's mirror, an ordinary window that the agent puts where asked. The
// compositor draws its title bar inside the frame asked and keeps no aspect ratio
// for it: the view keeps the picture's, with black bars.
class KWinPanels::Mirror : public platform::MirrorWindow {
public:
    Mirror(KWinPanels& owner, const Rect& contentRect) : owner_(owner), frame_(contentRect) {
        widget_.resize(size(contentRect));
    }

    void setTitle(const std::string& title) override {
        title_ = title;
        widget_.setWindowTitle(QString::fromStdString(title));
    }
    void setContentAspectRatio(const Size&) override {}
    Rect frameRectForContentRect(const Rect& contentRect) const override { return contentRect; }
    void setFrame(const Rect& frame) override {
        frame_ = frame;
        widget_.resize(size(frame));
        // Before the window opens the frame is only remembered, and orderFrontRegardless sends it.
        if (widget_.isVisible()) place();
    }
    void setContentView(platform::FrameView& view) override { widget_.setView(view); }
    void orderFrontRegardless() override {
        // The command below carries the title as it is now, so setTitle has to come first. A
        // closed mirror does not open again.
        if (widget_.closed() || widget_.isVisible()) return;
        // The agent hears where it goes before it opens, so it opens there.
        owner_.send_(windowCommand(title_, owner_.ownProcess_, frame_), [this, alive = std::weak_ptr<bool>(alive_)] {
            // Asked again because the window may have been closed while the command was under way.
            if (!alive.expired() && !widget_.closed()) widget_.show();
        });
    }
    void setWillClose(std::function<void()> handler) override { widget_.setWillClose(std::move(handler)); }
    void close() override { widget_.close(); }

private:
    static QSize size(const Rect& rect) {
        return {static_cast<int>(std::lround(rect.w())), static_cast<int>(std::lround(rect.h()))};
    }
    void place() {
        owner_.send_(windowCommand(title_, owner_.ownProcess_, frame_), [] {});
    }

    KWinPanels& owner_;
    qt::MirrorWidget widget_;
    std::string title_;
    Rect frame_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>();
};

KWinPanels::KWinPanels(Send send, platform::Pid ownProcess) : send_(std::move(send)), ownProcess_(ownProcess) {}

std::unique_ptr<KWinPanels::Panel> KWinPanels::panel() {
    // Overlays and borders share one counter that only goes up, so no title is used twice: the
    // first is "Tessadex panel 1".
    return std::make_unique<Panel>(*this, "Tessadex panel " + std::to_string(++made_));
}

std::unique_ptr<platform::Overlay> KWinPanels::createOverlay() { return panel(); }

std::unique_ptr<platform::Border> KWinPanels::createBorder() { return panel(); }

std::unique_ptr<platform::MirrorWindow> KWinPanels::createMirrorWindow(const Rect& contentRect) {
    return std::make_unique<Mirror>(*this, contentRect);
}

} // namespace tessadex::wayland
