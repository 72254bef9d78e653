/*
 * Makes random identifiers and converts them to and from hyphenated text, with parse and string
 * using the same byte order so that a written identifier reads back equal.
 */
#include "config/uuid.h"

#include <random>

namespace tessadex {

Uuid Uuid::random() {
    // Seeded once, on the first call; later calls carry on the same sequence.
    static std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    Uuid u;
    for (int half = 0; half < 2; ++half) {
        std::uint64_t bits = engine();
        for (int i = 0; i < 8; ++i)
            u.bytes_[static_cast<size_t>(half * 8 + i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    // Only the top four bits change: 0xAB becomes 0x4B.
    u.bytes_[6] = static_cast<std::uint8_t>((u.bytes_[6] & 0x0F) | 0x40); // version 4
    u.bytes_[8] = static_cast<std::uint8_t>((u.bytes_[8] & 0x3F) | 0x80); // RFC 4122 variant
    return u;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // The fixed length keeps the pairwise reads below in bounds: the groups hold 8, 4, 4, 4 and 12
    // digits, all even, so i + 1 stays under 36 and exactly 16 bytes are filled.
    if (text.size() != 36) return std::nullopt;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Uuid u;
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hex(text[i]), lo = hex(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes_[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return u;
}

std::string Uuid::string() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    char text[36];
    size_t at = 0;
    for (size_t i = 0; i < 16; ++i) {
        // i counts bytes, not characters: bytes 4, 6, 8 and 10 begin the later groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
        text[at++] = digits[bytes_[i] >> 4];
        text[at++] = digits[bytes_[i] & 0x0F];
    }
    return std::string(text, sizeof text);
}

} // namespace tessadex
