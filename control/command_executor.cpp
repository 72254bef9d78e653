/*
 * Carries out commands and replies with what was done or why not. A request line goes through
 * answer, which has it parsed and hands the result to run; a caller that already holds a Command
 * starts at run. The kinds that move the focused window or snap windows go to WindowCommands with
 * a callback, and the reply is made when that callback is invoked. The remaining kinds go through
 * runAtOnce, whose returned text is the reply. CommandOutcome values become sentences in outcome.
 */
#include "control/command_executor.h"

#include "config/config_json.h"
#include "config/config_store.h"
#include "config/displays.h"
#include "control/status_report.h"
#include "rules/rule_engine.h"
#include "settings/displays_tab.h"
#include "share/zone_share.h"
#include "windows/window_commands.h"

#include <algorithm>
#include <variant>

namespace tessadex::control {

namespace {

constexpr std::string_view errorPrefix = "error: ";

std::string failure(const std::string& reason) { return std::string(errorPrefix) + reason; }

// The answer travels as one line: a name read from the file or from a display could
// hold a line break.
std::string oneLine(std::string text) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, count as
    // below 0x20 and be blanked.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, ' ');
    return text;
}

// What a window command answers: `done` when it acted, otherwise why not.
std::string outcome(CommandOutcome result, const std::string& done, int zone = 0) {
    // zone is read for noSuchZone alone, so commands without a zone leave it at 0. With no default
    // label, a compiler that warns about unhandled enumerators can point out a new outcome that
    // lacks a sentence.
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

void CommandExecutor::answer(std::string_view requestLine, Reply reply) {
    if (requestLine.empty() || requestLine.front() != requestLineStart) return reply(failure("unknown request"));
    const auto words = requestWords(requestLine);
    if (!words) return reply(failure("malformed request"));
    auto parsed = parse(*words);
    if (auto* problem = std::get_if<std::string>(&parsed)) return reply(oneLine(failure(*problem)));
    // The wrapper flattens the answer to one line; whoever calls run directly gets the text as
    // composed, line breaks in names included.
    run(std::get<Command>(parsed), [reply = std::move(reply)](std::string text) { reply(oneLine(std::move(text))); });
}

void CommandExecutor::run(const Command& command, Reply reply) {
    // Lets the code below call reply without testing it each time.
    if (!reply) reply = [](const std::string&) {};
    // A window command's answer, once the desktop has told.
    const auto told = [&reply](std::string done, int zone = 0) {
        // The callback copies reply and owns its text, so it may be invoked after run has
        // returned. told itself holds a reference to reply and must not leave this function.
        return [reply, done = std::move(done), zone](CommandOutcome result) { reply(outcome(result, done, zone)); };
    };
    WindowCommands& windows = parts_.windows;
    switch (command.kind) {
    case Command::Kind::move:
        return windows.moveFocusedWindow(
            command.zone, told("moved the focused window to zone " + std::to_string(command.zone), command.zone));
    case Command::Kind::fill:
        return windows.fillDisplay(told("the focused window fills its display"));
    case Command::Kind::restore:
        return windows.restoreFocusedWindow(told("the focused window is back where it was"));
    case Command::Kind::nextZone:
        return windows.moveToNextZone(told("moved the focused window to the next zone"));
    case Command::Kind::previousZone:
        return windows.moveToPreviousZone(told("moved the focused window to the previous zone"));
    case Command::Kind::snapAll:
        // noZones and notMoved get wording of their own here, since the shared sentences speak of
        // all displays and of one focused window.
        return windows.snapAll([reply](CommandOutcome result) {
            if (result == CommandOutcome::noZones) return reply(failure("the active display's layout has no zones"));
            if (result == CommandOutcome::notMoved)
                return reply(failure("the window manager kept some windows out of their zones"));
            reply(outcome(result, "snapped the windows of the active display into its zones"));
        });
    default:
        return reply(runAtOnce(command));
    }
}

std::string CommandExecutor::runAtOnce(const Command& command) {
    switch (command.kind) {
    case Command::Kind::arrange:
        parts_.ruleEngine.arrangeAll();
        return "arranged the windows of the applications that have rules";
    case Command::Kind::share:
        return share(command);
    case Command::Kind::stopShare: {
        // Read before stop, so that the answer can tell a share that ended from nothing to stop.
        const bool wasSharing = parts_.zoneShare.isSharing();
        parts_.zoneShare.stop();
        return wasSharing ? "stopped sharing" : "nothing was shared";
    }
    case Command::Kind::layout:
        return chooseLayout(command);
    case Command::Kind::layoutFromWindows:
        return outcome(parts_.windows.layoutFromWindows(command.layout),
                       "made layout " + command.layout + " from the windows of the active display, which uses it now");
    case Command::Kind::drag:
        // Sets the flag rather than flipping it, so a repeated request ends in the same state.
        parts_.store.update([&](TessadexConfig& c) { c.dragEnabled = command.on; });
        return std::string("drag snapping is ") + (command.on ? "on" : "off");
    case Command::Kind::reload:
        if (const auto problem = parts_.store.reload())
            return failure("the configuration was not reloaded and stays as it was: " + *problem);
        return "reloaded " + parts_.store.fileURL().string();
    case Command::Kind::settings:
        parts_.showSettings(command.tab);
        return "the settings window is open";
    case Command::Kind::status: {
        auto status = collectStatus(parts_.store, parts_.screens.screens(), parts_.zoneShare.session());
        status.desktop = parts_.desktop;
        return command.json ? statusJson(status) : statusText(status);
    }
    case Command::Kind::move:
    case Command::Kind::fill:
    case Command::Kind::restore:
    case Command::Kind::nextZone:
    case Command::Kind::previousZone:
    case Command::Kind::snapAll:
        // run never sends these kinds here; listing them keeps the switch complete without a
        // default.
        break; // window commands answer once the desktop has told (run)
    }
    return failure("unknown command");
}

std::string CommandExecutor::share(const Command& command) {
    const std::string zone = std::to_string(command.zone);
    auto display = parts_.windows.shareDisplay(command.zone, command.displayKey);
    // A CommandOutcome in the variant stands for a refusal, so the done text is left empty.
    if (const auto* failed = std::get_if<CommandOutcome>(&display)) return outcome(*failed, "", command.zone);
    const auto& screen = std::get<platform::Screen>(display);
    const auto& session = parts_.zoneShare.session();
    // Zones count from 1 in commands and from 0 in the session: zone 2 is index 1. The display
    // must match as well, because another display can have a zone with the same index.
    const bool shared =
        session && session->zoneIndex == command.zone - 1 && session->displayKey == Displays::key(screen);
    // A script that asks twice for the same zone keeps it shared; the keys and the menu toggle.
    if (shared && !command.toggle) return "already sharing zone " + zone;
    // shared was worked out before this call, so the answer still names the right action: true at
    // this point means that the command asked to toggle and the share ends.
    parts_.zoneShare.toggle(command.zone - 1, screen);
    return shared ? "stopped sharing zone " + zone : "sharing zone " + zone;
}

std::string CommandExecutor::chooseLayout(const Command& command) {
    const TessadexConfig& config = parts_.store.config();
    std::optional<std::string> key = command.displayKey;
    if (!key) {
        const auto active = parts_.windows.activeScreen();
        if (!active) return failure("no display is connected");
        key = Displays::key(*active);
    }
    // A display that is not connected can still be given a layout, provided the configuration
    // remembers its key.
    if (!parts_.displays.screen(*key) && !config.knownDisplays.contains(*key))
        return failure("no display has the key " + *key + " (tessadex status lists the displays)");

    std::string value{command.layout};
    std::string done = "display " + *key + " uses layout " + command.layout;
    // The two reserved words are tested before any name, so a layout that is itself called "off"
    // cannot be picked by that name. For them value stays the word; for a layout it becomes the
    // id.
    if (command.layout == DisplaysTab::followDefault) {
        done = "display " + *key + " uses the default layout";
    } else if (command.layout == TessadexConfig::off) {
        done = "display " + *key + " has no layout";
    } else {
        // Matches by id when the command carries one, otherwise by exact name, where the first of
        // several equal names wins.
        const auto found = std::find_if(config.layouts.begin(), config.layouts.end(), [&](const ZoneLayout& layout) {
            return command.layoutId ? layout.id.string() == *command.layoutId : layout.name == command.layout;
        });
        if (found == config.layouts.end()) return failure("no layout is named " + command.layout);
        value = found->id.string();
    }
    parts_.displaysTab.chooseAssignment(*key, value);
    return done;
}

} // namespace tessadex::control
