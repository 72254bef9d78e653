#include "platform/x11/capture.h"

#include "diagnostics/debug.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/render.h>
#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <variant>

namespace tessadex::x11 {

namespace {

using platform::CaptureError;

// Faster than this would only burn the main thread.
constexpr double shortestInterval = 1.0 / 60;
constexpr std::int64_t largestOutputSide = 16384;
// Linux never hands out process ids above 2^22.
constexpr std::uint32_t largestPid = 4194304;
// How deep inside a top-level window a window manager's frame keeps the client.
constexpr int frameDepth = 3;

// A rectangle of the root window, whole pixels.
struct Region {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Region&) const = default;
};

std::optional<Region> overlap(const Region& a, const Region& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Region{x0, y0, x1 - x0, y1 - y0};
}

// A rectangle of the desktop cut to the root window; none when nothing of it is there.
std::optional<Region> rootRegion(const Rect& area, int rootWidth, int rootHeight) {
    const auto cut = intersection(area, Rect{0, 0, double(rootWidth), double(rootHeight)});
    if (!cut) return std::nullopt;
    const auto x0 = std::lround(cut->minX()), x1 = std::lround(cut->maxX());
    const auto y0 = std::lround(cut->minY()), y1 = std::lround(cut->maxY());
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Region{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

bool present(xcb_connection_t* c, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

// Whether 32-bit pixels come as 32-bit words in this machine's order.
bool wordPixels(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == 32) return it.data->bits_per_pixel == 32;
    return false;
}

// The process that made each window, as the X server knows it (XRes); one round trip for all.
std::vector<std::optional<platform::Pid>> processesOf(xcb_connection_t* c, const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_res_query_client_ids_cookie_t> cookies;
    for (xcb_window_t window : windows) {
        const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        cookies.push_back(xcb_res_query_client_ids(c, 1, &spec));
    }
    std::vector<std::optional<platform::Pid>> pids;
    for (const auto& cookie : cookies) {
        Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(c, cookie, nullptr));
        std::optional<platform::Pid> pid;
        for (auto it = reply ? xcb_res_query_client_ids_ids_iterator(reply.get())
                             : xcb_res_client_id_value_iterator_t{};
             reply && it.rem > 0; xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) >= 1) {
                const std::uint32_t value = *xcb_res_client_id_value_value(it.data);
                if (value > 0 && value <= largestPid) pid = platform::Pid(value);
                break;
            }
        }
        pids.push_back(pid);
    }
    return pids;
}

// The children of each window, bottom to top; one round trip for all.
std::vector<std::vector<xcb_window_t>> childrenOf(xcb_connection_t* c, const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (xcb_window_t window : windows) cookies.push_back(xcb_query_tree(c, window));
    std::vector<std::vector<xcb_window_t>> children;
    for (const auto& cookie : cookies) {
        Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, cookie, nullptr));
        const xcb_window_t* first = reply ? xcb_query_tree_children(reply.get()) : nullptr;
        children.emplace_back(first, first ? first + xcb_query_tree_children_length(reply.get()) : nullptr);
    }
    return children;
}

// What the streams need of the server, asked once, at the first start.
struct Extensions {
    std::uint8_t damageEvent = 0; // the first event code of each
    std::uint8_t xfixesEvent = 0;
    bool shm = false;
    bool sharedPixmaps = false; // pixmaps over shared memory, which the server composes into
    xcb_render_pictformat_t argb = 0;
    xcb_render_pictformat_t rgb = 0; // 24 bits, no alpha: a wallpaper's usual pixmaps
    std::map<xcb_visualid_t, xcb_render_pictformat_t> formats;
};

std::variant<Extensions, CaptureError> setUp(Connection& connection) {
    xcb_connection_t* c = connection.get();
    if (!present(c, &xcb_composite_id) || !present(c, &xcb_render_id) || !present(c, &xcb_damage_id) ||
        !present(c, &xcb_xfixes_id) || !present(c, &xcb_res_id))
        return CaptureError("The X server lacks an extension a share needs (Composite, RENDER, DAMAGE, XFIXES, "
                            "X-Resource).");
    // Each extension must be told the version this client speaks before its first use.
    const auto composite = xcb_composite_query_version(c, 0, 4);
    const auto render = xcb_render_query_version(c, 0, 11);
    const auto damage = xcb_damage_query_version(c, 1, 1);
    const auto xfixes = xcb_xfixes_query_version(c, 5, 0);
    const auto res = xcb_res_query_version(c, 1, 2);
    const auto formats = xcb_render_query_pict_formats(c);
    const bool shm = present(c, &xcb_shm_id);
    const auto shmVersion = shm ? xcb_shm_query_version(c) : xcb_shm_query_version_cookie_t{};
    Reply<xcb_composite_query_version_reply_t> compositeReply(xcb_composite_query_version_reply(c, composite, nullptr));
    Reply<xcb_render_query_version_reply_t> renderReply(xcb_render_query_version_reply(c, render, nullptr));
    Reply<xcb_damage_query_version_reply_t> damageReply(xcb_damage_query_version_reply(c, damage, nullptr));
    Reply<xcb_xfixes_query_version_reply_t> xfixesReply(xcb_xfixes_query_version_reply(c, xfixes, nullptr));
    Reply<xcb_res_query_version_reply_t> resReply(xcb_res_query_version_reply(c, res, nullptr));
    Reply<xcb_render_query_pict_formats_reply_t> formatsReply(xcb_render_query_pict_formats_reply(c, formats, nullptr));
    Reply<xcb_shm_query_version_reply_t> shmReply(shm ? xcb_shm_query_version_reply(c, shmVersion, nullptr) : nullptr);
    if (!compositeReply || !renderReply || !damageReply || !xfixesReply || !resReply || !formatsReply)
        return CaptureError("The X server did not answer the extensions a share needs.");

    Extensions extensions;
    extensions.damageEvent = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
    extensions.xfixesEvent = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event;
    extensions.shm = shm && shmReply;
    extensions.sharedPixmaps = extensions.shm && shmReply->shared_pixmaps &&
                               shmReply->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP && wordPixels(c);
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formatsReply.get()); it.rem > 0;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_directformat_t& d = it.data->direct;
        const bool eightBitColours = it.data->type == XCB_RENDER_PICT_TYPE_DIRECT && d.red_mask == 0xff &&
                                     d.red_shift == 16 && d.green_mask == 0xff && d.green_shift == 8 &&
                                     d.blue_mask == 0xff && d.blue_shift == 0;
        if (eightBitColours && it.data->depth == 32 && d.alpha_mask == 0xff && d.alpha_shift == 24)
            extensions.argb = it.data->id;
        if (eightBitColours && it.data->depth == 24 && d.alpha_mask == 0) extensions.rgb = it.data->id;
    }
    for (auto screen = xcb_render_query_pict_formats_screens_iterator(formatsReply.get()); screen.rem > 0;
         xcb_render_pictscreen_next(&screen))
        for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem > 0;
             xcb_render_pictdepth_next(&depth))
            for (auto visual = xcb_render_pictdepth_visuals_iterator(depth.data); visual.rem > 0;
                 xcb_render_pictvisual_next(&visual))
                extensions.formats[visual.data->visual] = visual.data->format;
    if (!extensions.argb) return CaptureError("The X server has no 32-bit picture format.");

    // The pointer's picture changes, windows come, go and move, and the wallpaper is
    // set: each says so.
    xcb_xfixes_select_cursor_input(c, connection.root(), XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    connection.selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    return extensions;
}

class Stream;

} // namespace

struct CaptureServer {
    explicit CaptureServer(Connection& to) : connection(to) {}

    // A top-level window keeps its content off screen while any stream needs it.
    // Only other programs' windows are redirected: the server would paint ours to
    // the screen without their shape.
    void redirect(xcb_window_t window) {
        if (redirections[window]++ == 0)
            xcb_composite_redirect_window(connection.get(), window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }
    void unredirect(xcb_window_t window) {
        const auto found = redirections.find(window);
        if (found == redirections.end() || --found->second > 0) return;
        redirections.erase(found);
        // A window already gone answers with an error that nobody waits for.
        xcb_composite_unredirect_window(connection.get(), window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }
    // A destroyed window's redirection went with it; its id may come back.
    void gone(xcb_window_t window) { redirections.erase(window); }

    Connection& connection;
    bool alive = true; // false once the service is gone: the connection may be too
    std::optional<std::variant<Extensions, CaptureError>> extensions; // none before the first start
    std::map<xcb_window_t, int> redirections;                         // by how many streams
    std::vector<std::weak_ptr<Stream>> streams;                       // running ones, to hand events to
};

namespace {

// A pixmap with a picture to compose into or from.
struct Surface {
    xcb_pixmap_t pixmap = XCB_NONE;
    xcb_render_picture_t picture = XCB_NONE;
};

Surface surface(xcb_connection_t* c, xcb_window_t root, const Extensions& extensions, int width, int height) {
    Surface made{xcb_generate_id(c), xcb_generate_id(c)};
    xcb_create_pixmap(c, 32, made.pixmap, root, std::uint16_t(width), std::uint16_t(height));
    xcb_render_create_picture(c, made.picture, made.pixmap, extensions.argb, 0, nullptr);
    return made;
}

void freeSurface(xcb_connection_t* c, Surface& made) {
    if (made.picture) xcb_render_free_picture(c, made.picture);
    if (made.pixmap) xcb_free_pixmap(c, made.pixmap);
    made = {};
}

// A picture handed out; with shared pixmaps the server composes straight into it.
struct Buffer {
    std::shared_ptr<CapturedImage> image;
    std::optional<xcb_shm_seg_t> segment;
    Surface shared; // the pixmap over the segment, when the server has shared pixmaps

    // Free for the next picture once nobody else holds it.
    bool unused() const { return image.use_count() == 1; }
};

// A picture over a new segment attached on the server, with a pixmap over it when the
// server has shared pixmaps; none when either side refuses.
std::optional<Buffer> sharedBuffer(xcb_connection_t* c, xcb_window_t root, const Extensions& extensions, int width,
                                   int height) {
    const int id = ::shmget(IPC_PRIVATE, std::size_t(width) * std::size_t(height) * 4, IPC_CREAT | 0600);
    if (id < 0) return std::nullopt;
    void* address = ::shmat(id, nullptr, 0);
    std::optional<Buffer> buffer;
    if (address != reinterpret_cast<void*>(-1)) {
        auto image = std::make_shared<CapturedImage>(width, height, address);
        const xcb_shm_seg_t seg = xcb_generate_id(c);
        Reply<xcb_generic_error_t> error{xcb_request_check(c, xcb_shm_attach_checked(c, seg, std::uint32_t(id), 0))};
        if (!error) {
            buffer = Buffer{std::move(image), seg, {}};
            if (extensions.sharedPixmaps) {
                Surface over{xcb_generate_id(c), xcb_generate_id(c)};
                Reply<xcb_generic_error_t> refused{
                    xcb_request_check(c, xcb_shm_create_pixmap_checked(c, over.pixmap, root, std::uint16_t(width),
                                                                       std::uint16_t(height), 32, seg, 0))};
                if (!refused) {
                    xcb_render_create_picture(c, over.picture, over.pixmap, extensions.argb, 0, nullptr);
                    buffer->shared = over;
                }
            }
        }
    }
    // Both sides hold it now (or never will): it goes when the last one lets go.
    ::shmctl(id, IPC_RMID, nullptr);
    return buffer;
}

xcb_render_fixed_t fixed(double value) { return xcb_render_fixed_t(std::lround(value * 65536)); }

// A top-level window as the stream last saw it.
struct TopLevel {
    Region inside; // without its X border
    bool viewable = false;
    bool drawn = false; // InputOutput: InputOnly windows show nothing
    std::uint8_t depth = 0;
    xcb_visualid_t visual = 0;
    bool classified = false; // whether `ours` is known
    bool ours = false;       // it or a window inside it is one to leave out
    xcb_render_picture_t picture = XCB_NONE;
    xcb_damage_damage_t damage = XCB_NONE;
    bool redirected = false;
    bool damaged = false; // reported, not yet taken away
};

class Stream : public platform::CaptureStream, public std::enable_shared_from_this<Stream> {
public:
    Stream(Connection& connection, platform::MainQueue& queue, std::shared_ptr<CaptureServer> server,
           platform::CaptureRequest request, Capture::Ours ours,
           std::function<void(const platform::CapturedFrame&)> output, std::function<void(const CaptureError&)> didStop)
        : connection_(connection), queue_(queue), server_(std::move(server)), request_(std::move(request)),
          didStop_(std::move(didStop)), output_(std::move(output)), ours_(std::move(ours)) {}
    ~Stream() override { end(); }

    void start(platform::CaptureCompletion completion) {
        state_ = State::starting;
        queue_.post([self = shared_from_this(), completion = std::move(completion)] {
            // A stop asked for meanwhile wins.
            if (self->state_ != State::starting) {
                completion(std::nullopt);
                return;
            }
            auto first = self->begin();
            auto* error = std::get_if<CaptureError>(&first);
            self->state_ = error ? State::stopped : State::running;
            completion(error ? std::optional(*error) : std::nullopt);
            // The first picture follows the start at once, unless the start stopped it.
            if (!error && self->state_ == State::running)
                self->publish(std::get<std::shared_ptr<CapturedImage>>(std::move(first)));
        });
    }

    void stop(platform::CaptureCompletion completion) override {
        end();
        state_ = State::stopped;
        queue_.post([self = shared_from_this(), completion = std::move(completion)] {
            if (completion) completion(std::nullopt);
        });
    }

    // Every event of the connection, while the stream runs.
    void handle(const xcb_generic_event_t& event) {
        const Extensions& extensions = std::get<Extensions>(*server_->extensions);
        const std::uint8_t type = event.response_type & 0x7f;
        if (type == extensions.damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto& damaged = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
            const auto found = windows_.find(damaged.drawable);
            if (found == windows_.end() || found->second.damage != damaged.damage) return;
            // Reported once until the next picture takes it away, so a busy window
            // wakes this program at most once a frame. The whole window counts: later
            // drawing is reported nowhere until then, but the next picture holds it.
            found->second.damaged = true;
            touch(found->second);
        } else if (type == extensions.xfixesEvent + XCB_XFIXES_CURSOR_NOTIFY) {
            cursorStale_ = true;
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto& configured = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (configured.event != connection_.root()) return;
            if (TopLevel* window = known(configured.window)) {
                touch(*window); // where it was
                window->inside = {configured.x + configured.border_width, configured.y + configured.border_width,
                                  configured.width, configured.height};
                touch(*window); // where it is
            }
        } else if (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY) {
            // Both events start with the same fields.
            const auto& mapped = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (mapped.event != connection_.root()) return;
            if (TopLevel* window = known(mapped.window)) {
                window->viewable = type == XCB_MAP_NOTIFY;
                touch(*window, true);
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            if (const auto found = windows_.find(destroyed.window);
                destroyed.event == connection_.root() && found != windows_.end()) {
                // Its picture, damage and redirection went with it.
                touch(found->second);
                server_->gone(destroyed.window);
                windows_.erase(found);
            }
        } else if (type == XCB_CREATE_NOTIFY || type == XCB_CIRCULATE_NOTIFY) {
            layoutStale_ = true;
            dirty_ = dirty_ || type == XCB_CIRCULATE_NOTIFY;
        } else if (type == XCB_REPARENT_NOTIFY) {
            const auto& reparented = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            if (reparented.event != connection_.root()) return;
            // A window put into a frame makes that frame one of ours when it is ours.
            for (auto& [id, window] : windows_) window.classified = false;
            layoutStale_ = dirty_ = true;
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto& changed = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (changed.window == connection_.root() &&
                std::find(backgroundProperties_.begin(), backgroundProperties_.end(), changed.atom) !=
                    backgroundProperties_.end())
                backgroundStale_ = dirty_ = true;
        }
    }

private:
    enum class State { created, starting, running, stopped };
    // Buffers kept at most; more are in use only while the pictures handed out are still held.
    static constexpr std::size_t poolLimit = 4;
    // About a second at 30 frames a second.
    static constexpr int idleFramesBeforeRelease = 30;

    const Extensions& extensions() const { return std::get<Extensions>(*server_->extensions); }

    // The window when it is a top-level window that the picture may show; news of an
    // unknown one means the stacking must be read again.
    TopLevel* known(xcb_window_t id) {
        const auto found = windows_.find(id);
        if (found == windows_.end()) {
            layoutStale_ = dirty_ = true;
            return nullptr;
        }
        layoutStale_ = true;
        return found->second.ours ? nullptr : &found->second;
    }

    // The picture must be made again when the window shows in the region.
    void touch(const TopLevel& window, bool evenHidden = false) {
        if (!window.ours && (window.viewable || evenHidden) && overlap(window.inside, region_)) dirty_ = true;
    }

    // Sets the capture up and composes its first picture.
    std::variant<std::shared_ptr<CapturedImage>, CaptureError> begin() {
        if (!server_->alive) return CaptureError("The connection to the X server is gone.");
        const auto region = rootRegion(request_.area, connection_.rootWidth(), connection_.rootHeight());
        if (!region) return CaptureError("That part of the screen isn't on a connected display.");
        if (request_.width > largestOutputSide || request_.height > largestOutputSide)
            return CaptureError("The picture asked for is too large.");
        if (!server_->extensions) server_->extensions = setUp(connection_);
        if (const auto* error = std::get_if<CaptureError>(&*server_->extensions)) return *error;
        server_->streams.push_back(weak_from_this());

        region_ = *region;
        backgroundProperties_ = {connection_.atom("_XROOTPMAP_ID"), connection_.atom("ESETROOT_PMAP_ID"),
                                 connection_.atom("_XSETROOT_ID")};
        outputWidth_ = request_.width > 0 ? int(request_.width) : region_.width;
        outputHeight_ = request_.height > 0 ? int(request_.height) : region_.height;
        xcb_connection_t* c = connection_.get();
        const bool scaled = outputWidth_ != region_.width || outputHeight_ != region_.height;
        if (scaled || !extensions().sharedPixmaps)
            composed_ = surface(c, connection_.root(), extensions(), region_.width, region_.height);
        if (scaled) {
            // The server scales while it copies: blending neighbours where it shrinks,
            // so text stays legible, the nearest pixel where it enlarges, so it stays
            // sharp; the edge pixels stretch outwards rather than fade.
            const xcb_render_transform_t transform{fixed(double(region_.width) / outputWidth_),
                                                   0,
                                                   0,
                                                   0,
                                                   fixed(double(region_.height) / outputHeight_),
                                                   0,
                                                   0,
                                                   0,
                                                   fixed(1)};
            xcb_render_set_picture_transform(c, composed_.picture, transform);
            const std::string filter =
                outputWidth_ < region_.width || outputHeight_ < region_.height ? "good" : "nearest";
            xcb_render_set_picture_filter(c, composed_.picture, std::uint16_t(filter.size()), filter.data(), 0,
                                          nullptr);
            const std::uint32_t pad = XCB_RENDER_REPEAT_PAD;
            xcb_render_change_picture(c, composed_.picture, XCB_RENDER_CP_REPEAT, &pad);
            if (!extensions().sharedPixmaps)
                scaledOutput_ = surface(c, connection_.root(), extensions(), outputWidth_, outputHeight_);
        }
        if (!extensions().sharedPixmaps)
            Debug::log([] { return std::string("capturing without shared pixmaps: each picture is read back"); });
        auto first = frame();
        if (!first) {
            end();
            return CaptureError("The screen could not be read.");
        }
        const double interval = std::max(1 / std::max(request_.framesPerSecond, 1.0), shortestInterval);
        timer_ = queue_.repeatEvery(interval, [self = shared_from_this()] { self->tick(); });
        return first;
    }

    // Stops the timer and gives the server's resources back; the stream itself stays,
    // and so do the pictures that others still hold.
    void end() {
        if (timer_) timer_->cancel();
        timer_.reset();
        if (server_->alive) {
            xcb_connection_t* c = connection_.get();
            for (Buffer& buffer : pool_) releaseBuffer(buffer);
            for (auto& [id, window] : windows_) forget(id, window);
            freeSurface(c, composed_);
            freeSurface(c, scaledOutput_);
            freeSurface(c, cursor_.surface);
            if (background_) xcb_render_free_picture(c, background_);
            connection_.flush();
        }
        background_ = XCB_NONE;
        backgroundStale_ = true;
        pool_.clear();
        windows_.clear();
        stacking_.clear();
        std::erase_if(server_->streams,
                      [this](const std::weak_ptr<Stream>& s) { return s.expired() || s.lock().get() == this; });
    }

    void releaseBuffer(Buffer& buffer) {
        xcb_connection_t* c = connection_.get();
        freeSurface(c, buffer.shared);
        if (buffer.segment) xcb_shm_detach(c, *buffer.segment);
    }

    // The window's picture, damage and redirection are no longer needed (the window
    // may be gone: then the server reports an error that nobody waits for).
    void forget(xcb_window_t id, TopLevel& window) {
        xcb_connection_t* c = connection_.get();
        if (window.picture) xcb_render_free_picture(c, window.picture);
        if (window.damage) xcb_damage_destroy(c, window.damage);
        if (window.redirected) server_->unredirect(id);
        window.picture = XCB_NONE;
        window.damage = XCB_NONE;
        window.redirected = false;
    }

    // A buffer of the output's size that no picture handed out still uses.
    Buffer& freeBuffer() {
        keepSpares(1);
        const auto found = std::find_if(pool_.begin(), pool_.end(), [](const Buffer& b) { return b.unused(); });
        if (found != pool_.end()) return *found;
        if (pool_.size() == poolLimit) {
            // Its holders keep the picture; the server lets go of the segment.
            releaseBuffer(pool_.front());
            pool_.erase(pool_.begin());
        }
        std::optional<Buffer> buffer;
        if (extensions().shm)
            buffer = sharedBuffer(connection_.get(), connection_.root(), extensions(), outputWidth_, outputHeight_);
        // Out of segments, the picture is read the slow way.
        if (!buffer) buffer = Buffer{std::make_shared<CapturedImage>(outputWidth_, outputHeight_), std::nullopt, {}};
        pool_.push_back(std::move(*buffer));
        return pool_.back();
    }

    // Gives back the buffers that no picture uses beyond `count`: more were needed
    // only while pictures waited to be shown.
    void keepSpares(std::size_t count) {
        std::size_t spares = 0;
        std::erase_if(pool_, [&](Buffer& buffer) {
            if (!buffer.unused() || spares++ < count) return false;
            releaseBuffer(buffer);
            return true;
        });
    }

    void tick() {
        if (!server_->alive) {
            end();
            state_ = State::stopped;
            return;
        }
        auto image = frame();
        if (!image) {
            // The screen changed under the stream (the root shrank, the server is going).
            end();
            state_ = State::stopped;
            queue_.post([didStop = didStop_] { didStop("The screen could not be read."); });
            return;
        }
        publish(std::move(image));
    }

    void publish(std::shared_ptr<CapturedImage> picture) {
        if (!output_) return;
        // Nothing changed in the region: nothing new to show.
        if (picture == idle_) {
            output_({platform::FrameStatus::idle, nullptr});
            return;
        }
        output_({platform::FrameStatus::complete, std::move(picture)});
    }

    // A new picture when something in the region changed, `idle_` when nothing did,
    // none when the server can no longer be read.
    std::shared_ptr<CapturedImage> frame() {
        xcb_connection_t* c = connection_.get();
        // New windows' damage reports their whole content at once: read before the
        // pointer's answer, the report comes with it, before the picture holds that content.
        if (dirty_ && layoutStale_ && !readLayout()) return nullptr;
        Reply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr));
        if (!pointer) return nullptr;
        // What the server reported before this answer counts for this picture.
        connection_.dispatchEvents(true);
        followPointer(*pointer);
        if (!dirty_) {
            // A still picture needs no spare buffer.
            if (++idleFrames_ == idleFramesBeforeRelease) keepSpares(0);
            return idle_;
        }
        idleFrames_ = 0;
        if (layoutStale_ && !readLayout()) return nullptr;
        dirty_ = false;

        Buffer& target = freeBuffer();
        const Surface& into = composed_.picture ? composed_ : target.shared;
        compose(into.picture);
        if (composed_.picture && outputWidth_ != region_.width) {
            const Surface& output = target.shared.picture ? target.shared : scaledOutput_;
            xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, composed_.picture, XCB_NONE, output.picture, 0, 0, 0, 0, 0,
                                 0, std::uint16_t(outputWidth_), std::uint16_t(outputHeight_));
        }
        if (target.shared.picture) {
            // Once the server answers, it has composed into the picture's memory.
            connection_.roundTrip();
            return connection_.broken() ? nullptr : target.image;
        }
        const Surface& result = scaledOutput_.pixmap ? scaledOutput_ : composed_;
        return readBack(result.pixmap, target) ? target.image : nullptr;
    }

    // The composed pixmap copied into the picture: through the segment when there is one.
    bool readBack(xcb_pixmap_t pixmap, Buffer& target) {
        xcb_connection_t* c = connection_.get();
        const auto w = std::uint16_t(outputWidth_), h = std::uint16_t(outputHeight_);
        if (target.segment) {
            Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                c, xcb_shm_get_image(c, pixmap, 0, 0, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, *target.segment, 0),
                nullptr));
            return reply && reply->depth == 32 && wordPixels(c);
        }
        Reply<xcb_get_image_reply_t> reply(
            xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, w, h, ~0u), nullptr));
        if (!reply || !wordPixels(c) || std::size_t(xcb_get_image_data_length(reply.get())) < target.image->count() * 4)
            return false;
        std::memcpy(target.image->data(), xcb_get_image_data(reply.get()), target.image->count() * 4);
        return true;
    }

    // The desktop's background, then the windows in the region, bottom to top, ours
    // left out; the pointer on top.
    void compose(xcb_render_picture_t picture) {
        xcb_connection_t* c = connection_.get();
        // Drawing from now on is news for the next picture.
        for (auto& [id, window] : windows_)
            if (std::exchange(window.damaged, false)) xcb_damage_subtract(c, window.damage, XCB_NONE, XCB_NONE);
        const xcb_rectangle_t all{0, 0, std::uint16_t(region_.width), std::uint16_t(region_.height)};
        xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, picture, {0, 0, 0, 0xffff}, 1, &all);
        if (backgroundStale_) readBackground();
        if (rootBackground_) leaveOutOurWindows(picture);
        if (background_) place(XCB_RENDER_PICT_OP_SRC, background_, {0, 0, 0, 0}, region_, picture);
        if (rootBackground_) xcb_xfixes_set_picture_clip_region(c, picture, XCB_NONE, 0, 0);
        for (xcb_window_t id : stacking_) {
            TopLevel& window = windows_.at(id);
            const auto cut = overlap(window.inside, region_);
            if (!window.viewable || !window.drawn || window.ours || !cut || !windowPicture(id, window)) continue;
            // Windows with alpha blend over what lies beneath; the rest cover it.
            const std::uint8_t op = window.depth == 32 ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC;
            place(op, window.picture, window.inside, *cut, picture);
        }
        if (cursorAt_) place(XCB_RENDER_PICT_OP_OVER, cursor_.surface.picture, cursor_.at, *cursorAt_, picture);
    }

    // Composes the part `cut` (root coordinates) of a source whose top left lies at `source`.
    void place(std::uint8_t op, xcb_render_picture_t from, const Region& source, const Region& cut,
               xcb_render_picture_t picture) {
        xcb_render_composite(connection_.get(), op, from, XCB_NONE, picture, std::int16_t(cut.x - source.x),
                             std::int16_t(cut.y - source.y), 0, 0, std::int16_t(cut.x - region_.x),
                             std::int16_t(cut.y - region_.y), std::uint16_t(cut.width), std::uint16_t(cut.height));
    }

    // What lies beneath the windows: the wallpaper that wallpaper setters publish, else
    // the root window's pixels as the screen shows them, where the windows are composed
    // over again (under this program's own windows nothing else is known, and the
    // picture stays black there).
    void readBackground() {
        backgroundStale_ = false;
        rootBackground_ = false;
        xcb_connection_t* c = connection_.get();
        if (background_) xcb_render_free_picture(c, background_);
        background_ = xcb_generate_id(c);
        if (const auto wallpaper = publishedWallpaper()) {
            // Laid from the root's top left, repeated when smaller, as the server lays a background.
            const std::uint32_t repeat = XCB_RENDER_REPEAT_NORMAL;
            xcb_render_create_picture(c, background_, wallpaper->first, wallpaper->second, XCB_RENDER_CP_REPEAT,
                                      &repeat);
            return;
        }
        Reply<xcb_get_window_attributes_reply_t> root(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, connection_.root()), nullptr));
        const auto format = root ? extensions().formats.find(root->visual) : extensions().formats.end();
        if (format == extensions().formats.end()) {
            background_ = XCB_NONE;
            return;
        }
        xcb_render_create_picture(c, background_, connection_.root(), format->second, 0, nullptr);
        rootBackground_ = true;
    }

    // Clips the picture composed into to the region without the shapes of this
    // program's windows in it, all on the server: the root's picture holds them.
    void leaveOutOurWindows(xcb_render_picture_t picture) {
        xcb_connection_t* c = connection_.get();
        const xcb_xfixes_region_t clip = xcb_generate_id(c);
        const xcb_rectangle_t all{std::int16_t(region_.x), std::int16_t(region_.y), std::uint16_t(region_.width),
                                  std::uint16_t(region_.height)};
        xcb_xfixes_create_region(c, clip, 1, &all);
        for (const auto& [id, window] : windows_) {
            if (!window.ours || !window.viewable || !overlap(window.inside, region_)) continue;
            const xcb_xfixes_region_t shape = xcb_generate_id(c);
            xcb_xfixes_create_region_from_window(c, shape, id, XCB_SHAPE_SK_BOUNDING);
            xcb_xfixes_translate_region(c, shape, std::int16_t(window.inside.x), std::int16_t(window.inside.y));
            xcb_xfixes_subtract_region(c, clip, shape, clip);
            xcb_xfixes_destroy_region(c, shape);
        }
        xcb_xfixes_set_picture_clip_region(c, picture, clip, std::int16_t(-region_.x), std::int16_t(-region_.y));
        xcb_xfixes_destroy_region(c, clip);
    }

    // The pixmap that _XROOTPMAP_ID or ESETROOT_PMAP_ID names, with its picture format,
    // when it is a pixmap of this screen of a depth this program composes; any other
    // value (stale, freed, a window, garbage) names none.
    std::optional<std::pair<xcb_pixmap_t, xcb_render_pictformat_t>> publishedWallpaper() {
        xcb_connection_t* c = connection_.get();
        for (std::size_t i = 0; i < 2; ++i) {
            Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
                c, xcb_get_property(c, 0, connection_.root(), backgroundProperties_[i], XCB_ATOM_PIXMAP, 0, 1),
                nullptr));
            if (!property || property->type != XCB_ATOM_PIXMAP || property->format != 32 ||
                xcb_get_property_value_length(property.get()) != 4)
                continue;
            const xcb_pixmap_t pixmap = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get()));
            // Both asked at once; the one that fails answers with an error nobody waits for.
            const auto geometryCookie = xcb_get_geometry(c, pixmap);
            const auto windowCookie = xcb_get_window_attributes(c, pixmap);
            Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
            Reply<xcb_get_window_attributes_reply_t> window(xcb_get_window_attributes_reply(c, windowCookie, nullptr));
            if (!geometry || window || geometry->root != connection_.root() || geometry->width == 0 ||
                geometry->height == 0)
                continue;
            const xcb_render_pictformat_t format = geometry->depth == 24   ? extensions().rgb
                                                   : geometry->depth == 32 ? extensions().argb
                                                                           : 0;
            if (format) return std::pair(pixmap, format);
        }
        return std::nullopt;
    }

    bool windowPicture(xcb_window_t id, TopLevel& window) {
        if (window.picture) return true;
        const auto format = extensions().formats.find(window.visual);
        if (format == extensions().formats.end()) return false;
        window.picture = xcb_generate_id(connection_.get());
        // With what its children draw: a window manager's frame holds the client.
        const std::uint32_t mode = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
        xcb_render_create_picture(connection_.get(), window.picture, id, format->second, XCB_RENDER_CP_SUBWINDOW_MODE,
                                  &mode);
        return true;
    }

    // The top-level windows in stacking order, which are ours, and damage on the others.
    bool readLayout() {
        xcb_connection_t* c = connection_.get();
        const auto tree = childrenOf(c, {connection_.root()});
        const std::vector<xcb_window_t>& children = tree.front();
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_geometry_cookie_t> geometries;
        for (xcb_window_t id : children) {
            attributes.push_back(xcb_get_window_attributes(c, id));
            geometries.push_back(xcb_get_geometry(c, id));
        }
        std::map<xcb_window_t, TopLevel> fresh;
        stacking_.clear();
        for (std::size_t i = 0; i < children.size(); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attribute(
                xcb_get_window_attributes_reply(c, attributes[i], nullptr));
            Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometries[i], nullptr));
            if (!attribute || !geometry) continue; // gone meanwhile
            auto node = windows_.extract(children[i]);
            TopLevel window = node ? std::move(node.mapped()) : TopLevel{};
            window.inside = {geometry->x + geometry->border_width, geometry->y + geometry->border_width,
                             geometry->width, geometry->height};
            window.viewable = attribute->map_state == XCB_MAP_STATE_VIEWABLE;
            window.drawn = attribute->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
            window.depth = geometry->depth;
            window.visual = attribute->visual;
            fresh.emplace(children[i], window);
            stacking_.push_back(children[i]);
        }
        for (auto& [id, window] : windows_) forget(id, window); // no longer a top-level window
        windows_ = std::move(fresh);
        classify();
        for (auto& [id, window] : windows_) {
            if (window.ours) {
                forget(id, window);
            } else if (!window.damage && window.drawn) {
                server_->redirect(id);
                window.redirected = true;
                window.damage = xcb_generate_id(c);
                xcb_damage_create(c, window.damage, id, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            }
        }
        layoutStale_ = false;
        return !connection_.broken();
    }

    // Which new top-level windows are ours: made by a process left out, or holding a
    // window that is (a frame around one of our windows).
    void classify() {
        xcb_connection_t* c = connection_.get();
        std::vector<std::pair<xcb_window_t, xcb_window_t>> level; // (top-level, window in it)
        for (auto& [id, window] : windows_) {
            if (window.classified) continue;
            level.emplace_back(id, id);
            window.classified = true;
            window.ours = false;
        }
        for (int depth = 0; depth < frameDepth && !level.empty(); ++depth) {
            std::vector<xcb_window_t> inside;
            for (const auto& [top, window] : level) inside.push_back(window);
            const auto processes = processesOf(c, inside);
            for (std::size_t i = 0; i < level.size(); ++i)
                if (ours_(level[i].second, processes[i])) windows_.at(level[i].first).ours = true;
            std::erase_if(level, [&](const auto& entry) { return windows_.at(entry.first).ours; });
            inside.clear();
            for (const auto& [top, window] : level) inside.push_back(window);
            const auto children = childrenOf(c, inside);
            std::vector<std::pair<xcb_window_t, xcb_window_t>> deeper;
            for (std::size_t i = 0; i < level.size(); ++i)
                for (xcb_window_t child : children[i]) deeper.emplace_back(level[i].first, child);
            level = std::move(deeper);
        }
    }

    // Where the pointer's picture lies in the region now; a change there needs a new picture.
    void followPointer(const xcb_query_pointer_reply_t& pointer) {
        const bool changed = cursorStale_;
        if (cursorStale_) readCursor();
        std::optional<Region> at;
        if (pointer.same_screen && cursor_.surface.picture) {
            cursor_.at = {pointer.root_x - cursor_.hotX, pointer.root_y - cursor_.hotY, cursor_.at.width,
                          cursor_.at.height};
            at = overlap(cursor_.at, region_);
        }
        if ((at || cursorAt_) && (changed || at != cursorAt_)) dirty_ = true;
        cursorAt_ = at;
    }

    // The pointer's picture as the server shows it (premultiplied ARGB), put into a picture of its own.
    void readCursor() {
        cursorStale_ = false;
        xcb_connection_t* c = connection_.get();
        freeSurface(c, cursor_.surface);
        Reply<xcb_xfixes_get_cursor_image_reply_t> image(
            xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
        if (!image || image->width == 0 || image->height == 0 ||
            std::size_t(xcb_xfixes_get_cursor_image_cursor_image_length(image.get())) <
                std::size_t(image->width) * image->height)
            return;
        const std::uint32_t* argb = xcb_xfixes_get_cursor_image_cursor_image(image.get());
        // Pixels in the server's byte order.
        const bool lsbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        std::vector<std::uint8_t> bytes;
        bytes.reserve(std::size_t(image->width) * image->height * 4);
        for (std::size_t i = 0; i < std::size_t(image->width) * image->height; ++i)
            for (int byte = 0; byte < 4; ++byte)
                bytes.push_back(std::uint8_t(argb[i] >> (8 * (lsbFirst ? byte : 3 - byte))));
        cursor_.surface = surface(c, connection_.root(), extensions(), image->width, image->height);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, cursor_.surface.pixmap, 0, nullptr);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, cursor_.surface.pixmap, gc, image->width, image->height, 0, 0, 0,
                      32, std::uint32_t(bytes.size()), bytes.data());
        xcb_free_gc(c, gc);
        cursor_.hotX = image->xhot;
        cursor_.hotY = image->yhot;
        cursor_.at = {0, 0, image->width, image->height};
    }

    struct Cursor {
        Surface surface; // none while the server shows no pointer
        int hotX = 0, hotY = 0;
        Region at; // root coordinates of its picture's top left, and its size
    };

    Connection& connection_;
    platform::MainQueue& queue_;
    const std::shared_ptr<CaptureServer> server_;
    const platform::CaptureRequest request_;
    std::function<void(const CaptureError&)> didStop_;
    std::function<void(const platform::CapturedFrame&)> output_;
    State state_ = State::created;
    Region region_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    const Capture::Ours ours_;
    std::map<xcb_window_t, TopLevel> windows_; // the top-level windows
    std::vector<xcb_window_t> stacking_;       // bottom to top
    bool layoutStale_ = true;                  // the windows must be read again before composing
    bool dirty_ = true;                        // the picture must be composed again
    Cursor cursor_;
    bool cursorStale_ = true;
    std::optional<Region> cursorAt_; // the pointer's picture in the region, as last composed
    // _XROOTPMAP_ID, ESETROOT_PMAP_ID, _XSETROOT_ID: set when the desktop's background changes
    std::vector<xcb_atom_t> backgroundProperties_;
    xcb_render_picture_t background_ = XCB_NONE; // beneath the windows; none when unknown
    bool rootBackground_ = false;                // the root window's picture, not a wallpaper's
    bool backgroundStale_ = true;
    Surface composed_;     // the region before scaling, or without shared pixmaps
    Surface scaledOutput_; // after scaling, without shared pixmaps
    std::vector<Buffer> pool_;
    int idleFrames_ = 0; // in a row
    const std::shared_ptr<CapturedImage> idle_ = std::make_shared<CapturedImage>(0, 0);
    platform::TaskHandle timer_;
};

} // namespace

CapturedImage::CapturedImage(int width, int height)
    : width_(width), height_(height), own_(std::size_t(width) * std::size_t(height)), pixels_(own_.data()) {}

CapturedImage::CapturedImage(int width, int height, void* mapping)
    : width_(width), height_(height), mapping_(mapping), pixels_(static_cast<std::uint32_t*>(mapping)) {}

CapturedImage::~CapturedImage() {
    if (mapping_) ::shmdt(mapping_);
}

Capture::Capture(Connection& connection, platform::MainQueue& queue, Ours ours)
    : connection_(connection), queue_(queue), ours_(std::move(ours)),
      server_(std::make_shared<CaptureServer>(connection)) {
    if (!ours_)
        ours_ = [self = ::getpid()](xcb_window_t, std::optional<platform::Pid> process) { return process == self; };
    connection_.addEventHandler([server = std::weak_ptr<CaptureServer>(server_)](const xcb_generic_event_t& event) {
        const auto alive = server.lock();
        if (!alive || !alive->alive) return;
        // A stream may end while it handles an event.
        const auto streams = alive->streams;
        for (const auto& stream : streams)
            if (const auto running = stream.lock()) running->handle(event);
    });
}

Capture::~Capture() { server_->alive = false; }

std::shared_ptr<platform::CaptureStream> Capture::stream(const platform::CaptureRequest& request,
                                                         std::function<void(const platform::CapturedFrame&)> frames,
                                                         platform::CaptureCompletion started,
                                                         std::function<void(const platform::CaptureError&)> stopped) {
    auto made =
        std::make_shared<Stream>(connection_, queue_, server_, request, ours_, std::move(frames), std::move(stopped));
    made->start(std::move(started));
    return made;
}

} // namespace tessadex::x11
