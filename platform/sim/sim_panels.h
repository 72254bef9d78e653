#pragma once
// Simulated overlays, borders, windows and frame views: each keeps what the system
// last gave it, so tests can read the drawing an overlay or a border shows, where it
// is, whether and how often it was shown, and which picture a frame view holds. Text
// is measured as 0.6 of the font size per character and 1.2 of it high.

#include "platform/panels.h"

#include <optional>
#include <string>
#include <vector>

namespace tessadex::sim {

class SimPanels;

// An overlay or a border: both are a drawing at a frame.
class SimPanel : public platform::Overlay, public platform::Border {
public:
    explicit SimPanel(SimPanels& owner);
    ~SimPanel() override;
    SimPanel(const SimPanel&) = delete;
    SimPanel& operator=(const SimPanel&) = delete;

    void show(const platform::Screen& display, platform::Drawing drawing) override {
        place(display.frame, std::move(drawing));
    }
    void show(const Rect& around, double outset, platform::Drawing drawing) override {
        place(tessadex::outset(around, outset), std::move(drawing));
    }
    void hide() override { visible_ = false; }

    Rect frame() const { return frame_; }
    bool isVisible() const { return visible_; }
    const platform::Drawing& drawing() const { return drawing_; }
    int shows = 0; // how often it was asked to show, whatever it was given

private:
    void place(const Rect& frame, platform::Drawing drawing) {
        frame_ = frame;
        ++shows;
        drawing_ = std::move(drawing);
        visible_ = true;
    }

    SimPanels& owner_;
    Rect frame_;
    platform::Drawing drawing_;
    bool visible_ = false;
};

class SimFrameView : public platform::FrameView {
public:
    explicit SimFrameView(SimPanels& owner);
    ~SimFrameView() override;
    SimFrameView(const SimFrameView&) = delete;
    SimFrameView& operator=(const SimFrameView&) = delete;

    void setContents(std::shared_ptr<const platform::FrameSurface> surface) override { contents_ = std::move(surface); }
    const std::shared_ptr<const platform::FrameSurface>& contents() const { return contents_; }

private:
    SimPanels& owner_;
    std::shared_ptr<const platform::FrameSurface> contents_;
};

class SimMirrorWindow : public platform::MirrorWindow {
public:
    SimMirrorWindow(SimPanels& owner, const Rect& contentRect);
    ~SimMirrorWindow() override;
    SimMirrorWindow(const SimMirrorWindow&) = delete;
    SimMirrorWindow& operator=(const SimMirrorWindow&) = delete;

    static constexpr double titleBarHeight = 28;

    void setTitle(const std::string& title) override { title_ = title; }
    void setContentAspectRatio(const Size& ratio) override { aspectRatio_ = ratio; }
    Rect frameRectForContentRect(const Rect& contentRect) const override;
    void setFrame(const Rect& frame) override { frame_ = frame; }
    void setContentView(platform::FrameView& view) override { content_ = &view; }
    void orderFrontRegardless() override { visible_ = !closed_; }
    void setWillClose(std::function<void()> handler) override { willClose_ = std::move(handler); }
    // Also what the user's click on the close button does.
    void close() override;

    const std::string& title() const { return title_; }
    Rect frame() const { return frame_; }
    const std::optional<Size>& contentAspectRatio() const { return aspectRatio_; }
    Rect contentRect() const;
    platform::FrameView* contentView() const { return content_; }
    bool isVisible() const { return visible_; }

private:
    SimPanels& owner_;
    std::string title_;
    std::optional<Size> aspectRatio_;
    Rect frame_;
    platform::FrameView* content_ = nullptr;
    bool visible_ = false;
    bool closed_ = false;
    std::function<void()> willClose_;
};

class SimPanels : public platform::PanelService {
public:
    Size measure(const std::string& text, const platform::Font& font) const override;
    std::unique_ptr<platform::Overlay> createOverlay() override;
    std::unique_ptr<platform::Border> createBorder() override;
    std::unique_ptr<platform::MirrorWindow> createMirrorWindow(const Rect& contentRect) override;
    std::unique_ptr<platform::FrameView> createFrameView() override;

    // Those that exist now, in order of creation.
    const std::vector<SimPanel*>& panels() const { return panels_; }
    const std::vector<SimMirrorWindow*>& windows() const { return windows_; }
    const std::vector<SimFrameView*>& frameViews() const { return frameViews_; }
    int panelsCreated = 0;
    int windowsCreated = 0;

private:
    friend class SimPanel;
    friend class SimMirrorWindow;
    friend class SimFrameView;
    std::vector<SimPanel*> panels_;
    std::vector<SimMirrorWindow*> windows_;
    std::vector<SimFrameView*> frameViews_;
};

} // namespace tessadex::sim
