#pragma once
// The applications installed on the desktop, as their desktop entries describe
// them: what the applications chooser lists and where a rule's icon comes from.

#include <string>
#include <vector>

namespace tessadex::platform {

struct DesktopEntry {
    std::string id;            // the desktop-file id, such as "debian-xterm.desktop"
    std::string applicationID; // what a running window of the application reports
    std::string name;
    std::string icon; // an icon-theme name or an absolute path; empty when none
    bool operator==(const DesktopEntry&) const = default;
};

class DesktopEntryService {
public:
    virtual ~DesktopEntryService() = default;
    // Applications a user may pick, sorted by name: entries that cannot be read or
    // have no name are left out, and so are those marked to be shown nowhere.
    virtual std::vector<DesktopEntry> applications() const = 0;
};

} // namespace tessadex::platform
