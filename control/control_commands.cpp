/*
 * Answers request lines with text returned straight from the call. answer checks and parses the
 * line, run carries out the request, and control characters are blanked on the way out. Window
 * work, rules and starting or stopping a share go to the AppDelegate, while run reads the share
 * session itself and changes the configuration through the store. chooseLayout settles on a
 * display and a layout before handing both to the Displays tab. Window outcomes become sentences
 * in outcome, and refusals start with the error prefix.
 */
#include "control/control_commands.h"

#include "app/app_delegate.h"
#include "config/config_json.h"
#include "config/config_store.h"
#include "config/displays.h"
#include "control/status_report.h"
#include "geometry/coords.h"
#include "settings/displays_tab.h"
#include "share/zone_share.h"

#include <algorithm>

namespace tessadex::control {

namespace {

constexpr std::string_view errorPrefix = "error: ";

std::string failure(const std::string& reason) { return std::string(errorPrefix) + reason; }

// The answer travels as one line: a name read from the file or from a display could
// hold a line break.
std::string oneLine(std::string text) {
    // Works byte by byte, one space for each control character, so a tab or a line break leaves
    // the length unchanged. The cast spares UTF-8 bytes from 0x80 up, which a signed char would
    // make negative and so below 0x20.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, ' ');
    return text;
}

// What a window command answers: `done` when it acted, otherwise why not.
std::string outcome(CommandOutcome result, const std::string& done, int zone = 0) {
    // With zone 7, noSuchZone reads "error: zone 7 is out of range" and so on; the other outcomes
    // ignore zone, and callers without one leave it out.
    switch (result) {
    case CommandOutcome::done:
        return done;
    case CommandOutcome::notTrusted:
        return failure("no EWMH window manager runs, so no window can be moved");
    case CommandOutcome::noWindow:
        return failure("no window to act on");
    case CommandOutcome::noZones:
        return failure("no display has a layout with zones");
    case CommandOutcome::noSuchZone:
        return failure("zone " + std::to_string(zone) + " is out of range: the layout has fewer zones");
    case CommandOutcome::nothingToRestore:
        return failure("Tessadex has not moved the focused window, so there is nothing to restore");
    case CommandOutcome::notMoved:
        return failure("the window manager did not move the focused window there");
    case CommandOutcome::onlyDialogs:
        return failure("no window to act on: dialogs are left where they are");
    case CommandOutcome::configurationFull:
        return failure("the configuration is full (at most " + std::to_string(ConfigJSON::Limits::layouts) +
                       " layouts and " + std::to_string(ConfigJSON::Limits::zones) +
                       " zones in all): delete a layout first");
    }
    return failure("the command failed");
}

} // namespace

std::string ControlCommands::answer(std::string_view requestLine) {
    // The first character is tested apart from the rest, so a line of another sort gets "unknown
    // request" and a broken array "malformed request".
    if (requestLine.empty() || requestLine.front() != requestLineStart) return failure("unknown request");
    const auto words = requestWords(requestLine);
    if (!words) return failure("malformed request");
    auto parsed = parse(*words);
    // The problem text can quote the caller's own words, line breaks included, so it is flattened
    // too.
    if (auto* problem = std::get_if<std::string>(&parsed)) return oneLine(failure(*problem));
    return oneLine(run(std::get<Request>(parsed)));
}

std::string ControlCommands::run(const Request& request) {
    AppDelegate& delegate = parts_.delegate;
    const std::string zone = std::to_string(request.zone);
    switch (request.command) {
    case Command::move:
        return outcome(delegate.moveFocusedWindow(request.zone), "moved the focused window to zone " + zone,
                       request.zone);
    case Command::fill:
        return outcome(delegate.fillDisplay(), "the focused window fills its display");
    case Command::arrange:
        delegate.arrangeNow();
        return "arranged the windows of the applications that have rules";
    case Command::share: {
        // The shortcut toggles; a script that asks twice for the same zone keeps it shared.
        const auto& session = parts_.zoneShare.session();
        // zoneIndex counts from 0 and request.zone from 1, so index 1 is zone 2.
        if (session && session->zoneIndex == request.zone - 1) return "already sharing zone " + zone;
        return outcome(delegate.shareZone(request.zone), "sharing zone " + zone, request.zone);
    }
    case Command::stopShare: {
        // Taken before stopping, since afterwards both cases would look alike.
        const bool wasSharing = parts_.zoneShare.isSharing();
        delegate.stopSharing();
        return wasSharing ? "stopped sharing" : "nothing was shared";
    }
    case Command::restore:
        return outcome(delegate.restoreFocusedWindow(), "the focused window is back where it was");
    case Command::nextZone:
        return outcome(delegate.moveToNextZone(), "moved the focused window to the next zone");
    case Command::previousZone:
        return outcome(delegate.moveToPreviousZone(), "moved the focused window to the previous zone");
    case Command::snapAll: {
        const auto result = delegate.snapAll();
        // These two results are caught before outcome sees them, because its sentences for them
        // would speak of all displays or of the focused window.
        if (result == CommandOutcome::noZones) return failure("the active display's layout has no zones");
        if (result == CommandOutcome::notMoved)
            return failure("the window manager kept some windows out of their zones");
        return outcome(result, "snapped the windows of the active display into its zones");
    }
    case Command::layout:
        return chooseLayout(request);
    case Command::layoutFromWindows:
        return outcome(delegate.layoutFromWindows(request.layout),
                       "made layout " + request.layout + " from the windows of the active display, which uses it now");
    case Command::drag:
        // The value is set, not flipped: "drag on" sent twice leaves dragging on.
        parts_.store.update([&](TessadexConfig& c) { c.dragEnabled = request.on; });
        return std::string("drag snapping is ") + (request.on ? "on" : "off");
    case Command::reload:
        // A filled optional carries the reason for failure; an empty one means success.
        if (const auto problem = parts_.store.reload())
            return failure("the configuration was not reloaded and stays as it was: " + *problem);
        return "reloaded " + parts_.store.fileURL().string();
    case Command::settings:
        parts_.showSettings(request.tab);
        return "the settings window is open";
    case Command::status: {
        const auto status =
            collectStatus(parts_.store, parts_.screens.screens(), parts_.coords, parts_.zoneShare.session());
        return request.json ? statusJson(status) : statusText(status);
    }
    }
    return failure("unknown command");
}

std::string ControlCommands::chooseLayout(const Request& request) {
    const TessadexConfig& config = parts_.store.config();
    std::optional<std::string> key = request.displayKey;
    // An explicit key wins; the active display is looked up just when none was given.
    if (!key) {
        const auto active = parts_.delegate.activeScreen();
        if (!active) return failure("no display is connected");
        key = Displays::key(*active);
    }
    // Accepts a connected display or one the configuration has on record, so an unplugged display
    // can be assigned too.
    if (!parts_.displays.screen(*key) && !config.knownDisplays.contains(*key))
        return failure("no display has the key " + *key + " (tessadex status lists the displays)");

    std::string value{request.layout};
    std::string done = "display " + *key + " uses layout " + request.layout;
    // These comparisons come ahead of the search by name, so a layout named like a reserved word
    // cannot be reached by it. In both branches value stays the word as given.
    if (request.layout == DisplaysTab::followDefault) {
        done = "display " + *key + " uses the default layout";
    } else if (request.layout == TessadexConfig::off) {
        done = "display " + *key + " has no layout";
    } else {
        // The match is exact and case-sensitive; of layouts with equal names the first in the list
        // is taken.
        const auto found = std::find_if(config.layouts.begin(), config.layouts.end(),
                                        [&](const ZoneLayout& layout) { return layout.name == request.layout; });
        if (found == config.layouts.end()) return failure("no layout is named " + request.layout);
        // The id is handed on instead of the name, since names may repeat and displayAssignments
        // holds ids.
        value = found->id.string();
    }
    parts_.displaysTab.chooseAssignment(*key, value);
    return done;
}

} // namespace tessadex::control
