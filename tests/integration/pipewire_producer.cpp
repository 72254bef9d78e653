// A PipeWire video source for the receiver's tests, as a compositor's screencast
// offers one: a fixed size, a variable frame rate with a ceiling, buffers in shared
// memory whose rows are padded to twice their width. It prints its node's id once
// PipeWire has made the node, then sends pictures every 20 ms while linked.
//
// Usage: pipewire_producer MODE WIDTH HEIGHT
//   quadrants     red, green, blue and grey quarters (B G R x)
//   bgra          the same quarters in B G R A
//   any-size      the quarters at any size the receiver asks for, WIDTH×HEIGHT if none
//   silent        linked, but sends nothing
//   rgb           offers only R G B x, which the receiver does not take
//   corrupt-header, corrupt-chunk, empty, short-stride, overrun, negative-stride
//                 ten buffers that hold no usable picture (painted red, and the
//                 header, chunk or layout saying so or not adding up), then green
//                 pictures

#include "platform/pipewire/pods.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

namespace pods = tessadex::pipewire::pods;

constexpr int faultyBuffers = 10;

struct Producer {
    std::string mode;
    bool quarters = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    spa_source* timer = nullptr;
    int sent = 0;
    bool announced = false;
};

// B G R x, as a 32-bit word on this little-endian machine.
constexpr std::uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, grey = 0x808080;

void paint(const Producer& p, std::uint8_t* data, bool faulty) {
    for (std::uint32_t y = 0; y < p.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * p.stride);
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const bool right = x >= p.width / 2, bottom = y >= p.height / 2;
            row[x] = p.quarters ? (bottom ? (right ? grey : blue) : (right ? green : red)) : faulty ? red : green;
        }
        // The padding holds what no picture shows.
        std::memset(data + std::size_t(y) * p.stride + p.width * 4, 0xAB, p.stride - p.width * 4);
    }
}

void send(void* data, std::uint64_t) {
    auto& p = *static_cast<Producer*>(data);
    if (p.mode == "silent") return;
    pw_buffer* buffer = pw_stream_dequeue_buffer(p.stream);
    if (!buffer) return; // the receiver still holds them all
    spa_buffer* b = buffer->buffer;
    spa_data& d = b->datas[0];
    if (!d.data) return;
    const bool faulty = !p.quarters && p.sent < faultyBuffers;
    paint(p, static_cast<std::uint8_t*>(d.data), faulty);
    auto* header =
        static_cast<spa_meta_header*>(spa_buffer_find_meta_data(b, SPA_META_Header, sizeof(spa_meta_header)));
    if (header) {
        header->flags = faulty && p.mode == "corrupt-header" ? SPA_META_HEADER_FLAG_CORRUPTED : 0;
        header->seq = std::uint64_t(p.sent);
        header->pts = -1;
    }
    d.chunk->offset = 0;
    d.chunk->size = p.stride * p.height;
    d.chunk->stride = std::int32_t(p.stride);
    d.chunk->flags = SPA_CHUNK_FLAG_NONE;
    if (faulty) {
        if (p.mode == "corrupt-chunk") d.chunk->flags = SPA_CHUNK_FLAG_CORRUPTED;
        if (p.mode == "empty") d.chunk->size = 0;
        if (p.mode == "short-stride") d.chunk->stride = std::int32_t(p.width * 4 - 4);
        if (p.mode == "overrun") d.chunk->offset = d.maxsize - p.stride; // the rows run past the memory
        if (p.mode == "negative-stride") d.chunk->stride = -std::int32_t(p.stride);
    }
    ++p.sent;
    pw_stream_queue_buffer(p.stream, buffer);
}

void stateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto& p = *static_cast<Producer*>(data);
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
        std::fprintf(stderr, "producer stream: %s\n", error ? error : pw_stream_state_as_string(state));
        pw_main_loop_quit(p.loop);
        return;
    }
    if (state == PW_STREAM_STATE_PAUSED && !p.announced) {
        p.announced = true;
        std::printf("%u\n", pw_stream_get_node_id(p.stream));
        std::fflush(stdout);
    }
    timespec interval{0, 20'000'000};
    timespec off{0, 0};
    const bool streaming = state == PW_STREAM_STATE_STREAMING;
    pw_loop_update_timer(pw_main_loop_get_loop(p.loop), p.timer, streaming ? &interval : &off,
                         streaming ? &interval : nullptr, false);
}

void paramChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto& p = *static_cast<Producer*>(data);
    if (id != SPA_PARAM_Format || !param) return;
    spa_video_info_raw format{};
    if (spa_format_video_raw_parse(param, &format) < 0) return;
    p.width = format.size.width;
    p.height = format.size.height;
    p.stride = p.width * 8;
    std::uint8_t space[512];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(space, sizeof space);
    spa_pod_frame object;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    pods::range(b, SPA_PARAM_BUFFERS_buffers, 4, 2, 8);
    pods::property(b, SPA_PARAM_BUFFERS_blocks, 1);
    pods::property(b, SPA_PARAM_BUFFERS_size, int(p.stride * p.height));
    pods::property(b, SPA_PARAM_BUFFERS_stride, int(p.stride));
    const spa_pod* buffers = pods::finished(b, object);
    const spa_pod* header = pods::headerMeta(b);
    const spa_pod* params[] = {buffers, header};
    pw_stream_update_params(p.stream, params, 2);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pipewire_producer MODE WIDTH HEIGHT\n");
        return 2;
    }
    pw_init(nullptr, nullptr);
    Producer p;
    p.mode = argv[1];
    p.quarters = p.mode == "quadrants" || p.mode == "bgra" || p.mode == "any-size";
    p.width = std::uint32_t(std::stoul(argv[2]));
    p.height = std::uint32_t(std::stoul(argv[3]));
    p.loop = pw_main_loop_new(nullptr);
    p.timer = pw_loop_add_timer(pw_main_loop_get_loop(p.loop), send, &p);
    pw_context* context = pw_context_new(pw_main_loop_get_loop(p.loop), nullptr, 0);
    pw_core* core = pw_context_connect(context, nullptr, 0);
    if (!core) {
        std::fprintf(stderr, "no PipeWire\n");
        return 1;
    }
    p.stream =
        pw_stream_new(core, "tessadex test source", pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = stateChanged;
    events.param_changed = paramChanged;
    pw_stream_add_listener(p.stream, &p.listener, &events, &p);

    std::uint8_t space[512];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(space, sizeof space);
    spa_pod_frame object;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    pods::id(b, SPA_FORMAT_mediaType, SPA_MEDIA_TYPE_video);
    pods::id(b, SPA_FORMAT_mediaSubtype, SPA_MEDIA_SUBTYPE_raw);
    pods::id(b, SPA_FORMAT_VIDEO_format,
             p.mode == "rgb"    ? SPA_VIDEO_FORMAT_RGBx
             : p.mode == "bgra" ? SPA_VIDEO_FORMAT_BGRA
                                : SPA_VIDEO_FORMAT_BGRx);
    const spa_rectangle size{p.width, p.height};
    if (p.mode == "any-size")
        pods::range<spa_rectangle>(b, SPA_FORMAT_VIDEO_size, size, {1, 1}, {4096, 4096});
    else
        pods::property(b, SPA_FORMAT_VIDEO_size, size);
    // As KWin and Mutter offer their recordings.
    pods::property<spa_fraction>(b, SPA_FORMAT_VIDEO_framerate, {0, 1});
    pods::range<spa_fraction>(b, SPA_FORMAT_VIDEO_maxFramerate, {60, 1}, {1, 1}, {60, 1});
    const spa_pod* formats[] = {pods::finished(b, object)};
    pw_stream_connect(p.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), formats, 1);
    pw_main_loop_run(p.loop);
    pw_stream_destroy(p.stream);
    pw_core_disconnect(core);
    pw_context_destroy(context);
    pw_main_loop_destroy(p.loop);
    return 1;
}
