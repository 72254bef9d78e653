// Replays fuzz inputs through the round-trip property where libFuzzer is not at hand:
// every file named, and every file in every folder named. At least one input must
// decode, or the property was never checked.

#include "fuzz/round_trip.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i]))
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        if (fs::is_regular_file(argv[i])) inputs.emplace_back(argv[i]);
    }
    std::sort(inputs.begin(), inputs.end());
    std::size_t decoded = 0;
    for (const auto& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        if (tessadex::fuzz::checkRoundTrip(text.str())) ++decoded;
    }
    std::printf("%zu inputs replayed, %zu decoded\n", inputs.size(), decoded);
    return decoded > 0 ? 0 : 1;
}
