#pragma once
// Screen capture: the shareable displays and windows, and a stream of one rectangle
// of a display. Starting and stopping complete
// later, on the main queue, with success or an error (a description the user may
// read). Frames arrive on the stream's own capture queue, a serial queue off the
// main thread; only their pictures cross to the main queue.

#include "platform/accessibility.h"
#include "platform/displays.h"
#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

struct ShareableDisplay {
    std::uint32_t displayID = 0;
    bool operator==(const ShareableDisplay&) const = default;
};

struct ShareableWindow {
    std::uint32_t windowID = 0;
    std::optional<Pid> owningProcess; // none when the owner is unknown
    bool operator==(const ShareableWindow&) const = default;
};

struct ShareableContent {
    std::vector<ShareableDisplay> displays;
    std::vector<ShareableWindow> windows;
};

// One whole display, without the listed windows.
struct ContentFilter {
    ShareableDisplay display;
    std::vector<ShareableWindow> excludingWindows;
    bool operator==(const ContentFilter&) const = default;
};

inline constexpr std::uint32_t pixelFormatBGRA = 1111970369; // 32-bit BGRA, the code "BGRA"

struct StreamConfiguration {
    Rect sourceRect;        // in the display's own points: origin at its top left, y down
    std::int64_t width = 0; // output, pixels
    std::int64_t height = 0;
    double minimumFrameInterval = 0; // seconds
    bool showsCursor = false;
    std::int64_t queueDepth = 0; // frames the capture may hold at once
    std::uint32_t pixelFormat = pixelFormatBGRA;
    bool operator==(const StreamConfiguration&) const = default;
};

using CaptureError = std::string;
// Runs on the main queue; none means success.
using CaptureCompletion = std::function<void(const std::optional<CaptureError>& error)>;

// A stream stays alive until its capture has stopped, even when its creator lets
// go of it first.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // The handler receives every frame on the capture queue: it must not touch the
    // system's state there, only post work to the main queue (which is safe from
    // that queue). Answers the error when the output cannot be added.
    virtual std::optional<CaptureError> addOutput(std::function<void(const CapturedFrame&)> handler) = 0;
    virtual void startCapture(CaptureCompletion completion) = 0;
    virtual void stopCapture(CaptureCompletion completion) = 0;
};

class CaptureService {
public:
    virtual ~CaptureService() = default;
    // Pixels per point of the display as the capture sees it.
    virtual double backingScaleFactor(const Screen& screen) const = 0;
    // This program's process: the owner of its own windows in the shareable content.
    virtual Pid processIdentifier() const = 0;

    // The completion runs on the main queue with the content or an error.
    virtual void
    getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                        std::function<void(const std::variant<ShareableContent, CaptureError>& result)> completion) = 0;
    // `didStop` runs on the main queue when the system ends the stream with an error.
    virtual std::shared_ptr<CaptureStream> createStream(const ContentFilter& filter,
                                                        const StreamConfiguration& configuration,
                                                        std::function<void(const CaptureError& error)> didStop) = 0;
};

} // namespace tessadex::platform
