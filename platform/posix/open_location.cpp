#include "platform/posix/open_location.h"

#include "diagnostics/debug.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

extern char** environ;

namespace tessadex::platform {

namespace {

// How long `openLocation` waits to learn whether xdg-open succeeded; most hand the
// location on and exit well within it.
constexpr auto openVerdictWait = std::chrono::milliseconds(500);
constexpr double reapInterval = 1.0;

// Collects the exit status of a child that outlived the wait.
void reapLater(int child, MainQueue& queue) {
    auto task = std::make_shared<TaskHandle>();
    *task = queue.repeatEvery(reapInterval, [child, task] {
        int status = 0;
        const pid_t result = ::waitpid(child, &status, WNOHANG);
        if (result == child || result < 0) (*task)->cancel();
    });
}

} // namespace

bool openLocation(const std::string& location, MainQueue& queue) {
    // A missing file fails at once instead of keeping the main thread waiting for
    // xdg-open's verdict.
    if (location.starts_with("/") && ::access(location.c_str(), F_OK) != 0) return false;
    std::string program = "xdg-open";
    std::string argument = location;
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    const int failure = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        Debug::log([&] { return "cannot start xdg-open: " + std::string(std::strerror(failure)); });
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + openVerdictWait;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Still running, for instance a browser started in the foreground: it started.
    reapLater(child, queue);
    return true;
}

} // namespace tessadex::platform
