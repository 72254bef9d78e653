#pragma once
// The App Rules tab, as logic: the rules with their switches, displays and zones,
// the running applications offered for new rules, the installed applications the
// chooser lists, and the two switches that govern the rule engine. Rules live in
// the configuration; the tab keeps only the running applications and the installed
// ones it read when it last came on screen. It announces when it must be drawn
// again: after every configuration change and every refresh of the running
// applications.

#include "config/config_store.h"
#include "platform/desktop_entries.h"
#include "platform/notification_center.h"
#include "platform/workspace.h"
#include "settings/picker.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessadex {

class RuleEngine;

// One rule as its row shows it. Reads the rule as stored at each call; every
// change writes the whole rule back through the store.
class RuleRow {
public:
    static constexpr std::string_view displayTitle = "Display";
    static constexpr std::string_view firstZonedDisplay = "First display with zones";
    static constexpr std::string_view zoneTitle = "Zone";
    static constexpr std::string_view deleteImage = "trash";
    static constexpr std::string_view deleteTooltip = "Remove rule";
    static constexpr double displayPickerWidth = 250;
    static constexpr double zonePickerWidth = 110;
    static constexpr double iconSize = 28;
    static constexpr double nameMinimumWidth = 140;
    static constexpr double spacing = 12;
    static constexpr double verticalPadding = 2;
    // Zones offered beyond a layout's own stop here, whatever a hand-edited rule says.
    static constexpr std::int64_t mostZonesOffered = 99;

    RuleRow(ConfigStore& store, const RuleEngine& engine, Binding<AppRule> rule, std::string icon,
            std::function<void()> onDelete);

    AppRule rule() const { return rule_.get(); }
    // The icon of the application's desktop entry; empty for the generic one.
    const std::string& icon() const { return icon_; }
    // The zones of the layout the rule places into; 9 when that cannot be known.
    std::int64_t zoneCount() const;
    // Remembered displays as (key, name), by name in code-point order.
    std::vector<std::pair<std::string, std::string>> displayOptions() const;

    Picker displayPicker() const;
    // 1 up to the larger of the zone count and the rule's zone number.
    Picker zonePicker() const;

    void setEnabled(bool enabled);
    // The empty string clears the display: the rule follows the first display with zones.
    void chooseDisplay(const std::string& key);
    void chooseZone(std::int64_t zoneNumber);
    void remove() { onDelete_(); }
    // What screen readers call the delete button: "Remove rule for Firefox".
    std::string removeTitle() const { return std::string(deleteTooltip) + " for " + rule().appName; }

private:
    void edit(const std::function<void(AppRule&)>& change);

    ConfigStore& store_;
    const RuleEngine& engine_;
    Binding<AppRule> rule_;
    std::string icon_;
    std::function<void()> onDelete_;
};

class RulesTab {
public:
    static constexpr std::string_view introText =
        "Send an app's windows to a zone automatically. Each new window is placed once; you can move it afterwards.";
    static constexpr std::string_view emptyImage = "app.badge.checkmark";
    static constexpr std::string_view emptyTitle = "No rules yet";
    static constexpr std::string_view emptyHint = "Add an app below, or use “Always Open … In” from the menu bar.";
    static constexpr std::string_view addRunningTitle = "Add Running App";
    static constexpr std::string_view runningMenuName = "Running apps";
    static constexpr std::string_view chooseTitle = "Choose App…";
    static constexpr std::string_view arrangeTitle = "Arrange Now";
    static constexpr std::string_view arrangeTooltip = "Put every window of these apps in its zone (Ctrl+Alt+0)";
    static constexpr std::string_view applySwitchTitle = "Place new windows of these apps automatically";
    static constexpr std::string_view arrangeSwitchTitle = "Re-arrange when displays connect or disconnect";
    static constexpr double spacing = 12;
    static constexpr double emptySpacing = 8;

    // `ownBundleID` is this program's application identifier, never offered.
    RulesTab(ConfigStore& store, RuleEngine& engine, platform::Workspace& workspace,
             const platform::DesktopEntryService& entries, platform::NotificationCenter& notifications,
             std::string ownBundleID);
    ~RulesTab();
    RulesTab(const RulesTab&) = delete;
    RulesTab& operator=(const RulesTab&) = delete;

    // Called after every configuration change and every refresh of the running
    // applications.
    void onChange(std::function<void()> handler) { changed_ = std::move(handler); }

    // The tab comes on screen: reads the installed and running applications and
    // refreshes the running ones at each launch until it goes off screen.
    void appear();
    void disappear();

    // Running ordinary applications with an identifier, not this program and not
    // ruled yet, by name in code-point order.
    void reloadApps();
    const std::vector<platform::RunningApplication>& runningApps() const { return runningApps_; }
    // The title of an application's item in "Add Running App".
    static std::string menuTitle(const platform::RunningApplication& app);
    // Adds a rule for the application of that item; one without an identifier adds none.
    void addRunningApp(const platform::RunningApplication& app);

    // Installed applications for the chooser, read now.
    std::vector<platform::DesktopEntry> installedApplications() const { return entries_.applications(); }
    // Adds a rule for each chosen application, once per identifier.
    void addChosen(const std::vector<platform::DesktopEntry>& chosen);

    // Appends a rule unless one exists for the identifier, enabled or not.
    void addRule(const std::string& bundleID, const std::string& name);
    void deleteRule(const Uuid& id);
    void arrangeNow();

    bool hasRules() const { return !store_.config().rules.empty(); }
    // One row per rule, in the configuration's order.
    std::vector<RuleRow> rows();
    // The icon of the installed application with this identifier; empty for the generic one.
    std::string icon(const std::string& bundleID) const;

    Binding<bool> applyRulesToNewWindows() { return store_.binding(&TessadexConfig::applyRulesToNewWindows); }
    Binding<bool> arrangeOnDisplayChange() { return store_.binding(&TessadexConfig::arrangeOnDisplayChange); }

private:
    void announce() const;

    ConfigStore& store_;
    RuleEngine& engine_;
    platform::Workspace& workspace_;
    const platform::DesktopEntryService& entries_;
    platform::NotificationCenter& notifications_;
    std::string ownBundleID_;
    std::vector<platform::RunningApplication> runningApps_;
    std::vector<platform::DesktopEntry> installed_;
    platform::Subscription configSubscription_;
    platform::Subscription launchSubscription_; // while the tab shows
    std::function<void()> changed_;
};

} // namespace tessadex
