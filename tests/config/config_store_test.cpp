/*
 * Exercises the configuration store from its first start to its last save, against a simulated
 * desktop but with real files. The fixture supplies the paths, helpers that plant and read files
 * behind the store's back, and a counter of change notifications. A typical test plants a file,
 * constructs a store, which loads and normalises it at once, edits through update(), moves time on
 * with desktop.queue.advance() and then compares memory with disk. Switches such as failMoves and
 * failWrites must be set before the step they are to disturb. The last part feeds a table of
 * oversized edits to one parameterised test.
 */
#include "config/config_json.h"
#include "config/config_store.h"
#include "config/displays.h"
#include "platform/sim/sim_desktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

using namespace tessadex;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh instance, so files, counters and failure switches do not carry over from
// one test to the next. Members are initialised in order of declaration: desktop has to come first
// because support asks it for its folder, and folder and file are built from support.
class ConfigStoreTest : public ::testing::Test {
protected:
    sim::SimDesktop desktop;
    fs::path support = *desktop.files.applicationSupportFolder();
    fs::path folder = support / "Tessadex";
    fs::path file = folder / "config.json";

    // Creates missing parent folders and replaces what the file held. It writes through the
    // standard library and not through desktop.files, so neither the simulated failures nor the
    // write counter apply to it.
    void put(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // A file as an earlier run of the program left it: older than this process.
    void putLeftover(const fs::path& path, const std::string& content) {
        put(path, content);
        // The store compares a temporary file's age with the running process, so one written just
        // now would count as another writer's. An hour back puts it clearly before the start.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    static std::string slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Decodes the file directly, without a store, so it shows what was really written and not what
    // a load would make of it. If decoding fails, the test is marked as failed and gets a default
    // configuration, so it can run on without a bad std::get.
    TessadexConfig onDisk() const {
        auto decoded = ConfigJSON::decode(slurp(file));
        EXPECT_TRUE(std::holds_alternative<TessadexConfig>(decoded)) << slurp(file);
        return std::holds_alternative<TessadexConfig>(decoded) ? std::get<TessadexConfig>(decoded) : TessadexConfig{};
    }
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // Directory order is unspecified, so sorting makes comparisons with a fixed list possible.
        // It also puts "config.json" before "config.unreadable-...", because j comes before u,
        // which is why tests can take entries[1] as the backup.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Call this after the store is constructed and after any preparing edits, so that just the
    // changes under test are counted. The running count comes from notifications(); the result
    // here is 0 whatever follows.
    int countNotifications() {
        auto count = std::make_shared<int>(0);
        // The callback holds its own share of the counter, so the integer lives as long as either
        // the callback or the fixture needs it.
        counting_ = desktop.notifications.observe(tessadexConfigChanged, [count] { ++*count; });
        counter_ = count;
        return 0;
    }
    int notifications() const { return counter_ ? *counter_ : 0; }

    // The display whose key a rule or assignment uses.
    static platform::Screen external(double width, double height, std::uint32_t number, std::string name) {
        // Vendor 16 and the given number as model make up the display's key: number 1 gives
        // "16-1-0". The second rectangle is 25 shorter than the full frame.
        auto s = sim::makeScreen({0, 0, width, height}, {0, 0, width, height - 25}, std::move(name), number);
        s.vendor = 16;
        s.model = number;
        return s;
    }

private:
    std::shared_ptr<int> counter_;
    platform::Subscription counting_;
};

// Backups carry the simulated time in their name, so this value predicts the name as long as the
// test has not moved time on. Tests that advance the queue before the file is moved look at the
// prefix or at entries[1] instead.
const std::string stamp = std::to_string(static_cast<long long>(sim::SimDesktop::startTime));

} // namespace

TEST_F(ConfigStoreTest, FirstStartWritesTheNormalisedDefaults) {
    // The constructor itself writes the file: the test makes no edit and never advances the queue.
    ConfigStore store(desktop.platform);
    EXPECT_EQ(store.fileURL(), file);
    TessadexConfig c = onDisk();
    EXPECT_EQ(c, store.config());
    EXPECT_EQ(c.layouts.size(), 6u);
    EXPECT_EQ(c.defaultUltrawideLayoutID, c.layouts[0].id);
    EXPECT_FALSE(c.defaultOtherLayoutID);
    EXPECT_EQ(c.gap, 8.0);
    // No default is set for displays that are not ultrawide, so 1920 by 1080 (ratio 1.78) gets no
    // layout, while 3440 by 1440 (2.39) gets the ultrawide default.
    EXPECT_EQ(store.layout(external(1920, 1080, 2, "Wide?")), std::nullopt);
    EXPECT_EQ(store.layout(external(3440, 1440, 3, "Ultra"))->name, "Wide Centre 25/50/25");
    EXPECT_FALSE(store.hasPendingSave());
}

TEST_F(ConfigStoreTest, StartNormalisesWhatItReads) {
    // Layouts A and B; assignments and defaults partly dangling; an out-of-range zone.
    const std::string a = "11111111-1111-4111-8111-111111111111", b = "22222222-2222-4222-8222-222222222222";
    const std::string gone = "33333333-3333-4333-8333-333333333333";
    // Each entry breaks a different rule or is there to survive: the version and gap are out of
    // range, "junk" is no identifier, "deleted" and both defaults name a layout that does not
    // exist, and "off" and b are valid.
    json j = {{"version", 7},
              {"gap", 100},
              {"layouts",
               {{{"id", a}, {"name", "A"}, {"zones", {{{"id", gone}, {"rect", {{-0.2, 0.99}, {0.01, 0.3}}}}}}},
                {{"id", b}, {"name", "B"}, {"zones", json::array()}}}},
              {"displayAssignments", {{"builtin", "off"}, {"junk", "abc"}, {"deleted", gone}, {"kept", b}}},
              {"defaultUltrawideLayoutID", gone},
              {"defaultOtherLayoutID", gone},
              {"knownDisplays", {{"x", "X"}}}};
    put(file, j.dump());
    ConfigStore store(desktop.platform);
    const TessadexConfig& c = store.config();
    EXPECT_EQ(c.version, 3);
    EXPECT_EQ(c.gap, 64);
    ASSERT_EQ(c.layouts.size(), 2u);
    EXPECT_TRUE(c.layouts[1].zones.empty());
    const Rect r = c.layouts[0].zones[0].rect;
    // The smallest zone side is 0.025, so the width 0.01 grows to that and the top 0.99 moves up
    // to 1 - 0.025 = 0.975. The height 0.3 is then cut to what remains. It is spelt 1 - 0.975
    // because the comparison is exact and that difference is not the same double as 0.025.
    EXPECT_EQ(r, (Rect{0, 0.975, 0.025, 1 - 0.975}));
    EXPECT_EQ(c.displayAssignments, (std::map<std::string, std::string>{{"builtin", "off"}, {"kept", b}}));
    // The two dangling defaults are treated differently: the ultrawide one falls back to the first
    // layout, the other one becomes unset.
    EXPECT_EQ(c.defaultUltrawideLayoutID->string(), a);
    EXPECT_FALSE(c.defaultOtherLayoutID);
    EXPECT_EQ(c.knownDisplays.at("x"), "X");
    // The start also saves the normalised form, so file and memory agree before any edit.
    EXPECT_EQ(onDisk(), c);
}

TEST_F(ConfigStoreTest, EmptyFileObjectGetsDefaultLayoutsButNoDefaults) {
    // Missing layouts are filled in, but missing defaults are left unset, unlike at a first start
    // without a file. The gap of -3 is raised to 0.
    put(file, "{\"gap\": -3}");
    ConfigStore store(desktop.platform);
    EXPECT_EQ(store.config().layouts.size(), 6u);
    EXPECT_FALSE(store.config().defaultUltrawideLayoutID);
    EXPECT_FALSE(store.config().defaultOtherLayoutID);
    EXPECT_EQ(store.config().gap, 0);
}

TEST_F(ConfigStoreTest, UnreadableFileIsMovedAsideWithItsContent) {
    put(file, "this is not json");
    ConfigStore store(desktop.platform);
    // Two entries are expected: the file set aside and a fresh config.json with the defaults in
    // its place.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"config.json", "config.unreadable-" + stamp + ".json"}));
    EXPECT_EQ(slurp(folder / ("config.unreadable-" + stamp + ".json")), "this is not json");
    EXPECT_EQ(onDisk().layouts.size(), 6u);
}

// Files that never end, or never start: none is waited for or read past the limit.
TEST_F(ConfigStoreTest, FilesThatAreNotRegularOrTooLargeAreSetAsideUnread) {
    // Each make function plants a different obstacle at the path of config.json. They run inside
    // the loop, after the folder has been emptied and created again.
    const struct {
        const char* name;
        std::function<void()> make;
        const char* reason;
    } rows[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
        {"device", [&] { fs::create_symlink("/dev/zero", file); }, "not a regular file"},
        {"folder", [&] { fs::create_directory(file); }, "not a regular file"},
        {"sparse",
         [&] {
             // The temporary stream creates an empty file and closes it at once; resize_file then
             // extends it to 3 GiB without writing that much data. The unsigned wide type is
             // needed because 3 << 30 does not fit a 32-bit int.
             std::ofstream{file};
             fs::resize_file(file, std::uintmax_t{3} << 30);
         },
         "larger than 16 MiB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A backup left by the previous row would occupy the expected name and push this row's
        // backup to another one.
        fs::remove_all(folder);
        fs::create_directories(folder);
        row.make();
        ConfigStore store(desktop.platform);
        EXPECT_EQ(folderEntries(), (std::vector<std::string>{"config.json", "config.unreadable-" + stamp + ".json"}));
        // symlink_status looks at the entry itself. With a status that follows links, a link left
        // in place would be judged by its target.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(store.config().layouts.size(), 6u);
    }
}

TEST_F(ConfigStoreTest, AFileOfExactlyTheLimitIsRead) {
    std::string text = ConfigJSON::encode(ConfigStore::defaultConfig());
    // Trailing spaces are legal after a JSON value, so padding changes the size and nothing else.
    // The limit is inclusive: a file of exactly fileBytes is still read and not set aside.
    text.resize(ConfigJSON::Limits::fileBytes, ' ');
    put(file, text);
    ConfigStore store(desktop.platform);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigStoreTest, TakenBackupNameUsesAnotherFreeName) {
    // Occupies the name the backup would get at this simulated time. The store must leave that
    // file alone and add "-1" to its own.
    put(folder / ("config.unreadable-" + stamp + ".json"), "first");
    put(file, "[1, 2");
    ConfigStore store(desktop.platform);
    EXPECT_EQ(slurp(folder / ("config.unreadable-" + stamp + ".json")), "first");
    EXPECT_EQ(slurp(folder / ("config.unreadable-" + stamp + "-1.json")), "[1, 2");
    EXPECT_EQ(onDisk().layouts.size(), 6u);
}

TEST_F(ConfigStoreTest, UnmovableUnreadableFileIsNeverWrittenOver) {
    put(file, "{broken");
    // Has to be set before the store exists, because the constructor already tries to move the
    // broken file.
    desktop.files.failMoves = true;
    ConfigStore store(desktop.platform);
    EXPECT_EQ(slurp(file), "{broken");
    // Not a single write may happen, since the only place to write is the file that could not be
    // saved from being replaced.
    EXPECT_EQ(desktop.files.writes, 0);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"config.json"}) << "nothing moved aside";
    EXPECT_EQ(store.config().layouts.size(), 6u); // defaults in memory

    // An edit while the file still cannot be moved: still not written over.
    store.update([](TessadexConfig& c) { c.gap = 4; });
    // One second is more than the 0.5 s by which a save is delayed, so the save has been tried by
    // now.
    desktop.queue.advance(1);
    EXPECT_EQ(slurp(file), "{broken");

    // Once it can be moved, the next edit's save moves it aside and writes.
    desktop.files.failMoves = false;
    store.update([](TessadexConfig& c) { c.gap = 5; });
    desktop.queue.advance(1);
    const auto entries = folderEntries();
    ASSERT_EQ(entries.size(), 2u);
    // Time has moved on since the start, so the backup's exact name is not compared, just its
    // prefix.
    EXPECT_THAT(entries[1], ::testing::StartsWith("config.unreadable-"));
    EXPECT_EQ(slurp(folder / entries[1]), "{broken");
    EXPECT_EQ(onDisk().gap, 5);
}

TEST_F(ConfigStoreTest, FileThatCannotBeReadIsTreatedAsUnreadable) {
    put(file, json{{"gap", 3}}.dump());
    // The content is valid, so the refused read alone is what sends the file aside. That is why
    // the gap on disk ends at the default 8 and not at 3, while the backup keeps the 3.
    desktop.files.unreadable.insert(file);
    ConfigStore store(desktop.platform);
    desktop.files.unreadable.clear();
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"config.json", "config.unreadable-" + stamp + ".json"}));
    EXPECT_EQ(slurp(folder / ("config.unreadable-" + stamp + ".json")), (json{{"gap", 3}}.dump()));
    EXPECT_EQ(onDisk().gap, 8);
}

TEST_F(ConfigStoreTest, FormerFileIsImportedAndLeftInPlace) {
    const std::string former = json{{"gap", 20}, {"dragModifier", "option"}}.dump();
    // With no config.json of its own, the store takes the former program's file, writes the result
    // to its own path and leaves the source byte for byte as it was.
    put(support / "Velto" / "config.json", former);
    ConfigStore store(desktop.platform);
    EXPECT_EQ(store.config().gap, 20);
    EXPECT_EQ(store.config().dragModifier, DragModifier::option);
    EXPECT_EQ(onDisk().gap, 20);
    EXPECT_EQ(slurp(support / "Velto" / "config.json"), former);
}

TEST_F(ConfigStoreTest, UndecodableFormerFileFallsBackToPreferences) {
    // Both former sources exist here. The broken file is passed over without ending the import,
    // and the gap of 14 proves that the preferences were used, with the layouts coming from the
    // defaults.
    put(support / "Velto" / "config.json", "garbage");
    put(support / "au.morvek.velto.json", json{{"gap", 14}}.dump());
    ConfigStore store(desktop.platform);
    EXPECT_EQ(store.config().gap, 14);
    EXPECT_EQ(store.config().layouts.size(), 6u);
}

// One set of former preferences and what the imported configuration should hold. The test uses
// other as a flag: when it is not null, both defaults must be the same layout.
struct FormerPreferencesRow {
    const char* name;
    json prefs;
    const char* ultrawide; // expected layout name of the ultrawide default
    const char* other;     // expected layout name of the other default, or null
    double gap;
    bool dragEnabled;
    DragModifier modifier;
};

TEST_F(ConfigStoreTest, FormerPreferencesAreImported) {
    // Index 7 ends at the same layout as index 3, and -2 at the same one as no index at all, so
    // out-of-range values still give a usable layout. Only the scope "allScreens" sets the default
    // for other displays too. An unknown modifier falls back to shift, and numbers and booleans
    // are also accepted as strings, such as "NO" for false.
    const FormerPreferencesRow rows[] = {
        {"none at all", json::object(), "Wide Centre 25/50/25", nullptr, 8, true, DragModifier::shift},
        {"index 7 on all screens",
         {{"presetIndex", 7}, {"scope", "allScreens"}},
         "Thirds",
         "Thirds",
         8,
         true,
         DragModifier::shift},
        {"index -2", {{"presetIndex", -2}}, "Wide Centre 25/50/25", nullptr, 8, true, DragModifier::shift},
        {"index 1, other scope",
         {{"presetIndex", 1}, {"scope", "ultrawide"}},
         "Wide Centre 20/60/20",
         nullptr,
         8,
         true,
         DragModifier::shift},
        {"options",
         {{"gap", 12}, {"dragEnabled", false}, {"dragModifier", "control"}},
         "Wide Centre 25/50/25",
         nullptr,
         12,
         false,
         DragModifier::control},
        {"bad modifier", {{"dragModifier", "hyper"}}, "Wide Centre 25/50/25", nullptr, 8, true, DragModifier::shift},
        {"values as strings",
         {{"gap", "10"}, {"dragEnabled", "NO"}, {"presetIndex", "3"}},
         "Thirds",
         nullptr,
         10,
         false,
         DragModifier::shift},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the config.json that the previous row's store wrote; otherwise the next store
        // would load that and skip the import. put() creates the folder again.
        fs::remove_all(support);
        put(support / "au.morvek.velto.json", row.prefs.dump());
        ConfigStore store(desktop.platform);
        const TessadexConfig& c = store.config();
        // Stops the test here if the default names no layout, because the next line dereferences
        // the result.
        ASSERT_TRUE(store.layout(c.defaultUltrawideLayoutID));
        EXPECT_EQ(store.layout(c.defaultUltrawideLayoutID)->name, row.ultrawide);
        if (row.other)
            EXPECT_EQ(c.defaultOtherLayoutID, c.defaultUltrawideLayoutID);
        else
            EXPECT_FALSE(c.defaultOtherLayoutID);
        EXPECT_EQ(c.gap, row.gap);
        EXPECT_EQ(c.dragEnabled, row.dragEnabled);
        EXPECT_EQ(c.dragModifier, row.modifier);
    }
}

TEST_F(ConfigStoreTest, EditsAreDebouncedAndAnnounced) {
    ConfigStore store(desktop.platform);
    countNotifications();
    // The constructor has already written the defaults, so later checks compare against this
    // baseline and not against zero.
    const int writesAtStart = desktop.files.writes;

    // An edit that leaves the configuration equal is neither announced nor scheduled for saving.
    store.update([](TessadexConfig&) {});
    EXPECT_EQ(notifications(), 0);
    EXPECT_FALSE(store.hasPendingSave());

    // The edits fall at 0, 0.1 and 0.2 s, and the loop ends at 0.3 s. Each one is announced at
    // once, but each restarts the 0.5 s delay, so the single save is due at 0.7 s.
    for (int i = 0; i < 3; ++i) {
        store.update([i](TessadexConfig& c) { c.gap = 10 + i; });
        desktop.queue.advance(0.1);
    }
    EXPECT_EQ(notifications(), 3);
    EXPECT_EQ(desktop.files.writes, writesAtStart);
    // This reaches 0.69 s, past the time at which the first two edits alone would have been saved
    // (0.5 and 0.6 s), and still nothing is written. The next step reaches 0.71 s.
    desktop.queue.advance(0.39);
    EXPECT_EQ(desktop.files.writes, writesAtStart);
    desktop.queue.advance(0.02); // 0.5 s after the third edit
    EXPECT_EQ(desktop.files.writes, writesAtStart + 1);
    EXPECT_EQ(onDisk().gap, 12);
    // A long wait shows that the three edits led to one save and that the earlier timers did not
    // fire as well.
    desktop.queue.advance(5);
    EXPECT_EQ(desktop.files.writes, writesAtStart + 1);
}

TEST_F(ConfigStoreTest, SaveNowWritesAPendingEditAtOnce) {
    ConfigStore store(desktop.platform);
    store.update([](TessadexConfig& c) { c.dragEnabled = false; });
    EXPECT_TRUE(store.hasPendingSave());
    store.saveNow();
    EXPECT_FALSE(store.hasPendingSave());
    EXPECT_FALSE(onDisk().dragEnabled);
    // saveNow() also withdraws the scheduled save, so the same edit is not written a second time
    // later.
    EXPECT_EQ(desktop.queue.pendingCount(), 0u);
}

TEST_F(ConfigStoreTest, FailedSaveKeepsTheConfigurationInMemory) {
    ConfigStore store(desktop.platform);
    desktop.files.failWrites = true;
    store.update([](TessadexConfig& c) { c.gap = 30; });
    desktop.queue.advance(1);
    // The failed write leaves the old file whole, with the default gap of 8, while the edit stays
    // in force in memory.
    EXPECT_EQ(onDisk().gap, 8) << "the file keeps what it had";
    EXPECT_EQ(store.config().gap, 30);
    EXPECT_EQ(desktop.queue.pendingCount(), 0u); // no retry
}

TEST_F(ConfigStoreTest, FailedSavesAreAnnouncedOncePerCauseAndSoIsSavingAgain) {
    ConfigStore store(desktop.platform);
    int announced = 0;
    // The callback captures announced by reference, so the counter is declared before the
    // subscription and outlives it.
    const auto observing = desktop.notifications.observe(tessadexSaveStateChanged, [&] { ++announced; });
    EXPECT_FALSE(store.saveProblem());

    desktop.files.failWrites = true;
    for (const double gap : {30, 31}) { // the same cause twice: one announcement
        store.update([&](TessadexConfig& c) { c.gap = gap; });
        desktop.queue.advance(1);
    }
    EXPECT_EQ(announced, 1);
    // value_or turns a missing problem into an empty string, so the match fails in the ordinary
    // way instead of dereferencing an empty optional.
    EXPECT_THAT(store.saveProblem().value_or(""), ::testing::HasSubstr("No space left on device"));

    desktop.files.failWrites = false;
    store.update([](TessadexConfig& c) { c.gap = 32; });
    desktop.queue.advance(1);
    // The second announcement is for the problem going away. Gaps 30 and 31 never reached the
    // disk, but a save writes the whole configuration, so one success catches up.
    EXPECT_EQ(announced, 2);
    EXPECT_FALSE(store.saveProblem());
    EXPECT_EQ(onDisk().gap, 32) << "the edits made meanwhile reach the file";
}

TEST_F(ConfigStoreTest, UnmovableUnreadableFileSuspendsSavingWithAReason) {
    put(file, "{broken");
    desktop.files.failMoves = true;
    ConfigStore store(desktop.platform);
    // The reason is there straight after construction, before any edit, so a user can be told that
    // changes will not be kept.
    EXPECT_THAT(store.saveProblem().value_or(""),
                ::testing::AllOf(::testing::HasSubstr("could not be moved aside"),
                                 ::testing::HasSubstr("Operation not permitted"), ::testing::HasSubstr("suspended")));

    desktop.files.failMoves = false;
    store.update([](TessadexConfig& c) { c.gap = 5; });
    desktop.queue.advance(1);
    // The save first managed to move the broken file and then wrote, which lifts the suspension.
    EXPECT_FALSE(store.saveProblem());
}

TEST_F(ConfigStoreTest, StaleTemporaryFilesOfAnInterruptedSaveAreRemovedAtStart) {
    // Just this first file meets all the conditions for removal: the name of the configuration
    // file, a suffix of six characters and an age greater than the process. The other three each
    // miss exactly one of them.
    putLeftover(folder / ".config.json.Ab12Cd", "{\"gap\": ");
    putLeftover(folder / ".config.json.Ab12C", "not ours: five letters");
    putLeftover(folder / ".other.json.Ab12Cd", "not ours: another file's");
    // Uses put() and not putLeftover(), so its modification time is current and it must survive.
    put(folder / ".config.json.Xy34Zw", "newer than this process: another writer's");
    ConfigStore store(desktop.platform);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{".config.json.Ab12C", ".config.json.Xy34Zw",
                                                         ".other.json.Ab12Cd", "config.json"}));
}

TEST_F(ConfigStoreTest, LinkedFileIsWrittenThroughItsLinkAndKeepsItsMode) {
    const fs::path target = desktop.root / "dotfiles" / "tessadex.json";
    put(target, "{}");
    // Read-only for owner and group. The mode differs from what a newly created file would usually
    // get, so finding it again after the save shows that it was carried over.
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    putLeftover(folder / ".tessadex.json.Ab12Cd", "{\"gap\": "); // beside the link: not where its saves go
    // Temporary files take the name and folder of the link's target, so this one is a leftover of
    // the store's own saves, while the same name beside the link is not and stays.
    putLeftover(target.parent_path() / ".tessadex.json.Ab12Cd", "{\"gap\": ");
    // A relative link is resolved from the folder that holds it, so the two steps up lead from the
    // store's folder to desktop.root.
    fs::create_symlink("../../dotfiles/tessadex.json", file);

    ConfigStore store(desktop.platform);
    store.update([](TessadexConfig& c) { c.gap = 12; });
    desktop.queue.advance(1);

    // The link must survive as a link with its original relative text; a save that replaced the
    // path itself would leave a regular file here and a stale target.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), "../../dotfiles/tessadex.json");
    EXPECT_EQ(onDisk().gap, 12);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{".tessadex.json.Ab12Cd", "config.json"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1)
        << "the temporary file beside the target is gone";
}

TEST_F(ConfigStoreTest, DanglingLinkIsAnUnreadableFileAndIsMovedAside) {
    fs::create_directories(folder);
    // The path exists as a link but leads nowhere. This does not count as a missing file: the link
    // itself is moved aside, and a regular file with the defaults takes its place.
    fs::create_symlink("nowhere.json", file);
    ConfigStore store(desktop.platform);
    EXPECT_TRUE(fs::is_symlink(folder / ("config.unreadable-" + stamp + ".json")));
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(onDisk().layouts.size(), 6u);
}

TEST_F(ConfigStoreTest, LoopOfLinksFailsTheSaveInsteadOfReplacingALink) {
    ConfigStore store(desktop.platform);
    // The store has loaded normally by now; the loop is set up behind its back so that only the
    // save meets it. config.json points to loop.json and that points back, so no final target can
    // be found.
    fs::remove(file);
    fs::create_symlink("loop.json", file);
    fs::create_symlink("config.json", folder / "loop.json");
    store.update([](TessadexConfig& c) { c.gap = 3; });
    desktop.queue.advance(1);
    EXPECT_THAT(store.saveProblem().value_or(""), ::testing::HasSubstr("Too many levels of symbolic links"));
    // The save reports the loop as its problem and leaves the link as it was.
    EXPECT_EQ(fs::read_symlink(file), "loop.json");
}

TEST_F(ConfigStoreTest, DestroyedStoreNeverRunsItsPendingSave) {
    {
        ConfigStore store(desktop.platform);
        // Leaves a save scheduled on a queue that outlives the store. The scheduled call must be
        // withdrawn with the store, or it would reach into a destroyed object.
        store.update([](TessadexConfig& c) { c.gap = 2; });
    }
    // Taken after the destructor has run, so the comparison below is about writes made by the
    // queue.
    const int writes = desktop.files.writes;
    desktop.queue.advance(1);
    EXPECT_EQ(desktop.files.writes, writes);
}

TEST_F(ConfigStoreTest, WillChangeObserversSeeTheOldValue) {
    ConfigStore store(desktop.platform);
    std::vector<double> seen;
    // The observer runs before the new value is in place, so it reads the default 8 and not 1.
    auto token = store.observeWillChange([&] { seen.push_back(store.config().gap); });
    store.update([](TessadexConfig& c) { c.gap = 1; });
    store.update([](TessadexConfig& c) { c.gap = 1; });
    store.removeWillChangeObserver(token);
    store.update([](TessadexConfig& c) { c.gap = 2; });
    // One entry from three updates: the second changes nothing and so does not call the observer,
    // and the third comes after its removal.
    EXPECT_EQ(seen, (std::vector<double>{8}));
}

TEST_F(ConfigStoreTest, LayoutLookups) {
    ConfigStore store(desktop.platform);
    // These are copies, so the expected identifiers stay valid while the configuration is edited
    // below.
    const auto first = store.config().layouts[0], thirds = store.config().layouts[3];
    store.update([&](TessadexConfig& c) {
        c.defaultOtherLayoutID = thirds.id;
        c.displayAssignments["builtin"] = "off";
        c.displayAssignments["dangling"] = Uuid::random().string();
        c.displayAssignments["junk"] = "abc";
        c.displayAssignments["assigned"] = thirds.id.string();
    });
    // The second argument says whether the display is ultrawide and so picks the default to fall
    // back on. "off" is a decision and not a gap, so it yields no layout whichever default would
    // apply.
    EXPECT_EQ(store.layout("builtin", true), std::nullopt);
    EXPECT_EQ(store.layout("builtin", false), std::nullopt);
    // An assignment that names no existing layout, or is no identifier at all, acts as if it were
    // absent: the ultrawide default is the first layout, the other one is thirds.
    EXPECT_EQ(store.layout("dangling", true)->id, first.id);
    EXPECT_EQ(store.layout("dangling", false)->id, thirds.id);
    EXPECT_EQ(store.layout("junk", false)->id, thirds.id);
    EXPECT_EQ(store.layout("assigned", true)->id, thirds.id);
    EXPECT_EQ(store.layout(std::optional<Uuid>{}), std::nullopt);
    EXPECT_EQ(store.layout(std::optional(Uuid::random())), std::nullopt);
    store.update([](TessadexConfig& c) { c.defaultOtherLayoutID = Uuid::random(); });
    // The fallback has an end: when the default itself names no layout, the result is empty.
    EXPECT_EQ(store.layout("unknown", false), std::nullopt);
}

TEST_F(ConfigStoreTest, ReloadTakesAHandEditNormalisedAndAnnouncesIt) {
    ConfigStore store(desktop.platform);
    countNotifications();
    // Starts from the file the store wrote, so that the two values changed below are the only
    // differences.
    json edited = json::parse(slurp(file));
    edited["gap"] = 200;
    edited["layouts"][0]["name"] = "Hand made";
    put(file, edited.dump());

    // An empty result means success; on failure reload() returns the reason as text.
    EXPECT_EQ(store.reload(), std::nullopt);
    EXPECT_EQ(store.config().gap, 64);
    EXPECT_EQ(store.config().layouts[0].name, "Hand made");
    EXPECT_EQ(notifications(), 1);
    // Normalising changed the gap from 200 to 64, so memory and file differ after the reload, and
    // a save brings them together once the delay has passed.
    desktop.queue.advance(1);
    EXPECT_EQ(onDisk().gap, 64) << "the normalised form is written back";
}

TEST_F(ConfigStoreTest, ReloadOfABrokenFileKeepsTheRunningConfigurationAndNeverWritesOverTheFile) {
    ConfigStore store(desktop.platform);
    store.update([](TessadexConfig& c) { c.gap = 3; });
    desktop.queue.advance(1);
    countNotifications();
    // This is well-formed JSON with a value of the wrong type, so the refusal comes from decoding
    // the field, and the message can name both the field and the file.
    put(file, "{\"gap\": \"wide\"}");

    const auto problem = store.reload();
    ASSERT_TRUE(problem);
    EXPECT_THAT(*problem, ::testing::HasSubstr("gap: expected a number"));
    EXPECT_THAT(*problem, ::testing::HasSubstr(file.string()));
    EXPECT_EQ(store.config().gap, 3);
    EXPECT_EQ(notifications(), 0);
    // Lets any scheduled save run out. A failed reload must not lead to one, as that would destroy
    // the hand edit the user still has to correct.
    desktop.queue.advance(1);
    EXPECT_EQ(slurp(file), "{\"gap\": \"wide\"}");

    // The next edit's save moves the broken file aside before it writes.
    store.update([](TessadexConfig& c) { c.gap = 4; });
    desktop.queue.advance(1);
    const auto entries = folderEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(slurp(folder / entries[1]), "{\"gap\": \"wide\"}");
    EXPECT_EQ(onDisk().gap, 4);
}

TEST_F(ConfigStoreTest, ReloadOfAFifoAnswersAtOnceAndTheNextSaveMovesItAside) {
    ConfigStore store(desktop.platform);
    // A FIFO without a writer blocks an ordinary open for reading, so a plain read of this path
    // would hang the test instead of failing it.
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    const auto problem = store.reload();
    ASSERT_TRUE(problem);
    EXPECT_THAT(*problem, ::testing::HasSubstr("not a regular file"));
    // No edit was made since the start, yet this call moves the FIFO aside and writes the running
    // configuration to a regular file.
    store.saveNow();
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"config.json", "config.unreadable-" + stamp + ".json"}));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
}

TEST_F(ConfigStoreTest, ReloadOfAMissingFileChangesNothing) {
    ConfigStore store(desktop.platform);
    fs::remove(file);
    const auto problem = store.reload();
    ASSERT_TRUE(problem);
    // Here a missing file is a problem to report, not a reason to go back to the defaults as at a
    // first start.
    EXPECT_THAT(*problem, ::testing::StartsWith("cannot open " + file.string()));
    EXPECT_EQ(store.config().layouts.size(), 6u);
}

TEST_F(ConfigStoreTest, RememberConnectedDisplaysAddsAndRenames) {
    desktop.displays.set({external(1920, 1080, 1, "Left"), external(3440, 1440, 2, "Right")});
    ConfigStore store(desktop.platform);
    countNotifications();
    store.rememberConnectedDisplays();
    EXPECT_EQ(store.config().knownDisplays,
              (std::map<std::string, std::string>{{"16-1-0", "Left"}, {"16-2-0", "Right"}}));
    EXPECT_EQ(notifications(), 1);
    // The same displays with the same names leave the configuration equal, so nothing is
    // announced.
    store.rememberConnectedDisplays();
    EXPECT_EQ(notifications(), 1);
    // Display 2 is disconnected and display 1 has a new name under the same key. The name is
    // updated, while the entry of the absent display stays.
    desktop.displays.set({external(1920, 1080, 1, "Left renamed")});
    store.rememberConnectedDisplays();
    EXPECT_EQ(store.config().knownDisplays.at("16-1-0"), "Left renamed");
    EXPECT_EQ(store.config().knownDisplays.at("16-2-0"), "Right"); // never forgotten here
    EXPECT_EQ(notifications(), 2);
}

TEST_F(ConfigStoreTest, ResetKeepsKnownDisplaysOnly) {
    ConfigStore store(desktop.platform);
    // Moves every part checked below away from its default, so that the reset has something to
    // undo.
    store.update([](TessadexConfig& c) {
        c.knownDisplays["builtin"] = "Built-in";
        c.rules.push_back(AppRule{});
        c.displayAssignments["builtin"] = "off";
        c.gap = 3;
        c.layouts.resize(1);
    });
    // Counting starts after the preparing edit. The reset replaces many fields but must reach
    // observers as a single change.
    countNotifications();
    store.resetToDefaults();
    EXPECT_EQ(notifications(), 1);
    const TessadexConfig& c = store.config();
    EXPECT_EQ(c.knownDisplays.at("builtin"), "Built-in");
    EXPECT_TRUE(c.rules.empty());
    EXPECT_TRUE(c.displayAssignments.empty());
    EXPECT_EQ(c.layouts.size(), 6u);
    EXPECT_EQ(c.gap, 8);
}

TEST_F(ConfigStoreTest, FieldBindingReadsAndWritesThroughTheStore) {
    ConfigStore store(desktop.platform);
    countNotifications();
    auto gap = store.binding(&TessadexConfig::gap);
    EXPECT_EQ(gap.get(), 8);
    gap.set(16);
    EXPECT_EQ(store.config().gap, 16);
    EXPECT_EQ(gap.get(), 16);
    // Setting the value it already has goes through the same comparison as any other edit, so the
    // count stays at one.
    gap.set(16);
    EXPECT_EQ(notifications(), 1);
}

TEST_F(ConfigStoreTest, StaleLayoutBindingReadsItsCopyAndWritesNothing) {
    ConfigStore store(desktop.platform);
    // A copy taken before any change, needed at the end to show what the binding falls back on.
    const ZoneLayout halves = store.config().layouts[4];
    EXPECT_FALSE(store.layoutBinding(Uuid::random()));
    auto binding = *store.layoutBinding(halves.id);

    ZoneLayout renamed = binding.get();
    renamed.name = "Two";
    binding.set(renamed);
    EXPECT_EQ(store.config().layouts[4].name, "Two");
    EXPECT_EQ(binding.get().name, "Two");

    // Removes the bound layout while the binding is still in use, as when a layout is deleted with
    // its editor open.
    store.update([&](TessadexConfig& c) { c.layouts.erase(c.layouts.begin() + 4); });
    countNotifications();
    // The fallback still has the original name and not "Two": it is fixed when the binding is made
    // and not refreshed by later edits.
    EXPECT_EQ(binding.get(), halves); // the copy from when it was made
    renamed.name = "Ghost";
    // The layout's identifier is no longer found, so the value is dropped; it must not bring the
    // layout back or land on a neighbour that moved into its place.
    binding.set(renamed);
    EXPECT_EQ(notifications(), 0);
    EXPECT_EQ(store.config().layouts.size(), 5u);
}

TEST_F(ConfigStoreTest, RuleBindingEditsOneRule) {
    ConfigStore store(desktop.platform);
    // Neither rule is given an id here. The binding finds its rule by id, so the test relies on
    // each new rule having one of its own.
    AppRule a, b;
    a.bundleID = "a";
    b.bundleID = "b";
    store.update([&](TessadexConfig& c) { c.rules = {a, b}; });
    auto binding = *store.ruleBinding(b.id);
    AppRule edited = binding.get();
    edited.enabled = false;
    binding.set(edited);
    EXPECT_TRUE(store.config().rules[0].enabled);
    EXPECT_FALSE(store.config().rules[1].enabled);
}

TEST(Normalisation, GapIsKeptWithinZeroToSixtyFour) {
    // Both ends belong to the range, and 63.5 shows that values inside it are not rounded.
    const std::pair<double, double> rows[] = {{-3, 0}, {0, 0}, {8, 8}, {63.5, 63.5}, {64, 64}, {100, 64}};
    for (auto [given, expected] : rows) {
        TessadexConfig c;
        c.gap = given;
        EXPECT_EQ(ConfigStore::normalized(c).gap, expected) << given;
    }
}

TEST(Normalisation, LeavesRulesKnownDisplaysAndDuplicatesAlone) {
    TessadexConfig c = ConfigStore::defaultConfig();
    c.layouts.push_back(c.layouts[0]); // a duplicate identifier stays
    AppRule r;
    // Neither a zone number that no layout has nor a display that is not known makes a rule
    // invalid, because a rule may refer to something that comes back later.
    r.zoneNumber = 42;
    r.displayKey = "name:nowhere";
    c.rules = {r};
    c.knownDisplays["gone"] = "Gone";
    c.version = 1;
    TessadexConfig n = ConfigStore::normalized(c);
    // The version is the one field that normalising may change here, from 1 to 3. With it
    // adjusted, the whole configurations can be compared.
    c.version = 3;
    EXPECT_EQ(n, c);
}

namespace {

using Edit = std::function<void(TessadexConfig&)>;

// An edit that passes one of the decoder's limits, and what the refusal names.
struct PastALimit {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits or underscores.
    const char* name;
    Edit edit;
    // Matched as a part of the refusal, so it may be shorter than the full message.
    const char* reason;
};

// One byte past the longest string allowed, so that the edit fails on the limit itself and not on
// some larger figure.
const std::string tooLong(ConfigJSON::Limits::stringBytes + 1, 'x');

// The zones have different identifiers and a valid rectangle each, so their number is the only
// thing that can be refused.
ZoneLayout layoutOfZones(std::size_t count) {
    ZoneLayout layout;
    layout.name = "Many";
    for (std::size_t i = 0; i < count; ++i) layout.zones.push_back(Zone{Uuid::random(), {0, 0, 1, 1}});
    return layout;
}

AppRule ruleFor(std::string bundleID) {
    AppRule rule;
    rule.bundleID = std::move(bundleID);
    rule.appName = "App";
    return rule;
}

// The edits run on a fresh store with the default configuration: they rely on layouts[0] being
// there and on the rules being empty, so that the added rule is rules[0] in the message.
const PastALimit pastALimit[] = {
    {"LayoutName", [](TessadexConfig& c) { c.layouts[0].name = tooLong; }, "layouts[0].name: longer than 8192 bytes"},
    {"RuleBundle", [](TessadexConfig& c) { c.rules.push_back(ruleFor(tooLong)); }, "rules[0].bundleID: longer"},
    {"RuleName",
     [](TessadexConfig& c) {
         c.rules.push_back(ruleFor("org.example"));
         c.rules[0].appName = tooLong;
     },
     "rules[0].appName: longer"},
    {"RuleDisplay",
     [](TessadexConfig& c) {
         c.rules.push_back(ruleFor("org.example"));
         c.rules[0].displayKey = tooLong;
     },
     "rules[0].displayKey: longer"},
    {"AssignmentKey", [](TessadexConfig& c) { c.displayAssignments[tooLong] = TessadexConfig::off; }, "a key longer"},
    {"KnownDisplayName", [](TessadexConfig& c) { c.knownDisplays["DP-1"] = tooLong; }, "longer than 8192 bytes"},
    {"Layouts", [](TessadexConfig& c) { c.layouts.resize(ConfigJSON::Limits::layouts + 1, c.layouts[0]); },
     "layouts: more than 1000 entries"},
    {"ZonesInALayout",
     [](TessadexConfig& c) { c.layouts.push_back(layoutOfZones(ConfigJSON::Limits::zonesPerLayout + 1)); },
     "zones: more than 1000 entries"},
    {"ZonesInAll",
     [](TessadexConfig& c) {
         // The limits are 10000 zones in all and 1000 in a layout. Counting i from 0 to 10
         // inclusive adds 11 full layouts, 11000 zones, so the total is exceeded while no single
         // layout is.
         for (std::size_t i = 0; i <= ConfigJSON::Limits::zones / ConfigJSON::Limits::zonesPerLayout; ++i)
             c.layouts.push_back(layoutOfZones(ConfigJSON::Limits::zonesPerLayout));
     },
     "more than 10000 zones in all layouts"},
    {"Rules", [](TessadexConfig& c) { c.rules.resize(ConfigJSON::Limits::rules + 1, ruleFor("org.example")); },
     "rules: more than 1000 entries"},
    {"RememberedDisplays",
     [](TessadexConfig& c) {
         // The inclusive bound gives one entry more than the limit, and the number in the key
         // keeps them from falling together in the map.
         for (std::size_t i = 0; i <= ConfigJSON::Limits::mapEntries; ++i)
             c.knownDisplays["display-" + std::to_string(i)] = "A display";
     },
     "knownDisplays: more than 1000 entries"},
    // Every entry within its limit, the whole past the file's.
    {"FileSize",
     [](TessadexConfig& c) {
         // 1000 rules with three strings of 8192 bytes make 24,576,000 bytes, past the 16,777,216
         // of 16 MiB. Two strings a rule would come to just 16,384,000 before the JSON around
         // them.
         const std::string longest(ConfigJSON::Limits::stringBytes, 'y');
         for (std::size_t i = 0; i < ConfigJSON::Limits::rules; ++i) {
             AppRule rule = ruleFor(longest);
             rule.appName = longest;
             rule.displayKey = longest;
             c.rules.push_back(std::move(rule));
         }
     },
     "larger than 16 MiB"},
};

// Joins the store fixture with a table row as parameter, so each limit runs as a test of its own
// with its own simulated desktop.
class EditPastALimit : public ConfigStoreTest, public ::testing::WithParamInterface<PastALimit> {};

} // namespace

// Whatever path an edit comes by, the store never keeps one its decoder would refuse:
// the next start would set the whole file aside.
TEST_P(EditPastALimit, IsRefusedWithABeepAndChangesNothing) {
    ConfigStore store(desktop.platform);
    countNotifications();
    // A copy and not a reference, because a reference would show the store's present state and the
    // comparison below would prove nothing.
    const TessadexConfig before = store.config();
    const std::string fileBefore = slurp(file);

    // update() returns the reason when it refuses an edit and nothing when it accepts one.
    const auto refused = store.update(GetParam().edit);
    ASSERT_TRUE(refused);
    EXPECT_THAT(*refused, ::testing::HasSubstr(GetParam().reason));
    EXPECT_EQ(store.config(), before);
    EXPECT_EQ(desktop.workspace.beeps, 1);
    EXPECT_EQ(notifications(), 0);
    EXPECT_FALSE(store.hasPendingSave());
    // Forces a save to show that the refused edit is not waiting anywhere and would not reach the
    // file later.
    store.saveNow();
    EXPECT_EQ(slurp(file), fileBefore);
}

// Names each case after its row, so a failure shows which limit was involved instead of an index.
INSTANTIATE_TEST_SUITE_P(EveryLimit, EditPastALimit, ::testing::ValuesIn(pastALimit),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ConfigStoreTest, EditAtTheLimitsIsKeptAndReadBackAtTheNextStart) {
    {
        // The first store lives in its own block, so the second one can learn of the edit only
        // through the file. saveNow() is needed because a destroyed store drops its pending save.
        ConfigStore store(desktop.platform);
        const std::string longest(ConfigJSON::Limits::stringBytes, 'n');
        // An empty result means the edit was accepted: strings and zone counts exactly at their
        // limits are still allowed.
        EXPECT_FALSE(store.update([&](TessadexConfig& c) {
            c.layouts[0].name = longest;
            c.layouts.push_back(layoutOfZones(ConfigJSON::Limits::zonesPerLayout));
        }));
        store.saveNow();
    }
    ConfigStore again(desktop.platform);
    EXPECT_EQ(again.config().layouts[0].name.size(), ConfigJSON::Limits::stringBytes);
    EXPECT_EQ(again.config().layouts.back().zones.size(), ConfigJSON::Limits::zonesPerLayout);
    // No backup beside config.json: the decoder took the file at the second start, so the check on
    // edits and the check on reading agree at the boundary.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"config.json"});
    EXPECT_EQ(desktop.workspace.beeps, 0);
}
