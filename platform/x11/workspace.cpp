/*
 * Derives the running applications from the window manager's client list: a process counts as
 * running while it owns at least one application window there whose process id is known. Each
 * query rebuilds its answer from the ClientList's present state. Launches and terminations have no
 * source of their own; they come from comparing the applications before and after a change of the
 * client list, and reach observers through the main queue.
 */
#include "platform/x11/workspace.h"

#include "platform/posix/open_location.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace tessadex::x11 {

namespace {

using platform::RunningApplication;

// The kernel cuts this name to 15 characters. If the process has already gone, the stream fails to
// open and the result is empty.
std::string processName(platform::Pid pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The client's pid must be set, which both callers check first. The identifier stays unset without
// a class name, while the display name falls back to the instance, then to the process name.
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
        // The first window of a process decides its name and identifier: windows of processes 40,
        // 50 and 40 give two entries, 40 then 50.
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

// The window's type is not checked, so this may name a process that runningApplications leaves
// out.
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

// Relies on the ClientList already holding the new state when it calls. If process 40 closes one
// of its two application windows, it is in both lists and nothing is posted; when the last one
// closes, it is only in the earlier list and counts as terminated.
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

bool Workspace::open(const std::string& location) { return platform::openLocation(location, queue_); }

std::optional<std::string> Workspace::windowManagerName() const {
    const auto check = properties_.window(connection_.root(), "_NET_SUPPORTING_WM_CHECK");
    if (!check) return std::nullopt;
    const auto name = properties_.read(*check, connection_.atom("_NET_WM_NAME"), Properties::maxTextBytes);
    // A truncated value is refused because the cut may fall inside a character.
    if (!name || name->type != connection_.atom("UTF8_STRING") || name->format != 8 || name->truncated)
        return std::nullopt;
    std::string text(name->bytes.begin(), name->bytes.end());
    if (!isValidUtf8(text)) return std::nullopt;
    return text;
}

void Workspace::beep() {
    // Zero percent rings at the keyboard's base volume. The flush sends the request now, as xcb
    // would otherwise keep it buffered.
    xcb_bell(connection_.get(), 0);
    xcb_flush(connection_.get());
}

platform::Pid Workspace::ownProcess() const { return ::getpid(); }

} // namespace tessadex::x11
