#pragma once
// Window properties set by other clients, read defensively: every read is bounded
// in size, and a value of the wrong type or format, too short, or (for text)
// truncated by the bound or not valid UTF-8 reads as none. A list of numbers longer
// than expected keeps its leading items, as window managers append their own
// (xfwm4 writes _NET_ACTIVE_WINDOW with two).

#include "platform/x11/connection.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessadex::x11 {

// A property as the server returned it.
struct PropertyValue {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0; // 8, 16 or 32 bits per item
    std::vector<std::uint8_t> bytes;
    bool truncated = false; // longer than the bound of the read
};

// Pure checks, one per kind of value.
bool isValidUtf8(std::string_view text);
// 32-bit items of the type, at least minCount of them; only the first maxCount of a
// longer value.
std::optional<std::vector<std::uint32_t>> asCardinals(const PropertyValue& value, xcb_atom_t type, std::size_t minCount,
                                                      std::size_t maxCount);
// Names the server holds as bytes (atoms, outputs) as UTF-8: kept when they are valid
// UTF-8, read as Latin-1 otherwise.
std::string textFromBytes(std::string_view bytes);
// Latin-1 text (STRING), converted to UTF-8.
std::optional<std::string> asLatin1(const PropertyValue& value);
// WM_CLASS: instance and class, two Latin-1 strings each ending in NUL.
std::optional<std::pair<std::string, std::string>> asWmClass(const PropertyValue& value);

// Bounded property reads through a connection.
class Properties {
public:
    explicit Properties(Connection& connection) : connection_(connection) {}

    // At most maxBytes of the property; none when the window is missing, a value of
    // type None when the property is.
    std::optional<PropertyValue> read(xcb_window_t window, xcb_atom_t property, std::size_t maxBytes);
    // Several reads asked together, answered in the order asked: one round trip.
    struct Request {
        xcb_window_t window;
        xcb_atom_t property;
        std::size_t maxBytes;
    };
    std::vector<std::optional<PropertyValue>> read(const std::vector<Request>& requests);

    std::optional<std::vector<std::uint32_t>> cardinals(xcb_window_t window, std::string_view property, xcb_atom_t type,
                                                        std::size_t minCount, std::size_t maxCount);
    std::optional<std::uint32_t> cardinal(xcb_window_t window, std::string_view property, xcb_atom_t type);
    // A window named by a WINDOW property; none for a missing property or window 0.
    std::optional<xcb_window_t> window(xcb_window_t window, std::string_view property);
    // A list of atoms; empty when absent or malformed, none when the window is missing.
    std::optional<std::vector<xcb_atom_t>> atoms(xcb_window_t window, std::string_view property);
    std::optional<std::pair<std::string, std::string>> wmClass(xcb_window_t window);

    // Bounds: lists of windows or atoms are read up to this many items; longer texts
    // are not believed.
    static constexpr std::size_t maxListItems = 4096;
    static constexpr std::size_t maxTextBytes = 4096;

private:
    Connection& connection_;
};

} // namespace tessadex::x11
