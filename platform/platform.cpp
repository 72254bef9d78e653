/*
 * Holds one pointer to the platform in use, which it does not own; install() must set it before
 * current(), which aborts on null.
 */
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace tessadex::platform {

namespace {
Platform* installed = nullptr;
std::uint64_t installations = 0;
} // namespace

Platform& current() {
    if (!installed) {
        std::fputs("[Tessadex] no platform installed\n", stderr);
        std::abort();
    }
    return *installed;
}

void install(Platform* platform) {
    installed = platform;
    ++installations;
}

std::uint64_t installation() { return installations; }

} // namespace tessadex::platform
