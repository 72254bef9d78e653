/*
 * Carries one recording from request to end around two callbacks used at most once: started_ is
 * held until the first picture or a failure, stopped_ until the recording ends. A subclass calls
 * asked() and, once it knows the node, recordsInto(); the receiver then reports back through
 * pictureCame, failStart or endByItself. Stops, failures and endings meet in end(), which drops
 * both callbacks, stops the receiver, releases the compositor's side and gives up self_.
 */
#include "platform/wayland/recording.h"

#include "platform/pipewire/video_receiver.h"
#include "platform/qt/diagnostics.h"
#include "platform/wayland/deadline.h"

#include <optional>
#include <utility>

namespace tessadex::wayland {

namespace {

// A compositor answers with its PipeWire node at once, and sends the first picture
// within a frame or two: without an answer, or a picture, in this long none comes.
constexpr double patience = 5.0;

} // namespace

Recording::Recording(platform::MainQueue& queue, const platform::CaptureRequest& request,
                     std::function<void(const platform::CapturedFrame&)> frames, platform::CaptureCompletion started,
                     std::function<void(const platform::CaptureError&)> stopped, RecordingWords words)
    : queue_(queue), request_(request), frames_(std::move(frames)), started_(std::move(started)),
      stopped_(std::move(stopped)), words_(std::move(words)) {}

void Recording::stop(platform::CaptureCompletion done) {
    end();
    if (done) queue_.post([done = std::move(done)] { done(std::nullopt); });
}

void Recording::refuse(const std::string& why) { failStart(why); }

void Recording::asked() {
    // The object must already be owned by a shared_ptr, so this cannot run from a constructor. The
    // timer's bare this is covered by self_, and end() cancels the timer before giving self_ up.
    self_ = shared_from_this();
    patience_ = deadline(timers_, patience, [this] { failStart(words_.noPicture); });
}

void Recording::recordsInto(std::uint32_t node, int remoteFd) {
    qCDebug(tessadexDiagnostics, "%s records the zone into PipeWire node %u", words_.desktop.c_str(), node);
    // From here the receiver waits for the first picture.
    if (patience_) patience_->cancel();
    // The receiver gets the full patience anew: a node that comes after 4 seconds still leaves 5
    // for the picture, 9 in all.
    const pipewire::VideoSource source{
        remoteFd, node, static_cast<int>(request_.width), static_cast<int>(request_.height), request_.framesPerSecond,
        patience};
    // The recording owns the receiver, so a strong reference in its callbacks could keep both
    // alive in a ring.
    const std::weak_ptr<Recording> weak = weak_from_this();
    const auto says = [desktop = words_.desktop, noPicture = words_.noPicture](const pipewire::ReceiveError& error) {
        switch (error.why) {
        case pipewire::Failure::noPicture:
            return noPicture;
        case pipewire::Failure::cannotConnect:
        case pipewire::Failure::daemonGone:
            return "Tessadex cannot reach PipeWire, which " + desktop + " records the screen into.";
        case pipewire::Failure::refused:
            return desktop + " recorded the zone in a form Tessadex cannot show.";
        case pipewire::Failure::sourceGone:
        case pipewire::Failure::stopped:
            break;
        }
        return desktop + " ended the recording of the zone.";
    };
    receiver_ = pipewire::receiveVideo(
        queue_, source, frames_,
        [weak, says](const std::optional<pipewire::ReceiveError>& error) {
            const auto self = weak.lock();
            if (!self) return;
            if (!error) return self->pictureCame();
            qCDebug(tessadexDiagnostics, "no picture from PipeWire: %s", error->detail.c_str());
            self->failStart(says(*error));
        },
        [weak, says](const pipewire::ReceiveError& error) {
            const auto self = weak.lock();
            if (!self) return;
            qCDebug(tessadexDiagnostics, "the recording ended: %s", error.detail.c_str());
            self->endByItself(says(error));
        });
}

void Recording::endedByDesktop() {
    // A started_ still held means no picture has come, so the start fails; afterwards only
    // stopped_ is left to tell.
    if (started_)
        failStart(words_.desktop + " ended the recording before it sent a picture of the zone.");
    else
        endByItself(words_.desktop + " ended the recording of the zone.");
}

void Recording::pictureCame() {
    if (patience_) patience_->cancel();
    if (auto started = std::exchange(started_, nullptr)) started(std::nullopt);
}

void Recording::failStart(const std::string& why) {
    // Taken out before end() clears it, and called after, so the caller hears of the failure once
    // everything is let go.
    auto started = std::exchange(started_, nullptr);
    end();
    if (started) started(why);
}

void Recording::endByItself(const std::string& why) {
    auto stopped = std::exchange(stopped_, nullptr);
    end();
    if (stopped) stopped(why);
}

void Recording::end() {
    if (patience_) patience_->cancel();
    started_ = nullptr;
    stopped_ = nullptr;
    if (auto receiver = std::exchange(receiver_, nullptr)) receiver->stop(nullptr);
    // end() may run more than once; the flag is set before release() is called, so a release that
    // leads back here does not repeat.
    if (!std::exchange(ended_, true)) release();
    // Gone once the work of this call is done.
    queue_.post([self = std::exchange(self_, nullptr)] {});
}

} // namespace tessadex::wayland
