#pragma once
// A monitor's EDID base block as tests need one: header, identity, an optional
// name descriptor and the checksum.

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace tessadex::x11 {

inline std::vector<std::uint8_t> edidBlock(const std::string& manufacturer, std::uint16_t product, std::uint32_t serial,
                                           const std::string& name) {
    std::vector<std::uint8_t> block(128, 0);
    const std::array<std::uint8_t, 8> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(header.begin(), header.end(), block.begin());
    // Three letters of five bits each, 'A' = 1.
    const unsigned id = unsigned(manufacturer[0] - 'A' + 1) << 10 | unsigned(manufacturer[1] - 'A' + 1) << 5 |
                        unsigned(manufacturer[2] - 'A' + 1);
    block[8] = std::uint8_t(id >> 8);
    block[9] = std::uint8_t(id & 0xFF);
    block[10] = std::uint8_t(product & 0xFF);
    block[11] = std::uint8_t(product >> 8);
    for (int i = 0; i < 4; ++i) block[12 + std::size_t(i)] = std::uint8_t(serial >> (8 * i));
    if (!name.empty()) {
        // The second descriptor holds the name, ended by a line feed, padded with spaces.
        std::uint8_t* d = &block[72];
        d[3] = 0xFC;
        for (std::size_t i = 0; i < 13; ++i)
            d[5 + i] = i < name.size() ? std::uint8_t(name[i]) : i == name.size() ? 0x0A : 0x20;
    }
    block[127] = std::uint8_t(256 - std::accumulate(block.begin(), block.end() - 1, 0u) % 256);
    return block;
}

} // namespace tessadex::x11
