/*
 * Turns the stored configuration and the currently attached screens into rows and pickers, and
 * turns a choice in a picker back into an edit of the configuration. Nothing is cached: each call
 * reads the store and the display service afresh. The choosing and forgetting methods don't
 * announce anything themselves; the redraw follows from the notifications observed in the
 * constructor. Picker values are plain strings, so what a picker offers and what its choose method
 * accepts must stay in step.
 */
#include "settings/displays_tab.h"

#include "config/displays.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace tessadex {

namespace {

// Reading and writing a default both go through this one mapping, so defaultPicker and
// chooseDefault can't end up on different fields.
std::optional<Uuid> TessadexConfig::*defaultField(DisplaysTab::DefaultKind kind) {
    return kind == DisplaysTab::DefaultKind::ultrawide ? &TessadexConfig::defaultUltrawideLayoutID
                                                       : &TessadexConfig::defaultOtherLayoutID;
}

// The identifier is the value and the name only the label, so two layouts with the same name
// remain separate choices.
void addLayoutItems(Picker& picker, const TessadexConfig& config) {
    picker.items.push_back(PickerItem::separator());
    for (const auto& layout : config.layouts) picker.items.push_back({layout.name, layout.id.string()});
}

} // namespace

DisplaysTab::DisplaysTab(ConfigStore& store, const platform::DisplayService& displays,
                         platform::NotificationCenter& notifications)
    : store_(store), displays_(displays), notifications_(notifications) {
    subscriptions_.push_back(notifications_.observe(tessadexConfigChanged, [this] { announce(); }));
    subscriptions_.push_back(notifications_.observe(platform::screenParametersChanged, [this] { announce(); }));
}

// No handler is set until onChange is called, and calling an empty std::function would throw.
void DisplaysTab::announce() const {
    if (changed_) changed_();
}

std::string DisplaysTab::detail(const Rect& frame) {
    char ratio[32];
    // The floor of 1 keeps a frame of zero height from dividing by zero. 3440 by 1440 gives
    // 2.388…, written as 2.39.
    std::snprintf(ratio, sizeof ratio, "%.2f", frame.w() / std::max(1.0, frame.h()));
    return std::to_string(static_cast<long long>(frame.w())) + " × " +
           std::to_string(static_cast<long long>(frame.h())) + " pt · " + ratio + ":1";
}

std::vector<DisplaysTab::DisplayRow> DisplaysTab::connected() const {
    std::vector<DisplayRow> rows;
    for (const auto& screen : displays_.screens()) {
        // Filled by position: the last two values are both bool, so swapping them would still
        // compile.
        rows.push_back({Displays::key(screen), screen.localizedName, detail(screen.frame), Displays::isBuiltin(screen),
                        Displays::isUltrawide(screen)});
    }
    return rows;
}

std::vector<DisplaysTab::RememberedDisplay> DisplaysTab::remembered() const {
    std::set<std::string> connectedKeys;
    for (const auto& row : connected()) connectedKeys.insert(row.key);
    std::vector<RememberedDisplay> result;
    // Displays that share a name keep the order they have here, because the sort below is stable.
    for (const auto& [key, name] : store_.config().knownDisplays) {
        if (!connectedKeys.contains(key)) result.push_back({key, name});
    }
    // std::string compares bytes as unsigned: UTF-8 in code-point order.
    std::stable_sort(result.begin(), result.end(),
                     [](const RememberedDisplay& a, const RememberedDisplay& b) { return a.name < b.name; });
    return result;
}

Picker DisplaysTab::assignmentPicker(const std::string& key, bool ultrawide) const {
    const auto& config = store_.config();
    // Without a layout for the default, the first item reads "Default (Off)".
    const auto fallback = store_.layout(ultrawide ? config.defaultUltrawideLayoutID : config.defaultOtherLayoutID);
    Picker picker{"", assignmentPickerWidth, {}, std::nullopt};
    picker.items.push_back(
        {"Default (" + (fallback ? fallback->name : std::string("Off")) + ")", std::string(followDefault)});
    picker.items.push_back({"Off", std::string(TessadexConfig::off)});
    addLayoutItems(picker, config);
    const auto assigned = config.displayAssignments.find(key);
    return withSelection(picker,
                         assigned != config.displayAssignments.end() ? assigned->second : std::string(followDefault));
}

void DisplaysTab::chooseAssignment(const std::string& key, const std::string& value) {
    // Following the default is stored as the absence of an entry, which assignmentPicker reads
    // back as followDefault.
    store_.update([&](TessadexConfig& c) {
        if (value == followDefault)
            c.displayAssignments.erase(key);
        else
            c.displayAssignments[key] = value;
    });
}

Picker DisplaysTab::defaultPicker(DefaultKind kind) const {
    const auto& config = store_.config();
    Picker picker{
        std::string(kind == DefaultKind::ultrawide ? ultrawideDefaultTitle : otherDefaultTitle), 0, {}, std::nullopt};
    picker.items.push_back({"Off", std::string(TessadexConfig::off)});
    addLayoutItems(picker, config);
    const auto& current = config.*defaultField(kind);
    return withSelection(picker, current ? current->string() : std::string(TessadexConfig::off));
}

void DisplaysTab::chooseDefault(DefaultKind kind, const std::string& value) {
    // "off" needs no branch here: it parses to an empty optional, which defaultPicker shows as
    // "Off".
    store_.update([&](TessadexConfig& c) { c.*defaultField(kind) = Uuid::parse(value); });
}

void DisplaysTab::forget(const std::string& key) {
    // Both entries go in one edit. Should the display be connected again, its picker starts at the
    // default.
    store_.update([&](TessadexConfig& c) {
        c.knownDisplays.erase(key);
        c.displayAssignments.erase(key);
    });
}

} // namespace tessadex
