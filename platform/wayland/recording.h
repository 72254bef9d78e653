#pragma once
// A share's stream on a Wayland desktop: the compositor records the zone into a
// PipeWire node, whose pictures Tessadex receives. How the compositor is asked, how it
// tells the node and how it is let go of are a subclass's; waiting for the first
// picture and telling how it went are here. A recording keeps itself alive until it
// has ended, so no callback of the compositor's or of PipeWire's outlives it.

#include "platform/capture.h"
#include "platform/main_queue.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tessadex::wayland {

// What the user reads of a desktop's recordings.
struct RecordingWords {
    std::string desktop;   // as users name it: "KDE Plasma"
    std::string noPicture; // why no picture came there, most likely
};

class Recording : public platform::CaptureStream, public std::enable_shared_from_this<Recording> {
public:
    Recording(platform::MainQueue& queue, const platform::CaptureRequest& request,
              std::function<void(const platform::CapturedFrame&)> frames, platform::CaptureCompletion started,
              std::function<void(const platform::CaptureError&)> stopped, RecordingWords words);
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    void stop(platform::CaptureCompletion done) override;
    // Ends it before it started, with why.
    void refuse(const std::string& why);

protected:
    // Once the compositor has been asked: the recording holds itself from here, and
    // without a picture in a while it ends.
    void asked();
    // The compositor records into that node, of the session's own PipeWire or of the
    // remote given (taken over).
    void recordsInto(std::uint32_t node, int remoteFd = -1);
    // The compositor ended the recording.
    void endedByDesktop();
    const platform::CaptureRequest& request() const { return request_; }
    // Lets go of the compositor's recording; runs at most once, as the recording ends.
    virtual void release() = 0;

private:
    void pictureCame();
    void failStart(const std::string& why);
    void endByItself(const std::string& why);
    void end();

    platform::MainQueue& queue_;
    platform::CaptureRequest request_;
    std::function<void(const platform::CapturedFrame&)> frames_;
    platform::CaptureCompletion started_;
    std::function<void(const platform::CaptureError&)> stopped_;
    RecordingWords words_;
    std::shared_ptr<platform::CaptureStream> receiver_; // once the compositor has said which node
    QObject timers_;
    platform::TaskHandle patience_;
    std::shared_ptr<Recording> self_;
    bool ended_ = false;
};

} // namespace tessadex::wayland
