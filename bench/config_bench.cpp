// Decode, normalise and encode a large configuration: what every start does.

#include "config/config_json.h"
#include "config/config_store.h"
#include "config/layout_templates.h"
#include "platform/sim/sim_desktop.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

using namespace tessadex;

namespace {

// Builds 200 layouts and 200 rules, well inside the decoder's limit of 1000 for each. Growing it
// past a limit would make decode return an error instead of a configuration.
std::string largeConfiguration() {
    TessadexConfig c;
    const auto grid = LayoutTemplates::columns({1.0 / 3, 1.0 / 3, 1.0 / 3});
    for (int i = 0; i < 200; ++i) {
        ZoneLayout l;
        l.name = "Layout " + std::to_string(i);
        for (int row = 0; row < 3; ++row)
            for (const Rect& column : grid)
                l.zones.push_back({Uuid::random(), {column.x, row / 3.0, column.width, 1.0 / 3}});
        c.layouts.push_back(l);
    }
    for (int i = 0; i < 200; ++i) {
        AppRule r;
        r.bundleID = "org.example.app" + std::to_string(i);
        r.appName = "App " + std::to_string(i);
        // Cycles through 1 to 9: rule 8 gets 9 and rule 9 starts again at 1.
        r.zoneNumber = i % 9 + 1;
        // Odd rules carry a display key and even ones do not, so both forms of the optional field
        // are encoded and decoded.
        if (i % 2) r.displayKey = "16-" + std::to_string(i) + "-0";
        c.rules.push_back(r);
    }
    c.defaultUltrawideLayoutID = c.layouts[0].id;
    // The assignment names a layout that exists, so normalising keeps it rather than erasing it.
    c.displayAssignments["builtin"] = c.layouts[5].id.string();
    return ConfigJSON::encode(c);
}

// Decode + normalise + encode: the start sequence without the disk.
void BM_ConfigRoundTrip200Layouts(benchmark::State& state) {
    const std::string text = largeConfiguration();
    for (auto _ : state) {
        auto decoded = ConfigJSON::decode(text);
        // std::get throws if decoding gave an error, so a refused text ends the run instead of
        // being timed as a fast decode.
        const TessadexConfig config = ConfigStore::normalized(std::move(std::get<TessadexConfig>(decoded)));
        benchmark::DoNotOptimize(ConfigJSON::encode(config));
    }
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_ConfigRoundTrip200Layouts)->Unit(benchmark::kMicrosecond);

// The whole start sequence on a file: read, decode, ensureValid, encode, durable write.
void BM_ConfigStoreStart200Layouts(benchmark::State& state) {
    sim::SimDesktop desktop;
    const auto folder = *desktop.files.applicationSupportFolder() / "Tessadex";
    // An output stream creates no folders, so the folder has to exist before the loop writes into
    // it.
    std::filesystem::create_directories(folder);
    const std::string text = largeConfiguration();
    for (auto _ : state) {
        // The temporary stream closes at the end of this statement, so the whole text is in the
        // file before the store reads it. Each round writes it afresh because the store's
        // constructor saves its own encoding; this write is part of the measured time.
        std::ofstream(folder / "config.json") << text;
        ConfigStore store(desktop.platform);
        benchmark::DoNotOptimize(store.config().layouts.size());
    }
}
BENCHMARK(BM_ConfigStoreStart200Layouts)->Unit(benchmark::kMicrosecond);

} // namespace
