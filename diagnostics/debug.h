#pragma once
// Diagnostics: on when TESSADEX_DEBUG is present in the environment (any value,
// empty included), decided once. Messages are built only when logging is on.
// Below the system and the backends, so every layer writes them the same way.

#include <string>
#include <utility>
#include <vector>

namespace tessadex::Debug {

bool enabled();
void write(const std::string& message);
// A list as the diagnostics write it: ["a", "b"].
std::string quotedList(const std::vector<std::string>& items);

template <typename MakeMessage> void log(MakeMessage&& makeMessage) {
    if (enabled()) write(std::forward<MakeMessage>(makeMessage)());
}

} // namespace tessadex::Debug
