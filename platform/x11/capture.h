#pragma once
// Screen capture of a rectangle of a display without this program's own windows, with
// the pointer.
//
// While a stream runs, every other program's top-level window keeps its content in a
// pixmap of its own (the Composite extension's automatic redirection, which works with
// or without a compositing manager), so a window that ours cover still has all its
// pixels. Our own windows are never redirected: the server would paint them to the
// screen without their shape. The X server composes each frame with RENDER: the
// top-level windows in stacking order, ours left out, clipped to the rectangle, then the
// pointer's picture (XFixes), scaled to the output size by a transform when it differs.
// It composes into a pixmap that shares its memory with the picture handed out
// (MIT-SHM), so nothing is copied on this side. A frame is composed only when something
// in the rectangle changed: a window's content (Damage), a window's place or stacking,
// the pointer; otherwise the frame is idle. The work is a few requests on a timer of the
// main queue, so no second thread is needed. Beneath the windows lies the desktop's
// background: the wallpaper pixmap that wallpaper setters publish on the root
// (_XROOTPMAP_ID, ESETROOT_PMAP_ID), else the root window's own pixels.
//
// X11 has no screen-recording permission: any client may read the screen. A stream
// leaves out every window of this program's process (found with the X-Resource
// extension), including those made after it started.

#include "platform/capture.h"
#include "platform/main_queue.h"
#include "platform/windows.h"
#include "platform/x11/connection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessadex::x11 {

// A captured picture: 32-bit pixels in rows without padding, B G R A in memory
// (0xAARRGGBB read as a number), alpha always opaque. Frame views paint its pixels
// in place. Its memory is its own, or a shared-memory segment that the X server
// composes into, mapped for as long as the picture lives.
class CapturedImage : public platform::FrameSurface {
public:
    CapturedImage(int width, int height);
    // Takes over a mapping (shmat) of a segment that holds width × height pixels.
    CapturedImage(int width, int height, void* mapping);
    ~CapturedImage() override;
    CapturedImage(const CapturedImage&) = delete;
    CapturedImage& operator=(const CapturedImage&) = delete;

    std::optional<platform::Pixels> pixels() const override {
        return platform::Pixels{reinterpret_cast<const std::uint8_t*>(pixels_), width_, height_, width_ * 4};
    }

    std::uint32_t pixel(int x, int y) const { return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
    std::uint32_t* data() { return pixels_; }
    std::size_t count() const { return std::size_t(width_) * std::size_t(height_); }

private:
    int width_;
    int height_;
    std::vector<std::uint32_t> own_; // empty over a segment
    void* mapping_ = nullptr;
    std::uint32_t* pixels_;
};

// What the streams of one connection share: the extensions, the redirection, the events.
struct CaptureServer;

class Capture : public platform::CaptureService {
public:
    // Whether a window, or the process that made it, is this program's own, to be left
    // out of every picture.
    using Ours = std::function<bool(xcb_window_t window, std::optional<platform::Pid> process)>;

    // Leaves out the windows of this program's process, unless told otherwise.
    Capture(Connection& connection, platform::MainQueue& queue, Ours ours = {});
    ~Capture() override;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::shared_ptr<platform::CaptureStream>
    stream(const platform::CaptureRequest& request, std::function<void(const platform::CapturedFrame&)> frames,
           platform::CaptureCompletion started, std::function<void(const platform::CaptureError&)> stopped) override;

private:
    Connection& connection_;
    platform::MainQueue& queue_;
    Ours ours_;
    // Streams outlive this service only as long as their creators hold them; then
    // they must no longer touch the connection.
    std::shared_ptr<CaptureServer> server_;
};

} // namespace tessadex::x11
