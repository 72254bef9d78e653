#pragma once
// The share's mirror window as Qt shows it on any desktop, and the view of captured
// pictures it holds. The window is black until its view shows a picture; brought to
// the front it takes neither the focus nor keys. It tells its closing once, whoever
// closes it, and lets go of the view then: the view is its creator's, so one view can
// serve one window after another. Where the window goes is the desktop's business.

#include "platform/panels.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tessadex::qt {

// Paints the latest picture scaled to fit, its aspect ratio kept, on black.
class FrameWidget : public QWidget {
public:
    FrameWidget();
    void setSurface(std::shared_ptr<const platform::FrameSurface> surface);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<const platform::FrameSurface> surface_;
};

class QtFrameView : public platform::FrameView {
public:
    void setContents(std::shared_ptr<const platform::FrameSurface> surface) override {
        widget_->setSurface(std::move(surface));
    }
    FrameWidget* widget() const { return widget_.get(); }

private:
    std::unique_ptr<FrameWidget> widget_ = std::make_unique<FrameWidget>();
};

class MirrorWidget : public QWidget {
public:
    MirrorWidget();
    ~MirrorWidget() override;
    MirrorWidget(const MirrorWidget&) = delete;
    MirrorWidget& operator=(const MirrorWidget&) = delete;

    // A view of another kind than QtFrameView is not shown.
    void setView(platform::FrameView& view);
    void setWillClose(std::function<void()> handler) { willClose_ = std::move(handler); }
    bool closed() const { return closed_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void releaseView();

    QPointer<FrameWidget> view_; // none once its frame view is gone
    std::function<void()> willClose_;
    bool closed_ = false;
};

} // namespace tessadex::qt
