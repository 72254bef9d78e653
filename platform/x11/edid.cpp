/*
 * Turns raw EDID bytes into an Edid. The length, header and checksum tests come first, so the
 * fixed offsets read afterwards, for the identity and the name, lie inside the block; bytes past
 * the first 128 are ignored.
 */
#include "platform/x11/edid.h"

#include <array>
#include <cstddef>
#include <numeric>

namespace tessadex::x11 {

namespace {

constexpr std::size_t blockSize = 128;
constexpr std::array<std::uint8_t, 8> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// Four 18-byte descriptors; a display descriptor starts with three zero bytes and a tag.
constexpr std::array<std::size_t, 4> descriptors{54, 72, 90, 108};
constexpr std::uint8_t monitorNameTag = 0xFC;

// The name descriptor holds up to 13 printable ASCII characters, ended by a line
// feed and padded with spaces.
std::optional<std::string> monitorName(std::span<const std::uint8_t> block) {
    for (std::size_t offset : descriptors) {
        auto d = block.subspan(offset, 18);
        if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != monitorNameTag) continue;
        std::string name;
        for (std::size_t i = 5; i < 18 && d[i] != 0x0A; ++i) {
            // An unprintable byte gives up the name altogether, while a blank one lets the search
            // go on to the next descriptor.
            if (d[i] < 0x20 || d[i] > 0x7E) return std::nullopt;
            name += static_cast<char>(d[i]);
        }
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

} // namespace

std::optional<Edid> parseEdid(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < blockSize) return std::nullopt;
    auto block = bytes.first(blockSize);
    if (!std::equal(header.begin(), header.end(), block.begin())) return std::nullopt;
    // The sum takes in the checksum byte itself, so a valid block totals a multiple of 256.
    const unsigned sum = std::accumulate(block.begin(), block.end(), 0u);
    if (sum % 256 != 0) return std::nullopt;
    Edid edid;
    // High byte first here, low byte first in the fields below: 0x12, 0x34 gives vendor 0x1234 but
    // model 0x3412.
    edid.vendor = static_cast<std::uint32_t>(block[8] << 8 | block[9]);
    edid.model = static_cast<std::uint32_t>(block[10] | block[11] << 8);
    // Widened before shifting: a top byte of 0x80 or more would not fit a signed int.
    edid.serial = static_cast<std::uint32_t>(block[12]) | static_cast<std::uint32_t>(block[13]) << 8 |
                  static_cast<std::uint32_t>(block[14]) << 16 | static_cast<std::uint32_t>(block[15]) << 24;
    edid.name = monitorName(block);
    return edid;
}

} // namespace tessadex::x11
