// Diagnostics on in every test binary, so tests can check the lines the system
// writes. Runs before main, hence before the first use decides.
#include <cstdlib>

namespace {
const bool debugOn = [] { return ::setenv("TESSADEX_DEBUG", "1", 1) == 0; }();
}
