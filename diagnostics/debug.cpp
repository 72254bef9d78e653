/*
 * Writes prefixed diagnostic lines to standard error and formats lists for them.
 */
#include "diagnostics/debug.h"

#include <cstdio>
#include <cstdlib>

namespace tessadex::Debug {

bool enabled() {
    static const bool on = std::getenv("TESSADEX_DEBUG") != nullptr;
    return on;
}

void write(const std::string& message) {
    const std::string line = "[Tessadex] " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    // Flushed at once, so the line is out even if the program crashes next.
    std::fflush(stderr);
}

// Items are not escaped; an empty list gives [].
std::string quotedList(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += ", ";
        text += "\"" + items[i] + "\"";
    }
    return text + "]";
}

} // namespace tessadex::Debug
