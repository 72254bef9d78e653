#pragma once
// Installed applications from the XDG desktop entries: the "*.desktop" files under
// $XDG_DATA_HOME/applications and each $XDG_DATA_DIRS/*/applications, read with
// GLib's key-file parser.
//
// An application's identifier is what the window manager reports for its windows,
// the class of WM_CLASS, which app rules match: the entry's StartupWMClass where it
// has one; otherwise the program its Exec starts, with the first letter in upper
// case (the class GTK and the X toolkits give a program's windows by default);
// without Exec, the desktop-file id less ".desktop".

#include "platform/desktop_entries.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::qt {

class XdgDesktopEntries : public platform::DesktopEntryService {
public:
    // Folders searched first to last: an entry hides one with the same desktop-file
    // id in a later folder, whether or not it is shown itself.
    explicit XdgDesktopEntries(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)) {}

    // The "applications" folders of $XDG_DATA_HOME (default ~/.local/share) and of
    // $XDG_DATA_DIRS (default /usr/local/share:/usr/share), in that order.
    static std::vector<std::filesystem::path> standardFolders();

    std::vector<platform::DesktopEntry> applications() const override;

    enum class Verdict { unusable, hidden, shown };
    struct Reading {
        Verdict verdict = Verdict::unusable;
        platform::DesktopEntry entry;
    };
    // Reads one entry file. Unusable: unreadable, malformed, not an application or
    // without a name. Hidden: marked Hidden (deleted) or NoDisplay.
    static Reading read(const std::filesystem::path& file, const std::string& id);
    // The identifier of an application whose entry has no StartupWMClass.
    static std::string identifierFromExec(const std::string& exec, const std::string& id);

private:
    std::vector<std::filesystem::path> folders_;
};

} // namespace tessadex::qt
