#pragma once
// Zone sharing on KDE Plasma: KWin records a rectangle of its desktop, the pointer
// drawn in, at the output size asked, into a PipeWire stream (its screencast
// protocol), and Tessadex receives that stream's pictures.
//
// KWin offers the protocol only to a program whose desktop entry names it
// (X-KDE-Wayland-Interfaces, matched by the program's path), which the installed
// Tessadex has. KWin draws such a stream only while it composites with OpenGL: where
// it cannot, the stream stays empty, and the share says so rather than show a black
// mirror. A region stream leaves no window out, so our own windows are in the
// picture where they overlap the zone.

#include "platform/capture.h"
#include "platform/main_queue.h"

#include <memory>

namespace tessadex::wayland {

class KWinCapture : public platform::CaptureService {
public:
    explicit KWinCapture(platform::MainQueue& queue);
    ~KWinCapture() override;
    KWinCapture(const KWinCapture&) = delete;
    KWinCapture& operator=(const KWinCapture&) = delete;

    std::shared_ptr<platform::CaptureStream>
    stream(const platform::CaptureRequest& request, std::function<void(const platform::CapturedFrame&)> frames,
           platform::CaptureCompletion started,
           std::function<void(const platform::CaptureError& error)> stopped) override;

private:
    class Connection;
    class Stream;

    platform::MainQueue& queue_;
    // Our own Wayland connection to KWin, made at the first share and kept.
    std::shared_ptr<Connection> connection_;
};

} // namespace tessadex::wayland
