#pragma once
// The software-update component: it finds, verifies and installs signed updates
// itself; the program only starts it, asks for checks and keeps two settings.
// Below the component's face are the three things it needs from the desktop: the
// network, the system's package tool and a small window of its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessadex::platform {

class UpdaterController {
public:
    virtual ~UpdaterController() = default;
    virtual void checkForUpdates() = 0; // user-initiated; shows its own windows
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
};

class UpdateComponent {
public:
    virtual ~UpdateComponent() = default;
    virtual std::unique_ptr<UpdaterController> createStandardController(bool startingUpdater) = 0;
};

// Where updates may be fetched from, redirects included: HTTPS anywhere; plain HTTP
// only to this machine (loopback), which tests use.
bool isAllowedUrl(std::string_view url);

// What one fetch brought: the bytes, or why there are none.
struct Fetched {
    enum class Failure { none, unreachable, timedOut, cutOff, tooLarge, refusedAddress };
    std::optional<std::string> data;
    Failure failure = Failure::none;
    std::string detail; // the transport's own words, for the diagnostics
};

class UpdateTransport {
public:
    virtual ~UpdateTransport() = default;
    // Fetches the address, giving up past `limit` bytes or when the server stays
    // silent too long. `done` runs once, later, on the main queue.
    virtual void fetch(const std::string& url, std::uint64_t limit, std::function<void(Fetched)> done) = 0;
};

class PackageInstaller {
public:
    virtual ~PackageInstaller() = default;
    // Whether this copy runs installed from the system's package and so may update itself.
    virtual bool installedFromPackage() const = 0;
    // The system's release, such as "12", when known.
    virtual std::optional<std::string> systemRelease() const = 0;
    // Hands a verified package to the system's package tool, with the user's
    // authorisation. `done` runs once, later: none when installed, else why not.
    virtual void install(const std::string& package, const std::string& version,
                         std::function<void(std::optional<std::string>)> done) = 0;
};

enum class UpdateChoice { install, later, skip, restart, close };

// What the component's window shows: a heading, a sentence, release notes, a
// progress bar while busy, and the buttons to choose from.
struct UpdatePrompt {
    std::string heading;
    std::string message;
    std::string notes;
    bool busy = false;
    std::vector<UpdateChoice> choices;
    bool operator==(const UpdatePrompt&) const = default;
};

class UpdateWindow {
public:
    virtual ~UpdateWindow() = default;
    // Shows the window with this content, in front; `chosen` runs for a button.
    virtual void show(const UpdatePrompt& prompt, std::function<void(UpdateChoice)> chosen) = 0;
    virtual void hide() = 0;
};

} // namespace tessadex::platform
