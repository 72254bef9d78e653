// Installed applications read from a folder of sample desktop entries: a user
// folder over a system one, with entries that are broken, hidden, not for display
// or not applications among them.

#include "platform/qt/xdg_desktop_entries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::qt {
namespace {

using platform::DesktopEntry;

// Checks how an ordered list of folders becomes one list of applications, against sample files and
// the process environment. Earlier folders win: the first usable or hidden entry for an id
// decides, while an unusable one lets a later folder serve it. The tests look at the merged list,
// at the verdict on single files, at the identifier derived from a command line and at the choice
// of folders. The last of these changes environment variables for the whole process and puts them
// back.
const std::filesystem::path samples = DESKTOP_ENTRY_SAMPLES;

TEST(XdgDesktopEntries, ListsUsableShownApplicationsByNameWithTheirIdentifiers) {
    // The order of the folders is their precedence. The third does not exist and must add nothing,
    // without failing the rest.
    const XdgDesktopEntries entries(
        {samples / "home/applications", samples / "system/applications", samples / "no-such-folder/applications"});
    // The comparison includes order, which is by name with capitals first: "Unterminated" comes
    // before "plain". Where no other identifier is found, the id without ".desktop" serves, as in
    // the last two rows.
    const std::vector<DesktopEntry> expected{
        {"badicon.desktop", "Tool", "Broken Icon", "no-such-icon-anywhere"},
        {"editor.desktop", "Gedit", "Editor", "accessories-text-editor"},
        {"kde-terminal.desktop", "Konsole", "Konsole", "utilities-terminal"},
        // The user's entry of that id has no name: the system's serves.
        {"noname.desktop", "Named-below", "Named Below", ""},
        {"unterminated.desktop", "unterminated", "Unterminated", ""},
        {"plain.desktop", "plain", "plain", ""},
    };
    EXPECT_EQ(entries.applications(), expected);
}

TEST(XdgDesktopEntries, AnEntryHiddenOrNotForDisplayHidesTheSameIdInLaterFolders) {
    // The control case: with the system folder alone, Viewer and Old Editor are listed, so their
    // absence below is the work of the user's folder.
    const XdgDesktopEntries systemOnly({samples / "system/applications"});
    std::vector<std::string> names;
    for (const auto& entry : systemOnly.applications()) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Named Below", "Old Editor", "Viewer", "plain"}));

    const XdgDesktopEntries both({samples / "home/applications", samples / "system/applications"});
    for (const auto& entry : both.applications()) {
        EXPECT_NE(entry.name, "Viewer") << "deleted by the user's Hidden entry";
        EXPECT_NE(entry.name, "Old Editor") << "replaced by the user's entry";
        EXPECT_NE(entry.name, "Settings Helper") << "NoDisplay";
    }
}

TEST(XdgDesktopEntries, ReadingOneEntryTellsUnusableFromHiddenFromShown) {
    struct Row {
        const char* file;
        XdgDesktopEntries::Verdict verdict;
    };
    // The difference matters when folders are merged: noname.desktop is unusable here, so the
    // system's "Named Below" is listed, while viewer.desktop is hidden and takes the system's
    // Viewer away.
    const Row rows[] = {
        {"broken.desktop", XdgDesktopEntries::Verdict::unusable},
        {"noname.desktop", XdgDesktopEntries::Verdict::unusable},
        {"link.desktop", XdgDesktopEntries::Verdict::unusable},
        {"badutf8.desktop", XdgDesktopEntries::Verdict::unusable},
        {"missing.desktop", XdgDesktopEntries::Verdict::unusable},
        {"viewer.desktop", XdgDesktopEntries::Verdict::hidden},
        {"settings-helper.desktop", XdgDesktopEntries::Verdict::hidden},
        {"editor.desktop", XdgDesktopEntries::Verdict::shown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(XdgDesktopEntries::read(samples / "home/applications" / row.file, row.file).verdict, row.verdict);
    }
}

TEST(XdgDesktopEntries, WithoutStartupWMClassTheIdentifierIsTheProgramCapitalised) {
    struct Row {
        const char* exec;
        const char* expected;
    };
    // The program is the last part of the path, with only its first letter raised:
    // /usr/bin/firefox-esr gives Firefox-esr. Quotes keep a path with spaces together, and env
    // with its assignments is passed over to reach inkscape. With no program to find, as for a
    // lone %U or an unclosed quote, the id without its suffix is used as it stands.
    const Row rows[] = {
        {"gedit %U", "Gedit"},
        {"/usr/bin/firefox-esr --new-window %u", "Firefox-esr"},
        {"\"/opt/My Tool/bin/tool\" --start", "Tool"},
        {"env GDK_BACKEND=x11 LANG=C inkscape %F", "Inkscape"},
        {"Xterm", "Xterm"},
        {"", "sample"},
        {"%U", "sample"},
        {"\"unterminated", "sample"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.exec);
        EXPECT_EQ(XdgDesktopEntries::identifierFromExec(row.exec, "sample.desktop"), row.expected);
    }
}

TEST(XdgDesktopEntries, StandardFoldersFollowTheEnvironmentWithItsDefaults) {
    struct Row {
        const char* dataHome;
        const char* dataDirs;
        std::vector<std::filesystem::path> expected;
    };
    // A null pointer means the variable is unset. Relative paths are dropped: a relative data home
    // falls back to the default under HOME, while "relative:/c" keeps just /c and does not bring
    // the default system folders back.
    const Row rows[] = {
        {"/home/u/data", "/a:/b/", {"/home/u/data/applications", "/a/applications", "/b/applications"}},
        {nullptr,
         nullptr,
         {"/home/u/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
        {"relative", "relative:/c", {"/home/u/.local/share/applications", "/c/applications"}},
    };
    // Copies the text, since the pointer from getenv may not survive a later setenv. No value
    // stands for unset, which is not the same as empty.
    const auto keep = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    // Also sets up each row below, since it can both set and unset a variable.
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    // Saved before HOME is changed; later, the test's own values would be saved instead.
    const auto home = keep("HOME"), dataHome = keep("XDG_DATA_HOME"), dataDirs = keep("XDG_DATA_DIRS");
    ::setenv("HOME", "/home/u", 1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dataHome ? row.dataHome : "unset");
        restore("XDG_DATA_HOME", row.dataHome ? std::optional<std::string>(row.dataHome) : std::nullopt);
        restore("XDG_DATA_DIRS", row.dataDirs ? std::optional<std::string>(row.dataDirs) : std::nullopt);
        // EXPECT, not ASSERT, so a mismatch does not leave the test before the variables are
        // restored.
        EXPECT_EQ(XdgDesktopEntries::standardFolders(), row.expected);
    }
    restore("HOME", home);
    restore("XDG_DATA_HOME", dataHome);
    restore("XDG_DATA_DIRS", dataDirs);
}

} // namespace
} // namespace tessadex::qt
