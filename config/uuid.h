#pragma once
// 128-bit identifiers: written as 36 upper-case characters, read in either case.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessadex {

class Uuid {
public:
    Uuid() = default; // the nil identifier
    static Uuid random();
    static std::optional<Uuid> parse(std::string_view text);
    std::string string() const;

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace tessadex
