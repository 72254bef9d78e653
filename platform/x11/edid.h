#pragma once
// The identity a monitor reports in its EDID block: manufacturer, product, serial
// number and the monitor's own name.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tessadex::x11 {

struct Edid {
    std::uint32_t vendor = 0; // the three-letter manufacturer id as its 16-bit code
    std::uint32_t model = 0;  // product code
    std::uint32_t serial = 0; // serial number, 0 when the monitor reports none
    std::optional<std::string> name;
};

// None unless the bytes start with a whole, well-formed base block (header and checksum).
std::optional<Edid> parseEdid(std::span<const std::uint8_t> bytes);

} // namespace tessadex::x11
