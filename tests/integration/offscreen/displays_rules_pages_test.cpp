// The Displays and App Rules pages, and the applications chooser, on Qt's
// offscreen platform over the tabs' logic on the simulated desktop: the texts they
// show, what is enabled and visible, and that the user's choices reach the
// configuration and edits made elsewhere reach the pages.

#include "config/config_store.h"
#include "platform/sim/sim_desktop_entries.h"
#include "rules/rule_engine.h"
#include "settings/displays_tab.h"
#include "settings/rules_tab.h"
#include "support/screens.h"
#include "support/sim_system.h"
#include "views/settings/app_chooser_dialog.h"
#include "views/settings/displays_page.h"
#include "views/settings/rules_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tessadex::views {
namespace {

// Drives the settings pages and the chooser dialog as a user would: a test builds a page over its
// tab, finds controls by object name or text, operates them, and reads the result from the one
// ConfigStore that both tabs share. The other direction is checked too, by changing the store or
// the simulated displays and then reading the page. Redraws may be queued, so a test calls
// settle() between such a change and its look at the page. The two displays declared first give
// the pages one ultrawide and one ordinary display to tell apart.
const auto display = testing_support::numberedDisplay;
// The number at the end reaches the display's key: Side is 16-1-1 and Wide is 16-2-2 in the object
// names and configuration entries the tests look up.
const platform::Screen side = display({0, 0, 1920, 1080}, {0, 0, 1920, 1055}, "Side", 1);
const platform::Screen wide = display({1920, 0, 3440, 1440}, {1920, 0, 3440, 1415}, "Wide", 2);

// Lets queued redraws run.
void settle() { QApplication::processEvents(); }

// isVisibleTo asks whether a widget would show if the page did, so this also works on a page that
// has not been shown, where isVisible would be false. The texts come grouped by kind (labels,
// group titles, buttons), not in screen order, so callers may only test for presence.
QStringList visibleTexts(const QWidget& page) {
    QStringList texts;
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&page) && !label->text().isEmpty()) texts << label->text();
    }
    for (const QGroupBox* group : page.findChildren<QGroupBox*>()) {
        if (group->isVisibleTo(&page)) texts << group->title();
    }
    for (const QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&page) && !button->text().isEmpty()) texts << button->text();
    }
    return texts;
}

// An entry without text, as a separator is, becomes a dash here. It still takes up an index in the
// box, which sums on indices in the tests have to allow for.
QStringList items(const QComboBox& box) {
    QStringList result;
    for (int i = 0; i < box.count(); ++i) result << (box.itemText(i).isEmpty() ? QStringLiteral("—") : box.itemText(i));
    return result;
}

// Throws when the page has no such child, since a reference cannot be null; GoogleTest reports the
// exception as a failure of that test. Where absence is the expected result, the tests call
// findChild directly.
template <typename T> T& child(const QWidget& page, const QString& name) {
    auto* found = page.findChild<T*>(name);
    if (!found) throw std::runtime_error("no child " + name.toStdString());
    return *found;
}

// GoogleTest builds a new fixture for each test, with its own simulated desktop and store. The
// pages are not members, so a test can change the desktop or the configuration before it builds
// one.
class PagesTest : public ::testing::Test {
protected:
    // The members, tabs included, already exist when this body runs. The displays must be set
    // before they are remembered: that record is what keeps Wide on the page once a test
    // disconnects it.
    PagesTest() {
        desktop.displays.set({side, wide});
        store.rememberConnectedDisplays();
        entries.entries = {{"debian-xterm.desktop", "XTerm", "XTerm", "mini.xterm"},
                           {"vim.desktop", "Vim", "Vim", "gvim"}};
    }
    const TessadexConfig& config() const { return store.config(); }

    // The order of these members matters: the store takes its platform from the desktop, the
    // engine takes the store, and the tabs take both. Destruction runs in reverse, so the tabs go
    // before what they were built on.
    testing_support::SimSystem system;
    sim::SimDesktop& desktop = system.desktop;
    ConfigStore store{desktop.platform};
    RuleEngine engine{desktop.platform, store, system.windows, system.displays};
    sim::SimDesktopEntries entries;
    DisplaysTab displaysTab{store, desktop.displays, desktop.notifications};
    RulesTab rulesTab{store, engine, desktop.workspace, entries, desktop.notifications, "Tessadex"};
};

TEST_F(PagesTest, TheDisplaysPageShowsTheSectionsRowsAndPickers) {
    DisplaysPage page(displaysTab);
    const QStringList texts = visibleTexts(page);
    // The ratios are width over height to two decimals: 1920 / 1080 gives 1.78 and 3440 / 1440
    // gives 2.39.
    for (const char* expected :
         {"Connected displays", "Displays you haven't set", "Side", "Wide", "1920 × 1080 pt · 1.78:1",
          "3440 × 1440 pt · 2.39:1 · ultrawide", "Ultrawide displays", "Other displays"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected)))
            << expected << " in " << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains("Not connected")) << "every remembered display is connected";

    auto& sideBox = child<QComboBox>(page, "assignment:16-1-1");
    auto& wideBox = child<QComboBox>(page, "assignment:16-2-2");
    // Three entries come before the layouts in an assignment box, the dash included, so layout i
    // sits at index i + 3.
    QStringList expected{"Default (Off)", "Off", "—"};
    for (const auto& layout : config().layouts) expected << QString::fromStdString(layout.name);
    EXPECT_EQ(items(sideBox), expected);
    EXPECT_EQ(sideBox.width(), 260);
    EXPECT_EQ(sideBox.currentIndex(), 0);
    // Nothing is assigned to Wide, so its box names the layout it falls back to, the same one that
    // ultrawideDefault shows.
    EXPECT_EQ(wideBox.currentText(), "Default (Wide Centre 25/50/25)");
    EXPECT_EQ(child<QComboBox>(page, "otherDefault").currentText(), "Off");
    EXPECT_EQ(child<QComboBox>(page, "ultrawideDefault").currentText(), "Wide Centre 25/50/25");
    EXPECT_EQ(items(child<QComboBox>(page, "otherDefault")).mid(0, 2), (QStringList{"Off", "—"}));
}

TEST_F(PagesTest, ChoosingInTheDisplaysPageEditsTheConfigurationAndKeepsTheControl) {
    DisplaysPage page(displaysTab);
    // Kept as a pointer so that its address can be compared after the redraw; a box rebuilt under
    // the same name would fail that check.
    auto* sideBox = &child<QComboBox>(page, "assignment:16-1-1");
    const int halves = sideBox->findText("Halves");
    // findText returns -1 for a missing text, and choosing index -1 would clear the box instead of
    // picking a layout.
    ASSERT_GE(halves, 0);
    sideBox->setCurrentIndex(halves);
    settle();
    // Halves is the fifth layout, so it was picked at index 4 + 3 = 7 of the box. The
    // configuration stores the layout's id, not its name.
    EXPECT_EQ(config().displayAssignments.at("16-1-1"), config().layouts[4].id.string());
    EXPECT_EQ(&child<QComboBox>(page, "assignment:16-1-1"), sideBox) << "the same control, so it keeps the focus";
    EXPECT_EQ(sideBox->currentText(), "Halves");

    auto& other = child<QComboBox>(page, "otherDefault");
    const int thirds = other.findText("Thirds");
    other.setCurrentIndex(thirds);
    settle();
    // The default boxes have no "Default" entry, only Off and the separator before the layouts, so
    // index 2 means layouts[0]. That is why 2 is taken off here and not 3.
    EXPECT_EQ(config().defaultOtherLayoutID, config().layouts.at(static_cast<std::size_t>(thirds - 2)).id);
}

TEST_F(PagesTest, ADisconnectedDisplayShowsUnderNotConnectedUntilForgotten) {
    DisplaysPage page(displaysTab);
    // The list changes before the notice is posted, so whatever reacts to the notice already reads
    // the new displays.
    desktop.displays.set({side});
    desktop.notifications.post(platform::screenParametersChanged);
    settle();
    EXPECT_TRUE(visibleTexts(page).contains("Not connected"));
    // A remembered display keeps its picker while disconnected, so its assignment can still be
    // changed.
    EXPECT_FALSE(page.findChild<QComboBox*>("assignment:16-2-2") == nullptr);
    auto& forget = child<QPushButton>(page, "forget:16-2-2");
    EXPECT_EQ(forget.text(), "Forget");
    forget.click();
    settle();
    EXPECT_FALSE(config().knownDisplays.contains("16-2-2"));
    EXPECT_FALSE(visibleTexts(page).contains("Not connected"));
    EXPECT_EQ(page.findChild<QPushButton*>("forget:16-2-2"), nullptr);
}

// The controls that take the keyboard focus, in the order Tab reaches them.
QStringList focusOrder(QWidget& window) {
    QStringList names;
    // The focus chain is a ring, so the walk ends when it comes back to the window it started
    // from.
    for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
        // TabFocus is one bit of the policy, so strong focus passes and click-only focus does not.
        // isVisibleTo leaves out the controls on tabs that are not current.
        if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(&window))
            names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return names;
}

TEST_F(PagesTest, TheKeyboardReachesTheDisplaysThenTheDefaultsThenTheDisconnectedOnes) {
    // Wide is still remembered from the fixture's constructor, which makes it the disconnected
    // display expected at the end of the order.
    desktop.displays.set({side});
    // As the settings window gets it: put in place of an empty page of a window showing.
    QTabWidget window;
    window.addTab(new QWidget, "Layouts");
    window.addTab(new QWidget, "Displays");
    window.show();
    settle();
    // Inserting at 1 pushes the empty page to index 2, which is the one deleted next. The new page
    // thus joins the focus chain of a window already showing, and its controls must still come in
    // reading order.
    window.insertTab(1, new DisplaysPage(displaysTab), "Displays");
    delete window.widget(2);
    window.setCurrentIndex(1);
    settle();
    EXPECT_EQ(focusOrder(window), (QStringList{"qt_tabwidget_tabbar", "assignment:16-1-1", "ultrawideDefault",
                                               "otherDefault", "assignment:16-2-2", "forget:16-2-2"}));
}

TEST_F(PagesTest, TheDisplaysPageRedrawsForAnEditMadeElsewhere) {
    DisplaysPage page(displaysTab);
    // The first layout is the ultrawide default, so renaming it must change the text of Wide's box
    // although Wide's own assignment is untouched.
    store.update([](TessadexConfig& c) { c.layouts[0].name = "Desk"; });
    settle();
    EXPECT_EQ(child<QComboBox>(page, "assignment:16-2-2").currentText(), "Default (Desk)");
}

TEST_F(PagesTest, TheRulesPageShowsTheEmptyStateThenTheRuleAddedFromTheRunningAppsMenu) {
    // Process 7 is used again below, where a window is opened for it so that the new rule has
    // something to move.
    desktop.workspace.addRunning({"XTerm", "XTerm", 7});
    desktop.workspace.addRunning({"Tessadex", "Tessadex", 8});
    RulesPage page(rulesTab);
    // Shown for real, because the checks on ruleList use isVisible, which is false while the page
    // itself is hidden.
    page.show();
    settle();
    QStringList texts = visibleTexts(page);
    for (const char* expected :
         {"Send an app's windows to a zone automatically. Each new window is placed once; you can move it afterwards.",
          "No rules yet", "Add an app below, or use “Always Open … In” from the menu bar.", "Add Running App",
          "Choose App…", "Arrange Now", "Place new windows of these apps automatically",
          "Re-arrange when displays connect or disconnect"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(child<QPushButton>(page, "arrangeNow").toolTip(),
              "Put every window of these apps in its zone (Ctrl+Alt+0)");
    EXPECT_FALSE(child<QWidget>(page, "ruleList").isVisible());

    // The pointer is kept across the redraw: the same menu must be empty later, once its only app
    // has a rule.
    QMenu* menu = child<QPushButton>(page, "addRunningApp").menu();
    ASSERT_EQ(menu->actions().size(), 1) << "the program itself is never offered";
    EXPECT_EQ(menu->actions()[0]->text(), "XTerm");
    menu->actions()[0]->trigger();
    settle();

    ASSERT_EQ(config().rules.size(), 1u);
    EXPECT_EQ(config().rules[0].bundleID, "XTerm");
    EXPECT_TRUE(child<QWidget>(page, "ruleList").isVisible());
    EXPECT_FALSE(visibleTexts(page).contains("No rules yet"));
    EXPECT_TRUE(menu->actions().isEmpty());
    auto& zone = child<QComboBox>(page, "ruleZone");
    EXPECT_EQ(zone.width(), 110);
    EXPECT_EQ(zone.currentText(), "1");
    EXPECT_EQ(zone.count(), 3) << "the ultrawide display's default layout, the first with zones";
    auto& displayBox = child<QComboBox>(page, "ruleDisplay");
    EXPECT_EQ(displayBox.width(), 250);
    EXPECT_EQ(items(displayBox), (QStringList{"First display with zones", "Side", "Wide"}));
    EXPECT_EQ(child<QToolButton>(page, "ruleRemove").toolTip(), "Remove rule");
    EXPECT_TRUE(child<QCheckBox>(page, "ruleEnabled").isChecked());

    const auto window = desktop.windows.open(7, {100, 100, 800, 600});
    // The window's frame is read with no settle() in between, so the arranging has to happen
    // within the click.
    child<QPushButton>(page, "arrangeNow").click();
    EXPECT_NE(desktop.windows.frameOf(window), (Rect{100, 100, 800, 600})) << "moved into zone 1";
}

TEST_F(PagesTest, RuleRowControlsWriteTheRuleAndTheTrashButtonRemovesIt) {
    AppRule rule;
    rule.bundleID = "XTerm";
    rule.appName = "XTerm";
    // The rule is stored before the page is built, so the page starts with its row. Fields not set
    // here keep the defaults of AppRule.
    store.update([&](TessadexConfig& c) { c.rules = {rule}; });
    RulesPage page(rulesTab);
    page.show();
    settle();

    auto* zone = &child<QComboBox>(page, "ruleZone");
    // Zones are numbered from 1 and box indices from 0, so index 2 is zone 3.
    zone->setCurrentIndex(2);
    settle();
    EXPECT_EQ(config().rules[0].zoneNumber, 3);
    EXPECT_EQ(&child<QComboBox>(page, "ruleZone"), zone) << "the same control, so it keeps the focus";

    auto& displayBox = child<QComboBox>(page, "ruleDisplay");
    displayBox.setCurrentIndex(displayBox.findText("Wide"));
    settle();
    // The box shows the display's name, while the rule stores its key.
    EXPECT_EQ(config().rules[0].displayKey, "16-2-2");

    child<QCheckBox>(page, "ruleEnabled").click();
    settle();
    EXPECT_FALSE(config().rules[0].enabled);

    // No settle() separates these two clicks, so the row must still work while a redraw from the
    // first may be waiting.
    child<QCheckBox>(page, "ruleEnabled").click();
    child<QToolButton>(page, "ruleRemove").click();
    settle();
    EXPECT_TRUE(config().rules.empty());
    EXPECT_TRUE(visibleTexts(page).contains("No rules yet"));
}

TEST_F(PagesTest, TheSwitchesShowAndWriteTheRuleEngineSettings) {
    store.update([](TessadexConfig& c) { c.arrangeOnDisplayChange = false; });
    RulesPage page(rulesTab);
    QCheckBox *applySwitch = nullptr, *arrangeSwitch = nullptr;
    for (QCheckBox* box : page.findChildren<QCheckBox*>()) {
        if (box->text() == "Place new windows of these apps automatically") applySwitch = box;
        if (box->text() == "Re-arrange when displays connect or disconnect") arrangeSwitch = box;
    }
    // Both switches are found by their text, so a changed wording stops the test here instead of
    // leading to a null pointer below.
    ASSERT_TRUE(applySwitch && arrangeSwitch);
    EXPECT_TRUE(applySwitch->isChecked());
    EXPECT_FALSE(arrangeSwitch->isChecked());
    applySwitch->click();
    EXPECT_FALSE(config().applyRulesToNewWindows);
    store.update([](TessadexConfig& c) { c.arrangeOnDisplayChange = true; });
    settle();
    EXPECT_TRUE(arrangeSwitch->isChecked()) << "an edit from elsewhere shows at once";
}

TEST_F(PagesTest, TheChooserListsTheApplicationsAndAddsOnlyWhenSomethingIsSelected) {
    AppChooserDialog dialog(entries.entries);
    EXPECT_EQ(dialog.windowTitle(), "Choose Apps");
    ASSERT_EQ(dialog.list().count(), 2);
    EXPECT_EQ(dialog.list().item(0)->text(), "XTerm");
    EXPECT_FALSE(dialog.list().item(0)->icon().isNull()) << "the generic icon when the theme has none";
    EXPECT_EQ(dialog.addButton().text(), "Add");
    EXPECT_FALSE(dialog.addButton().isEnabled());
    // Both rows are selected in turn; this needs a list with multiple selection, since in a
    // single-selection list the second would replace the first.
    dialog.list().item(0)->setSelected(true);
    dialog.list().item(1)->setSelected(true);
    EXPECT_TRUE(dialog.addButton().isEnabled());
    EXPECT_EQ(dialog.chosen(), entries.entries);

    rulesTab.addChosen(dialog.chosen());
    ASSERT_EQ(config().rules.size(), 2u);
    // The rule takes the identifier Vim, not the entry's file name vim.desktop.
    EXPECT_EQ(config().rules[1].bundleID, "Vim");
    EXPECT_EQ(config().rules[1].appName, "Vim");
}

} // namespace
} // namespace tessadex::views
