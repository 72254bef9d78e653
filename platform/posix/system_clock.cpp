/*
 * Reads the wall clock, which can jump, as fractional seconds since its epoch.
 */
#include "platform/posix/system_clock.h"

#include <chrono>

namespace tessadex::platform {

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace tessadex::platform
