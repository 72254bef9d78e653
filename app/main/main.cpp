// Entry point. The real desktop backend (X11 and Qt) is not built yet, so the
// program says so and exits instead of pretending to run.

#include <cstdio>

int main() {
    std::fputs("Tessadex: the desktop backend is not built yet; only the system library and its tests exist.\n",
               stderr);
    return 1;
}
