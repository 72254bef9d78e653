#pragma once
// The pictures of one PipeWire video node, received as the capture facade's frames.
//
// On Wayland the compositor records the screen itself (KWin's screencast protocol,
// GNOME's ScreenCast, the desktop portal) and hands out a PipeWire node whose video
// stream holds the picture. A receiver reads that stream on a PipeWire thread of its
// own: raw video, 32-bit B G R A/x in memory as the facade's pixels are, in buffers
// in this process's memory (shared memory or plain memory; no GPU buffers). Each
// picture is copied out at once, since PipeWire wants its buffer back promptly. The
// wanted size is asked for; a node that sends another (a compositor's recording of
// an area comes at the area's size) is taken at its own size, and the mirror scales
// it. The session manager (WirePlumber) links the stream to the node.

#include "platform/capture.h"
#include "platform/main_queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessadex::pipewire {

// Why a stream did not start, or ended: the caller words it for the user.
enum class Failure {
    cannotConnect, // no PipeWire at the remote, or no such node there
    noPicture,     // no picture within the patience, or no link (no common format) before one
    sourceGone,    // the node went away
    daemonGone,    // the connection to PipeWire broke after it was made
    refused,       // PipeWire ended the stream with an error (a format not asked for, its own fault)
    stopped,       // stop() came before the first picture
};

struct ReceiveError {
    Failure why;
    std::string detail; // what happened, in English, for the diagnostics
};

struct VideoSource {
    int remoteFd = -1; // a PipeWire remote, taken over (closed with the stream); -1: the session's own daemon
    std::uint32_t node = 0;
    int width = 0; // wanted, pixels; the pictures come at the size the node agrees to
    int height = 0;
    double framesPerSecond = 30; // at most, as asked of the node
    double patience = 5;         // seconds to wait for the first picture
};

// Runs once on the main queue: none once the first picture has arrived.
using ReceiveStarted = std::function<void(const std::optional<ReceiveError>& error)>;
// Runs on the main queue when the stream ends by itself after it started.
using ReceiveStopped = std::function<void(const ReceiveError& error)>;

// Starts receiving. `frames` runs on the receiver's PipeWire thread with each complete
// picture; it may only post work to the main queue. The stream keeps itself alive
// until it has ended (stop() or a failure), whether or not its holder lets go first.
std::shared_ptr<platform::CaptureStream> receiveVideo(platform::MainQueue& queue, const VideoSource& source,
                                                      std::function<void(const platform::CapturedFrame&)> frames,
                                                      ReceiveStarted started, ReceiveStopped stopped);

} // namespace tessadex::pipewire
