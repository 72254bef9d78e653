#pragma once
// Screen capture: a rectangle of the root window read with MIT-SHM GetImage on a
// timer of the main queue, scaled to the stream's output size. Reading 1920 × 1080
// this way takes about 2 ms, so no second thread is needed: frames are handed to
// the output on the main thread, where posting to the main queue is safe too. At
// the output's own size (the usual case) the server writes into a small pool of
// segments that are the pictures themselves: nothing is allocated or copied per frame.
//
// X11 has no screen-recording permission: any client may read the screen, so
// access is always granted. The shareable displays are the connected monitors that
// have a display number. The picture is the screen as shown: windows cannot be left
// out of a root-window read, so the content lists no windows to exclude.

#include "platform/capture.h"
#include "platform/main_queue.h"
#include "platform/qt/pixel_surface.h"
#include "platform/x11/connection.h"
#include "platform/x11/displays.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessadex::x11 {

// A captured picture: 32-bit pixels in rows without padding, B G R A in memory
// (0xAARRGGBB read as a number), alpha always opaque. Frame views paint it as the
// pixel surface it is. Its memory is its own, or a shared-memory segment that the X
// server reads the screen straight into, mapped for as long as the picture lives.
class CapturedImage : public qt::PixelSurface {
  public:
    CapturedImage(int width, int height);
    // Takes over a mapping (shmat) of a segment that holds width × height pixels.
    CapturedImage(int width, int height, void *mapping);
    ~CapturedImage() override;
    CapturedImage(const CapturedImage &) = delete;
    CapturedImage &operator=(const CapturedImage &) = delete;

    const std::uint8_t *pixels() const override { return reinterpret_cast<const std::uint8_t *>(pixels_); }
    int width() const override { return width_; }
    int height() const override { return height_; }
    int bytesPerLine() const override { return width_ * 4; }

    std::uint32_t pixel(int x, int y) const { return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
    std::uint32_t *data() { return pixels_; }
    const std::uint32_t *data() const { return pixels_; }
    std::size_t count() const { return std::size_t(width_) * std::size_t(height_); }

  private:
    int width_;
    int height_;
    std::vector<std::uint32_t> own_; // empty over a segment
    void *mapping_ = nullptr;
    std::uint32_t *pixels_;
};

// Scales 32-bit pixels (rows `stride` pixels apart) to the image's size, nearest
// neighbour, making every pixel opaque.
void scaleInto(const std::uint32_t *source, int width, int height, int stride, CapturedImage &image);

class Capture : public platform::CaptureService {
  public:
    Capture(Connection &connection, const Displays &displays, platform::MainQueue &queue);
    ~Capture() override;
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    bool preflightScreenCaptureAccess() override { return true; }
    bool requestScreenCaptureAccess() override { return true; }
    double backingScaleFactor(const platform::Screen &) const override { return 1; }
    platform::Pid processIdentifier() const override;
    void getShareableContent(
        bool excludingDesktopWindows, bool onScreenWindowsOnly,
        std::function<void(const std::variant<platform::ShareableContent, platform::CaptureError> &result)>
            completion) override;
    std::shared_ptr<platform::CaptureStream>
    createStream(const platform::ContentFilter &filter, const platform::StreamConfiguration &configuration,
                 std::function<void(const platform::CaptureError &error)> didStop) override;

  private:
    Connection &connection_;
    const Displays &displays_;
    platform::MainQueue &queue_;
    bool hasShm_ = false;
    // Streams outlive this service only as long as their creators hold them; then
    // they must no longer touch the connection.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tessadex::x11
