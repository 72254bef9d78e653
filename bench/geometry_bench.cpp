// Hot paths of drag snapping: the target under the pointer on every mouse movement,
// and the frame a zone turns into.

#include "geometry/geometry.h"

#include "platform/sim/sim_desktop.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace {

using namespace tessadex;

// Fills the unit square row by row with equal cells. In a 3 by 3 grid, zone 5 is column 2 of row
// 1, at x = 2/3 and y = 1/3.
ZoneLayout grid(int columns, int rows) {
    ZoneLayout layout;
    layout.name = "grid";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            layout.zones.push_back(
                Zone{Uuid::random(),
                     Rect{static_cast<double>(c) / columns, static_cast<double>(r) / rows, 1.0 / columns, 1.0 / rows}});
        }
    }
    return layout;
}

// Pointer positions spread over the display, below the top strip, so single zones,
// spans and edges are all hit.
std::vector<Point> pointerPath(const Rect& v) {
    std::vector<Point> points;
    for (int i = 0; i < 97; ++i) {
        // 97 is prime, so multiplying by 37 or 61 modulo 97 visits every remainder from 0 to 96
        // once, in scattered order and without a random generator. For i = 3 the remainders are 14
        // and 86, giving about 0.14 and 0.89.
        const double fx = (i * 37 % 97) / 97.0;
        const double fy = (i * 61 % 97) / 97.0;
        points.push_back(Point{v.minX() + v.w() * fx, v.minY() + (v.h() - 40) * fy});
    }
    return points;
}

// Each iteration looks up one point and then steps to the next, wrapping at the end of the path,
// so the reported time is an average over the whole display rather than one favourable position.
void runTarget(benchmark::State& state, const ZoneLayout& layout) {
    const Rect frame{0, 0, 3440, 1440};
    const auto screen = sim::makeScreen(frame, Rect{0, 0, 3440, 1415}, "Ultrawide", 1);
    const auto points = pointerPath(screen.visibleFrame);
    std::size_t i = 0;
    for (auto _ : state) {
        auto target = Geometry::target(points[i], screen, layout);
        benchmark::DoNotOptimize(target);
        if (++i == points.size()) i = 0;
    }
    // One look-up is one item, so the reported rate reads as targets found per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_TargetGrid3x3(benchmark::State& state) { runTarget(state, grid(3, 3)); }
void BM_Target30Zones(benchmark::State& state) { runTarget(state, grid(6, 5)); }

void BM_Frame(benchmark::State& state) {
    const auto screen = sim::makeScreen({0, 0, 1440, 900}, {0, 25, 1440, 875}, "Laptop", 1);
    const auto layout = grid(3, 3);
    std::size_t i = 0;
    for (auto _ : state) {
        auto frame = Geometry::frame(layout.zones[i].rect, screen, 8);
        benchmark::DoNotOptimize(frame);
        // The index wraps at the last zone, so all nine zones of the grid take turns and none is
        // read past the end.
        if (++i == layout.zones.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_TargetGrid3x3);
BENCHMARK(BM_Target30Zones);
BENCHMARK(BM_Frame);
