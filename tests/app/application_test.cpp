/*
 * Runs a whole application on a simulated desktop and checks what its user would see: the status
 * item, notices, menu, settings window and the effect of the rules. The fixture saves a
 * configuration and builds the application without launching it, so each test first prepares what
 * the launch is to meet and then calls applicationDidFinishLaunching itself. Delayed work waits in
 * the desktop's queue until a test advances or runs it, which is why many expectations come in
 * pairs around such a call. Whether the rule engine runs is judged from outside, by where a new
 * editor window ends up.
 */
#include "app/application.h"

#include "config/config_store.h"
#include "config/layout_templates.h"
#include "platform/keys.h"
#include "platform/sim/sim_desktop.h"
#include "rules/rule_engine.h"
#include "share/zone_share.h"
#include "windows/hot_key_center.h"

#include "support/sim_commands.h"
#include "support/sim_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tessadex {
namespace {

using platform::Modifier;
const platform::Modifiers ctrlAlt{Modifier::ctrl, Modifier::alt};

// The vendor is fixed at 16 and the model repeats the number, so display 1 gets the key "16-1-0"
// and display 2 the key "16-2-0". The number therefore has to differ between displays, or they
// would share one key.
platform::Screen display(Rect frame, std::string name, std::uint32_t number) {
    auto s = sim::makeScreen(frame, frame, std::move(name), number);
    s.vendor = 16;
    s.model = number;
    return s;
}

const platform::Screen mainDisplay = display({0, 0, 1920, 1080}, "Main", 1);
const platform::Screen sideDisplay = display({1920, 0, 1280, 1024}, "Side", 2);
// Has to stay in step with the vendor and model that display() sets. The layout is assigned under
// this key; if it matched no display, the main one would lose the layout that the rule and the
// shares work with.
const std::string mainKey = "16-1-0";
constexpr platform::Pid editorPid = 300;
const platform::RunningApplication editor{"org.example.editor", "Editor", editorPid};

// The main display has the "Thirds" layout, the side one none; the editor runs with
// an enabled rule, so a started rule engine places its new windows.
class ApplicationTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so the store, engine, share and application
    // already exist, not yet launched, when the displays, the editor and the configuration arrive.
    ApplicationTest() {
        desktop.displays.set({mainDisplay, sideDisplay});
        desktop.workspace.addRunning(editor);
        store.update([&](TessadexConfig& c) {
            const ZoneLayout layout = LayoutTemplates::layout(*LayoutTemplates::named("Thirds"));
            c.layouts.push_back(layout);
            c.displayAssignments[mainKey] = layout.id.string();
            c.rules.push_back(AppRule{Uuid::random(), "org.example.editor", "Editor", 2, std::nullopt, true});
        });
        desktop.queue.advance(5); // the configuration is on disk; nothing is pending
    }

    // Whether the rules are at work: a new window of the editor goes to its zone.
    bool ruleEngineStarted() {
        // The answer rests on a comparison of frames, so this one must differ from every zone the
        // rule could choose; a window opened exactly on its zone would look as if no rule had run.
        const Rect opened{100, 100, 500, 400};
        const auto window = desktop.windows.open(editorPid, opened);
        // Gives a started engine one simulated second to notice and move the window. Other work
        // that is due runs as well, and the window stays open after the call.
        desktop.queue.advance(1);
        return desktop.windows.frameOf(window) != opened;
    }

    // Opens the menu anew on each call, so the item shows the present state. The list is a local,
    // so the match is copied into `chosen` and the reference stays good only until the next call
    // overwrites it; a test that needs an item for longer takes its own copy. A missing title
    // throws, which fails the test.
    const platform::MenuItem& itemTitled(const std::string& title) const {
        const auto items = desktop.statusItem.open();
        const auto found = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.title == title; });
        if (found == items.end()) throw std::runtime_error("no menu item " + title);
        chosen = *found;
        return chosen;
    }

    // The order of these members matters: each is built from those above it, and destruction runs
    // in reverse, so the application goes before the parts it was handed.
    testing_support::SimSystem system;
    sim::SimDesktop& desktop = system.desktop;
    ConfigStore store{desktop.platform};
    HotKeyCenter hotKeys{desktop.hotkeys};
    RuleEngine engine{desktop.platform, store, system.windows, system.displays};
    ZoneShare share{desktop.platform, store, system.displays};
    testing_support::SimCommands commands{system, store, engine, share};
    std::vector<std::optional<SettingsTab>>& settingsShown = commands.settingsShown;
    int quits = 0;
    // Held by pointer so that a test can end the application with reset() while the desktop, store
    // and engine live on to show what remains.
    std::unique_ptr<Application> app = std::make_unique<Application>(
        Application::Parts{desktop.platform, store, hotKeys, engine, share, commands.windows, system.windows,
                           system.displays, system.permission, system.updates},
        "tessadex", commands.runner(), [this] { ++quits; });
    // Mutable because itemTitled is const yet has to keep its result somewhere that outlives the
    // call.
    mutable platform::MenuItem chosen;
};

TEST_F(ApplicationTest, LaunchWithThePermissionSetsEverythingUpAndNeverWaits) {
    app->applicationDidFinishLaunching();
    desktop.queue.advance(10);

    EXPECT_EQ(desktop.statusItem.symbol, "rectangle.split.3x1");
    EXPECT_EQ(desktop.statusItem.description, "Tessadex");
    EXPECT_FALSE(desktop.statusItem.red);
    // Nine moves, nine shares and six single commands (fill, arrange, stop sharing, restore, next
    // zone, previous zone) make 24.
    EXPECT_EQ(desktop.hotkeys.registrations.size(), 24u);
    // The side display is recorded too, although no layout is assigned to it.
    EXPECT_EQ(store.config().knownDisplays,
              (std::map<std::string, std::string>{{mainKey, "Main"}, {"16-2-0", "Side"}}));
    EXPECT_EQ(desktop.updates.state.controllersCreated, 1);
    EXPECT_TRUE(ruleEngineStarted());
    EXPECT_EQ(desktop.windows.prompts, 0);
    EXPECT_TRUE(settingsShown.empty());
    EXPECT_EQ(desktop.queue.pendingCount(), 0u) << "no timer waits for the permission";
}

TEST_F(ApplicationTest, LaunchWithoutThePermissionAsksAndStartsTheRulesOnceItIsGranted) {
    // Has to be cleared before the launch, which is when the application looks at it and decides
    // to ask.
    desktop.windows.trusted = false;
    app->applicationDidFinishLaunching();

    EXPECT_EQ(settingsShown, (std::vector<std::optional<SettingsTab>>{SettingsTab::general}));
    EXPECT_EQ(desktop.windows.prompts, 1);
    EXPECT_TRUE(desktop.workspace.openAttempts.empty()) << "no settings page grants it here";
    EXPECT_EQ(desktop.statusItem.symbol, "rectangle.split.3x1") << "the status item is there regardless";
    EXPECT_EQ(desktop.hotkeys.registrations.size(), 24u);

    // Time alone must not start the rules: after five seconds the permission is still missing.
    desktop.queue.advance(5);
    EXPECT_FALSE(ruleEngineStarted());

    desktop.windows.trusted = true;
    // One interval is enough for the next poll to see the permission. The rules are then started
    // by the timer, without a second launch or prompt.
    desktop.queue.advance(Application::trustPollInterval);
    EXPECT_TRUE(ruleEngineStarted());
    desktop.queue.advance(30);
    EXPECT_EQ(desktop.queue.pendingCount(), 0u) << "the timer has stopped";
    EXPECT_EQ(desktop.windows.prompts, 1) << "asked once only";
}

TEST_F(ApplicationTest, TheTrustTimerEndsWithTheApplication) {
    desktop.windows.trusted = false;
    app->applicationDidFinishLaunching();
    // The engine belongs to the fixture and survives this. A timer left behind would see the
    // permission granted below and start it, and the editor's window would move.
    app.reset();
    desktop.windows.trusted = true;
    desktop.queue.advance(10);
    EXPECT_FALSE(ruleEngineStarted());
    EXPECT_EQ(desktop.queue.pendingCount(), 0u);
}

TEST_F(ApplicationTest, TheSymbolShowsWhetherAZoneIsShared) {
    app->applicationDidFinishLaunching();
    // Zones count from 0 here, so this shares the second one. The capture's completion arrives
    // through the queue, hence the advance before the check.
    share.start(1, mainDisplay);
    desktop.queue.advance(1);
    ASSERT_TRUE(share.isSharing());
    EXPECT_EQ(desktop.statusItem.symbol, "rectangle.inset.filled.and.person.filled");
    EXPECT_TRUE(desktop.statusItem.red);
    EXPECT_EQ(desktop.statusItem.description, "Tessadex");

    // The queue is not advanced after this: the symbol has to change back within the call itself.
    share.stop();
    EXPECT_EQ(desktop.statusItem.symbol, "rectangle.split.3x1");
    EXPECT_FALSE(desktop.statusItem.red);
}

TEST_F(ApplicationTest, TerminationStopsTheShareAndSavesAnEditStillWaitingForItsSave) {
    app->applicationDidFinishLaunching();
    share.start(0, mainDisplay);
    desktop.queue.advance(1);
    ASSERT_TRUE(share.isSharing());
    // No advance follows, so the edit is still only in memory when the application terminates.
    store.update([](TessadexConfig& c) { c.gap = 21; });

    app->applicationWillTerminate();

    EXPECT_FALSE(share.isSharing());
    EXPECT_EQ(desktop.statusItem.symbol, "rectangle.split.3x1");
    // A second store on the same platform reads what reached the simulated disk. Asking `store`
    // itself would prove nothing, since it holds the new gap either way.
    const ConfigStore reloaded{desktop.platform};
    EXPECT_EQ(reloaded.config().gap, 21);
}

TEST_F(ApplicationTest, AFailedSaveIsToldOnceWithTheFileAndSoIsSavingAgain) {
    app->applicationDidFinishLaunching();
    desktop.queue.advance(1);
    desktop.files.failWrites = true;
    // Two different gaps make two real changes, and each gets a second to be saved and to fail.
    // Together they may raise only one notice.
    for (const double gap : {3, 4}) {
        store.update([&](TessadexConfig& c) { c.gap = gap; });
        desktop.queue.advance(1);
    }
    ASSERT_EQ(desktop.statusItem.notices.size(), 1u);
    EXPECT_EQ(desktop.statusItem.notices[0].first, "Tessadex cannot save its settings");
    EXPECT_NE(desktop.statusItem.notices[0].second.find(store.fileURL().string()), std::string::npos);
    EXPECT_NE(desktop.statusItem.notices[0].second.find("No space left on device"), std::string::npos);

    // The first save that succeeds after the failures brings the second notice, so the user knows
    // the earlier warning no longer holds.
    desktop.files.failWrites = false;
    store.update([](TessadexConfig& c) { c.gap = 5; });
    desktop.queue.advance(1);
    ASSERT_EQ(desktop.statusItem.notices.size(), 2u);
    EXPECT_EQ(desktop.statusItem.notices[1].first, "Tessadex settings are saved again");
}

TEST_F(ApplicationTest, ASaveThatFailedBeforeLaunchIsToldAtLaunch) {
    desktop.files.failWrites = true;
    // Fails before the launch, when the application has told nobody yet. The notice is expected
    // right after the launch, without the queue moving.
    store.saveNow();
    app->applicationDidFinishLaunching();
    ASSERT_EQ(desktop.statusItem.notices.size(), 1u);
    EXPECT_EQ(desktop.statusItem.notices[0].first, "Tessadex cannot save its settings");
}

TEST_F(ApplicationTest, ReopeningBringsUpTheSettingsWindowAsItWas) {
    app->applicationDidFinishLaunching();
    EXPECT_TRUE(app->applicationShouldHandleReopen(false));
    // An empty tab asks for the window without choosing a page, unlike the launch without
    // permission, which asks for the general tab.
    EXPECT_EQ(settingsShown, (std::vector<std::optional<SettingsTab>>{std::nullopt}));
}

TEST_F(ApplicationTest, TheStatusItemOpensTheStatusMenuAndRunsTheChosenItem) {
    desktop.hotkeys.heldElsewhere = {{'1', ctrlAlt}, {'2', ctrlAlt}};
    app->applicationDidFinishLaunching();
    desktop.queue.runPending(); // the desktop's answer

    EXPECT_EQ(itemTitled("In use by another app: Ctrl+Alt+1 Ctrl+Alt+2").enabled, false);
    desktop.statusItem.choose(itemTitled("Settings…"));
    EXPECT_EQ(settingsShown, (std::vector<std::optional<SettingsTab>>{std::nullopt}));
    desktop.statusItem.choose(itemTitled("Quit Tessadex"));
    EXPECT_EQ(quits, 1);

    // Once the application is gone its menu is empty and choices do nothing.
    const platform::MenuItem quit = itemTitled("Quit Tessadex");
    // `quit` was copied while the menu still existed. Choosing it now shows that an item kept from
    // an old menu no longer reaches the application, so the count stays at 1.
    app.reset();
    EXPECT_TRUE(desktop.statusItem.open().empty());
    desktop.statusItem.choose(quit);
    EXPECT_EQ(quits, 1);
}

// A window manager that holds Ctrl+Alt and Ctrl+Alt+Shift with every digit for its
// workspaces, as icewm does.
TEST_F(ApplicationTest, MostShortcutsTakenIsToldOnceAndTheOtherKeysTakeOverWhenChosen) {
    desktop.workspace.windowManager = "IceWM 3.3.1";
    const platform::Modifiers ctrlAltShift{Modifier::ctrl, Modifier::alt, Modifier::shift};
    const platform::Modifiers ctrlSuper{Modifier::ctrl, Modifier::super};
    const platform::Modifiers ctrlSuperShift{Modifier::ctrl, Modifier::super, Modifier::shift};
    // Ten digits under two sets of modifiers make 20 held combinations. Of the 24 shortcuts only
    // Return, Z and the two brackets with Ctrl+Alt remain, which is where the 4 registrations
    // below come from.
    for (std::uint32_t digit = '0'; digit <= '9'; ++digit)
        desktop.hotkeys.heldElsewhere.insert(desktop.hotkeys.heldElsewhere.end(),
                                             {{digit, ctrlAlt}, {digit, ctrlAltShift}});
    app->applicationDidFinishLaunching();
    EXPECT_TRUE(desktop.statusItem.notices.empty()) << "the desktop has not answered yet";
    desktop.queue.runPending();

    ASSERT_EQ(desktop.statusItem.notices.size(), 1u);
    EXPECT_EQ(desktop.statusItem.notices[0].first, "Ctrl+Alt shortcuts are taken by IceWM 3.3.1");
    EXPECT_EQ(desktop.statusItem.notices[0].second,
              "IceWM 3.3.1 holds 20 of the 24 Ctrl+Alt shortcuts, so they do not reach Tessadex. Choose Ctrl+Super "
              "under Shortcut keys on the General tab of Tessadex's settings.");
    EXPECT_EQ(desktop.hotkeys.registrations.size(), 4u);

    store.update([](TessadexConfig& c) { c.shortcutKeys = ShortcutKeys::controlCommand; });
    desktop.queue.runPending();
    // Had the four Ctrl+Alt keys been kept beside the new set, there would be 28.
    EXPECT_EQ(desktop.hotkeys.registrations.size(), 24u) << "the Ctrl+Alt keys still held were given back";
    for (const auto& r : desktop.hotkeys.registrations)
        EXPECT_TRUE(r.key.modifiers == ctrlSuper || r.key.modifiers == ctrlSuperShift) << r.key.keysym;
    EXPECT_EQ(desktop.statusItem.notices.size(), 1u) << "nothing is taken now";
    EXPECT_EQ(itemTitled("Fill Display").modifiers, ctrlSuper);

    // An unrelated edit registers nothing again.
    store.update([](TessadexConfig& c) { c.gap = 4; });
    EXPECT_EQ(desktop.hotkeys.registrations.size(), 24u);
}

// Three of 24 taken raise no notice while 20 of 24 do in the test above; the two tests leave open
// where between them the limit lies.
TEST_F(ApplicationTest, AFewShortcutsTakenAreOnlyListedInTheMenu) {
    desktop.hotkeys.heldElsewhere = {{'1', ctrlAlt}, {'2', ctrlAlt}, {'3', ctrlAlt}};
    app->applicationDidFinishLaunching();
    desktop.queue.runPending();
    EXPECT_EQ(itemTitled("In use by another app: Ctrl+Alt+1 Ctrl+Alt+2 Ctrl+Alt+3").enabled, false);
    EXPECT_TRUE(desktop.statusItem.notices.empty());
}

} // namespace
} // namespace tessadex
