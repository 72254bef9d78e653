/*
 * Gathers the configuration, the screens and the share session into one plain value, then writes
 * that value as text or as JSON. collectStatus does the reading of the store and works out the
 * zone frames, and the two writers use only the Status, so both show the same numbers. It leaves
 * the desktop's name empty, so that has to be set before either writer runs.
 */
#include "control/status_report.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "geometry/geometry.h"
#include "share/zone_share.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace tessadex::control {

namespace {

using nlohmann::json;

// X's own notation, as xrandr and xwininfo write it: 1920x1080+0+0.
std::string geometry(const Rect& r) {
    // A negative position brings its own minus sign, so a plus is written only from zero up: width
    // 1920, height 1080, x -1920 and y 0 give 1920x1080-1920+0.
    std::ostringstream text;
    text << r.width << "x" << r.height << (r.x < 0 ? "" : "+") << r.x << (r.y < 0 ? "" : "+") << r.y;
    return text.str();
}

json rect(const Rect& r) { return json::array({r.x, r.y, r.width, r.height}); }

// An absent value becomes null rather than a missing key, so a reader finds the key either way.
json optionalText(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// A rule for firefox in zone 2, with no display and switched off, reads "firefox to zone 2 (off)".
// The zone number is written as stored, with nothing added, unlike the share's zone index.
std::string ruleText(const AppRule& rule) {
    std::string text = rule.bundleID + " to zone " + std::to_string(rule.zoneNumber);
    if (rule.displayKey) text += " of " + *rule.displayKey;
    if (!rule.enabled) text += " (off)";
    return text;
}

} // namespace

Status collectStatus(const ConfigStore& store, const std::vector<platform::Screen>& screens,
                     const std::optional<Session>& share) {
    const TessadexConfig& config = store.config();
    // The rules are copied, so a later change in the store does not alter a Status already
    // collected.
    Status status{.desktop = {},
                  .rules = config.rules,
                  .dragEnabled = config.dragEnabled,
                  .dragModifier = config.dragModifier,
                  .share = share};
    for (const auto& screen : screens) {
        DisplayStatus display{.key = Displays::key(screen),
                              .name = screen.localizedName,
                              .frame = screen.frame,
                              .visibleFrame = screen.visibleFrame,
                              .layout = store.layout(screen)};
        // The frames keep the order of the layout's zones, which lets the writers number them by
        // position. Without a layout the list stays empty.
        if (display.layout)
            for (const auto& zone : display.layout->zones)
                display.zones.push_back(Geometry::frame(zone.rect, screen, config.gap));
        status.displays.push_back(std::move(display));
    }
    return status;
}

std::string statusText(const Status& status) {
    std::string text = "desktop " + status.desktop + "; ";
    for (const auto& display : status.displays) {
        text += "display " + display.name + " (" + display.key + ") " + geometry(display.frame) + ": ";
        // A display without a layout and a layout without zones read differently: "no layout"
        // here, "zones none" below.
        if (!display.layout) {
            text += "no layout; ";
            continue;
        }
        text += "layout " + display.layout->name + ", zones";
        // Numbers start at one: two halves of a 1920x1080 display, without a gap, read "
        // 1=960x1080+0+0 2=960x1080+960+0".
        for (std::size_t i = 0; i < display.zones.size(); ++i)
            text.append(" ").append(std::to_string(i + 1)).append("=").append(geometry(display.zones[i]));
        if (display.zones.empty()) text += " none";
        text += "; ";
    }
    text += "rules:";
    // Appended piece by piece: GCC 12 warns wrongly about a literal joined to a temporary string.
    for (std::size_t i = 0; i < status.rules.size(); ++i) text.append(i ? ", " : " ").append(ruleText(status.rules[i]));
    if (status.rules.empty()) text += " none";
    text += "; drag snapping " + std::string(status.dragEnabled ? "on" : "off") + " with " +
            std::string(DragModifiers::title(status.dragModifier));
    text += "; ";
    // The session counts zones from zero, so index 0 is reported as zone 1, in line with the
    // numbers above.
    if (status.share)
        text += "sharing zone " + std::to_string(status.share->zoneIndex + 1) + " of " + status.share->displayKey;
    else
        text += "not sharing";
    return text;
}

std::string statusJson(const Status& status) {
    // Made an array from the start, as a default json value is null and would stay so with no
    // displays to add.
    json displays = json::array();
    for (const auto& display : status.displays) {
        json zones = json::array();
        for (const auto& zone : display.zones) zones.push_back(rect(zone));
        json layout = nullptr;
        if (display.layout) layout = {{"id", display.layout->id.string()}, {"name", display.layout->name}};
        displays.push_back({{"key", display.key},
                            {"name", display.name},
                            {"frame", rect(display.frame)},
                            {"visibleFrame", rect(display.visibleFrame)},
                            {"layout", layout},
                            {"zones", zones}});
    }
    json rules = json::array();
    for (const auto& rule : status.rules)
        rules.push_back({{"app", rule.bundleID},
                         {"name", rule.appName},
                         {"zone", rule.zoneNumber},
                         {"display", optionalText(rule.displayKey)},
                         {"enabled", rule.enabled}});
    // The zone and display keys exist only while sharing, so a reader has to look at "sharing"
    // first.
    json share = {{"sharing", status.share.has_value()}};
    if (status.share) {
        share["zone"] = status.share->zoneIndex + 1;
        share["display"] = status.share->displayKey;
    }
    const json document = {
        {"desktop", status.desktop},
        {"displays", displays},
        {"rules", rules},
        {"drag", {{"enabled", status.dragEnabled}, {"modifier", DragModifiers::title(status.dragModifier)}}},
        {"share", share}};
    // One line, and names that are not UTF-8 cannot make it fail.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace tessadex::control
