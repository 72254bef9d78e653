#pragma once
// The connected displays as the desktop reports them.

#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::platform {

struct Screen {
    Rect frame;        // whole display, screen space (origin bottom left of the primary, y up)
    Rect visibleFrame; // the part windows may use, screen space
    std::string localizedName;
    // The system display number, by which capture finds the display; none for a
    // display the system gives no number.
    std::optional<std::uint32_t> displayNumber;
    // Whether the display identifies itself (built-in flag, vendor, model and serial).
    // One that does not is known by its name, so that two such displays stay apart.
    bool identified = true;
    bool builtin = false;
    std::uint32_t vendor = 0; // 0 where the display reports none
    std::uint32_t model = 0;
    std::uint32_t serial = 0;
};

class DisplayService {
public:
    virtual ~DisplayService() = default;
    // Connected displays, the primary first; may be empty.
    virtual std::vector<Screen> screens() const = 0;
};

} // namespace tessadex::platform
