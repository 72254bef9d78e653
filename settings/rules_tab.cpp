/*
 * Shows the app rules as rows with pickers and keeps the list of running applications still
 * without a rule. A row stores no rule of its own: it reads through its binding and writes the
 * whole rule back. Launches seen while the tab shows refresh the running list; these refreshes and
 * the configuration notifications end in announce(), which calls the one registered handler. Rows
 * refer to the store and the engine and call back into the tab to delete, so they must not outlive
 * them.
 */
#include "settings/rules_tab.h"

#include "rules/rule_engine.h"

#include <algorithm>
#include <set>

namespace tessadex {

namespace {

// Plain comparison of bytes as unsigned: UTF-8 in code-point order, upper case
// before lower case.
template <typename T, typename Name> void sortByName(std::vector<T>& items, Name name) {
    // Stable, so items with equal names keep the order they came in.
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return name(a) < name(b); });
}

} // namespace

RuleRow::RuleRow(ConfigStore& store, const RuleEngine& engine, Binding<AppRule> rule, std::string icon,
                 std::function<void()> onDelete)
    : store_(store), engine_(engine), rule_(std::move(rule)), icon_(std::move(icon)), onDelete_(std::move(onDelete)) {}

std::int64_t RuleRow::zoneCount() const {
    const AppRule r = rule();
    std::size_t n = 0;
    // The engine's destination comes first; the stored layout of the rule's display is asked for
    // only when there is none.
    if (const auto destination = engine_.destination(r)) {
        n = destination->second.zones.size();
    } else {
        if (!r.displayKey) return 9;
        // Not connected: its shape is unknown, so it is looked up as an ultrawide one.
        const auto layout = store_.layout(*r.displayKey, true);
        if (!layout) return 9;
        n = layout->zones.size();
    }
    // A layout without zones counts as 1, so the result is never 0.
    return n == 0 ? 1 : static_cast<std::int64_t>(n);
}

std::vector<std::pair<std::string, std::string>> RuleRow::displayOptions() const {
    const auto& known = store_.config().knownDisplays;
    std::vector<std::pair<std::string, std::string>> options(known.begin(), known.end());
    sortByName(options, [](const auto& option) { return option.second; });
    return options;
}

Picker RuleRow::displayPicker() const {
    // The empty value stands for no display, and chooseDisplay() turns it back into none. A key
    // that is not among the remembered displays matches no item, so nothing is selected.
    Picker picker{std::string(displayTitle), displayPickerWidth, {{std::string(firstZonedDisplay), ""}}, std::nullopt};
    for (const auto& [key, name] : displayOptions()) picker.items.push_back({name, key});
    return withSelection(picker, rule().displayKey.value_or(""));
}

Picker RuleRow::zonePicker() const {
    const std::int64_t current = rule().zoneNumber;
    // With 3 zones, a rule number of 5 gives 1 to 5; 150 is clamped to 99, giving 1 to 99 and then
    // 150; 0 gives 1 to 3 and then 0. The clamp keeps a huge number from filling the list.
    const std::int64_t last = std::max(zoneCount(), std::clamp<std::int64_t>(current, 1, mostZonesOffered));
    Picker picker{std::string(zoneTitle), zonePickerWidth, {}, std::nullopt};
    for (std::int64_t n = 1; n <= last; ++n) picker.items.push_back({std::to_string(n), std::to_string(n)});
    // A number out of that range stays visible, and selected, as it is.
    if (current < 1 || current > last) picker.items.push_back({std::to_string(current), std::to_string(current)});
    return withSelection(picker, std::to_string(current));
}

void RuleRow::edit(const std::function<void(AppRule&)>& change) {
    AppRule r = rule();
    change(r);
    rule_.set(r);
}

void RuleRow::setEnabled(bool enabled) {
    edit([&](AppRule& r) { r.enabled = enabled; });
}

void RuleRow::chooseDisplay(const std::string& key) {
    edit([&](AppRule& r) { r.displayKey = key.empty() ? std::nullopt : std::optional<std::string>(key); });
}

void RuleRow::chooseZone(std::int64_t zoneNumber) {
    edit([&](AppRule& r) { r.zoneNumber = zoneNumber; });
}

RulesTab::RulesTab(ConfigStore& store, RuleEngine& engine, platform::Workspace& workspace,
                   const platform::DesktopEntryService& entries, platform::NotificationCenter& notifications,
                   std::string ownBundleID)
    : store_(store), engine_(engine), workspace_(workspace), entries_(entries), notifications_(notifications),
      ownBundleID_(std::move(ownBundleID)) {
    // Held for the tab's whole life, unlike the launch subscription, so configuration changes are
    // announced off screen too.
    configSubscription_ = notifications_.observe(tessadexConfigChanged, [this] { announce(); });
}

RulesTab::~RulesTab() { disappear(); }

void RulesTab::announce() const {
    if (changed_) changed_();
}

void RulesTab::appear() {
    installed_ = entries_.applications();
    // A second appear() without a disappear() between them keeps the one subscription instead of
    // adding another.
    if (!launchSubscription_) {
        launchSubscription_ = workspace_.observeLaunch([this](const platform::RunningApplication&) {
            reloadApps();
            announce();
        });
    }
    reloadApps();
    announce();
}

void RulesTab::disappear() { launchSubscription_.reset(); }

// Rebuilds the list but leaves announcing to the caller.
void RulesTab::reloadApps() {
    std::set<std::string> ruled;
    // Disabled rules count too, matching addRule(), which refuses a second rule for the same
    // identifier.
    for (const auto& rule : store_.config().rules) ruled.insert(rule.bundleID);
    runningApps_.clear();
    for (const auto& app : workspace_.runningApplications()) {
        if (!app.bundleIdentifier || *app.bundleIdentifier == ownBundleID_ || ruled.contains(*app.bundleIdentifier))
            continue;
        runningApps_.push_back(app);
    }
    sortByName(runningApps_, [](const platform::RunningApplication& app) { return app.localizedName; });
}

std::string RulesTab::menuTitle(const platform::RunningApplication& app) {
    if (!app.localizedName.empty()) return app.localizedName;
    return app.bundleIdentifier.value_or("App");
}

void RulesTab::addRunningApp(const platform::RunningApplication& app) {
    if (!app.bundleIdentifier) return;
    addRule(*app.bundleIdentifier, app.localizedName.empty() ? *app.bundleIdentifier : app.localizedName);
}

void RulesTab::addChosen(const std::vector<platform::DesktopEntry>& chosen) {
    for (const auto& entry : chosen) {
        // Each addRule() looks at the rules stored so far, so an identifier chosen twice gets one
        // rule.
        if (!entry.applicationID.empty()) addRule(entry.applicationID, entry.name);
    }
}

void RulesTab::addRule(const std::string& bundleID, const std::string& name) {
    const auto& rules = store_.config().rules;
    if (std::any_of(rules.begin(), rules.end(), [&](const AppRule& r) { return r.bundleID == bundleID; })) return;
    AppRule rule;
    rule.id = Uuid::random();
    rule.bundleID = bundleID;
    rule.appName = name;
    rule.zoneNumber = 1;
    rule.displayKey = std::nullopt;
    rule.enabled = true;
    store_.update([&](TessadexConfig& c) { c.rules.push_back(rule); });
    // Comes after the update because reloadApps() filters by the stored rules; this is what takes
    // the new rule's application off the list.
    reloadApps();
    announce();
}

void RulesTab::deleteRule(const Uuid& id) {
    // An id that matches no rule removes nothing.
    store_.update([&](TessadexConfig& c) { std::erase_if(c.rules, [&](const AppRule& r) { return r.id == id; }); });
}

void RulesTab::arrangeNow() { engine_.arrangeAll(); }

std::vector<RuleRow> RulesTab::rows() {
    std::vector<RuleRow> rows;
    for (const auto& rule : store_.config().rules) {
        auto binding = store_.ruleBinding(rule.id);
        if (!binding) continue; // vanished meanwhile
        // Copied for the delete handler, which runs later, when the reference into the
        // configuration may no longer hold.
        const Uuid id = rule.id;
        rows.emplace_back(store_, engine_, std::move(*binding), icon(rule.bundleID), [this, id] { deleteRule(id); });
    }
    return rows;
}

std::string RulesTab::icon(const std::string& bundleID) const {
    const auto found = std::find_if(installed_.begin(), installed_.end(),
                                    [&](const platform::DesktopEntry& e) { return e.applicationID == bundleID; });
    // The list is filled by appear(); before that the result is empty for every identifier.
    return found != installed_.end() ? found->icon : std::string();
}

} // namespace tessadex
