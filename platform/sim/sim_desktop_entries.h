#pragma once
// Simulated installed applications: the list a test sets.

#include "platform/desktop_entries.h"

#include <vector>

namespace tessadex::sim {

class SimDesktopEntries : public platform::DesktopEntryService {
public:
    std::vector<platform::DesktopEntry> applications() const override { return entries; }

    std::vector<platform::DesktopEntry> entries;
};

} // namespace tessadex::sim
