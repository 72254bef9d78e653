// A zone dragged on the layout editor's canvas: 240 pointer moves a second for five
// seconds, each written through the store only when the snapped rectangle changes.
// Reports the edits one drag writes next to the events it handles.

#include "config/config_store.h"
#include "platform/sim/sim_desktop.h"
#include "settings/zone_canvas.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

using namespace tessadex;

namespace {

constexpr int eventsPerSecond = 240;
constexpr int seconds = 5;
constexpr int events = eventsPerSecond * seconds;
constexpr Size canvasSize{1050, 450}; // a 21:9 preview

struct Path {
    Point press;
    Point travel; // the whole movement, spread evenly over the events
};

// One drag of `events` pointer moves along the path on a canvas over a layout of
// one zone at `start`; the zone is put back between drags, outside the timing. The
// benchmark's argument is the wobble in points: a hand is never steady, and near a
// step's edge a wobbling pointer crosses it back and forth.
void drag(benchmark::State& state, Rect start, bool selectFirst, Path path) {
    const auto wobbleAmplitude = static_cast<double>(state.range(0));
    sim::SimDesktop desktop;
    ConfigStore store(desktop.platform);
    ZoneLayout layout{Uuid::random(), "Bench", {{Uuid::random(), start}}};
    store.update([&](TessadexConfig& c) { c.layouts.push_back(layout); });
    std::optional<Uuid> selected;
    if (selectFirst) selected = layout.zones[0].id;
    ZoneCanvas canvas(*store.layoutBinding(layout.id),
                      {[&] { return selected; }, [&](const std::optional<Uuid>& id) { selected = id; }});
    long edits = 0;
    const auto counting = desktop.notifications.observe(tessadexConfigChanged, [&] { ++edits; });

    long drags = 0;
    for (auto _ : state) {
        canvas.pointerDown(path.press, canvasSize);
        for (int i = 1; i <= events; ++i) {
            const double f = static_cast<double>(i) / events;
            const double wobble = wobbleAmplitude * std::sin(i * 0.3);
            canvas.pointerMoved({path.press.x + path.travel.x * f + wobble, path.press.y + path.travel.y * f - wobble},
                                canvasSize);
        }
        canvas.pointerUp({path.press.x + path.travel.x, path.press.y + path.travel.y}, canvasSize);
        ++drags;

        state.PauseTiming();
        store.update([&](TessadexConfig& c) { c.layouts.back().zones[0].rect = start; });
        --edits; // the reset is no edit of the drag
        state.ResumeTiming();
    }
    state.counters["events"] = events;
    state.counters["edits"] = static_cast<double>(edits) / static_cast<double>(drags);
    state.counters["events/edit"] = static_cast<double>(events * drags) / static_cast<double>(edits);
}

// A quarter-wide zone carried three quarters of the canvas to the right and a bit down.
void BM_ZoneCanvasMoveDrag(benchmark::State& state) {
    drag(state, {0, 0.25, 0.25, 0.5}, false, {{130, 225}, {787.5, 90}});
}
BENCHMARK(BM_ZoneCanvasMoveDrag)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// The handle of a small selected zone pulled out to the bottom-right corner and past it.
void BM_ZoneCanvasResizeDrag(benchmark::State& state) {
    // Zone (105, 45, 105, 45) on the canvas: its handle is centred 5 points inside its
    // bottom-right corner.
    drag(state, {0.1, 0.1, 0.1, 0.1}, true, {{205, 85}, {900, 400}});
}
BENCHMARK(BM_ZoneCanvasResizeDrag)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
