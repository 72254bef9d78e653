#pragma once
// Screen capture: a stream of one rectangle of the desktop, without this program's
// own windows. Starting and stopping complete later, on the main queue, with success
// or an error (a description the user may read). Frames arrive on the stream's own
// capture queue, off the main thread; only their pictures cross to the main queue.

#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessadex::platform {

// The pixels of a captured picture, read in place: 32-bit rows, B G R A in memory
// (0xAARRGGBB read as a number), the alpha byte unused. Valid while their surface lives.
struct Pixels {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
};

// A captured picture as the capture made it (the backend's own buffer); shared and
// shown as it is, never copied.
class FrameSurface {
public:
    virtual ~FrameSurface() = default;
    // None when the picture is not held in this process's memory.
    virtual std::optional<Pixels> pixels() const { return std::nullopt; }
};

// What the capture says of a frame: only a complete one holds a new picture.
enum class FrameStatus { complete, idle, blank, suspended, started, stopped };

struct CapturedFrame {
    std::optional<FrameStatus> status;           // none when the frame says nothing
    std::shared_ptr<const FrameSurface> surface; // none when it holds no picture
};

// What a share streams: a rectangle of the desktop without this program's own
// windows, with the pointer drawn in, scaled to the output size.
struct CaptureRequest {
    Rect area;              // pixels, from the primary display's top left, y down, as window frames are
    std::int64_t width = 0; // output, pixels
    std::int64_t height = 0;
    double framesPerSecond = 30; // at most
    bool operator==(const CaptureRequest&) const = default;
};

using CaptureError = std::string;
// Runs on the main queue; none means success.
using CaptureCompletion = std::function<void(const std::optional<CaptureError>& error)>;

// A stream stays alive until its capture has stopped, even when its holder lets go
// of it first.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // Ends the capture; `done` (which may be empty) runs once it has ended.
    virtual void stop(CaptureCompletion done) = 0;
};

class CaptureService {
public:
    virtual ~CaptureService() = default;
    // Streams the rectangle. `started` runs once, later: none once the capture runs,
    // else why not, in words for the user. `frames` receives every frame on the capture
    // queue: it must not touch the system's state there, only post work to the main
    // queue (which is safe from that queue). `stopped` runs on the main queue when the
    // capture ends by itself, with why.
    virtual std::shared_ptr<CaptureStream> stream(const CaptureRequest& request,
                                                  std::function<void(const CapturedFrame&)> frames,
                                                  CaptureCompletion started,
                                                  std::function<void(const CaptureError& error)> stopped) = 0;
};

} // namespace tessadex::platform
