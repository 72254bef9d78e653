/*
 * Decodes a text, normalises and encodes it, then decodes and encodes that result and compares the
 * two encodings; the fuzzer's entry point feeds it raw bytes.
 */
#include "fuzz/round_trip.h"

#include "config/config_json.h"
#include "config/config_store.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tessadex::fuzz {

namespace {

[[noreturn]] void violated(const char* what, const std::string& first, const std::string& second) {
    std::fprintf(stderr, "round trip broken: %s\n--- first\n%s\n--- second\n%s\n", what, first.c_str(), second.c_str());
    std::abort();
}

} // namespace

bool checkRoundTrip(const std::string& text) {
    auto decoded = ConfigJSON::decode(text);
    auto* config = std::get_if<TessadexConfig>(&decoded);
    // Rejected text is a normal outcome, not a violation.
    if (!config) return false;
    const std::string first = ConfigJSON::encode(ConfigStore::normalized(std::move(*config)));
    auto again = ConfigJSON::decode(first);
    if (const auto* error = std::get_if<ConfigJSON::DecodeError>(&again))
        violated("the encoding does not decode", first, error->description);
    // Not normalised again, so the comparison also fails if a normalised configuration changes on
    // its way through the text. The input itself is not compared, so its spacing does not matter.
    const std::string second = ConfigJSON::encode(std::get<TessadexConfig>(again));
    if (second != first) violated("the encodings differ", first, second);
    return true;
}

} // namespace tessadex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessadex::fuzz::checkRoundTrip(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
