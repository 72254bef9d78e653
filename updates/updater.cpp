/*
 * Carries an update from a check to its installation. A check, started by the user or the timer,
 * fetches the feed, then its signature, verifies and parses, and may offer a release; the window's
 * answers come back through chosen, which starts the download or the install. The origin travels
 * along the chain and decides what is shown: failures of a scheduled run go to the log. busy_
 * keeps a second chain from starting, while offered_ and package_ hold the release on offer and
 * its verified bytes. Callbacks given to the transport, window and installer test alive_ before
 * touching the object.
 */
#include "updates/updater.h"

#include "diagnostics/debug.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tessadex::updates {

namespace {

// These names are the settings file's format, shared by the constructor and save. A renamed key
// makes the stored value read as missing.
constexpr const char* checksKey = "automaticallyChecksForUpdates";
constexpr const char* downloadsKey = "automaticallyDownloadsUpdates";
constexpr const char* lastCheckKey = "lastCheck";
constexpr const char* skippedKey = "skippedVersion";
// The base64 text of a 64-byte signature is 88 characters, so this leaves ample room for a line
// ending.
constexpr std::uint64_t maxSignatureBytes = 1024;

constexpr const char* checkFailed = "Tessadex could not check for updates";
constexpr const char* installFailed = "Tessadex was not updated";

// A fetch's failure in plain words; `what` names the thing fetched.
std::string failureText(const platform::Fetched& fetched, const std::string& what) {
    // There is no default, so a compiler can warn when a new failure is not handled. Two cases
    // share the sentence after the switch.
    switch (fetched.failure) {
    case platform::Fetched::Failure::timedOut:
        return "The update server did not answer in time.";
    case platform::Fetched::Failure::cutOff:
        return "The server stopped sending the " + what + " before its end.";
    case platform::Fetched::Failure::tooLarge:
        return "The " + what + " is larger than announced, so it was refused.";
    case platform::Fetched::Failure::refusedAddress:
        return "The address of the " + what + " is not a secure (HTTPS) address.";
    case platform::Fetched::Failure::unreachable:
    case platform::Fetched::Failure::none:
        break;
    }
    return "The update server could not be reached.";
}

// A missing key or a value of another type, such as 1 or "true", reads as off.
bool flag(const nlohmann::json& values, const char* key) {
    const auto it = values.find(key);
    return it != values.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

// Seconds or any other unit work, as long as all times share it. Without an earlier check one is
// due at once, but still waits out what is left of the first delay.
double automaticCheckDelay(double now, double startedAt, std::optional<double> lastCheck) {
    const double due = lastCheck ? *lastCheck + checkInterval : now;
    // Say the interval is 100, the first delay 10, and now and the start are both 1000. A check at
    // 950 is due at 1050 and gives 50; one at 800 is overdue by 100 and is raised to 10. One dated
    // 5000, after the clock was set back, is cut to 100. clamp needs its lower bound no higher
    // than the upper, so the first delay must not exceed the interval.
    return std::clamp(due - now, std::max(0.0, startedAt + firstCheckDelay - now), checkInterval);
}

// The key and the running version are parsed once and stay empty when malformed, which makes check
// stop early. With running false no timer is ever set, though the user can still check.
Updater::Updater(UpdateSource source, UpdaterServices services, std::filesystem::path stateFile, bool running)
    : source_(std::move(source)), services_(services), stateFile_(std::move(stateFile)),
      key_(parsePublicKey(source_.publicKey)), running_(Version::parse(source_.runningVersion)),
      startedAt_(services_.clock.now()), started_(running) {
    // Missing or unreadable settings read as off: nothing happens on its own.
    if (const auto read = services_.files.read(stateFile_, platform::settingsFileBytes); read.data) {
        const auto values = nlohmann::json::parse(*read.data, nullptr, false);
        // Each value is tested for its type on its own, so one damaged entry does not cost the
        // others.
        if (values.is_object()) {
            checks_ = flag(values, checksKey);
            downloads_ = flag(values, downloadsKey);
            if (const auto last = values.find(lastCheckKey); last != values.end() && last->is_number())
                lastCheck_ = last->get<double>();
            if (const auto skipped = values.find(skippedKey); skipped != values.end() && skipped->is_string())
                skipped_ = skipped->get<std::string>();
        }
    }
    if (source_.feedUrl.empty() || !key_ || !running_)
        Debug::log([] { return std::string("updates: no update address and key in this build; nothing is checked"); });
    // Comes last because it reads the switch and the last check loaded above.
    schedule();
}

// Callbacks still pending share the flag and return once it is false. The timer's callback holds a
// bare pointer and tests nothing, so the timer has to be cancelled.
Updater::~Updater() {
    *alive_ = false;
    if (timer_) timer_->cancel();
}

void Updater::checkForUpdates() { check(Origin::user); }

void Updater::setAutomaticallyChecksForUpdates(bool on) {
    checks_ = on;
    save();
    // Switching off cancels the pending timer; switching on sets one from the last check, so an
    // overdue check comes soon.
    schedule();
}

// The timer needs no change: the setting is read when a scheduled check finds a release.
void Updater::setAutomaticallyDownloadsUpdates(bool on) {
    downloads_ = on;
    save();
}

void Updater::check(Origin origin) {
    if (source_.feedUrl.empty() || !key_ || !running_) {
        if (origin == Origin::user)
            show({"Update checks are not set up",
                  "This build of Tessadex names no update address and key, so it checks for nothing.",
                  "",
                  false,
                  {platform::UpdateChoice::close}});
        return;
    }
    // An attempt counts as the day's check, answered or not: a server that is down
    // is asked again tomorrow, not in a loop.
    lastCheck_ = services_.clock.now();
    // Saved before the fetch, so quitting while it runs still counts as an attempt.
    save();
    // The timer fires once, so this call is what keeps automatic checks going. It comes before the
    // busy test, or a check that met a running one would be the last.
    schedule();
    if (busy_) {
        // The user's own check or download shows its progress already; an automatic one does not.
        if (origin == Origin::user && !userBusy_)
            show({"Checking for updates…",
                  "An automatic check or download is under way. Try again in a moment.",
                  "",
                  false,
                  {platform::UpdateChoice::close}});
        return;
    }
    busy_ = true;
    userBusy_ = origin == Origin::user;
    if (origin == Origin::user)
        show({"Checking for updates…", "Asking the Tessadex website for a newer version.", "", true, {}});
    services_.transport.fetch(source_.feedUrl, maxFeedBytes, whileAlive([this, origin](platform::Fetched feed) {
                                  if (!feed.data) return fail(origin, checkFailed, failureText(feed, "update list"));
                                  feedArrived(origin, std::move(*feed.data));
                              }));
}

// The feed's text waits in the callback until its signature arrives, and busy_ stays set across
// both fetches.
void Updater::feedArrived(Origin origin, std::string feed) {
    services_.transport.fetch(
        source_.feedUrl + ".sig", maxSignatureBytes,
        whileAlive([this, origin, feed = std::move(feed)](platform::Fetched signature) {
            if (!signature.data) return fail(origin, checkFailed, failureText(signature, "update list's signature"));
            // The signature is tested on the raw text before any of it is parsed.
            if (!verifyFeedSignature(feed, *signature.data, *key_))
                return fail(origin, checkFailed, "The update list is not signed by Tessadex, so it was refused.");
            const auto releases = parseFeed(feed);
            if (const auto* error = std::get_if<std::string>(&releases))
                return fail(origin, checkFailed, "The update list could not be read: " + *error + ".");
            // Cleared before the offer: chosen ignores an install while busy_ is set, and an
            // automatic download sets it again for itself.
            busy_ = false;
            const auto system = services_.installer.systemRelease();
            // A release of "14" becomes 14.0.0. Without a version here, no release is ruled out by
            // its minimum system.
            const auto systemVersion = system ? Version::parse(*system + ".0.0") : std::nullopt;
            const auto newest = newestApplicable(std::get<std::vector<Release>>(releases), *running_, systemVersion);
            if (newest) return offer(origin, *newest);
            Debug::log([&] { return "updates: " + running_->text() + " is the newest version"; });
            if (origin == Origin::user)
                show({"Tessadex is up to date",
                      "Tessadex " + running_->text() + " is the newest version.",
                      "",
                      false,
                      {platform::UpdateChoice::close}});
        }));
}

void Updater::offer(Origin origin, const Release& release) {
    const std::string version = release.version.text();
    Debug::log([&] { return "updates: " + version + " is available"; });
    // Skipping silences scheduled checks for that one version: after 1.5.0 is skipped, 1.5.1 is
    // still offered, and a check by the user offers 1.5.0 again.
    if (origin == Origin::schedule && version == skipped_) return;
    if (!services_.installer.installedFromPackage()) {
        // Automatic checks of a copy run from its build folder stay quiet.
        if (origin == Origin::user)
            show({"Tessadex " + version + " is available",
                  "You have " + running_->text() +
                      ". This copy runs from its build folder and is updated from its sources; it installs nothing.",
                  release.notes,
                  false,
                  {platform::UpdateChoice::close}});
        return;
    }
    // The same version is already downloaded and verified, so it is offered without a second
    // download.
    if (offered_ && offered_->version == release.version && package_) return offerDownloaded();
    // A new offer drops the old package with it. package_ must belong to offered_, or install
    // would hand over one version's bytes under another's name.
    offered_ = release;
    package_.reset();
    if (origin == Origin::schedule && downloads_) return download(origin, release);
    show({"Tessadex " + version + " is available",
          "You have " + running_->text() + ". Install the new version now?",
          release.notes,
          false,
          {platform::UpdateChoice::install, platform::UpdateChoice::later, platform::UpdateChoice::skip}});
}

// The release may be a reference to the one in offered_; the callback keeps its own copy for
// checking the bytes when they arrive.
void Updater::download(Origin origin, const Release& release) {
    busy_ = true;
    userBusy_ = origin == Origin::user;
    if (origin == Origin::user)
        show({"Downloading Tessadex " + release.version.text() + "…", "", release.notes, true, {}});
    // The announced size is the fetch's limit, so a server that sends more is cut short before the
    // package is checked.
    services_.transport.fetch(release.url, release.size, whileAlive([this, origin, release](platform::Fetched fetched) {
                                  if (!fetched.data)
                                      return fail(origin, installFailed,
                                                  failureText(fetched, "download") + " Nothing was installed.");
                                  if (const auto refusal = refusePackage(*fetched.data, release, *key_))
                                      return fail(origin, installFailed,
                                                  "The download was refused: " + *refusal + ". Nothing was installed.");
                                  busy_ = false;
                                  // The one place where package_ is filled, and only after the
                                  // refusal check: install relies on that and does not verify
                                  // again.
                                  package_ = std::move(*fetched.data);
                                  // The user has already agreed to install, whereas after an
                                  // automatic download the question is still to be asked.
                                  if (origin == Origin::user) return install();
                                  offerDownloaded();
                              }));
}

void Updater::offerDownloaded() {
    show({"Tessadex " + offered_->version.text() + " is ready to install",
          "You have " + running_->text() + ". The new version is downloaded and verified.",
          offered_->notes,
          false,
          {platform::UpdateChoice::install, platform::UpdateChoice::later, platform::UpdateChoice::skip}});
}

// Needs both offered_ and package_ set, as they are dereferenced unchecked; both callers see to
// it.
void Updater::install() {
    const std::string version = offered_->version.text();
    busy_ = true;
    // Set even after an automatic download, as the user has now answered and sees the progress.
    userBusy_ = true;
    show({"Installing Tessadex " + version + "…",
          "The system asks for your authorisation to install it.",
          "",
          true,
          {}});
    // The package leaves our hands once: a second install needs a new download.
    const std::string package = std::move(*package_);
    // Moving the string out leaves the optional engaged, so without the reset the next choice to
    // install would pass on a moved-from package.
    package_.reset();
    services_.installer.install(package, version, [this, alive = alive_, version](std::optional<std::string> error) {
        if (!*alive) return;
        busy_ = false;
        if (error) return fail(Origin::user, installFailed, "The system's package tool did not install it: " + *error);
        // After success nothing is on offer, so a late install choice does nothing. After a
        // failure the offer stays but the package is gone, so another attempt downloads again.
        offered_.reset();
        show({"Tessadex " + version + " is installed",
              "Restart Tessadex to use the new version.",
              "",
              false,
              {platform::UpdateChoice::restart, platform::UpdateChoice::later}});
    });
}

void Updater::fail(Origin origin, const std::string& heading, const std::string& what) {
    // Every failure in the chain ends here, which frees the updater for the next check.
    busy_ = false;
    Debug::log([&] { return "updates: " + heading + ": " + what; });
    // An automatic check fails quietly and tries again the next day.
    if (origin == Origin::user) show({heading, what, "", false, {platform::UpdateChoice::close}});
}

void Updater::show(platform::UpdatePrompt prompt) {
    // The window may answer after this object is gone, so the callback carries its own copy of the
    // flag.
    services_.window.show(prompt, [this, alive = alive_](platform::UpdateChoice choice) {
        if (*alive) chosen(choice);
    });
}

void Updater::chosen(platform::UpdateChoice choice) {
    switch (choice) {
    case platform::UpdateChoice::install:
        // Ignores a press with nothing on offer or with work under way, which also stops a second
        // press from starting a second download.
        if (!offered_ || busy_) return;
        // The branches for install return without hiding the window, because the next step shows
        // its progress there.
        if (package_) return install();
        return download(Origin::user, *offered_);
    case platform::UpdateChoice::skip:
        // Stored as text, the form in which offer compares it.
        if (offered_) skipped_ = offered_->version.text();
        save();
        break;
    case platform::UpdateChoice::restart:
        return services_.restart();
    case platform::UpdateChoice::later:
    case platform::UpdateChoice::close:
        break;
    }
    services_.window.hide();
}

void Updater::schedule() {
    // The old timer goes first, so repeated calls leave one pending check at most.
    if (timer_) timer_->cancel();
    timer_.reset();
    if (!started_ || !checks_ || source_.feedUrl.empty()) return;
    const double delay = automaticCheckDelay(services_.clock.now(), startedAt_, lastCheck_);
    timer_ = services_.queue.postAfter(delay, [this] { check(Origin::schedule); });
}

void Updater::save() {
    // The file is written whole from memory, so entries under other keys are not kept.
    nlohmann::json values{{checksKey, checks_}, {downloadsKey, downloads_}};
    // Left out until a first check has been made, so that loading finds none and the delay treats
    // a check as due.
    if (lastCheck_) values[lastCheckKey] = *lastCheck_;
    if (!skipped_.empty()) values[skippedKey] = skipped_;
    platform::FileError error = services_.files.createFolder(stateFile_.parent_path());
    // Tried only when the folder exists or could be made. A failure is logged and the settings
    // stay in force for this run.
    if (!error) error = services_.files.writeAtomically(stateFile_, values.dump(2) + "\n");
    if (error) Debug::log([&] { return "updates: settings not saved: " + *error; });
}

std::function<void(platform::Fetched)> Updater::whileAlive(std::function<void(platform::Fetched)> work) {
    // The flag is captured as a shared copy, not reached through the object, so it can still be
    // read after the object is destroyed.
    return [alive = alive_, work = std::move(work)](platform::Fetched fetched) {
        if (*alive) work(std::move(fetched));
    };
}

} // namespace tessadex::updates
