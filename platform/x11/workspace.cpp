#include "platform/x11/workspace.h"

#include "diagnostics/debug.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace tessadex::x11 {

namespace {

using platform::RunningApplication;

// How long `open` waits to learn whether xdg-open succeeded; most hand the location
// on and exit well within it.
constexpr auto openVerdictWait = std::chrono::milliseconds(500);
constexpr double reapInterval = 1.0;

std::string processName(platform::Pid pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

RunningApplication applicationOf(const Client& client) {
    RunningApplication app;
    app.processIdentifier = *client.pid;
    if (!client.className.empty()) app.bundleIdentifier = client.className;
    app.localizedName = !client.className.empty()  ? client.className
                        : !client.instance.empty() ? client.instance
                                                   : processName(*client.pid);
    return app;
}

// One entry per process with application windows, in the order of its first window.
std::vector<RunningApplication> applicationsOf(const std::vector<Client>& clients) {
    std::vector<RunningApplication> apps;
    for (const Client& client : clients) {
        if (!client.isApplicationWindow() || !client.pid) continue;
        const bool known = std::any_of(apps.begin(), apps.end(), [&](const RunningApplication& app) {
            return app.processIdentifier == *client.pid;
        });
        if (!known) apps.push_back(applicationOf(client));
    }
    return apps;
}

bool contains(const std::vector<RunningApplication>& apps, platform::Pid pid) {
    return std::any_of(apps.begin(), apps.end(),
                       [pid](const RunningApplication& a) { return a.processIdentifier == pid; });
}

} // namespace

Workspace::Workspace(Connection& connection, Properties& properties, ClientList& clients, platform::MainQueue& queue,
                     std::function<void()> activate)
    : connection_(connection), properties_(properties), clients_(clients), queue_(queue),
      activate_(std::move(activate)) {
    clients_.addListener([this](const std::vector<Client>& added, const std::vector<Client>& removed) {
        clientsChanged(added, removed);
    });
}

std::vector<RunningApplication> Workspace::runningApplications() const { return applicationsOf(clients_.clients()); }

std::optional<RunningApplication> Workspace::frontmostApplication() const {
    const auto active = clients_.activeWindow();
    if (!active) return std::nullopt;
    const Client* client = clients_.find(*active);
    if (!client || !client->pid) return std::nullopt;
    return applicationOf(*client);
}

std::optional<RunningApplication> Workspace::runningApplication(platform::Pid pid) const {
    for (auto& app : runningApplications())
        if (app.processIdentifier == pid) return app;
    return std::nullopt;
}

platform::Subscription Workspace::observeLaunch(std::function<void(const RunningApplication&)> handler) {
    return launchObservers_.add(std::move(handler));
}

platform::Subscription Workspace::observeTerminate(std::function<void(const RunningApplication&)> handler) {
    return terminateObservers_.add(std::move(handler));
}

void Workspace::clientsChanged(const std::vector<Client>& added, const std::vector<Client>& removed) {
    const auto now = applicationsOf(clients_.clients());
    // Before the change: today's clients without the added ones, with the removed ones.
    std::vector<Client> earlier;
    for (const Client& client : clients_.clients())
        if (std::none_of(added.begin(), added.end(), [&](const Client& a) { return a.window == client.window; }))
            earlier.push_back(client);
    earlier.insert(earlier.end(), removed.begin(), removed.end());
    const auto before = applicationsOf(earlier);
    for (const auto& app : now)
        if (!contains(before, app.processIdentifier)) launchObservers_.post(queue_, app);
    for (const auto& app : before)
        if (!contains(now, app.processIdentifier)) terminateObservers_.post(queue_, app);
}

bool Workspace::open(const std::string& location) {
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
    reapLater(child);
    return true;
}

void Workspace::reapLater(int child) {
    auto task = std::make_shared<platform::TaskHandle>();
    *task = queue_.repeatEvery(reapInterval, [child, task] {
        int status = 0;
        const pid_t result = ::waitpid(child, &status, WNOHANG);
        if (result == child || result < 0) (*task)->cancel();
    });
}

std::optional<std::string> Workspace::windowManagerName() const {
    const auto check = properties_.window(connection_.root(), "_NET_SUPPORTING_WM_CHECK");
    if (!check) return std::nullopt;
    const auto name = properties_.read(*check, connection_.atom("_NET_WM_NAME"), Properties::maxTextBytes);
    if (!name || name->type != connection_.atom("UTF8_STRING") || name->format != 8 || name->truncated)
        return std::nullopt;
    std::string text(name->bytes.begin(), name->bytes.end());
    if (!isValidUtf8(text)) return std::nullopt;
    return text;
}

void Workspace::beep() {
    xcb_bell(connection_.get(), 0);
    xcb_flush(connection_.get());
}

platform::Pid Workspace::ownProcess() const { return ::getpid(); }

} // namespace tessadex::x11
