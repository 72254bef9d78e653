#pragma once
// The JSON form of the configuration: decoding yields a whole record or an error
// with a reason, never part of a record; encoding writes sorted keys, pretty-printed,
// with numbers that read back to the same 64-bit values.

#include "config/model.h"

#include <string>
#include <variant>

namespace tessadex::ConfigJSON {

struct DecodeError {
    std::string description;
};

std::variant<TessadexConfig, DecodeError> decode(const std::string& text);
std::string encode(const TessadexConfig& config);

} // namespace tessadex::ConfigJSON
