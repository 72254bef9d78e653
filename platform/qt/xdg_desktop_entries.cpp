/*
 * Builds one name-sorted list of installed applications from folders of ".desktop" files.
 * applications() walks the folders in order, derives an id from each file's relative path and
 * passes both to read(), which parses the file and turns to identifierFromExec() when the entry
 * gives no window class. A set of ids already claimed carries the precedence of earlier folders
 * into later ones. Failures are not reported: GLib gets null error pointers, so a bad value reads
 * as empty or false and a bad file as an unusable reading.
 */
#include "platform/qt/xdg_desktop_entries.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

namespace tessadex::qt {

namespace {

constexpr const char* group = "Desktop Entry";
constexpr std::string_view suffix = ".desktop";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};
using Text = std::unique_ptr<gchar, GFree>;

// Takes ownership of a string GLib allocated and frees it on return. Null becomes an empty string,
// so callers see a missing key and an empty value alike.
std::string take(gchar* text) {
    const Text owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

bool flag(GKeyFile* file, const char* key) {
    // A missing or malformed value reads as false.
    return g_key_file_get_boolean(file, group, key, nullptr) == TRUE;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::vector<std::filesystem::path> XdgDesktopEntries::standardFolders() {
    std::vector<std::filesystem::path> folders;
    // Relative paths are invalid in these variables and are ignored.
    std::filesystem::path home = environment("XDG_DATA_HOME");
    // HOME counts only when XDG_DATA_HOME is unset or relative. If HOME is relative too, the
    // result fails the next check and no user folder is listed.
    if (!home.is_absolute() && !environment("HOME").empty())
        home = std::filesystem::path(environment("HOME")) / ".local/share";
    if (home.is_absolute()) folders.push_back(home / "applications");
    std::string dirs = environment("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::istringstream list(dirs);
    // An empty piece, as in "/a::/b", is not an absolute path and is dropped like a relative one.
    for (std::string dir; std::getline(list, dir, ':');) {
        if (std::filesystem::path(dir).is_absolute()) folders.push_back(std::filesystem::path(dir) / "applications");
    }
    return folders;
}

// With "env LANG=C /usr/bin/viewer %U", "env" and "LANG=C" are skipped, the path is cut to
// "viewer", and the result is "Viewer".
std::string XdgDesktopEntries::identifierFromExec(const std::string& exec, const std::string& id) {
    gchar** argv = nullptr;
    std::string program;
    // Parsing fails on an empty command or an unclosed quote; the program then stays empty and the
    // id is used below.
    if (g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr)) {
        for (gchar** arg = argv; *arg; ++arg) {
            const std::string_view word = *arg;
            // "env NAME=value … program": the program is the first other word.
            if ((arg == argv && word == "env") || (arg != argv && word.find('=') != std::string_view::npos)) continue;
            program = std::filesystem::path(word).filename().string();
            break;
        }
        g_strfreev(argv);
    }
    // A leading '%' is a field code such as %U standing where the program should be. In that case
    // "kde-app.desktop" yields "kde-app".
    if (program.empty() || program.front() == '%')
        return id.ends_with(suffix) ? id.substr(0, id.size() - suffix.size()) : id;
    // toupper is undefined for negative values, which a non-ASCII byte has where char is signed,
    // hence the cast to unsigned char.
    program.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(program.front())));
    return program;
}

XdgDesktopEntries::Reading XdgDesktopEntries::read(const std::filesystem::path& file, const std::string& id) {
    const std::unique_ptr<GKeyFile, KeyFileFree> keys(g_key_file_new());
    if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr) ||
        !g_key_file_has_group(keys.get(), group))
        return {};
    if (take(g_key_file_get_string(keys.get(), group, "Type", nullptr)) != "Application") return {};
    Reading reading;
    reading.entry.id = id;
    // The null locale asks for the name in the current locale, so the final sort order can change
    // with the user's language.
    reading.entry.name = take(g_key_file_get_locale_string(keys.get(), group, "Name", nullptr, nullptr));
    if (reading.entry.name.empty()) return {};
    reading.entry.icon = take(g_key_file_get_string(keys.get(), group, "Icon", nullptr));
    reading.entry.applicationID = take(g_key_file_get_string(keys.get(), group, "StartupWMClass", nullptr));
    if (reading.entry.applicationID.empty())
        reading.entry.applicationID =
            identifierFromExec(take(g_key_file_get_string(keys.get(), group, "Exec", nullptr)), id);
    reading.verdict = flag(keys.get(), "Hidden") || flag(keys.get(), "NoDisplay") ? Verdict::hidden : Verdict::shown;
    return reading;
}

std::vector<platform::DesktopEntry> XdgDesktopEntries::applications() const {
    std::vector<platform::DesktopEntry> shown;
    // Ids claimed so far, by hidden entries as well as shown ones.
    std::set<std::string> taken;
    for (const auto& folder : folders_) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        // Files in a folder in name order, so that the result does not depend on the
        // file system's order.
        std::vector<std::filesystem::path> files;
        // A missing folder sets the error at construction, so the loop body never runs. An error
        // midway ends the walk but keeps the files found so far.
        for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
            const auto& path = walk->path();
            // A separate error code keeps a file whose type cannot be read from ending the whole
            // walk.
            std::error_code typeError;
            if (path.extension() == suffix && walk->is_regular_file(typeError)) files.push_back(path);
        }
        std::sort(files.begin(), files.end());
        for (const auto& path : files) {
            // The id of "applications/kde/app.desktop" is "kde-app.desktop".
            std::string id = path.lexically_relative(folder).string();
            // Two files of one folder can get the same id: "a/b.desktop" and "a-b.desktop" both
            // give "a-b.desktop", and the first in sorted order wins.
            std::replace(id.begin(), id.end(), '/', '-');
            if (taken.contains(id)) continue;
            const Reading reading = read(path, id);
            if (reading.verdict == Verdict::unusable) continue; // a later folder's entry of that id may still serve
            // Claimed before the verdict is looked at, so a hidden entry in the user's folder
            // suppresses the system-wide one.
            taken.insert(id);
            if (reading.verdict == Verdict::shown) shown.push_back(reading.entry);
        }
    }
    // Names compare byte by byte, so "Zoo" sorts before "apple"; entries with equal names keep
    // their folder order.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const platform::DesktopEntry& a, const platform::DesktopEntry& b) { return a.name < b.name; });
    return shown;
}

} // namespace tessadex::qt
