// The PipeWire video receiver against a real, private PipeWire: its own runtime
// folder, session bus, daemon and session manager (WirePlumber, which links the
// receiver's stream to the node it names, as on a desktop). The sources are
// tests/integration/pipewire_producer.cpp, which offers a node as a compositor's
// screencast does and, asked to, sends buffers that hold no usable picture.

#include "platform/pipewire/video_receiver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace tessadex::pipewire {

void PrintTo(Failure why, std::ostream* out) {
    constexpr const char* names[] = {"cannotConnect", "noPicture", "sourceGone", "daemonGone", "refused", "stopped"};
    *out << names[int(why)];
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto startDeadline = std::chrono::seconds(20);
// Long enough for WirePlumber to link a stream on a busy machine.
constexpr double shortPatience = 3;

// The main queue, run by the test's thread; PipeWire's thread posts to it.
class ThreadQueue : public platform::MainQueue {
public:
    void post(std::function<void()> work) override {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(work));
        wake_.notify_one();
    }
    platform::TaskHandle postAfter(double, std::function<void()>) override {
        ADD_FAILURE() << "the receiver keeps its own timers";
        return std::make_shared<platform::Cancellable>();
    }
    platform::TaskHandle repeatEvery(double, std::function<void()>) override { return postAfter(0, {}); }

    // Runs the posted work until `done` holds; false when the deadline came first.
    bool runUntil(const std::function<bool()>& done, Clock::duration within = startDeadline) {
        const auto deadline = Clock::now() + within;
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return false;
            auto work = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            work();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
};

// A program started without a shell, ended by process id with the object (or with
// the test, however that ends). Its standard output can be read.
class Process {
public:
    explicit Process(std::vector<std::string> args) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], 1);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Process() {
        end();
        if (out_ >= 0) ::close(out_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void end(int signal = SIGTERM) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    // A line of its output, without the newline; none by the deadline or at its end.
    std::optional<std::string> line(Clock::duration within = startDeadline) {
        const auto deadline = Clock::now() + within;
        while (read_.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd readable{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, int(left.count())) <= 0) return std::nullopt;
            char buffer[256];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            read_.append(buffer, std::size_t(n));
        }
        const auto end = read_.find('\n');
        std::string first = read_.substr(0, end);
        read_.erase(0, end + 1);
        return first;
    }
    // All of its output until it exits.
    std::string output() {
        std::string all;
        while (const auto next = line()) all += *next + "\n";
        return all;
    }

private:
    pid_t pid_ = 0;
    int out_ = -1;
    std::string read_;
};

bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + startDeadline;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// PipeWire as a desktop session runs it, in a folder of its own: this process and
// every program it starts reach it through the environment.
class PrivatePipeWire {
public:
    PrivatePipeWire() {
        char folder[] = "/tmp/tessadex-pipewire-XXXXXX";
        if (!::mkdtemp(folder)) return;
        folder_ = folder;
        ::setenv("XDG_RUNTIME_DIR", folder, 1);
        ::setenv("PIPEWIRE_RUNTIME_DIR", folder, 1);
        ::unsetenv("PIPEWIRE_REMOTE");
        // WirePlumber does not run without a session bus.
        const std::string bus = folder_ / "bus";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
        processes_.push_back(std::make_unique<Process>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus}));
        if (!waitFor([&] { return std::filesystem::exists(bus); })) return;
        processes_.push_back(std::make_unique<Process>(std::vector<std::string>{"pipewire"}));
        if (!waitFor([&] { return std::filesystem::exists(folder_ / "pipewire-0"); })) return;
        processes_.push_back(std::make_unique<Process>(std::vector<std::string>{"wireplumber"}));
        ready_ = waitFor([] {
            return Process({"pw-dump"}).output().find("\"application.name\": \"WirePlumber\"") != std::string::npos;
        });
    }
    ~PrivatePipeWire() {
        while (!processes_.empty()) processes_.pop_back(); // the session manager first
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;
    bool ready() const { return ready_; }
    // PipeWire ends as if it crashed, and its session manager with it.
    void endDaemon() {
        processes_.resize(2); // the session bus and PipeWire
        processes_.back()->end(SIGKILL);
    }

private:
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<Process>> processes_;
    bool ready_ = false;
};

// A test source whose node id has been read from it.
struct Producer {
    explicit Producer(const std::string& mode, int width = 160, int height = 120)
        : process({PIPEWIRE_PRODUCER, mode, std::to_string(width), std::to_string(height)}) {
        if (const auto line = process.line()) node = std::uint32_t(std::stoul(*line));
    }
    Process process;
    std::optional<std::uint32_t> node;
};

// One receiver and what it reported.
struct Received {
    Received(ThreadQueue& queue, VideoSource source) {
        stream = receiveVideo(
            queue, source,
            [&queue, this](const platform::CapturedFrame& frame) {
                // As the share does: the picture crosses to the main queue.
                queue.post([this, frame, thread = std::this_thread::get_id()] {
                    frames.push_back(frame);
                    frameThreads.push_back(thread);
                });
            },
            [this](const std::optional<ReceiveError>& error) {
                EXPECT_FALSE(started) << "started twice";
                started = true;
                startError = error;
            },
            [this](const ReceiveError& error) { stopped = error; });
    }
    // Stops it and lets go of it, as the share does.
    void stop(ThreadQueue& queue) {
        bool done = false;
        stream->stop([&](const std::optional<platform::CaptureError>& error) {
            EXPECT_FALSE(error);
            done = true;
        });
        stream.reset();
        EXPECT_TRUE(queue.runUntil([&] { return done; }));
    }

    std::shared_ptr<platform::CaptureStream> stream;
    bool started = false;
    std::optional<ReceiveError> startError;
    std::optional<ReceiveError> stopped;
    std::vector<platform::CapturedFrame> frames;
    std::vector<std::thread::id> frameThreads; // where each frame was received
};

std::uint32_t pixel(const platform::Pixels& p, int x, int y) {
    std::uint32_t value;
    std::memcpy(&value, p.data + std::size_t(y) * std::size_t(p.bytesPerLine) + std::size_t(x) * 4, 4);
    return value & 0xFFFFFF; // the fourth byte is unused
}

class PipeWireReceiver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pipewire.ready()) << "PipeWire and WirePlumber did not start"; }

    VideoSource source(std::uint32_t node, double patience = 10) const {
        return VideoSource{-1, node, 160, 120, 30, patience};
    }

    // How a receiver's start failed, none when it did not; the receiver stopped and gone.
    std::optional<ReceiveError> startFailure(const VideoSource& from) {
        Received received(queue, from);
        EXPECT_TRUE(queue.runUntil([&] { return received.started; }));
        EXPECT_TRUE(received.frames.empty());
        received.stop(queue);
        return received.startError;
    }

    PrivatePipeWire pipewire;
    ThreadQueue queue;
};

using Points = std::vector<std::tuple<int, int, std::uint32_t>>;
// The source's quarters: its rows are padded to twice their width, so a stride fault
// shows the top half's colours in the bottom half, or the padding.
const Points quarters = {
    {0, 0, 0xFF0000},    {79, 59, 0xFF0000}, {80, 0, 0x00FF00},    {159, 59, 0x00FF00}, {0, 60, 0x0000FF},
    {79, 119, 0x0000FF}, {80, 60, 0x808080}, {159, 119, 0x808080}, {40, 100, 0x0000FF}, {120, 100, 0x808080},
};
const Points green = {{0, 0, 0x00FF00}, {80, 60, 0x00FF00}, {159, 119, 0x00FF00}};

TEST_F(PipeWireReceiver, EachPictureShowsWhatTheSourceSent) {
    // The faulty sources first send ten buffers that hold no usable picture, painted
    // red, then green pictures; a source gets a buffer back only once the receiver
    // has read it.
    const std::vector<std::pair<const char*, const Points*>> cases = {
        {"quadrants", &quarters}, {"bgra", &quarters},      {"corrupt-header", &green}, {"corrupt-chunk", &green},
        {"empty", &green},        {"short-stride", &green}, {"overrun", &green},        {"negative-stride", &green},
    };
    for (const auto& [mode, points] : cases) {
        SCOPED_TRACE(mode);
        Producer producer(mode);
        ASSERT_TRUE(producer.node);
        Received received(queue, source(*producer.node));
        ASSERT_TRUE(queue.runUntil([&] { return received.frames.size() >= 3; }));
        EXPECT_FALSE(received.startError) << received.startError->detail;
        for (std::thread::id thread : received.frameThreads) EXPECT_NE(thread, std::this_thread::get_id());
        for (const auto& frame : received.frames) {
            EXPECT_EQ(frame.status, platform::FrameStatus::complete);
            ASSERT_TRUE(frame.surface);
            const auto p = frame.surface->pixels();
            ASSERT_TRUE(p);
            ASSERT_EQ(p->width, 160);
            ASSERT_EQ(p->height, 120);
            EXPECT_EQ(p->bytesPerLine, 160 * 4);
            for (const auto& [x, y, colour] : *points) EXPECT_EQ(pixel(*p, x, y), colour) << "at " << x << "," << y;
        }
        received.stop(queue);
        EXPECT_FALSE(received.stopped);
    }
}

TEST_F(PipeWireReceiver, TheWantedSizeIsAskedFor) {
    Producer producer("any-size", 320, 200);
    ASSERT_TRUE(producer.node);
    Received received(queue, source(*producer.node));
    ASSERT_TRUE(queue.runUntil([&] { return !received.frames.empty(); }));
    const auto p = received.frames.front().surface->pixels();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 160);
    EXPECT_EQ(p->height, 120);
    EXPECT_EQ(pixel(*p, 159, 119), 0x808080u);
    received.stop(queue);
}

TEST_F(PipeWireReceiver, ANodeThatSendsNothingIsNoPicture) {
    Producer producer("silent");
    ASSERT_TRUE(producer.node);
    const auto error = startFailure(source(*producer.node, shortPatience));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->why, Failure::noPicture);
    EXPECT_EQ(error->detail, "the node sent no picture");
}

TEST_F(PipeWireReceiver, ANodeOfAnotherFormatIsNoPicture) {
    Producer producer("rgb");
    ASSERT_TRUE(producer.node);
    const auto error = startFailure(source(*producer.node, shortPatience));
    ASSERT_TRUE(error);
    // WirePlumber gives up the link at once or later: no picture either way.
    EXPECT_EQ(error->why, Failure::noPicture) << error->detail;
}

TEST_F(PipeWireReceiver, ANodeThatIsNotThereCannotBeConnected) {
    const auto error = startFailure(source(4000000));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->why, Failure::cannotConnect) << error->detail;
}

TEST_F(PipeWireReceiver, ARemoteThatIsNoPipeWireCannotBeConnected) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ::close(ends[1]);
    VideoSource closed = source(1);
    closed.remoteFd = ends[0]; // the receiver closes it
    const auto error = startFailure(closed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->why, Failure::cannotConnect) << error->detail;
}

TEST_F(PipeWireReceiver, TheStreamStopsWhenItsSourceGoes) {
    // PipeWire last: it does not come back.
    const std::vector<std::pair<const char*, Failure>> cases = {{"the node", Failure::sourceGone},
                                                                {"PipeWire", Failure::daemonGone}};
    for (const auto& [what, why] : cases) {
        SCOPED_TRACE(what);
        Producer producer("quadrants");
        ASSERT_TRUE(producer.node);
        Received received(queue, source(*producer.node));
        ASSERT_TRUE(queue.runUntil([&] { return !received.frames.empty(); }));
        if (why == Failure::sourceGone)
            producer.process.end();
        else
            pipewire.endDaemon();
        ASSERT_TRUE(queue.runUntil([&] { return received.stopped.has_value(); }));
        EXPECT_EQ(received.stopped->why, why) << received.stopped->detail;
        received.stop(queue);
    }
}

TEST_F(PipeWireReceiver, AStreamLetGoOfLivesUntilItHasEnded) {
    Received received(queue, source(4000000));
    const std::weak_ptr<platform::CaptureStream> held = received.stream;
    received.stream.reset();
    EXPECT_FALSE(held.expired());
    ASSERT_TRUE(queue.runUntil([&] { return received.started; }));
    EXPECT_TRUE(queue.runUntil([&] { return held.expired(); }));
}

TEST_F(PipeWireReceiver, AStopBeforeThePictureEndsTheStart) {
    Producer producer("silent");
    ASSERT_TRUE(producer.node);
    Received received(queue, source(*producer.node));
    received.stop(queue);
    ASSERT_TRUE(received.started);
    ASSERT_TRUE(received.startError);
    EXPECT_EQ(received.startError->why, Failure::stopped);
}

} // namespace
} // namespace tessadex::pipewire
