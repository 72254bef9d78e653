// The General tab's page on Qt's offscreen platform, over its logic on the
// simulated desktop: the texts in their sections, the enabling rules, the user's
// actions reaching the configuration, the poll while the page shows, and the reset
// confirmation.

#include "views/settings/general_page.h"

#include "platform/sim/sim_file_manager.h"
#include "platform/sim/sim_login_item.h"
#include "support/sim_system.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessadex::views {
namespace {

// Checks a GeneralPage against a GeneralTab whose services are simulated, so that a click can be
// followed to the configuration, the updater, the file manager or the login item. Controls are
// found by the text the user reads, and a choice box through the label it belongs to. The tests
// run no event loop: clicks, store edits and advances of the simulated queue must take effect
// before the call returns. The fixture's page starts hidden, and tests that depend on real
// visibility show it first.
class GeneralPageTest : public ::testing::Test {
protected:
    // The page is built last and in the body, not as a default initializer, because it shows the
    // window manager's name set just above.
    GeneralPageTest() {
        sim.desktop.workspace.windowManager = "Openbox";
        sim.updates.start();
        page = std::make_unique<GeneralPage>(tab);
    }

    // Returns the first widget of that type whose text matches exactly, hidden ones included. It
    // throws when there is none, which the tests also use with EXPECT_NO_THROW as a check that a
    // control exists.
    template <typename Widget> Widget& named(const QString& text) {
        for (Widget* widget : page->findChildren<Widget*>()) {
            if (widget->text() == text) return *widget;
        }
        throw std::runtime_error("no widget reads " + text.toStdString());
    }
    // The box is reached through the label's buddy, so a page must set it for each choice looked
    // up here. qobject_cast gives null both for a missing buddy and for one that is no combo box,
    // and either case throws.
    QComboBox& comboAfter(const QString& label) {
        auto& caption = named<QLabel>(label);
        auto* combo = qobject_cast<QComboBox*>(caption.buddy());
        if (!combo) throw std::runtime_error("no choice beside " + label.toStdString());
        return *combo;
    }
    static QStringList items(const QComboBox& combo) {
        QStringList result;
        for (int i = 0; i < combo.count(); ++i) result << combo.itemText(i);
        return result;
    }
    // Hidden labels are included, so a text expected to be absent must not exist on the page at
    // all.
    QStringList labels() const {
        QStringList result;
        for (const QLabel* label : page->findChildren<QLabel*>()) result << label->text();
        return result;
    }
    // The values are matched by position, so their order has to follow the fields of
    // GeneralTab::Services.
    GeneralTab::Services services() {
        return {sim.windows,       sim.permission,    sim.updates,
                loginItem,         fileManager,       sim.desktop.workspace,
                sim.desktop.input, sim.desktop.queue, sim.desktop.notifications};
    }

    // The order of members matters: tab's initializer calls services(), which uses sim, loginItem
    // and fileManager, so these must be declared above it. The page comes last and is therefore
    // destroyed before the tab it was built on.
    testing_support::SimSystem sim;
    ConfigStore store{sim.desktop.platform};
    sim::SimLoginItem loginItem;
    sim::SimFileManager fileManager;
    GeneralTab tab{store, services(), "0.1.0"};
    std::unique_ptr<GeneralPage> page;
};

TEST_F(GeneralPageTest, ShowsTheSectionsInOrderWithTheirTexts) {
    QStringList sections;
    // This is the order of the boxes in the object tree, not their positions on the screen.
    for (const QGroupBox* box : page->findChildren<QGroupBox*>()) sections << box->title();
    EXPECT_EQ(sections, (QStringList{"Permission", "Dragging", "Zones", "Keyboard shortcuts", "Updates", "App"}));

    const QStringList shown = labels();
    for (const char* expected :
         {"Tessadex can move windows", "Window manager: Openbox", "Key to hold", "Gap between windows",
          "Ctrl+Alt+1 … 9", "Move the active window to zone 1–9 on its display", "Ctrl+Alt+Return", "Fill the display",
          "Ctrl+Alt+0", "Arrange all windows that have app rules", "Ctrl+Alt+Shift+1 … 9",
          "Share zone 1–9 in a video call (press again to stop)", "Ctrl+Alt+Shift+0", "Stop sharing",
          "Tessadex checks the Tessadex website about once a day. Only updates signed by Tessadex are installed.",
          "Tessadex 0.1.0"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(items(comboAfter("Gap between windows")),
              (QStringList{"None", "4 pt", "8 pt", "12 pt", "16 pt", "24 pt"}));
    EXPECT_EQ(comboAfter("Gap between windows").currentText(), "8 pt");
    EXPECT_EQ(items(comboAfter("Key to hold")), (QStringList{"Shift", "Alt", "Ctrl", "Super"}));
    for (const char* button : {"Check Now", "Show Config File", "Reset to Defaults…"})
        EXPECT_NO_THROW(named<QPushButton>(button)) << button;
    for (const char* box : {"Snap windows when dragging with a key held", "Check for updates automatically",
                            "Download and install updates automatically", "Launch at login"})
        EXPECT_NO_THROW(named<QCheckBox>(box)) << box;
}

TEST_F(GeneralPageTest, WhereTheDesktopHidesTheKeysHeldTheDraggingSectionSaysEveryDragSnaps) {
    // Converted with an explicit length, which does not rely on a terminating zero after the
    // label's text.
    const QString note = QString::fromUtf8(GeneralTab::Label::dragKeyUnseen.data(),
                                           static_cast<qsizetype>(GeneralTab::Label::dragKeyUnseen.size()));
    EXPECT_FALSE(labels().contains(note)) << "the keys are seen here";
    sim.desktop.input.modifiersSeen = false;
    // A new page is built to pick up the changed flag. The assignment constructs it before the old
    // one is destroyed, so for a moment two pages share the tab.
    page = std::make_unique<GeneralPage>(tab);
    EXPECT_TRUE(labels().contains(note));
    EXPECT_NO_THROW(comboAfter("Key to hold")) << "the key stays, for X11 desktops";
}

TEST_F(GeneralPageTest, SwitchesEnableTheirDependentChoicesAndChoicesReachTheConfiguration) {
    page->show();
    QComboBox& key = comboAfter("Key to hold");
    EXPECT_TRUE(key.isEnabled());
    named<QCheckBox>("Snap windows when dragging with a key held").click();
    EXPECT_FALSE(store.config().dragEnabled);
    EXPECT_FALSE(key.isEnabled());

    QComboBox& gap = comboAfter("Gap between windows");
    // The entries run None, 4, 8, 12, so index 3 stores a gap of 12.
    gap.setCurrentIndex(3);
    EXPECT_EQ(store.config().gap, 12);

    // Changed behind the page's back, so the switch can only be right if showing the page reads
    // the updater again. The hide comes first because show() does nothing on a widget already
    // visible.
    sim.desktop.updates.state.automaticDownloads = true;
    page->hide();
    page->show(); // the switches are read each time the page shows
    QCheckBox& install = named<QCheckBox>("Download and install updates automatically");
    EXPECT_TRUE(install.isChecked());
    named<QCheckBox>("Check for updates automatically").click();
    EXPECT_FALSE(sim.desktop.updates.state.automaticChecks);
    EXPECT_FALSE(install.isEnabled());
    // Turning the checks off disables the dependent switch but must leave its own setting as it
    // was.
    EXPECT_TRUE(install.isChecked());
}

TEST_F(GeneralPageTest, CheckNowAndShowConfigFileReachTheirServices) {
    named<QPushButton>("Check Now").click();
    // Exactly one check: starting the updater in the fixture must not have counted as one.
    EXPECT_EQ(sim.desktop.updates.state.checks, 1);
    named<QPushButton>("Show Config File").click();
    ASSERT_EQ(fileManager.shown.size(), 1u);
    EXPECT_EQ(fileManager.shown[0], std::vector<std::filesystem::path>{store.fileURL()});
}

TEST_F(GeneralPageTest, AnEditFromElsewhereShowsAtOnceAndAnUnlistedGapChoosesNoEntry) {
    store.update([](TessadexConfig& c) { c.gap = 16; });
    EXPECT_EQ(comboAfter("Gap between windows").currentText(), "16 pt");
    // 10 lies between the listed 8 and 12, so no entry fits and the index becomes -1. Clearing the
    // box must not write anything back to the store.
    store.update([](TessadexConfig& c) { c.gap = 10; });
    EXPECT_EQ(comboAfter("Gap between windows").currentIndex(), -1);
    EXPECT_EQ(store.config().gap, 10) << "the stored gap stays";
}

TEST_F(GeneralPageTest, ThePollRunsOnlyWhileThePageShowsAndTurnsThePermissionSectionGreen) {
    // Set before the second tab and page are built, so these start in the untrusted state. The
    // fixture's own page stays hidden throughout.
    sim.desktop.windows.trusted = false;
    GeneralTab untrusted{store, services(), std::nullopt};
    GeneralPage shown(untrusted);
    // Collects the labels afresh on each call, since the texts change while the page shows.
    auto texts = [&] {
        QStringList result;
        for (const QLabel* label : shown.findChildren<QLabel*>()) result << label->text();
        return result;
    };
    EXPECT_TRUE(texts().contains("Tessadex needs a window manager to move windows"));
    EXPECT_FALSE(texts().contains("Tessadex can move windows"));
    EXPECT_FALSE(untrusted.polling());
    shown.show();
    EXPECT_TRUE(untrusted.polling());
    sim.desktop.windows.trusted = true;
    // Moves the simulated clock, so nothing really waits. At least one poll has to fall within
    // this step for the texts below to change.
    sim.desktop.queue.advance(1.5);
    EXPECT_TRUE(texts().contains("Tessadex can move windows"));
    EXPECT_FALSE(texts().contains("Tessadex needs a window manager to move windows"));
    shown.hide();
    EXPECT_FALSE(untrusted.polling());
}

TEST_F(GeneralPageTest, AFailedLoginChangeShowsARedLineAndTheRealState) {
    // Needed for the isVisible checks on the error line, which would be false on a hidden page.
    page->show();
    loginItem.failure = "cannot create folder /x/autostart: Permission denied";
    QCheckBox& launch = named<QCheckBox>("Launch at login");
    // A click ticks the box before the change is tried, so after the failure the page has to put
    // it back to unticked.
    launch.click();
    EXPECT_FALSE(launch.isChecked());
    QLabel* line = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text().startsWith("Couldn't change: ")) line = label;
    }
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->palette().color(line->foregroundRole()), QColor(Qt::red));

    // With the failure gone, the same click succeeds. The label pointer is used again below, so
    // the line must be hidden after a success, not deleted.
    loginItem.failure = std::nullopt;
    launch.click();
    EXPECT_TRUE(launch.isChecked());
    EXPECT_FALSE(line->isVisible());
}

TEST_F(GeneralPageTest, ResetAsksWithItsTitleMessageAndDestructiveButton) {
    store.update([](TessadexConfig& c) {
        c.knownDisplays["builtin"] = "Built-in Display";
        c.gap = 24;
    });
    page->show();
    named<QPushButton>("Reset to Defaults…").click();
    // The click returned with the question still open, so it must not be run as a blocking dialog;
    // otherwise the test could not get here to answer it.
    QMessageBox* question = page->resetConfirmation();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(tab.confirmReset());
    EXPECT_EQ(question->text(), "Reset Tessadex to defaults?");
    EXPECT_EQ(question->informativeText(), "This removes your layouts, display settings and app rules.");
    ASSERT_EQ(question->buttons().size(), 2);
    QAbstractButton* reset = nullptr;
    QAbstractButton* cancel = nullptr;
    // Matched by text, so the test does not depend on the order in which buttons() lists them.
    for (QAbstractButton* button : question->buttons()) {
        if (button->text() == "Reset")
            reset = button;
        else if (button->text() == "Cancel")
            cancel = button;
    }
    ASSERT_NE(reset, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(question->buttonRole(reset), QMessageBox::DestructiveRole);
    EXPECT_EQ(question->buttonRole(cancel), QMessageBox::RejectRole);
    // With Cancel as the default button, pressing Enter does not reset anything.
    EXPECT_EQ(question->defaultButton(), cancel);

    reset->click();
    EXPECT_FALSE(tab.confirmReset());
    EXPECT_EQ(page->resetConfirmation(), nullptr);
    EXPECT_EQ(store.config().gap, 8);
    // The gap goes from 24 back to 8, but the remembered name of the display survives the reset.
    EXPECT_EQ(store.config().knownDisplays.at("builtin"), "Built-in Display");
    EXPECT_EQ(comboAfter("Gap between windows").currentText(), "8 pt");
}

} // namespace
} // namespace tessadex::views
