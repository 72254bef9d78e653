#pragma once
// The decoder's fuzz property: a text that decodes, once normalised and encoded,
// decodes again and encodes to the same text. Anything else aborts, which both
// libFuzzer and the replay driver report as a failure.

#include <string>

namespace tessadex::fuzz {

// Whether the text decoded; aborts when the property does not hold.
bool checkRoundTrip(const std::string& text);

} // namespace tessadex::fuzz
