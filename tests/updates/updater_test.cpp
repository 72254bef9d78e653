// The update component's working on the simulated desktop: a stand-in network,
// package tool and window, and the virtual clock for the daily schedule.

#include "updates/updater.h"

#include "platform/sim/sim_desktop.h"
#include "support/update_publisher.h"

#include <gtest/gtest.h>

#include <map>

namespace tessadex::updates {
namespace {

// The desktop side of updates: transports, the package tool, the window.
using namespace tessadex::platform;

using testing_support::UpdatePublisher;

constexpr const char* feedUrl = "https://updates.example/feed.json";
constexpr const char* packageUrl = "https://updates.example/tessadex_0.2.0_amd64.deb";

// Serves what a test puts at an address; anything else is unreachable.
struct StandInTransport : UpdateTransport {
    explicit StandInTransport(MainQueue& mainQueue) : queue(mainQueue) {}
    // Notes the address, looks up the answer and posts it to the queue, so done is not called
    // before fetch has returned. Tests can thus look at the state in between and decide with
    // runPending or advance when the answer arrives.
    void fetch(const std::string& url, std::uint64_t limit, std::function<void(Fetched)> done) override {
        asked.push_back(url);
        Fetched fetched{std::nullopt, Fetched::Failure::unreachable, "connection refused"};
        if (const auto it = served.find(url); it != served.end()) fetched = it->second;
        // Applies the caller's limit as a download would: data of exactly limit bytes passes, one
        // byte more becomes a failure without data.
        if (fetched.data && fetched.data->size() > limit) fetched = {std::nullopt, Fetched::Failure::tooLarge, ""};
        queue.post([done = std::move(done), fetched] { done(fetched); });
    }
    // Stores a successful answer and replaces an earlier one for the same address. Tests that need
    // a particular failure write to served directly.
    void serve(const std::string& url, std::string data) { served[url] = {std::move(data), {}, ""}; }

    MainQueue& queue;
    std::map<std::string, Fetched> served;
    // Every address asked for, in order and with repeats, including those that failed. Tests count
    // these to prove that a request was or was not made.
    std::vector<std::string> asked;
};

struct StandInInstaller : PackageInstaller {
    explicit StandInInstaller(MainQueue& mainQueue) : queue(mainQueue) {}
    bool installedFromPackage() const override { return fromPackage; }
    // Equals the minimum system that UpdatePublisher puts into its entries, so the published
    // releases apply to this desktop.
    std::optional<std::string> systemRelease() const override { return "12"; }
    void install(const std::string& package, const std::string& version,
                 std::function<void(std::optional<std::string>)> done) override {
        installed.emplace_back(package, version);
        // Copies the error at the time of the call, so a later change to the member does not alter
        // an answer already posted. The attempt is recorded above even when it is going to fail.
        queue.post([done = std::move(done), error = error] { done(error); });
    }

    MainQueue& queue;
    bool fromPackage = true;
    std::optional<std::string> error;
    std::vector<std::pair<std::string, std::string>> installed;
};

struct StandInWindow : UpdateWindow {
    // Answers nothing by itself. It keeps the callback, and the test plays the user by calling
    // choose with one of the offered choices.
    void show(const UpdatePrompt& prompt, std::function<void(UpdateChoice)> chosen) override {
        shown = prompt;
        history.push_back(prompt);
        choose = std::move(chosen);
        visible = true;
        ++shows;
    }
    // Leaves shown, history and choose as they were, so a test can still examine the last prompt
    // after the window has closed.
    void hide() override { visible = false; }

    UpdatePrompt shown;
    std::vector<UpdatePrompt> history;
    std::function<void(UpdateChoice)> choose;
    bool visible = false;
    // Counts calls to show. This tells a prompt shown again from one left standing, which the text
    // in shown cannot do.
    int shows = 0;
};

struct UpdaterTest : testing::Test {
    // Must stay ahead of the transport, the installer and the state file: members are built in
    // order of declaration, and those take their queue or path from it.
    sim::SimDesktop desktop;
    UpdatePublisher publisher;
    StandInTransport transport{desktop.queue};
    StandInInstaller installer{desktop.queue};
    StandInWindow window;
    int restarts = 0;
    const std::string package = "the 0.2.0 package";
    // Lies in the simulated file system and is shared by every updater of a test, which is how one
    // run's settings reach the next.
    std::filesystem::path stateFile = *desktop.files.applicationSupportFolder() / "Tessadex" / "updates.json";

    // Builds an updater that believes it is version 0.1.0 and accepts the publisher's key. Calling
    // it again in one test stands for the next start of the program, with the same state file,
    // clock and network. With running false it stands for a copy that has not started.
    std::unique_ptr<Updater> make(std::string url = feedUrl, bool running = true) {
        return std::make_unique<Updater>(UpdateSource{std::move(url), publisher.publicKeyHex(), "0.1.0"},
                                         UpdaterServices{desktop.queue, desktop.queue, desktop.files, transport,
                                                         installer, window, [this] { ++restarts; }},
                                         stateFile, running);
    }
    void publish(const std::vector<nlohmann::json>& releases) {
        // The text is made once and used for both serving and signing, since the signature holds
        // only for exactly these bytes. It is served at the feed's address with .sig added.
        const std::string feed = UpdatePublisher::feed(releases);
        transport.serve(feedUrl, feed);
        transport.serve(std::string(feedUrl) + ".sig", publisher.sign(feed) + "\n");
    }
    // Offers 0.2.0 to the running 0.1.0, with the size, hash and signature all taken from the very
    // bytes served as the package. Tests of bad downloads start from this and then replace the
    // served package.
    void publishNewer() {
        publish({publisher.release("0.2.0", packageUrl, package, "Snaps faster.")});
        transport.serve(packageUrl, package);
    }
    nlohmann::json onDisk() const {
        const auto file = desktop.files.read(stateFile, platform::settingsFileBytes);
        // Parsing runs without exceptions, so damaged text gives a discarded value. A file that
        // cannot be read gives null.
        return file.data ? nlohmann::json::parse(*file.data, nullptr, false) : nlohmann::json();
    }
};

TEST_F(UpdaterTest, ABuildWithoutAnAddressSaysSoAndChecksNothing) {
    // The explicit std::string() is needed: both tuples must have the same type to stand in one
    // braced list, and a plain literal would make the second one differ.
    for (const auto& [name, url, key] :
         {std::tuple{"no address", "", publisher.publicKeyHex()}, std::tuple{"no key", feedUrl, std::string()}}) {
        SCOPED_TRACE(name);
        Updater updater({url, key, "0.1.0"},
                        {desktop.queue, desktop.queue, desktop.files, transport, installer, window, {}}, stateFile,
                        true);
        updater.setAutomaticallyChecksForUpdates(true);
        updater.checkForUpdates();
        // Goes well past the first check and several daily ones, so a schedule started in spite of
        // the missing set-up would show up as a request.
        desktop.queue.advance(3 * checkInterval);
        EXPECT_EQ("Update checks are not set up", window.shown.heading);
        EXPECT_TRUE(transport.asked.empty());
    }
}

TEST_F(UpdaterTest, ANewerSignedReleaseIsOfferedVerifiedAndHandedToThePackageTool) {
    publishNewer();
    const auto updater = make();
    updater->checkForUpdates();
    // The window shows this before the queue has run, so the user gets a response at once,
    // whatever the network does.
    EXPECT_EQ("Checking for updates…", window.shown.heading);
    EXPECT_TRUE(window.shown.busy);

    desktop.queue.runPending();
    EXPECT_EQ("Tessadex 0.2.0 is available", window.shown.heading);
    EXPECT_EQ("Snaps faster.", window.shown.notes);
    EXPECT_EQ((std::vector{UpdateChoice::install, UpdateChoice::later, UpdateChoice::skip}), window.shown.choices);
    EXPECT_TRUE(installer.installed.empty()) << "nothing is installed before the user says so";

    // Only this choice starts the package download. The queue then carries the download and the
    // package tool's answer in turn, and runPending follows them to the end.
    window.choose(UpdateChoice::install);
    desktop.queue.runPending();
    ASSERT_EQ(1u, installer.installed.size());
    // The tool receives the downloaded bytes unchanged, together with the version from the signed
    // feed.
    EXPECT_EQ(package, installer.installed[0].first);
    EXPECT_EQ("0.2.0", installer.installed[0].second);
    EXPECT_EQ("Tessadex 0.2.0 is installed", window.shown.heading);
    EXPECT_EQ((std::vector{UpdateChoice::restart, UpdateChoice::later}), window.shown.choices);
    window.choose(UpdateChoice::restart);
    EXPECT_EQ(1, restarts);
}

TEST_F(UpdaterTest, EveryBadFeedOrPackageIsRefusedInPlainWordsAndNothingIsInstalled) {
    UpdatePublisher stranger;
    struct Row {
        const char* name;
        std::function<void()> serve;
        const char* says;
    };
    // Serves a feed without a signature and returns its exact bytes, so that a row can have
    // somebody else sign them or leave the signature out. In the latter case the address of the
    // signature is simply unreachable.
    const auto feedOf = [&](const std::vector<nlohmann::json>& releases) {
        const std::string feed = UpdatePublisher::feed(releases);
        transport.serve(feedUrl, feed);
        return feed;
    };
    const std::vector<Row> rows{
        {"feed signed by a stranger",
         [&] { transport.serve(std::string(feedUrl) + ".sig", stranger.sign(feedOf({}))); }, "not signed by Tessadex"},
        {"feed without a signature", [&] { feedOf({}); }, "could not be reached"},
        {"package signed by a stranger",
         [&] {
             auto release = publisher.release("0.2.0", packageUrl, package);
             // The feed is still signed by the publisher in publish, so it passes and the refusal
             // has to come from the package's own signature.
             release["signature"] = stranger.sign(package);
             publish({release});
             transport.serve(packageUrl, package);
         },
         "not signed by Tessadex"},
        {"package with a wrong hash",
         [&] {
             publishNewer();
             // The replacement has the same 17 bytes in length as the real package, so the size
             // check passes and the checksum is what refuses it.
             transport.serve(packageUrl, std::string(package.size(), 'x'));
         },
         "checksum"},
        {"truncated download",
         [&] {
             publishNewer();
             // Four bytes arrive where the feed announced 17, so the download counts as incomplete
             // and not as a wrong checksum.
             transport.serve(packageUrl, package.substr(0, 4));
         },
         "incomplete"},
        {"oversized download",
         [&] {
             publishNewer();
             transport.serve(packageUrl, package + "and more");
         },
         "larger than announced"},
        {"download cut off",
         [&] {
             publishNewer();
             transport.served[packageUrl] = {std::nullopt, Fetched::Failure::cutOff, ""};
         },
         "stopped sending the download"},
        {"server down", [] {}, "could not be reached"},
        {"server silent",
         [&] {
             transport.served[feedUrl] = {std::nullopt, Fetched::Failure::timedOut, ""};
         },
         "did not answer in time"},
        {"oversized feed", [&] { transport.serve(feedUrl, std::string(maxFeedBytes + 1, ' ')); }, "larger than"},
        {"unreadable feed",
         [&] {
             transport.serve(feedUrl, "{releases");
             // The broken text is properly signed, which gets it past the signature check and on
             // to the reader.
             transport.serve(std::string(feedUrl) + ".sig", publisher.sign("{releases"));
         },
         "could not be read"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with an empty network; otherwise a feed or signature from the row before
        // could answer in its place.
        transport.served.clear();
        row.serve();
        const auto updater = make();
        updater->checkForUpdates();
        desktop.queue.runPending();
        // Rows with a bad package pass the feed stage and reach an offer, so the test has to
        // accept it for the package to be fetched at all. Rows with a bad feed have already ended
        // in their message.
        if (window.shown.heading == "Tessadex 0.2.0 is available") {
            window.choose(UpdateChoice::install);
            desktop.queue.runPending();
        }
        EXPECT_NE(std::string::npos, window.shown.message.find(row.says)) << window.shown.message;
        EXPECT_EQ(std::vector{UpdateChoice::close}, window.shown.choices);
        EXPECT_FALSE(window.shown.busy);
        // The list is not cleared between rows, so this also covers all the rows before.
        EXPECT_TRUE(installer.installed.empty());
    }
}

TEST_F(UpdaterTest, AnOlderOrEqualReleaseIsNoUpdate) {
    // A replayed old feed, correctly signed, offers nothing.
    for (const char* version : {"0.0.9", "0.1.0"}) {
        SCOPED_TRACE(version);
        // The feed is valid and signed in both rows. Only the comparison with the running 0.1.0
        // can turn it down, and an equal version counts as no update.
        publish({publisher.release(version, packageUrl, package)});
        const auto updater = make();
        updater->checkForUpdates();
        desktop.queue.runPending();
        EXPECT_EQ("Tessadex is up to date", window.shown.heading);
        EXPECT_EQ("Tessadex 0.1.0 is the newest version.", window.shown.message);
        EXPECT_EQ(2u, transport.asked.size()) << "the feed and its signature, no package";
        transport.asked.clear();
    }
    EXPECT_TRUE(installer.installed.empty());
}

TEST_F(UpdaterTest, AUserCheckDuringAnAutomaticOneIsToldSo) {
    publishNewer();
    const auto updater = make();
    updater->setAutomaticallyChecksForUpdates(true);
    desktop.queue.advance(firstCheckDelay - 1);
    // The user's check falls due at the same moment as the automatic one but was queued after it.
    // The automatic check therefore starts first, and the answer to its request is still waiting
    // when this call comes.
    desktop.queue.postAfter(1, [&] { updater->checkForUpdates(); }); // while the feed is on its way
    desktop.queue.advance(1);
    ASSERT_EQ(2u, window.history.size());
    EXPECT_NE(std::string::npos, window.history[0].message.find("automatic check or download is under way"));
    EXPECT_EQ("Tessadex 0.2.0 is available", window.shown.heading) << "the automatic check offers what it found";
    // Two requests are one feed and one signature: the user's check did not start a second round
    // beside the first.
    EXPECT_EQ(2u, transport.asked.size());
}

TEST_F(UpdaterTest, ACopyRunFromItsBuildFolderIsUpdatedFromItsSources) {
    installer.fromPackage = false;
    publishNewer();
    const auto updater = make();
    // Automatic downloading is switched on to show that it has no effect here: a copy that was not
    // installed from a package gets a notice and no download.
    updater->setAutomaticallyDownloadsUpdates(true);
    updater->checkForUpdates();
    desktop.queue.runPending();
    EXPECT_EQ("Tessadex 0.2.0 is available", window.shown.heading);
    EXPECT_NE(std::string::npos, window.shown.message.find("updated from its sources"));
    EXPECT_EQ(std::vector{UpdateChoice::close}, window.shown.choices);
    EXPECT_EQ(2u, transport.asked.size()) << "nothing is downloaded";
    EXPECT_TRUE(installer.installed.empty());
}

TEST_F(UpdaterTest, APackageToolFailureIsShownInItsOwnWords) {
    publishNewer();
    // The tool is reached and fails with its own text. That text must appear inside the message,
    // while the heading tells the user that nothing was changed.
    installer.error = "authorisation was refused";
    const auto updater = make();
    updater->checkForUpdates();
    desktop.queue.runPending();
    window.choose(UpdateChoice::install);
    desktop.queue.runPending();
    EXPECT_EQ("Tessadex was not updated", window.shown.heading);
    EXPECT_NE(std::string::npos, window.shown.message.find("authorisation was refused"));
}

TEST_F(UpdaterTest, TheDailyCheckRunsMinutesAfterStartThenOnceADay) {
    // An empty list of releases, correctly signed, makes a check that succeeds and finds nothing.
    publish({});
    {
        const auto updater = make();
        updater->setAutomaticallyChecksForUpdates(true);
        EXPECT_TRUE(transport.asked.empty()) << "start asks nothing of the network";
        // Stops one unit short of the delay and then goes exactly to it, so a check that comes too
        // early or too late fails.
        desktop.queue.advance(firstCheckDelay - 1);
        EXPECT_TRUE(transport.asked.empty());
        desktop.queue.advance(1);
        // The order counts: the feed is asked for first, then its signature.
        EXPECT_EQ(std::vector<std::string>({feedUrl, std::string(feedUrl) + ".sig"}), transport.asked);
        EXPECT_EQ(0, window.shows) << "an automatic check that finds nothing stays quiet";
        // Answers on the simulated queue take no virtual time, so the time saved equals the
        // present time exactly.
        EXPECT_EQ(desktop.queue.now(), onDisk()["lastCheck"].get<double>());
        desktop.queue.advance(checkInterval - 1);
        EXPECT_EQ(2u, transport.asked.size());
        desktop.queue.advance(1);
        EXPECT_EQ(4u, transport.asked.size());
    }
    // The next run keeps the last check's time: the next check is a day after it.
    desktop.queue.advance(checkInterval / 2);
    transport.asked.clear();
    // The switch is not set again: this run reads it from the state file. Half an interval passed
    // with no updater alive, so the check is due after the other half, not a full interval after
    // this start.
    const auto next = make();
    desktop.queue.advance(checkInterval / 2 - 1);
    EXPECT_TRUE(transport.asked.empty());
    desktop.queue.advance(1);
    EXPECT_EQ(2u, transport.asked.size());
}

TEST_F(UpdaterTest, AnOverdueCheckStillWaitsForStartAndAFailedOneWaitsADay) {
    const auto updater = make();
    updater->setAutomaticallyChecksForUpdates(true); // never checked before, server down
    desktop.queue.advance(firstCheckDelay);
    // One request, not two: when the feed cannot be fetched, its signature is not asked for. The
    // failed attempt still counts as a check, so the next one comes a full interval later.
    EXPECT_EQ(1u, transport.asked.size());
    desktop.queue.advance(checkInterval - 1);
    EXPECT_EQ(1u, transport.asked.size()) << "a server that is down is not asked in a loop";
    desktop.queue.advance(1);
    EXPECT_EQ(2u, transport.asked.size());
}

TEST_F(UpdaterTest, TheScheduleDelay) {
    const double start = 1000;
    EXPECT_EQ(firstCheckDelay, automaticCheckDelay(start, start, std::nullopt));
    // The check is long overdue, yet the first delay after the start still applies, so starting
    // the program does not go straight to the network.
    EXPECT_EQ(firstCheckDelay, automaticCheckDelay(start, start, start - 3 * checkInterval));
    EXPECT_EQ(checkInterval - 100, automaticCheckDelay(start, start, start - 100));
    // The arguments are the present time, the start and the last check. The first check was due 10
    // before the present time, and the result is 0 instead of -10.
    EXPECT_EQ(0, automaticCheckDelay(start + firstCheckDelay + 10, start, std::nullopt));
    // A last check in the future would give a wait of 11 intervals if simply added up. The wait is
    // capped at one, so a clock set back cannot silence the checks for long.
    EXPECT_EQ(checkInterval, automaticCheckDelay(start, start, start + 10 * checkInterval)) << "clock set back";
}

TEST_F(UpdaterTest, NoScheduleWhileOffOrNotStarted) {
    publish({});
    const auto notStarted = make(feedUrl, false);
    notStarted->setAutomaticallyChecksForUpdates(true);
    // Reads the switch that the updater above has just saved as on, so the next line really turns
    // a schedule off instead of confirming the default.
    const auto off = make();
    off->setAutomaticallyChecksForUpdates(false);
    desktop.queue.advance(3 * checkInterval);
    EXPECT_TRUE(transport.asked.empty());
}

TEST_F(UpdaterTest, AutomaticDownloadsFetchInTheBackgroundAndOfferTheVerifiedUpdateOnce) {
    publishNewer();
    const auto updater = make();
    updater->setAutomaticallyChecksForUpdates(true);
    updater->setAutomaticallyDownloadsUpdates(true);
    desktop.queue.advance(firstCheckDelay);
    EXPECT_EQ(3u, transport.asked.size()) << "the feed, its signature and the package";
    // The check and the download ran without a prompt, and the window opened just once, when the
    // package was verified and ready.
    EXPECT_EQ(1, window.shows);
    EXPECT_EQ("Tessadex 0.2.0 is ready to install", window.shown.heading);
    window.choose(UpdateChoice::install);
    desktop.queue.runPending();
    // Still three requests: accepting the offer uses the bytes already held and does not fetch
    // them again.
    EXPECT_EQ(3u, transport.asked.size()) << "installed from the download already verified";
    ASSERT_EQ(1u, installer.installed.size());
    EXPECT_EQ(package, installer.installed[0].first);
}

TEST_F(UpdaterTest, ASkippedVersionIsNotOfferedAutomaticallyButAUserCheckStillShowsIt) {
    publishNewer();
    const auto updater = make();
    updater->setAutomaticallyChecksForUpdates(true);
    desktop.queue.advance(firstCheckDelay);
    EXPECT_EQ("Tessadex 0.2.0 is available", window.shown.heading);
    window.choose(UpdateChoice::skip);
    EXPECT_FALSE(window.visible);
    EXPECT_EQ("0.2.0", onDisk()["skippedVersion"]);
    // Remembers the count, because the heading alone could not show whether the same offer was
    // opened a second time.
    const int shows = window.shows;
    desktop.queue.advance(checkInterval);
    // Four requests prove that the second automatic check did run and find the feed, so the
    // silence comes from the skipped version and not from a missed schedule.
    EXPECT_EQ(4u, transport.asked.size());
    EXPECT_EQ(shows, window.shows);
    updater->checkForUpdates();
    desktop.queue.runPending();
    EXPECT_EQ("Tessadex 0.2.0 is available", window.shown.heading);
}

TEST_F(UpdaterTest, TheTwoSwitchesAreKeptAcrossRunsAndStartOff) {
    {
        const auto updater = make();
        EXPECT_FALSE(updater->automaticallyChecksForUpdates());
        EXPECT_FALSE(updater->automaticallyDownloadsUpdates());
        EXPECT_FALSE(desktop.files.exists(stateFile)) << "reading writes nothing";
        updater->setAutomaticallyChecksForUpdates(true);
        updater->setAutomaticallyDownloadsUpdates(true);
    }
    // Each of these updaters lives only for its own line, so both answers must come from the state
    // file.
    EXPECT_TRUE(make()->automaticallyChecksForUpdates());
    EXPECT_TRUE(make()->automaticallyDownloadsUpdates());
    // Wrong types, a list in place of an object, and text cut short all leave both switches off.
    // Neither 1 nor yes is taken for true, so a damaged file cannot turn on network use.
    for (const char* text : {R"({"automaticallyChecksForUpdates": 1, "automaticallyDownloadsUpdates": "yes"})",
                             "[true, true]", "{automaticallyChecksForUpdates: true"}) {
        SCOPED_TRACE(text);
        // writeAtomically returns something only on failure, hence the reversed assertion.
        ASSERT_FALSE(desktop.files.writeAtomically(stateFile, text));
        const auto updater = make();
        EXPECT_FALSE(updater->automaticallyChecksForUpdates());
        EXPECT_FALSE(updater->automaticallyDownloadsUpdates());
    }
}

} // namespace
} // namespace tessadex::updates
