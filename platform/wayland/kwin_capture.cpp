/*
 * Asks KWin over a private Wayland connection to record a rectangle of the desktop, and passes the
 * PipeWire node it names to the Recording base. The first stream() call opens the connection and
 * later streams share it. Each request is flushed, since nothing else writes the buffer out; the
 * replies come back through a socket notifier on the main loop, which dispatches them to a
 * stream's static callbacks. Those turn into recordsInto(), refuse() or endedByDesktop() on the
 * base. Without a connection the stream is still returned, and is refused from the queue.
 */
#include "platform/wayland/kwin_capture.h"

#include "platform/qt/diagnostics.h"
#include "platform/wayland/recording.h"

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

constexpr const char* notGranted =
    "KDE Plasma does not let Tessadex record the screen. Plasma grants that to the installed "
    "Tessadex only: start Tessadex from its installed program.";
constexpr const char* noPicture =
    "KDE Plasma sent no picture of the zone. Plasma records the screen only while it draws "
    "with OpenGL, which it probably cannot do here (as in a virtual machine without 3D graphics).";

// KWin's own words, as untrusted text: printable and short.
std::string sanitized(const char* text) {
    // A null text gives an empty string. Control bytes become spaces, so "a\nb" turns into "a b"
    // and the message stays on one line; the unsigned cast keeps bytes of 0x80 and above, as in
    // UTF-8, from counting as control bytes.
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
        // Owned from here on, so the early return below also disconnects the display. The
        // constructor is private, which rules out make_shared.
        auto connection = std::shared_ptr<Connection>(new Connection(display));
        if (!connection->screencast_) {
            qCWarning(tessadexDiagnostics, "KWin offers Tessadex no screencast (version %u)", regionVersion);
            return nullptr;
        }
        return connection;
    }
    ~Connection() {
        // The notifier watches the display's descriptor, so it goes before the disconnect closes
        // that descriptor. The protocol objects belong to the display and go before it as well.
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
        // The listener is in place before the round trip, during which global() fills screencast_;
        // open() relies on that when it tests the member straight after construction.
        wl_registry_add_listener(registry_, &registryListener, this);
        // The globals, once: KWin answers at once.
        wl_display_roundtrip(display_);
        notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read(); });
    }

    void read() {
        // Called only when the socket is readable, so the dispatch finds something to read. After
        // a failure the descriptor may stay readable, and a notifier left enabled would fire again
        // and again.
        if (wl_display_dispatch(display_) < 0) {
            // KWin has gone; its streams end with their PipeWire nodes.
            qCWarning(tessadexDiagnostics, "the Wayland connection for screen recording broke");
            notifier_->setEnabled(false);
        }
    }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* self = static_cast<Connection*>(data);
        // Takes the first screencast global of at least version 3. An offer of version 2 is passed
        // over, and one of version 5 is bound as 3, so KWin sends no event the listener has no
        // entry for.
        if (self->screencast_ || std::strcmp(interface, zkde_screencast_unstable_v1_interface.name) != 0 ||
            version < regionVersion)
            return;
        self->screencast_ = static_cast<zkde_screencast_unstable_v1*>(
            wl_registry_bind(registry, name, &zkde_screencast_unstable_v1_interface, regionVersion));
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    // libwayland keeps the pointer to a listener, not a copy, so it has to have static lifetime.
    static constexpr wl_registry_listener registryListener{global, globalRemove};

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    zkde_screencast_unstable_v1* screencast_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// One recording asked of KWin.
class KWinCapture::Stream : public Recording {
public:
    Stream(platform::MainQueue& queue, std::shared_ptr<Connection> connection, const platform::CaptureRequest& request,
           std::function<void(const platform::CapturedFrame&)> frames, platform::CaptureCompletion started,
           std::function<void(const platform::CaptureError&)> stopped)
        : Recording(queue, request, std::move(frames), std::move(started), std::move(stopped),
                    {"KDE Plasma", noPicture}),
          connection_(std::move(connection)) {}
    // Called here because the base's destructor could no longer reach this override.
    ~Stream() override { release(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void start() {
        const Rect& area = request().area;
        // Output pixels per desktop unit: a width of 1280 for an area 2560 wide gives 0.5. The
        // lower bound of 1 keeps an empty area from dividing by zero.
        const double scale = static_cast<double>(request().width) / std::max(1.0, area.w());
        // The area is rounded to whole units, so a left edge of 10.5 becomes 11; the position is
        // signed because a display may lie left of or above the origin.
        recording_ = zkde_screencast_unstable_v1_stream_region(
            connection_->screencast(), static_cast<std::int32_t>(std::lround(area.minX())),
            static_cast<std::int32_t>(std::lround(area.minY())), static_cast<std::uint32_t>(std::lround(area.w())),
            static_cast<std::uint32_t>(std::lround(area.h())), wl_fixed_from_double(scale),
            ZKDE_SCREENCAST_UNSTABLE_V1_POINTER_EMBEDDED);
        // Added before control returns to the main loop, where events are dispatched, so no answer
        // arrives without a listener.
        zkde_screencast_stream_unstable_v1_add_listener(recording_, &recordingListener, this);
        connection_->flush();
        asked();
    }

private:
    static void created(void* data, zkde_screencast_stream_unstable_v1*, std::uint32_t node) {
        static_cast<Stream*>(data)->recordsInto(node);
    }
    static void failed(void* data, zkde_screencast_stream_unstable_v1*, const char* error) {
        static_cast<Stream*>(data)->refuse("KDE Plasma could not record the zone: " + sanitized(error));
    }
    static void closed(void* data, zkde_screencast_stream_unstable_v1*) {
        static_cast<Stream*>(data)->endedByDesktop();
    }
    static constexpr zkde_screencast_stream_unstable_v1_listener recordingListener{closed, created, failed};

    // Clearing the pointer first makes a second call do nothing, as when the destructor follows an
    // earlier release. The flush gets the close to KWin now, not with some later request.
    void release() override {
        if (!recording_) return;
        zkde_screencast_stream_unstable_v1_close(std::exchange(recording_, nullptr));
        connection_->flush();
    }

    // Shared, so the display outlives this stream's last request even if the KWinCapture goes
    // first. It may be null, but then start() was not called and release() returns early.
    std::shared_ptr<Connection> connection_;
    zkde_screencast_stream_unstable_v1* recording_ = nullptr;
};

KWinCapture::KWinCapture(platform::MainQueue& queue) : queue_(queue) {}

KWinCapture::~KWinCapture() = default;

std::shared_ptr<platform::CaptureStream>
KWinCapture::stream(const platform::CaptureRequest& request, std::function<void(const platform::CapturedFrame&)> frames,
                    platform::CaptureCompletion started,
                    std::function<void(const platform::CaptureError& error)> stopped) {
    // A failed attempt leaves this null, so the next share tries again.
    if (!connection_) connection_ = Connection::open();
    auto stream = std::make_shared<Stream>(queue_, connection_, request, std::move(frames), std::move(started),
                                           std::move(stopped));
    // The refusal is posted, not made here, so the caller holds the stream before hearing of it;
    // the lambda's copy keeps the stream alive until then.
    if (connection_)
        stream->start();
    else
        queue_.post([stream] { stream->refuse(notGranted); });
    return stream;
}

} // namespace tessadex::wayland
