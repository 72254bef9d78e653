#pragma once
// The connected displays as the desktop reports them. Rectangles and points here and
// in every other part of the facade are in the desktop's one global space: pixels,
// origin at its top left, y down (X's root window; a Wayland compositor's layout).

#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::platform {

struct Screen {
    Rect frame;        // the whole display
    Rect visibleFrame; // the part windows may use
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
    bool operator==(const Screen&) const = default;
};

class DisplayService {
public:
    virtual ~DisplayService() = default;
    // Connected displays, the primary first; may be empty.
    virtual std::vector<Screen> screens() const = 0;
};

} // namespace tessadex::platform
