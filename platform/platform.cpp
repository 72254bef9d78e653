#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace tessadex::platform {

namespace {
Platform* installed = nullptr;
}

Platform& current() {
    if (!installed) {
        std::fputs("[Tessadex] no platform installed\n", stderr);
        std::abort();
    }
    return *installed;
}

void install(Platform* platform) { installed = platform; }

} // namespace tessadex::platform
