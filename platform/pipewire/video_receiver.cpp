/*
 * Runs one PipeWire stream on a thread loop of its own and turns its buffers into pooled pictures.
 * begin connects and has the objects there listed; the sync's answer leads to connectStream, the
 * agreed format to paramChanged, and a buffer to process, which copies it and calls the frame
 * handler on that thread. Reports of start and end are posted to the main queue instead. The
 * loop's lock guards the flags both threads use, and whichever of stop and finish sets ended_
 * first decides how the stream ends. Teardown is posted too, since the loop's thread cannot wait
 * for itself to finish.
 */
#include "platform/pipewire/video_receiver.h"

#include "diagnostics/debug.h"
#include "platform/pipewire/pods.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace tessadex::pipewire {

namespace {

using platform::CapturedFrame;

// Bounds both the size offered and the size accepted, so width * 4 fits an int and the largest
// picture takes 16384 * 16384 * 4 bytes, 1 GiB.
constexpr std::uint32_t largestSide = 16384;
// Pictures kept for reuse; more live only while the mirror still holds them.
constexpr std::size_t poolLimit = 3;

// A picture copied out of PipeWire's buffer: rows without padding.
class Picture : public platform::FrameSurface {
public:
    Picture(int width, int height)
        : width_(width), height_(height), bytes_(std::size_t(width) * std::size_t(height) * 4) {}
    // The pointer leads into bytes_, so a reader must hold the picture's shared_ptr while reading:
    // once the pool has the last one, unusedPicture may hand the picture out to be overwritten.
    std::optional<platform::Pixels> pixels() const override {
        return platform::Pixels{bytes_.data(), width_, height_, width_ * 4};
    }
    int width() const { return width_; }
    int height() const { return height_; }
    std::uint8_t* row(int y) { return bytes_.data() + std::size_t(y) * std::size_t(width_) * 4; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> bytes_;
};

// The raw video formats whose bytes are the facade's B G R A; the first is preferred.
constexpr std::uint32_t acceptedFormats[] = {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA};

enum class Sizes { wanted, any };

// What this side can take. PipeWire links with the first offer the node can meet,
// taking the node's own size where both allow a range: so the wanted size comes
// first, then any size, with a frame-rate ceiling, then without one for a node whose
// own ceiling is fixed above it.
const spa_pod* formatOffer(spa_pod_builder& b, const VideoSource& source, Sizes sizes, bool withCeiling) {
    spa_pod_frame object, choice;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    pods::id(b, SPA_FORMAT_mediaType, SPA_MEDIA_TYPE_video);
    pods::id(b, SPA_FORMAT_mediaSubtype, SPA_MEDIA_SUBTYPE_raw);

    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_format, 0);
    // An enum choice lists its default first and then the alternatives, so BGRx is written twice.
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_id(&b, acceptedFormats[0]); // the default
    for (std::uint32_t format : acceptedFormats) spa_pod_builder_id(&b, format);
    spa_pod_builder_pop(&b, &choice);

    // Brings a wanted side into the accepted bounds: 0 is asked for as 1, 20000 as 16384.
    const auto side = [](int wanted) { return std::uint32_t(std::clamp(wanted, 1, int(largestSide))); };
    const spa_rectangle wanted{side(source.width), side(source.height)};
    if (sizes == Sizes::wanted)
        pods::property(b, SPA_FORMAT_VIDEO_size, wanted);
    else
        pods::range<spa_rectangle>(b, SPA_FORMAT_VIDEO_size, wanted, {1, 1}, {largestSide, largestSide});

    // Screencasts send a picture when the screen changes: a variable rate, 0/1.
    const auto fps = std::uint32_t(std::clamp(std::lround(source.framesPerSecond), 1L, 1000L));
    pods::range<spa_fraction>(b, SPA_FORMAT_VIDEO_framerate, {fps, 1}, {0, 1}, {1000, 1});
    // At 30 frames a second this takes ceilings from 1/1 to 30/1; a node fixed at 60/1 cannot meet
    // it and is left to the offer without one.
    if (withCeiling) pods::range<spa_fraction>(b, SPA_FORMAT_VIDEO_maxFramerate, {fps, 1}, {1, 1}, {fps, 1});
    return pods::finished(b, object);
}

// Buffers in this process's memory, with the header that may mark a picture corrupted.
std::vector<const spa_pod*> bufferParams(spa_pod_builder& b) {
    spa_pod_frame object, choice;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    pods::range(b, SPA_PARAM_BUFFERS_buffers, 4, 2, 16);
    pods::property(b, SPA_PARAM_BUFFERS_blocks, 1);
    spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_dataType, 0);
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Flags, 0);
    // A mask with one bit for a memory type. These two are the types copy accepts; leaving out the
    // rest keeps GPU buffers from being agreed.
    spa_pod_builder_int(&b, (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr));
    spa_pod_builder_pop(&b, &choice);
    const spa_pod* buffers = pods::finished(b, object);
    return {buffers, pods::headerMeta(b)};
}

// PipeWire's method calls are macros that cast as C does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
pw_registry* registryOf(pw_core* core) { return pw_core_get_registry(core, PW_VERSION_REGISTRY, 0); }
int sync(pw_core* core) { return pw_core_sync(core, PW_ID_CORE, 0); }
#pragma GCC diagnostic pop

// keepAlive_ makes the stream own itself from begin until its end, because PipeWire's listeners
// hold a bare this. startReported_ is set by whoever posts the start's outcome, a picture, a
// failure or a stop, so started_ is called once at most.
class NodeStream : public platform::CaptureStream, public std::enable_shared_from_this<NodeStream> {
public:
    NodeStream(platform::MainQueue& queue, const VideoSource& source, std::function<void(const CapturedFrame&)> frames,
               ReceiveStarted started, ReceiveStopped stopped)
        : queue_(queue), source_(source), frames_(std::move(frames)), started_(std::move(started)),
          stopped_(std::move(stopped)) {}

    ~NodeStream() override { tearDown(); }
    NodeStream(const NodeStream&) = delete;
    NodeStream& operator=(const NodeStream&) = delete;

    // Connects to PipeWire and asks whether the node is there; the stream follows.
    void begin() {
        // Needs a shared_ptr that already owns the object, so this cannot move into the
        // constructor.
        keepAlive_ = shared_from_this();
        loop_ = pw_thread_loop_new("tessadex-video", nullptr);
        context_ = loop_ ? pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0) : nullptr;
        if (!context_ || pw_thread_loop_start(loop_) < 0) {
            // No connection has taken the descriptor over yet, so it is closed by hand; from
            // pw_context_connect_fd on, PipeWire closes it.
            if (source_.remoteFd >= 0) ::close(source_.remoteFd);
            finish({Failure::cannotConnect, std::string("PipeWire could not be set up: ") + std::strerror(errno)});
            return;
        }
        // The loop's thread is already running. Holding the lock to the end of begin makes the
        // callbacks wait until registrySync_ and patience_ are stored, so synced cannot compare an
        // answer with an unset number.
        pw_thread_loop_lock(loop_);
        core_ = source_.remoteFd >= 0 ? pw_context_connect_fd(context_, source_.remoteFd, nullptr, 0)
                                      : pw_context_connect(context_, nullptr, 0);
        if (!core_) {
            finish({Failure::cannotConnect, std::string("PipeWire did not answer: ") + std::strerror(errno)});
            pw_thread_loop_unlock(loop_);
            return;
        }
        static const pw_core_events coreEvents = [] {
            pw_core_events events{};
            events.version = PW_VERSION_CORE_EVENTS;
            events.done = [](void* self, std::uint32_t id, int seq) {
                static_cast<NodeStream*>(self)->synced(id, seq);
            };
            events.error = [](void* self, std::uint32_t id, int, int result, const char* message) {
                static_cast<NodeStream*>(self)->coreError(id, result, message);
            };
            return events;
        }();
        pw_proxy_add_object_listener(reinterpret_cast<pw_proxy*>(core_), &coreListener_, &coreEvents, this);
        static const pw_registry_events registryEvents = [] {
            pw_registry_events events{};
            events.version = PW_VERSION_REGISTRY_EVENTS;
            events.global = [](void* self, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                               const spa_dict*) { static_cast<NodeStream*>(self)->announced(id, type); };
            events.global_remove = [](void* self, std::uint32_t id) { static_cast<NodeStream*>(self)->removed(id); };
            return events;
        }();
        registry_ = registryOf(core_);
        pw_proxy_add_object_listener(reinterpret_cast<pw_proxy*>(registry_), &registryListener_, &registryEvents, this);
        // Every object there is announced before the answer to this.
        registrySync_ = sync(core_);

        patience_ = pw_loop_add_timer(
            pw_thread_loop_get_loop(loop_),
            [](void* self, std::uint64_t) { static_cast<NodeStream*>(self)->patienceOver(); }, this);
        // A patience that is not finite becomes 5 seconds. The lower bound keeps the time above
        // zero, which would leave the timer unarmed.
        const double seconds = std::isfinite(source_.patience) ? std::clamp(source_.patience, 0.001, 3600.0) : 5;
        // Whole seconds, and the rest in nanoseconds: 2.5 becomes 2 and 500000000.
        timespec after{std::time_t(seconds), long((seconds - std::floor(seconds)) * 1e9)};
        pw_loop_update_timer(pw_thread_loop_get_loop(loop_), patience_, &after, nullptr, false);
        pw_thread_loop_unlock(loop_);
    }

    void stop(platform::CaptureCompletion done) override {
        // Makes an end that finish has posted, but that has not run yet, leave stopped_ uncalled.
        stopRequested_ = true;
        if (loop_) pw_thread_loop_lock(loop_);
        // Setting ended_ under the lock cuts the pictures off: process copies nothing more, and a
        // later finish returns at once. A start still unreported gets its answer here.
        if (!ended_) {
            ended_ = true;
            if (!startReported_) {
                startReported_ = true;
                queue_.post([started = started_] {
                    started(ReceiveError{Failure::stopped, "stopped before a picture"});
                });
            }
        }
        if (loop_) pw_thread_loop_unlock(loop_);
        // Posted even when the stream had already ended, so done still runs; a repeated tearDown
        // finds null pointers and releases nothing twice. self keeps the object alive while
        // tearDown resets keepAlive_.
        queue_.post([self = shared_from_this(), done = std::move(done)] {
            self->tearDown();
            if (done) done(std::nullopt);
        });
    }

private:
    // The rest runs on the PipeWire thread, its lock held.

    void announced(std::uint32_t id, const char* type) {
        // The type is checked as well as the number, so an object of another kind with that id
        // does not count as the node.
        if (id == source_.node && type && std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) nodeSeen_ = true;
    }

    void removed(std::uint32_t id) {
        if (id == source_.node && nodeSeen_) finish({Failure::sourceGone, "node " + std::to_string(id) + " went away"});
    }

    void synced(std::uint32_t id, int seq) {
        if (id != PW_ID_CORE || seq != registrySync_ || connected_) return;
        // Set before the node is looked for: from here on coreError takes a fault as a broken
        // connection or a refusal, not as a failure to connect.
        connected_ = true;
        if (!nodeSeen_) {
            finish({Failure::cannotConnect, "PipeWire has no node " + std::to_string(source_.node)});
            return;
        }
        connectStream();
    }

    void connectStream() {
        stream_ = pw_stream_new(core_, "Tessadex zone share",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!stream_) {
            finish({Failure::refused, std::string("no stream: ") + std::strerror(errno)});
            return;
        }
        static const pw_stream_events streamEvents = [] {
            pw_stream_events events{};
            events.version = PW_VERSION_STREAM_EVENTS;
            events.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char* error) {
                static_cast<NodeStream*>(self)->stateChanged(state, error);
            };
            events.param_changed = [](void* self, std::uint32_t id, const spa_pod* param) {
                static_cast<NodeStream*>(self)->paramChanged(id, param);
            };
            events.process = [](void* self) { static_cast<NodeStream*>(self)->process(); };
            return events;
        }();
        pw_stream_add_listener(stream_, &streamListener_, &streamEvents, this);
        std::uint8_t space[4096];
        // The offers are written one after another into this space, the braces fixing their order,
        // which is the order of preference. The space need only last until pw_stream_connect
        // returns.
        spa_pod_builder b = SPA_POD_BUILDER_INIT(space, sizeof space);
        const spa_pod* offers[] = {formatOffer(b, source_, Sizes::wanted, true),
                                   formatOffer(b, source_, Sizes::any, true),
                                   formatOffer(b, source_, Sizes::any, false)};
        // Linked to no other node when this one goes.
        const auto flags =
            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_DONT_RECONNECT);
        // With MAP_BUFFERS PipeWire maps shared memory itself, so copy can read through data.data.
        // The result carries a negative error code, hence spa_strerror and not errno.
        if (const int result = pw_stream_connect(stream_, PW_DIRECTION_INPUT, source_.node, flags, offers, 3);
            result < 0)
            finish({Failure::refused, std::string("the stream did not connect: ") + spa_strerror(result)});
    }

    void coreError(std::uint32_t id, int result, const char* message) {
        if (id != PW_ID_CORE) return; // an object's own error reaches it, the stream's its state
        const std::string what = std::string(spa_strerror(result)) + (message ? std::string(": ") + message : "");
        if (!connected_)
            finish({Failure::cannotConnect, "PipeWire refused the connection: " + what});
        else
            finish({result == -EPIPE ? Failure::daemonGone : Failure::refused, "PipeWire: " + what});
    }

    void stateChanged(pw_stream_state state, const char* error) {
        Debug::log([&] { return std::string("video stream ") + pw_stream_state_as_string(state); });
        // The stream begins unconnected, so only a change back to that state is an end. When an
        // error and a disconnect both arrive, finish keeps the first.
        if (state == PW_STREAM_STATE_ERROR)
            finish({Failure::refused, std::string("the stream failed: ") + (error ? error : "no reason given")});
        else if (state == PW_STREAM_STATE_UNCONNECTED && lastState_ != PW_STREAM_STATE_UNCONNECTED)
            // Before the first picture: the session manager gave up linking it (it
            // disconnects a stream whose link found no common format, or not yet).
            finish(startReported_ ? ReceiveError{Failure::sourceGone, "the stream was disconnected"}
                                  : ReceiveError{Failure::noPicture, "the stream could not be linked to the node"});
        lastState_ = state;
    }

    void paramChanged(std::uint32_t id, const spa_pod* param) {
        if (id != SPA_PARAM_Format) return;
        // Cleared first, so that copy yields nothing after a null param or a refused format.
        format_.reset();
        if (!param) return;
        std::uint32_t mediaType = 0, mediaSubtype = 0;
        spa_video_info_raw raw{};
        const bool rawVideo = spa_format_parse(param, &mediaType, &mediaSubtype) >= 0 &&
                              mediaType == SPA_MEDIA_TYPE_video && mediaSubtype == SPA_MEDIA_SUBTYPE_raw &&
                              spa_format_video_raw_parse(param, &raw) >= 0;
        const bool ours = rawVideo && std::find(std::begin(acceptedFormats), std::end(acceptedFormats),
                                                std::uint32_t(raw.format)) != std::end(acceptedFormats);
        // Ruling out zero sides here lets copy compute height - 1 without wrapping.
        if (!ours || raw.size.width == 0 || raw.size.height == 0 || raw.size.width > largestSide ||
            raw.size.height > largestSide) {
            // Puts the stream into its error state; stateChanged then reports the end as refused.
            pw_stream_set_error(stream_, -EINVAL, "a video format other than the 32-bit B G R A/x asked for");
            return;
        }
        format_ = raw.size;
        Debug::log([&] {
            return "video stream format " + std::to_string(raw.size.width) + "\u00D7" +
                   std::to_string(raw.size.height) + (raw.format == SPA_VIDEO_FORMAT_BGRA ? " BGRA" : " BGRx");
        });
        std::uint8_t space[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(space, sizeof space);
        auto params = bufferParams(b);
        pw_stream_update_params(stream_, params.data(), std::uint32_t(params.size()));
    }

    void process() {
        // Only the newest picture counts; older ones go back at once.
        pw_buffer* newest = nullptr;
        while (pw_buffer* next = pw_stream_dequeue_buffer(stream_)) {
            if (newest) pw_stream_queue_buffer(stream_, newest);
            newest = next;
        }
        if (!newest) return;
        // After the end a buffer is still taken and given back, just not copied. Since the picture
        // is a copy, the buffer can return before anyone has looked at it.
        auto picture = ended_ ? nullptr : copy(*newest->buffer);
        pw_stream_queue_buffer(stream_, newest);
        if (!picture) return;
        // Only a picture that was copied counts as the start, so corrupted or ill-fitting buffers
        // leave the patience running. The report is posted before frames_ is called, ahead of any
        // work that call posts.
        if (!startReported_) {
            startReported_ = true;
            queue_.post([started = started_] { started(std::nullopt); });
        }
        if (frames_) frames_(CapturedFrame{platform::FrameStatus::complete, std::move(picture)});
    }

    // The buffer's picture, copied; none when it holds none or does not add up.
    std::shared_ptr<Picture> copy(const spa_buffer& buffer) {
        if (!format_ || buffer.n_datas < 1 || !buffer.datas) return nullptr;
        const auto* header = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
        if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) return nullptr;
        const spa_data& data = buffer.datas[0];
        // An empty memory is turned away here because the offset below is taken modulo maxsize.
        if ((data.type != SPA_DATA_MemFd && data.type != SPA_DATA_MemPtr) || !data.data || !data.chunk ||
            data.maxsize == 0)
            return nullptr;
        const spa_chunk& chunk = *data.chunk;
        if (chunk.flags & SPA_CHUNK_FLAG_CORRUPTED) return nullptr;
        const std::uint64_t width = format_->width, height = format_->height;
        const std::uint64_t row = width * 4;
        // No stride given: rows without padding.
        const std::uint64_t stride = chunk.stride == 0 ? row : std::uint64_t(std::max(chunk.stride, 0));
        // The offset counts modulo the memory's size.
        const std::uint64_t offset = chunk.offset % data.maxsize;
        // What may be read ends at the chunk's size or the memory's end, whichever is nearer. A
        // picture that would run past the end is dropped, not pieced together from the start.
        const std::uint64_t room = std::min<std::uint64_t>(chunk.size, data.maxsize - offset);
        // The last row needs no padding: 100 by 50 at a stride of 448 needs 448 * 49 + 400 = 22352
        // bytes, not 22400. A negative stride became 0 above and fails stride < row.
        if (chunk.size == 0 || stride < row || stride * (height - 1) + row > room) return nullptr;

        auto picture = unusedPicture(int(width), int(height));
        const auto* from = static_cast<const std::uint8_t*>(data.data) + offset;
        for (std::uint64_t y = 0; y < height; ++y) std::memcpy(picture->row(int(y)), from + y * stride, row);
        return picture;
    }

    // A picture of that size that nobody but the pool holds, else a new one.
    std::shared_ptr<Picture> unusedPicture(int width, int height) {
        // After a change of size the old pictures leave the pool; one still held elsewhere lives
        // on until its holder lets go.
        std::erase_if(pool_, [&](const auto& p) { return p->width() != width || p->height() != height; });
        // A count of 1 cannot rise meanwhile, as the pool's pointers are copied nowhere but here,
        // on PipeWire's thread.
        for (const auto& picture : pool_)
            if (picture.use_count() == 1) {
                // The main queue's last reads of it come before this rewrite.
                std::atomic_thread_fence(std::memory_order_acquire);
                return picture;
            }
        auto made = std::make_shared<Picture>(width, height);
        // With three pooled pictures all in use, a fourth is made outside the pool and freed when
        // its holders let go.
        if (pool_.size() < poolLimit) pool_.push_back(made);
        return made;
    }

    void patienceOver() {
        if (startReported_) return;
        // Asked in the order things happen, so the detail names the first step not reached: with a
        // stream that is streaming but has no format, "no format was agreed".
        const std::string detail = !stream_                                  ? "the node was not found in time"
                                   : lastState_ != PW_STREAM_STATE_STREAMING ? "the stream was never linked to the node"
                                   : !format_                                ? "no format was agreed"
                                                                             : "the node sent no picture";
        finish({Failure::noPicture, detail});
    }

    // Reports the end once, then gives PipeWire's objects back on the main queue.
    void finish(ReceiveError error) {
        if (ended_) return;
        ended_ = true;
        Debug::log([&] { return "video stream ended: " + error.detail; });
        const bool starting = !startReported_;
        startReported_ = true;
        // Moving keepAlive_ into the task hands the object to the main queue. Were its last
        // reference dropped on PipeWire's thread, the destructor's tearDown would wait there for
        // its own thread.
        queue_.post([self = std::move(keepAlive_), starting, error = std::move(error)] {
            // A failed start is reported even if stop came in between, since stop saw it as
            // already answered; stopped_ is skipped in that case.
            if (starting)
                self->started_(error);
            else if (!self->stopRequested_)
                self->stopped_(error);
            self->tearDown();
        });
    }

    // On the main queue, or in the destructor.
    void tearDown() {
        if (loop_) {
            pw_thread_loop_lock(loop_);
            if (patience_) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), patience_);
            if (stream_) {
                // Unhooked first, so that destroying the stream cannot call stateChanged.
                spa_hook_remove(&streamListener_);
                pw_stream_destroy(stream_);
            }
            if (registry_) {
                spa_hook_remove(&registryListener_);
                pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
            }
            if (core_) {
                spa_hook_remove(&coreListener_);
                pw_core_disconnect(core_);
            }
            pw_thread_loop_unlock(loop_);
            // Waits for the thread to end, which may itself need the lock, so the unlock comes
            // first. The context is freed once nothing runs on the loop, and the loop last because
            // the context uses it.
            pw_thread_loop_stop(loop_);
            if (context_) pw_context_destroy(context_);
            pw_thread_loop_destroy(loop_);
        }
        patience_ = nullptr;
        stream_ = nullptr;
        registry_ = nullptr;
        core_ = nullptr;
        context_ = nullptr;
        loop_ = nullptr;
        pool_.clear();
        keepAlive_.reset();
    }

    platform::MainQueue& queue_;
    const VideoSource source_;
    const std::function<void(const CapturedFrame&)> frames_;
    const ReceiveStarted started_;
    const ReceiveStopped stopped_;
    // Held while PipeWire may call back: until the end is reported.
    std::shared_ptr<NodeStream> keepAlive_;
    bool stopRequested_ = false; // main queue only

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    // PipeWire links the hook into its own listener list, so it must stay at this address until
    // removed.
    spa_hook coreListener_{};
    pw_registry* registry_ = nullptr;
    spa_hook registryListener_{};
    pw_stream* stream_ = nullptr;
    spa_hook streamListener_{};
    spa_source* patience_ = nullptr;
    int registrySync_ = 0;

    // Under the loop's lock.
    bool connected_ = false; // PipeWire answered
    bool nodeSeen_ = false;
    bool startReported_ = false;
    bool ended_ = false;
    pw_stream_state lastState_ = PW_STREAM_STATE_UNCONNECTED;
    std::optional<spa_rectangle> format_; // the agreed picture size
    // Used by PipeWire's thread while that runs, and cleared by tearDown once it has stopped.
    std::vector<std::shared_ptr<Picture>> pool_;
};

} // namespace

// A failed setup does not give a null result: begin has then posted the error for started, and the
// caller still gets a stream it can stop.
std::shared_ptr<platform::CaptureStream> receiveVideo(platform::MainQueue& queue, const VideoSource& source,
                                                      std::function<void(const platform::CapturedFrame&)> frames,
                                                      ReceiveStarted started, ReceiveStopped stopped) {
    static std::once_flag initialised;
    // pw_init must come before other PipeWire calls; call_once makes callers on other threads wait
    // until it is done.
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    auto stream =
        std::make_shared<NodeStream>(queue, source, std::move(frames), std::move(started), std::move(stopped));
    stream->begin();
    return stream;
}

} // namespace tessadex::pipewire
