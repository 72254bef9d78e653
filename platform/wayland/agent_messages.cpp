/*
 * Turns the agent's JSON into typed messages and builds the JSON commands sent the other way.
 * Small readers check one field each for presence, kind and limit, and give none on failure; the
 * message readers combine them, so a bad field they need drops the whole message. A report is more
 * lenient: it loses its bad messages and keeps the rest. Text is measured before it is parsed, and
 * parsing reports errors by value, not by exception.
 */
#include "platform/wayland/agent_messages.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <type_traits>

namespace tessadex::wayland {

namespace {

using nlohmann::json;

// Coordinates beyond this are no display's: a message holding them is junk.
constexpr double coordinateLimit = 1e6;

// The limit counts bytes, not characters, and is itself allowed. Longer text is refused rather
// than cut, so a shortened id can never stand for another window.
std::optional<std::string> text(const json& object, const char* key, std::size_t limit) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    auto value = found->get<std::string>();
    if (value.size() > limit) return std::nullopt;
    return value;
}

std::optional<bool> flag(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
}

std::optional<double> number(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    // The limit holds on both sides of zero and is itself allowed: -1000000 passes, 1000000.5 does
    // not.
    if (!std::isfinite(value) || std::abs(value) > coordinateLimit) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> sequence(const json& object) {
    const auto found = object.find("seq");
    // Takes only whole numbers from zero up: -1 and 1.0 are both refused.
    if (found == object.end() || !found->is_number_unsigned()) return std::nullopt;
    return found->get<std::uint64_t>();
}

std::optional<Rect> rect(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_object()) return std::nullopt;
    const auto x = number(*found, "x"), y = number(*found, "y");
    const auto width = number(*found, "width"), height = number(*found, "height");
    // A zero size passes and so does a negative origin, but a negative size does not: frames read
    // here are already standardised.
    if (!x || !y || !width || !height || *width < 0 || *height < 0) return std::nullopt;
    return Rect{*x, *y, *width, *height};
}

std::optional<AgentWindow> window(const json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto id = text(object, "id", idLimit);
    const auto type = text(object, "type", textLimit);
    const auto frame = rect(object, "frame");
    const auto transient = flag(object, "transient"), minimized = flag(object, "minimized");
    const auto fullScreen = flag(object, "fullScreen");
    const auto application = text(object, "application", textLimit);
    const auto pid = object.find("pid"), stack = object.find("stack");
    // Everything is checked before anything is dereferenced below. Only the id must also be
    // non-empty; an empty application name passes.
    if (!id || id->empty() || !type || !frame || !transient || !minimized || !fullScreen || !application ||
        pid == object.end() || !pid->is_number_integer() || stack == object.end() || !stack->is_number_integer())
        return std::nullopt;
    // Read as 64 bits so that the range can be tested before narrowing: a process of 3000000000
    // leaves the pid at 0 and the window is still accepted.
    const auto process = pid->get<std::int64_t>();
    AgentWindow result{*id,
                       0,
                       platform::WindowType::normal,
                       *transient,
                       *frame,
                       *minimized,
                       *fullScreen,
                       *application,
                       stack->get<std::int64_t>()};
    // A process the compositor cannot name comes as 0 or -1.
    if (process > 0 && process <= INT32_MAX) result.pid = static_cast<platform::Pid>(process);
    // A type outside these three refuses the window instead of passing it off as normal.
    if (*type == "dialog")
        result.type = platform::WindowType::dialog;
    else if (*type == "utility")
        result.type = platform::WindowType::utility;
    else if (*type != "normal")
        return std::nullopt;
    return result;
}

// All four names must be present, but each may be empty.
std::optional<AgentScreen> screen(const json& item) {
    if (!item.is_object()) return std::nullopt;
    auto name = text(item, "name", textLimit), manufacturer = text(item, "manufacturer", textLimit);
    auto model = text(item, "model", textLimit), serial = text(item, "serial", textLimit);
    const auto frame = rect(item, "frame"), workArea = rect(item, "workArea");
    if (!name || !manufacturer || !model || !serial || !frame || !workArea) return std::nullopt;
    return AgentScreen{std::move(*name), std::move(*manufacturer), std::move(*model), std::move(*serial), *frame,
                       *workArea};
}

// The array under the key, each item read by `one`; none when it is missing, longer
// than the limit or holds one bad item.
template <typename Read>
auto listOf(const json& object, const char* key, std::size_t limit, Read one)
    -> std::optional<std::vector<typename std::invoke_result_t<Read, const json&>::value_type>> {
    // `one` returns an optional, and the type inside it becomes the element type of the list.
    // Order and duplicates are kept as sent.
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array() || found->size() > limit) return std::nullopt;
    std::vector<typename std::invoke_result_t<Read, const json&>::value_type> result;
    for (const auto& item : *found) {
        auto read = one(item);
        // A list with an item left out would look complete to the caller, so one bad item refuses
        // it all.
        if (!read) return std::nullopt;
        result.push_back(std::move(*read));
    }
    return result;
}

std::optional<std::vector<AgentWindow>> windows(const json& object) {
    return listOf(object, "windows", windowLimit, window);
}

std::optional<std::vector<AgentScreen>> screens(const json& object) {
    return listOf(object, "screens", screenLimit, screen);
}

// The command with the frame in whole pixels: the compositor places windows on the
// pixel grid.
json withFrame(json command, const Rect& frame) {
    // Each number is rounded by itself, halves away from zero: x 10.4 with width 20.4 becomes 10
    // and 20, and x -10.5 becomes -11.
    command["x"] = std::lround(frame.minX());
    command["y"] = std::lround(frame.minY());
    // A width of 0.3 would round to 0; the floor of 1 keeps the size from vanishing.
    command["width"] = std::max(1L, std::lround(frame.w()));
    command["height"] = std::max(1L, std::lround(frame.h()));
    return command;
}

// One message, checked whole.
std::optional<AgentMessage> messageOf(const json& object) {
    // Text that failed to parse arrives as a discarded value, which is no object, and so ends
    // here.
    if (!object.is_object()) return std::nullopt;
    const auto event = text(object, "event", textLimit);
    if (!event) return std::nullopt;
    if (*event == "hello") {
        auto all = windows(object);
        auto active = text(object, "active", idLimit);
        auto displays = screens(object);
        // All three parts are required, though either list and the active id may be empty.
        if (!all || !active || !displays) return std::nullopt;
        return Hello{std::move(*all), std::move(*active), std::move(*displays)};
    }
    if (*event == "window") {
        const auto found = object.find("window");
        if (found == object.end()) return std::nullopt;
        if (auto one = window(*found)) return WindowChanged{std::move(*one)};
        return std::nullopt;
    }
    if (*event == "closed" || *event == "active") {
        auto id = text(object, "id", idLimit);
        // An empty id passes for both events, unlike the id inside a window description.
        if (!id) return std::nullopt;
        if (*event == "closed") return WindowClosed{std::move(*id)};
        return ActiveChanged{std::move(*id)};
    }
    if (*event == "screens") {
        if (auto displays = screens(object)) return ScreensChanged{std::move(*displays)};
        return std::nullopt;
    }
    if (*event == "shortcutReady" || *event == "shortcut") {
        auto name = text(object, "name", textLimit);
        if (!name || name->empty()) return std::nullopt;
        // A press needs only its name; `registered` is read, and required, just for
        // "shortcutReady".
        if (*event == "shortcut") return ShortcutPressed{std::move(*name)};
        const auto registered = flag(object, "registered");
        if (!registered) return std::nullopt;
        return ShortcutReady{std::move(*name), *registered};
    }
    if (*event == "moveStarted" || *event == "moveStep" || *event == "moveFinished") {
        const auto x = number(object, "x"), y = number(object, "y");
        if (!x || !y) return std::nullopt;
        // The test above lets in three names only, so the last branch can only be "moveFinished".
        const auto stage = *event == "moveStarted" ? UserMove::Stage::started
                           : *event == "moveStep"  ? UserMove::Stage::stepped
                                                   : UserMove::Stage::finished;
        return UserMove{stage, Point{*x, *y}};
    }
    if (*event == "applied" || *event == "pong") {
        const auto seq = sequence(object);
        if (!seq) return std::nullopt;
        if (*event == "applied") return FrameApplied{*seq};
        return Pong{*seq};
    }
    // An unknown event gives none, just as a malformed one does, so callers cannot tell them
    // apart.
    return std::nullopt;
}

} // namespace

std::optional<AgentMessage> parseAgentMessage(std::string_view message) {
    if (message.size() > messageLimit) return std::nullopt;
    // The false turns off parse exceptions: bad JSON yields a discarded value, which `messageOf`
    // refuses.
    return messageOf(json::parse(message, nullptr, false));
}

std::vector<AgentMessage> parseAgentReport(std::string_view report) {
    // The byte limit covers the whole report, not each message in it; the count is checked after
    // parsing. Going over either gives an empty result, the same as a report with no usable
    // message.
    if (report.size() > messageLimit) return {};
    const json list = json::parse(report, nullptr, false);
    if (!list.is_array() || list.size() > reportLimit) return {};
    std::vector<AgentMessage> messages;
    // Messages keep their order, but a skipped one leaves no gap, so positions may differ from
    // those in the report.
    for (const auto& item : list)
        if (auto message = messageOf(item)) messages.push_back(std::move(*message));
    return messages;
}

std::string frameCommand(std::uint64_t seq, const std::string& window, const Rect& frame) {
    // `dump` escapes quotes and backslashes in the id, and throws if the text is not valid UTF-8;
    // the same holds for titles and names in the commands below.
    return withFrame({{"op", "frame"}, {"seq", seq}, {"id", window}}, frame).dump();
}

std::string panelCommand(const std::string& title, platform::Pid pid, const Rect& frame) {
    return withFrame({{"op", "panel"}, {"title", title}, {"pid", pid}}, frame).dump();
}

// Differs from `panelCommand` only in its "op"; both identify the window by title and process,
// having no id to send.
std::string windowCommand(const std::string& title, platform::Pid pid, const Rect& frame) {
    return withFrame({{"op", "window"}, {"title", title}, {"pid", pid}}, frame).dump();
}

// Each inner pair starts with a string, which makes the JSON library build an object here and not
// an array.
std::string pingCommand(std::uint64_t seq) { return json{{"op", "ping"}, {"seq", seq}}.dump(); }

std::string shortcutCommand(const std::string& name, const std::string& keys) {
    return json{{"op", "shortcut"}, {"name", name}, {"keys", keys}}.dump();
}

// Joins the commands as text without parsing or quoting them, so each must already be one complete
// JSON value, as the functions above return. No commands give "[]".
std::string commandList(const std::vector<std::string>& commands) {
    std::string list = "[";
    for (const auto& command : commands) {
        // A length over 1 means something already follows the bracket, so the first command gets
        // no comma before it.
        if (list.size() > 1) list += ',';
        list += command;
    }
    return list + "]";
}

} // namespace tessadex::wayland
