#include "platform/wayland/kwin_capture.h"

#include "platform/pipewire/video_receiver.h"
#include "platform/qt/diagnostics.h"
#include "platform/wayland/deadline.h"

#include "zkde-screencast-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace tessadex::wayland {

namespace {

// The version that records a region of the desktop.
constexpr std::uint32_t regionVersion = 3;
// KWin answers a stream with its PipeWire node at once, and its first picture within
// a frame or two: without an answer, or a picture, in this long none comes.
constexpr double patience = 5.0;

constexpr const char* notGranted =
    "KDE Plasma does not let Tessadex record the screen. Plasma grants that to the installed "
    "Tessadex only: start Tessadex from its installed program.";
constexpr const char* noPicture =
    "KDE Plasma sent no picture of the zone. Plasma records the screen only while it draws "
    "with OpenGL, which it probably cannot do here (as in a virtual machine without 3D graphics).";

// Why the recording did not start or ended, for the user.
std::string words(const pipewire::ReceiveError& error) {
    switch (error.why) {
    case pipewire::Failure::noPicture:
        return noPicture;
    case pipewire::Failure::cannotConnect:
    case pipewire::Failure::daemonGone:
        return "Tessadex cannot reach PipeWire, which KDE Plasma records the screen into.";
    case pipewire::Failure::refused:
        return "KDE Plasma recorded the zone in a form Tessadex cannot show.";
    case pipewire::Failure::sourceGone:
    case pipewire::Failure::stopped:
        break;
    }
    return "KDE Plasma ended the recording of the zone.";
}

// KWin's own words, as untrusted text: printable and short.
std::string sanitized(const char* text) {
    std::string words;
    for (const char* c = text; c && *c && words.size() < 200; ++c)
        words += static_cast<unsigned char>(*c) < 0x20 ? ' ' : *c;
    return words;
}

} // namespace

// Our own connection to KWin: Qt's is Qt's business. Events are read on the main
// loop; every request is flushed at once.
class KWinCapture::Connection {
public:
    // None, with the reason in the log, when KWin cannot be reached or grants no screencast.
    static std::shared_ptr<Connection> open() {
        wl_display* display = wl_display_connect(nullptr);
        if (!display) {
            qCWarning(tessadexDiagnostics, "cannot reach the Wayland compositor: %s", std::strerror(errno));
            return nullptr;
        }
        auto connection = std::shared_ptr<Connection>(new Connection(display));
        if (!connection->screencast_) {
            qCWarning(tessadexDiagnostics, "KWin offers Tessadex no screencast (version %u)", regionVersion);
            return nullptr;
        }
        return connection;
    }
    ~Connection() {
        notifier_.reset();
        if (screencast_) zkde_screencast_unstable_v1_destroy(screencast_);
        if (registry_) wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    zkde_screencast_unstable_v1* screencast() const { return screencast_; }
    void flush() { wl_display_flush(display_); }

private:
    explicit Connection(wl_display* display) : display_(display) {
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &registryListener, this);
        // The globals, once: KWin answers at once.
        wl_display_roundtrip(display_);
        notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read(); });
    }

    void read() {
        if (wl_display_dispatch(display_) < 0) {
            // KWin has gone; its streams end with their PipeWire nodes.
            qCWarning(tessadexDiagnostics, "the Wayland connection for screen recording broke");
            notifier_->setEnabled(false);
        }
    }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* self = static_cast<Connection*>(data);
        if (self->screencast_ || std::strcmp(interface, zkde_screencast_unstable_v1_interface.name) != 0 ||
            version < regionVersion)
            return;
        self->screencast_ = static_cast<zkde_screencast_unstable_v1*>(
            wl_registry_bind(registry, name, &zkde_screencast_unstable_v1_interface, regionVersion));
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener registryListener{global, globalRemove};

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    zkde_screencast_unstable_v1* screencast_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// One recording: asked of KWin, then received from PipeWire. It keeps itself alive
// until it has ended, so its callbacks never outlive it.
class KWinCapture::Stream : public platform::CaptureStream, public std::enable_shared_from_this<Stream> {
public:
    Stream(platform::MainQueue& queue, std::shared_ptr<Connection> connection, platform::CaptureRequest request,
           std::function<void(const platform::CapturedFrame&)> frames, platform::CaptureCompletion started,
           std::function<void(const platform::CaptureError&)> stopped)
        : queue_(queue), connection_(std::move(connection)), request_(request), frames_(std::move(frames)),
          started_(std::move(started)), stopped_(std::move(stopped)) {}
    ~Stream() override { closeRecording(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void start() {
        self_ = shared_from_this();
        const Rect& area = request_.area;
        const double scale = request_.width / std::max(1.0, area.w());
        recording_ = zkde_screencast_unstable_v1_stream_region(
            connection_->screencast(), static_cast<std::int32_t>(std::lround(area.minX())),
            static_cast<std::int32_t>(std::lround(area.minY())), static_cast<std::uint32_t>(std::lround(area.w())),
            static_cast<std::uint32_t>(std::lround(area.h())), wl_fixed_from_double(scale),
            ZKDE_SCREENCAST_UNSTABLE_V1_POINTER_EMBEDDED);
        zkde_screencast_stream_unstable_v1_add_listener(recording_, &recordingListener, this);
        connection_->flush();
        patience_ = deadline(timers_, patience, [this] { failStart(noPicture); });
    }

    // Ends it before it started, with why.
    void refuse(const std::string& why) { failStart(why); }

    void stop(platform::CaptureCompletion done) override {
        end();
        if (done) queue_.post([done = std::move(done)] { done(std::nullopt); });
    }

private:
    static void created(void* data, zkde_screencast_stream_unstable_v1*, std::uint32_t node) {
        static_cast<Stream*>(data)->receive(node);
    }
    static void failed(void* data, zkde_screencast_stream_unstable_v1*, const char* error) {
        static_cast<Stream*>(data)->failStart("KDE Plasma could not record the zone: " + sanitized(error));
    }
    static void closed(void* data, zkde_screencast_stream_unstable_v1*) {
        auto* self = static_cast<Stream*>(data);
        if (self->started_)
            self->failStart("KDE Plasma ended the recording before it sent a picture of the zone.");
        else
            self->endByItself("KDE Plasma ended the recording of the zone.");
    }
    static constexpr zkde_screencast_stream_unstable_v1_listener recordingListener{closed, created, failed};

    void receive(std::uint32_t node);

    // The first picture has come: the share runs.
    void pictureCame() {
        if (patience_) patience_->cancel();
        if (auto started = std::exchange(started_, nullptr)) started(std::nullopt);
    }
    void failStart(const std::string& why) {
        auto started = std::exchange(started_, nullptr);
        end();
        if (started) started(why);
    }
    void endByItself(const std::string& why) {
        auto stopped = std::exchange(stopped_, nullptr);
        end();
        if (stopped) stopped(why);
    }
    // Lets go of KWin's recording and of PipeWire's stream; no callback runs after.
    void end() {
        if (patience_) patience_->cancel();
        started_ = nullptr;
        stopped_ = nullptr;
        if (auto receiver = std::exchange(receiver_, nullptr)) receiver->stop(nullptr);
        closeRecording();
        // Gone once the work of this call is done.
        queue_.post([self = std::exchange(self_, nullptr)] {});
    }
    void closeRecording() {
        if (!recording_) return;
        zkde_screencast_stream_unstable_v1_close(std::exchange(recording_, nullptr));
        connection_->flush();
    }

    platform::MainQueue& queue_;
    std::shared_ptr<Connection> connection_;
    platform::CaptureRequest request_;
    std::function<void(const platform::CapturedFrame&)> frames_;
    platform::CaptureCompletion started_;
    std::function<void(const platform::CaptureError&)> stopped_;
    zkde_screencast_stream_unstable_v1* recording_ = nullptr;
    std::shared_ptr<platform::CaptureStream> receiver_; // once KWin has said which node
    QObject timers_;
    platform::TaskHandle patience_;
    std::shared_ptr<Stream> self_;
};

void KWinCapture::Stream::receive(std::uint32_t node) {
    qCDebug(tessadexDiagnostics, "KWin records the zone into PipeWire node %u", node);
    // From here the receiver waits for the first picture.
    if (patience_) patience_->cancel();
    const pipewire::VideoSource source{
        -1,      node, static_cast<int>(request_.width), static_cast<int>(request_.height), request_.framesPerSecond,
        patience};
    const std::weak_ptr<Stream> weak = weak_from_this();
    receiver_ = pipewire::receiveVideo(
        queue_, source, frames_,
        [weak](const std::optional<pipewire::ReceiveError>& error) {
            const auto self = weak.lock();
            if (!self) return;
            if (!error) {
                self->pictureCame();
                return;
            }
            qCDebug(tessadexDiagnostics, "no picture from PipeWire: %s", error->detail.c_str());
            self->failStart(words(*error));
        },
        [weak](const pipewire::ReceiveError& error) {
            const auto self = weak.lock();
            if (!self) return;
            qCDebug(tessadexDiagnostics, "the recording ended: %s", error.detail.c_str());
            self->endByItself(words(error));
        });
}

KWinCapture::KWinCapture(platform::MainQueue& queue) : queue_(queue) {}

KWinCapture::~KWinCapture() = default;

std::shared_ptr<platform::CaptureStream>
KWinCapture::stream(const platform::CaptureRequest& request, std::function<void(const platform::CapturedFrame&)> frames,
                    platform::CaptureCompletion started,
                    std::function<void(const platform::CaptureError& error)> stopped) {
    if (!connection_) connection_ = Connection::open();
    auto stream = std::make_shared<Stream>(queue_, connection_, request, std::move(frames), std::move(started),
                                           std::move(stopped));
    if (connection_)
        stream->start();
    else
        queue_.post([stream] { stream->refuse(notGranted); });
    return stream;
}

} // namespace tessadex::wayland
