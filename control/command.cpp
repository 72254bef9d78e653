/*
 * Turns the words of a command into a checked Command value or a sentence saying what is wrong,
 * and packs words into a one-line JSON array and back. The first word is looked up in a table to
 * pick the kind, and the kind decides which arguments may follow; layout has a parser of its own.
 * For a received line requestWords comes first and checks only its shape, then parse judges the
 * words. Nothing here carries out a command or keeps state between calls.
 */
#include "control/command.h"

#include "config/config_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace tessadex::control {

namespace {

struct Name {
    std::string_view word;
    Command::Kind kind;
};

// layoutFromWindows has no word here, as it is reached through layout --from-windows. The array
// size must equal the number of rows: a larger one adds an entry with an empty word, which an
// empty first word would then match.
constexpr std::array<Name, 14> names{{
    {"move", Command::Kind::move},
    {"fill", Command::Kind::fill},
    {"arrange", Command::Kind::arrange},
    {"share", Command::Kind::share},
    {"stop-share", Command::Kind::stopShare},
    {"restore", Command::Kind::restore},
    {"next-zone", Command::Kind::nextZone},
    {"previous-zone", Command::Kind::previousZone},
    {"snap-all", Command::Kind::snapAll},
    {"layout", Command::Kind::layout},
    {"drag", Command::Kind::drag},
    {"reload", Command::Kind::reload},
    {"settings", Command::Kind::settings},
    {"status", Command::Kind::status},
}};

// The position found in this list is handed to tabAt, so the order must match the one tabAt counts
// in.
constexpr std::array<std::string_view, 4> tabNames{"layouts", "displays", "rules", "general"};

// More than any command takes, few enough that a request stays small.
constexpr std::size_t wordLimit = 8;
constexpr int highestZone = static_cast<int>(ConfigJSON::Limits::zonesPerLayout);

std::optional<Command::Kind> commandNamed(std::string_view word) {
    const auto found = std::find_if(names.begin(), names.end(), [&](const Name& n) { return n.word == word; });
    return found == names.end() ? std::nullopt : std::optional(found->kind);
}

// Plain decimal digits only: no sign, no spaces, nothing after.
std::optional<int> zoneNumber(const std::string& word) {
    // Four digits at most keep from_chars well inside int, so its result needs no check. Leading
    // zeros pass, so "007" reads as 7, while "0" fails the range test below.
    if (word.empty() || word.size() > 4 ||
        !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    if (value < 1 || value > highestZone) return std::nullopt;
    return value;
}

// Takes args by value because it strips the option it recognises, leaving just the name for the
// shared checks at the end. The two options cannot be combined: in "--display K --from-windows N"
// two words remain after the key, and the count check refuses them.
std::variant<Command, std::string> parseLayout(std::vector<std::string> args) {
    Command request{.kind = Command::Kind::layout};
    if (!args.empty() && args[0] == "--from-windows") {
        if (args.size() != 2) return std::string("layout --from-windows takes the new layout's name");
        request.kind = Command::Kind::layoutFromWindows;
        args.erase(args.begin());
    } else if (!args.empty() && args[0] == "--display") {
        if (args.size() < 2 || args[1].empty()) return std::string("layout --display takes a display key");
        request.displayKey = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 1)
        return std::string("layout takes one layout name, default or off (quote a name that holds spaces)");
    if (args[0].empty()) return std::string("a layout name cannot be empty");
    // Catches a misspelt option standing alone, such as "--form-windows", which would otherwise be
    // taken as a name. A layout whose name starts with two dashes therefore cannot be named here.
    if (args[0].starts_with("--")) return "layout has no option " + args[0];
    request.layout = args[0];
    return request;
}

} // namespace

bool isCommand(std::string_view word) { return commandNamed(word).has_value(); }

std::variant<Command, std::string> parse(const std::vector<std::string>& words) {
    if (words.empty()) return std::string("no command given");
    const auto kind = commandNamed(words[0]);
    if (!kind) return "unknown command " + words[0];
    const std::vector<std::string> args(words.begin() + 1, words.end());
    const std::string& name = words[0];
    Command request{.kind = *kind};
    switch (*kind) {
    case Command::Kind::move:
    case Command::Kind::share:
        if (args.size() != 1) return name + " takes one zone number";
        if (const auto zone = zoneNumber(args[0]))
            request.zone = *zone;
        else
            return name + ": " + args[0] + " is not a zone number from 1 to " + std::to_string(highestZone);
        return request;
    case Command::Kind::layout:
        return parseLayout(args);
    case Command::Kind::drag:
        if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return std::string("drag takes on or off");
        request.on = args[0] == "on";
        return request;
    case Command::Kind::settings:
        if (args.size() > 1) return std::string("settings takes at most one tab");
        if (args.size() == 1) {
            const auto found = std::find(tabNames.begin(), tabNames.end(), args[0]);
            if (found == tabNames.end())
                return "settings has no tab " + args[0] + " (layouts, displays, rules, general)";
            request.tab = tabAt(static_cast<std::size_t>(found - tabNames.begin()));
        }
        return request;
    case Command::Kind::status:
        if (args.size() > 1 || (args.size() == 1 && args[0] != "--json"))
            return std::string("status takes only --json");
        request.json = args.size() == 1;
        return request;
    default:
        if (!args.empty()) return name + " takes no arguments";
        return request;
    }
}

std::string requestLine(const std::vector<std::string>& words) {
    // Bytes that are not UTF-8 become U+FFFD: the line must be valid JSON.
    return nlohmann::json(words).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<std::string>> requestWords(std::string_view line) {
    if (line.empty() || line.front() != requestLineStart) return std::nullopt;
    // With exceptions turned off, bad JSON comes back as a discarded value; text after the closing
    // bracket counts as bad too.
    const auto json = nlohmann::json::parse(line, nullptr, false);
    // An empty array passes and yields no words, which parse answers with "no command given".
    if (json.is_discarded() || !json.is_array() || json.size() > wordLimit) return std::nullopt;
    std::vector<std::string> words;
    for (const auto& word : json) {
        if (!word.is_string()) return std::nullopt;
        words.push_back(word.get<std::string>());
    }
    return words;
}

} // namespace tessadex::control
