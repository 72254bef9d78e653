#pragma once
// The program's commands: the value that every way of asking makes, and the words a
// script sends the running program ("tessadex move 2") parsed strictly into one, with
// the one-line form they travel in over the program's local socket (a JSON array of
// the words, so that a layout name may hold spaces). The same parser reads the
// command line and the socket, so a command the command line accepts is never
// refused by the program, and the reverse.

#include "settings/settings_tab.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessadex::control {

// What the program is asked to do, as a value: the shortcuts, the tray menu and the
// socket all make these, and one executor runs them.
struct Command {
    enum class Kind {
        move,
        fill,
        arrange,
        share,
        stopShare,
        restore,
        nextZone,
        previousZone,
        snapAll,
        layout,
        layoutFromWindows,
        drag,
        reload,
        settings,
        status,
    };
    Kind kind = Kind::status;
    int zone = 0; // move, share: from 1
    // layout --display; share: a zone of that display rather than the active one's
    std::optional<std::string> displayKey{};
    std::string layout{};                  // layout: a name, "default" or "off"; from windows: the new name
    std::optional<std::string> layoutId{}; // layout: chosen by its id, as the menu does (names may repeat)
    bool on = false;                       // drag
    bool toggle = false;                   // share: stop when that very zone is shared now (shortcut, menu)
    std::optional<SettingsTab> tab{};      // settings
    bool json = false;                     // status --json
    bool operator==(const Command&) const = default;
};

// Whether a first command-line word names a command rather than an option.
bool isCommand(std::string_view word);

// The command, or what is wrong with the words, in a sentence for the user.
std::variant<Command, std::string> parse(const std::vector<std::string>& words);

// The socket's request line for the words, without its newline.
std::string requestLine(const std::vector<std::string>& words);
// The words of a request line; none when it is not an array of at most a few strings.
std::optional<std::vector<std::string>> requestWords(std::string_view line);

// A request line starts so, which no other request of the socket does.
inline constexpr char requestLineStart = '[';

} // namespace tessadex::control
