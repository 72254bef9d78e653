/*
 * Keeps a desktop entry that starts a program at login. registerItem() writes entryText(), whose
 * Exec value execValueArgument builds in three steps: percent signs are doubled, the argument is
 * quoted if needed, and the result is escaped as a string value. enabled() judges by the file on
 * disk: desktopEntryKeys picks out the keys, execArguments splits Exec, and the first argument
 * must name the same file as program_. unregisterItem() deletes the file.
 */
#include "platform/posix/xdg_autostart.h"

#include <string_view>
#include <system_error>

namespace tessadex::platform {

namespace {

// Characters that make an argument need quotes.
constexpr std::string_view reservedCharacters = " \t\n\"'\\><~|&;$*?#()`";
// Characters escaped with a backslash inside quotes.
constexpr std::string_view quotedEscapes = "\"`$\\";

// The escapes of a string value, applied after quoting.
std::string escapeStringValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    // Leading spaces would be taken for the space around "=".
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

std::string unescapeStringValue(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // An unknown escape keeps both characters, so \$ comes out unchanged and still reads
            // as a quoting escape.
            out += '\\', out += text[i];
        }
    }
    return out;
}

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // With "  a b " first is 2 and the last non-blank is at 4, so 3 characters are kept.
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool samePath(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    // equivalent compares the files themselves, so a symlink to the program matches; if it reports
    // an error, the paths are compared as written.
    const bool same = std::filesystem::equivalent(a, b, ec);
    return ec ? a == b : same;
}

} // namespace

std::string execValueArgument(const std::string& argument) {
    // A literal percent sign would start a field code.
    std::string text;
    for (const char c : argument) {
        text += c;
        if (c == '%') text += '%';
    }
    // An empty argument is quoted too, since unquoted it would vanish from the command line.
    if (!text.empty() && text.find_first_of(reservedCharacters) == std::string::npos) return escapeStringValue(text);
    // The path /opt/my $x becomes "/opt/my \$x" here, and the string escapes then double the
    // backslash: "/opt/my \\$x".
    std::string quoted = "\"";
    for (const char c : text) {
        if (quotedEscapes.find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return escapeStringValue(quoted);
}

// Quoted and plain stretches join until a blank: a"b c" d gives "ab c" and "d". inArgument, not
// the length of current, marks an argument as begun, so "" still counts as one.
std::optional<std::vector<std::string>> execArguments(const std::string& value) {
    const std::string text = unescapeStringValue(value);
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A quoted argument runs to the next unescaped quote.
            inArgument = true;
            // Ends with i on the closing quote, which the outer loop then steps past.
            for (++i;; ++i) {
                if (i == text.size()) return std::nullopt;
                if (text[i] == '"') break;
                if (text[i] == '\\' && i + 1 < text.size() && quotedEscapes.find(text[i + 1]) != std::string_view::npos)
                    ++i;
                current += text[i];
            }
        } else if (c == ' ' || c == '\t') {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(current);
    // Field codes are read after unquoting: "%%" is a literal percent sign.
    for (auto& argument : arguments) {
        // Searching on from at + 1 spares the percent sign just kept: four in a row become two,
        // not one.
        for (auto at = argument.find("%%"); at != std::string::npos; at = argument.find("%%", at + 1))
            argument.erase(at, 1);
    }
    return arguments;
}

std::map<std::string, std::string> desktopEntryKeys(const std::string& text) {
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Keys before this group or under another, such as a desktop action, are skipped.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos) continue;
        // The first of a key counts; a desktop entry must not repeat one.
        keys.emplace(std::string(trimmed(line.substr(0, equals))),
                     unescapeStringValue(trimmed(line.substr(equals + 1))));
    }
    return keys;
}

// files must outlive this object, which keeps a reference to it; the entry's path is fixed here
// and not looked up again.
XdgAutostart::XdgAutostart(FileService& files, std::filesystem::path program)
    : files_(files), program_(std::move(program)),
      entry_(files.applicationSupportFolder().value_or(files.homeFolder() / ".config") / "autostart" / fileName) {}

std::string XdgAutostart::entryText() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tessadex\n"
           "Comment=Moves windows into zones\n"
           "Exec=" +
           execValueArgument(program_.string()) + "\n";
}

bool XdgAutostart::enabled() const {
    const auto read = files_.read(entry_, settingsFileBytes);
    if (!read.data) return false;
    const auto keys = desktopEntryKeys(*read.data);
    if (const auto hidden = keys.find("Hidden"); hidden != keys.end() && hidden->second == "true") return false;
    const auto exec = keys.find("Exec");
    if (exec == keys.end()) return false;
    const auto arguments = execArguments(exec->second);
    // Later arguments are not compared, so options added after the program leave it enabled.
    return arguments && !arguments->empty() && samePath(arguments->front(), program_);
}

FileError XdgAutostart::registerItem() {
    // The folder has to exist before the file can be written; a failure here ends the call with
    // nothing written.
    if (auto error = files_.createFolder(entry_.parent_path())) return error;
    return files_.writeAtomically(entry_, entryText());
}

FileError XdgAutostart::unregisterItem() {
    std::error_code ec;
    // remove sets no error for a file that is already absent, so unregistering twice succeeds.
    std::filesystem::remove(entry_, ec);
    if (ec) return "cannot remove " + entry_.string() + ": " + ec.message();
    return std::nullopt;
}

} // namespace tessadex::platform
