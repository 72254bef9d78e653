#pragma once
// The JSON form of the configuration: decoding yields a whole record or an error
// with a reason, never part of a record; encoding writes sorted keys, pretty-printed,
// with numbers that read back to the same 64-bit values.

#include "config/model.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace tessadex::ConfigJSON {

// Beyond any of these a file is undecodable, so that no file can make the start
// slow or large. Real files stay far below them: a few kilobytes, a dozen layouts.
// What the program writes for a configuration at every count limit, with names of
// ordinary length, stays under a quarter of the file limit. Strings hold every name an
// X window can report (4 KiB of Latin-1 is 8 KiB of UTF-8).
namespace Limits {
inline constexpr std::size_t fileBytes = 16 * 1024 * 1024;
inline constexpr std::size_t layouts = 1000;
inline constexpr std::size_t zonesPerLayout = 1000;
inline constexpr std::size_t zones = 10000; // in all layouts together
inline constexpr std::size_t rules = 1000;
inline constexpr std::size_t mapEntries = 1000; // each of displayAssignments, knownDisplays
inline constexpr std::size_t stringBytes = 8 * 1024;
inline constexpr int nesting = 64; // levels of arrays and objects; the configuration has seven
} // namespace Limits

struct DecodeError {
    std::string description;
};

std::variant<TessadexConfig, DecodeError> decode(const std::string& text);
std::string encode(const TessadexConfig& config);
// Why decode would refuse what encode writes for this configuration (a limit above
// passed); none when it reads back.
std::optional<std::string> refusal(const TessadexConfig& config);

} // namespace tessadex::ConfigJSON
