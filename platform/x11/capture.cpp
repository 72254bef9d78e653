#include "platform/x11/capture.h"

#include "app/debug.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>

namespace tessadex::x11 {

namespace {

using platform::CaptureError;

// Faster than this would only burn the main thread.
constexpr double shortestInterval = 1.0 / 60;
constexpr std::int64_t largestOutputSide = 16384;
constexpr std::uint32_t opaque = 0xFF000000;

// A region of the root window, whole pixels.
struct Region {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a rectangle in a display's own points (top left, y down) lies on the root
// window, cut to the display; none when nothing of it is on the display.
std::optional<Region> rootRegion(const Displays &displays, std::uint32_t displayID, const Rect &source) {
    const auto screens = displays.screens();
    const auto screen = std::find_if(screens.begin(), screens.end(),
                                     [&](const platform::Screen &s) { return s.displayNumber == displayID; });
    if (screen == screens.end())
        return std::nullopt;
    const Rect &primary = screens.front().frame;
    const Point origin = displays.primaryOrigin();
    const Rect &frame = screen->frame;
    // The display's top left on the root window: screen space runs y up from the primary's bottom.
    const double left = origin.x + frame.minX() - primary.minX();
    const double top = origin.y + primary.maxY() - frame.maxY();
    const auto cut = intersection(source, Rect{0, 0, frame.w(), frame.h()});
    if (!cut)
        return std::nullopt;
    const auto x0 = std::lround(left + cut->minX()), x1 = std::lround(left + cut->maxX());
    const auto y0 = std::lround(top + cut->minY()), y1 = std::lround(top + cut->maxY());
    if (x1 <= x0 || y1 <= y0)
        return std::nullopt;
    return Region{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

// Whether pixels of that depth come as 32-bit words in this machine's order.
bool wordPixels(xcb_connection_t *c, std::uint8_t depth) {
    const xcb_setup_t *setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    return false;
}

// Whether the fresh pixels, taken as opaque, differ from the last picture's. Stops at
// the first chunk that differs, so a changing screen costs little here.
bool differs(const std::uint32_t *fresh, const std::uint32_t *last, std::size_t count) {
    constexpr std::size_t chunk = 4096;
    for (std::size_t start = 0; start < count; start += chunk) {
        const std::size_t end = std::min(count, start + chunk);
        std::uint32_t difference = 0;
        for (std::size_t i = start; i < end; ++i)
            difference |= (fresh[i] | opaque) ^ last[i];
        if (difference != 0)
            return true;
    }
    return false;
}

// The server leaves the pad byte of a 24-bit pixel as it finds it.
void makeOpaque(std::uint32_t *pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] |= opaque;
}

// A picture to read into; with a shared-memory segment the server writes it directly.
struct Buffer {
    std::shared_ptr<CapturedImage> image;
    std::optional<xcb_shm_seg_t> segment;

    // Free for the next picture once nobody else holds it.
    bool unused() const { return image.use_count() == 1; }
};

// A picture over a new segment attached on the server; none when either side refuses.
std::optional<Buffer> sharedBuffer(xcb_connection_t *c, int width, int height) {
    const int id = ::shmget(IPC_PRIVATE, std::size_t(width) * std::size_t(height) * 4, IPC_CREAT | 0600);
    if (id < 0)
        return std::nullopt;
    void *address = ::shmat(id, nullptr, 0);
    std::optional<Buffer> buffer;
    if (address != reinterpret_cast<void *>(-1)) {
        auto image = std::make_shared<CapturedImage>(width, height, address);
        const xcb_shm_seg_t seg = xcb_generate_id(c);
        Reply<xcb_generic_error_t> error{xcb_request_check(c, xcb_shm_attach_checked(c, seg, std::uint32_t(id), 0))};
        if (!error)
            buffer = Buffer{std::move(image), seg};
    }
    // Both sides hold it now (or never will): it goes when the last one lets go.
    ::shmctl(id, IPC_RMID, nullptr);
    return buffer;
}

class Stream : public platform::CaptureStream, public std::enable_shared_from_this<Stream> {
  public:
    Stream(Connection &connection, const Displays &displays, platform::MainQueue &queue, bool hasShm,
           std::weak_ptr<bool> service, platform::ContentFilter filter, platform::StreamConfiguration configuration,
           std::function<void(const CaptureError &)> didStop)
        : connection_(connection), displays_(displays), queue_(queue), hasShm_(hasShm), service_(std::move(service)),
          filter_(std::move(filter)), configuration_(std::move(configuration)), didStop_(std::move(didStop)) {}
    ~Stream() override { end(); }

    std::optional<CaptureError> addOutput(std::function<void(const platform::CapturedFrame &)> handler) override {
        if (configuration_.pixelFormat != platform::pixelFormatBGRA)
            return CaptureError("Tessadex can only capture 32-bit BGRA pictures.");
        output_ = std::move(handler);
        return std::nullopt;
    }

    void startCapture(platform::CaptureCompletion completion) override {
        state_ = State::starting;
        queue_.post([self = shared_from_this(), completion = std::move(completion)] {
            // A stop asked for meanwhile wins.
            if (self->state_ != State::starting) {
                completion(std::nullopt);
                return;
            }
            auto first = self->begin();
            auto *error = std::get_if<CaptureError>(&first);
            self->state_ = error ? State::stopped : State::running;
            completion(error ? std::optional(*error) : std::nullopt);
            // The first picture follows the start at once, unless the start stopped it.
            if (!error && self->state_ == State::running)
                self->publish(std::get<std::shared_ptr<CapturedImage>>(std::move(first)));
        });
    }

    void stopCapture(platform::CaptureCompletion completion) override {
        end();
        state_ = State::stopped;
        queue_.post([self = shared_from_this(), completion = std::move(completion)] {
            if (completion)
                completion(std::nullopt);
        });
    }

  private:
    enum class State { created, starting, running, stopped };
    // Buffers kept at most; more are in use only while the pictures handed out are still held.
    static constexpr std::size_t poolLimit = 4;

    // Sets the capture up and reads its first picture.
    std::variant<std::shared_ptr<CapturedImage>, CaptureError> begin() {
        if (service_.expired())
            return CaptureError("The connection to the X server is gone.");
        const auto region = rootRegion(displays_, filter_.display.displayID, configuration_.sourceRect);
        if (!region)
            return CaptureError("That part of the screen isn't on a connected display.");
        if (configuration_.width > largestOutputSide || configuration_.height > largestOutputSide)
            return CaptureError("The picture asked for is too large.");
        region_ = *region;
        outputWidth_ = configuration_.width > 0 ? int(configuration_.width) : region_.width;
        outputHeight_ = configuration_.height > 0 ? int(configuration_.height) : region_.height;
        const bool scaled = outputWidth_ != region_.width || outputHeight_ != region_.height;
        if (hasShm_ && scaled) {
            scratch_ = sharedBuffer(connection_.get(), region_.width, region_.height);
        } else if (hasShm_) {
            if (auto buffer = sharedBuffer(connection_.get(), outputWidth_, outputHeight_)) {
                pool_.push_back(std::move(*buffer));
                direct_ = true;
            }
        }
        if (!scratch_ && !direct_)
            Debug::log([] { return std::string("capturing without shared memory"); });
        auto first = read();
        if (!first) {
            end();
            return CaptureError("The screen could not be read.");
        }
        const double interval = std::max(configuration_.minimumFrameInterval, shortestInterval);
        timer_ = queue_.repeatEvery(interval, [self = shared_from_this()] { self->tick(); });
        return first;
    }

    // Stops the timer and gives the segments back; the stream itself stays, and so
    // do the pictures that others still hold.
    void end() {
        if (timer_)
            timer_->cancel();
        timer_.reset();
        if (scratch_)
            release(*scratch_);
        scratch_.reset();
        for (const Buffer &buffer : pool_)
            release(buffer);
        pool_.clear();
        last_.reset();
    }

    void release(const Buffer &buffer) {
        if (buffer.segment && !service_.expired())
            xcb_shm_detach(connection_.get(), *buffer.segment);
    }

    // A buffer of the output's size that no picture handed out still uses.
    Buffer &freeBuffer() {
        const auto found = std::find_if(pool_.begin(), pool_.end(), [](const Buffer &b) { return b.unused(); });
        if (found != pool_.end())
            return *found;
        if (pool_.size() == poolLimit) {
            // Its holders keep the picture; the server lets go of the segment.
            release(pool_.front());
            pool_.erase(pool_.begin());
        }
        std::optional<Buffer> buffer;
        if (direct_)
            buffer = sharedBuffer(connection_.get(), outputWidth_, outputHeight_);
        // Out of segments, the picture is read the slow way.
        if (!buffer)
            buffer = Buffer{std::make_shared<CapturedImage>(outputWidth_, outputHeight_), std::nullopt};
        pool_.push_back(std::move(*buffer));
        return pool_.back();
    }

    void tick() {
        if (service_.expired()) {
            end();
            state_ = State::stopped;
            return;
        }
        auto image = read();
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
        if (!output_)
            return;
        // An unchanged screen gives an idle frame: nothing new to show, and the buffer
        // is free again at once.
        if (last_ && !differs(picture->data(), last_->data(), picture->count())) {
            output_({platform::FrameStatus::idle, nullptr});
            return;
        }
        makeOpaque(picture->data(), picture->count());
        last_ = picture;
        output_({platform::FrameStatus::complete, std::move(picture)});
    }

    // The region read into a free buffer of the output's size.
    std::shared_ptr<CapturedImage> read() {
        const Buffer &target = freeBuffer();
        if (target.segment)
            return readShared(*target.segment) ? target.image : nullptr;
        if (scratch_) {
            if (!readShared(*scratch_->segment))
                return nullptr;
            scaleInto(scratch_->image->data(), region_.width, region_.height, region_.width, *target.image);
            return target.image;
        }
        xcb_connection_t *c = connection_.get();
        const auto w = std::uint16_t(region_.width), h = std::uint16_t(region_.height);
        Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_.root(), std::int16_t(region_.x),
                          std::int16_t(region_.y), w, h, ~0u),
            nullptr));
        if (!reply || !wordPixels(c, reply->depth) ||
            std::size_t(xcb_get_image_data_length(reply.get())) < std::size_t(w) * h * 4)
            return nullptr;
        // The reply's bytes need not be aligned for 32-bit reads.
        std::vector<std::uint32_t> pixels(std::size_t(w) * h);
        std::memcpy(pixels.data(), xcb_get_image_data(reply.get()), pixels.size() * 4);
        scaleInto(pixels.data(), region_.width, region_.height, region_.width, *target.image);
        return target.image;
    }

    // The region written by the server into the segment.
    bool readShared(xcb_shm_seg_t segment) {
        xcb_connection_t *c = connection_.get();
        Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, connection_.root(), std::int16_t(region_.x), std::int16_t(region_.y),
                              std::uint16_t(region_.width), std::uint16_t(region_.height), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
            nullptr));
        return reply && wordPixels(c, reply->depth);
    }

    Connection &connection_;
    const Displays &displays_;
    platform::MainQueue &queue_;
    const bool hasShm_;
    std::weak_ptr<bool> service_;
    const platform::ContentFilter filter_;
    const platform::StreamConfiguration configuration_;
    std::function<void(const CaptureError &)> didStop_;
    std::function<void(const platform::CapturedFrame &)> output_;
    State state_ = State::created;
    Region region_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    bool direct_ = false;           // the server writes the pictures themselves
    std::optional<Buffer> scratch_; // or the region before scaling, when the output is scaled
    std::vector<Buffer> pool_;      // pictures of the output's size
    platform::TaskHandle timer_;
    std::shared_ptr<const CapturedImage> last_;
};

} // namespace

CapturedImage::CapturedImage(int width, int height)
    : width_(width), height_(height), own_(std::size_t(width) * std::size_t(height)), pixels_(own_.data()) {}

CapturedImage::CapturedImage(int width, int height, void *mapping)
    : width_(width), height_(height), mapping_(mapping), pixels_(static_cast<std::uint32_t *>(mapping)) {}

CapturedImage::~CapturedImage() {
    if (mapping_)
        ::shmdt(mapping_);
}

void scaleInto(const std::uint32_t *source, int width, int height, int stride, CapturedImage &image) {
    std::uint32_t *out = image.data();
    if (image.width() == width && image.height() == height) {
        // Same size, the usual case: a straight copy the compiler vectorises.
        for (int y = 0; y < height; ++y, out += width) {
            const std::uint32_t *in = source + std::ptrdiff_t(y) * stride;
            for (int x = 0; x < width; ++x)
                out[x] = in[x] | opaque;
        }
        return;
    }
    std::vector<int> columns(std::size_t(image.width()));
    for (int x = 0; x < image.width(); ++x)
        columns[std::size_t(x)] = int((std::int64_t(x) * 2 + 1) * width / (std::int64_t(image.width()) * 2));
    for (int y = 0; y < image.height(); ++y) {
        const int row = int((std::int64_t(y) * 2 + 1) * height / (std::int64_t(image.height()) * 2));
        const std::uint32_t *in = source + std::ptrdiff_t(row) * stride;
        for (int column : columns)
            *out++ = in[column] | opaque;
    }
}

Capture::Capture(Connection &connection, const Displays &displays, platform::MainQueue &queue)
    : connection_(connection), displays_(displays), queue_(queue) {
    xcb_connection_t *c = connection_.get();
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_shm_id);
    hasShm_ = extension && extension->present;
}

Capture::~Capture() = default;

platform::Pid Capture::processIdentifier() const {
    return ::getpid();
}

void Capture::getShareableContent(
    bool, bool,
    std::function<void(const std::variant<platform::ShareableContent, platform::CaptureError> &)> completion) {
    platform::ShareableContent content;
    for (const auto &screen : displays_.screens())
        if (screen.displayNumber)
            content.displays.push_back({*screen.displayNumber});
    queue_.post([content = std::move(content), completion = std::move(completion)] { completion(content); });
}

std::shared_ptr<platform::CaptureStream> Capture::createStream(const platform::ContentFilter &filter,
                                                               const platform::StreamConfiguration &configuration,
                                                               std::function<void(const platform::CaptureError &)> didStop) {
    return std::make_shared<Stream>(connection_, displays_, queue_, hasShm_, alive_, filter, configuration,
                                    std::move(didStop));
}

} // namespace tessadex::x11
