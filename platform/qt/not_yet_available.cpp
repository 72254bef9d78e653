/*
 * Answers requests for mouse monitors, panels, windows and screen capture with objects that do
 * nothing, so callers can follow their usual paths. The monitor, panel, window and capture calls
 * log what is missing; a stream then comes back null and a content request ends in an error. Text
 * measurement and the process id are real answers. The inert objects keep just the state a caller
 * can read back or must be told of.
 */
#include "platform/qt/not_yet_available.h"

#include "app/debug.h"

#include <QFont>
#include <QFontMetricsF>

#include <unistd.h>

#include <utility>

namespace tessadex::qt {

namespace {

// The text brings its own verb: "panels are" gives "panels are not available in this build yet".
// The lambda holds the pointer, not a copy of the text, so pass string literals.
void logMissing(const char *what) {
    Debug::log([what] { return std::string(what) + " not available in this build yet"; });
}

// Keeps what it is told, shows nothing.
class InertPanel : public platform::Panel {
  public:
    Rect frame() const override { return frame_; }
    void setFrame(const Rect &frame) override { frame_ = frame; }
    void setDrawing(platform::Drawing) override {}
    // Follows the last order given, so a caller that brought the panel to the front reads true
    // although nothing is on screen.
    bool isVisible() const override { return visible_; }
    void orderFrontRegardless() override { visible_ = true; }
    void orderOut() override { visible_ = false; }

  private:
    Rect frame_;
    bool visible_ = false;
};

class InertWindow : public platform::Window {
  public:
    void setTitle(const std::string &) override {}
    void setContentAspectRatio(const Size &) override {}
    // With no title bar or borders to add, frame and content are the same rectangle.
    Rect frameRectForContentRect(const Rect &contentRect) const override { return contentRect; }
    void setFrame(const Rect &) override {}
    void setContentView(platform::FrameView &) override {}
    void orderFrontRegardless() override {}
    void setWillClose(std::function<void()> handler) override { willClose_ = std::move(handler); }
    void close() override {
        // The handler is taken out before it runs, so a second close(), even one made from inside
        // the handler, finds none and does nothing.
        if (auto handler = std::exchange(willClose_, nullptr))
            handler();
    }

  private:
    std::function<void()> willClose_;
};

class InertFrameView : public platform::FrameView {
  public:
    void setContents(std::shared_ptr<const platform::FrameSurface>) override {}
};

} // namespace

// The handler is dropped. Tokens still differ, 1 for the first call and 2 for the next, so callers
// can tell their monitors apart.
platform::MonitorToken NoMouseMonitors::addGlobalMonitor(platform::MouseEvent, std::function<void()>) {
    logMissing("global mouse monitors are");
    return next_++;
}

Size NoPanels::measure(const std::string &text, const platform::Font &font) const {
    QFont qfont;
    qfont.setPointSizeF(font.size);
    qfont.setWeight(font.weight == platform::FontWeight::semibold ? QFont::DemiBold : QFont::Normal);
    const QSizeF size = QFontMetricsF(qfont).size(Qt::TextSingleLine, QString::fromStdString(text));
    return {size.width(), size.height()};
}

std::unique_ptr<platform::Panel> NoPanels::createPanel() {
    logMissing("panels are");
    return std::make_unique<InertPanel>();
}

std::unique_ptr<platform::Window> NoPanels::createWindow(const Rect &) {
    logMissing("windows are");
    return std::make_unique<InertWindow>();
}

std::unique_ptr<platform::FrameView> NoPanels::createFrameView() {
    return std::make_unique<InertFrameView>();
}

platform::Pid NoCapture::processIdentifier() const {
    return ::getpid();
}

// The completion runs before this returns, so a caller must be ready for the error inside its own
// call.
void NoCapture::getShareableContent(
    bool, bool,
    std::function<void(const std::variant<platform::ShareableContent, platform::CaptureError> &)>
        completion) {
    logMissing("screen capture is");
    completion(platform::CaptureError("Screen capture is not available in this build of Tessadex yet."));
}

// Callers must check for null; the stop handler is dropped and never called.
std::shared_ptr<platform::CaptureStream>
NoCapture::createStream(const platform::ContentFilter &, const platform::StreamConfiguration &,
                        std::function<void(const platform::CaptureError &)>) {
    logMissing("screen capture is");
    return nullptr;
}

} // namespace tessadex::qt
