// A zone dragged on the real canvas widget (Qt's offscreen platform, the simulated
// desktop's store) at 240 pointer moves a second for 5 seconds, back and forth
// across the canvas. Prints the CPU time used as a share of one core, the grid
// steps the zone passed, the edits the store announced, the canvas's repaints, and
// the files written during the drag and half a second after it (the debounced
// save, on the virtual clock).

#include "config/config_store.h"
#include "platform/sim/sim_desktop.h"
#include "views/settings/layout_editor_view.h"
#include "views/settings/layouts_page.h"
#include "views/settings/zone_canvas_widget.h"

#include <QApplication>
#include <QMouseEvent>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <thread>

using namespace tessadex;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void send(QWidget& canvas, QEvent::Type type, QPointF where, Qt::MouseButtons held) {
    QMouseEvent event(type, where, canvas.mapToGlobal(where), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &event);
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    constexpr int rate = 240;
    constexpr double seconds = 5;
    constexpr int moves = static_cast<int>(rate * seconds);

    sim::SimDesktop desktop;
    ConfigStore store(desktop.platform);
    const ZoneLayout layout{Uuid::random(), "Dragged", {{Uuid::random(), {0.375, 0.25, 0.25, 0.5}}}};
    store.update([&](TessadexConfig& c) { c.layouts = {layout}; });
    views::LayoutsPage page(store, desktop.notifications);
    page.resize(900, 560);
    page.show();
    page.tab().selectLayout(layout.id);
    page.refresh();
    QApplication::processEvents();
    desktop.queue.advance(1); // the set-up's save
    int edits = 0;
    const auto counting = desktop.notifications.observe(tessadexConfigChanged, [&] { ++edits; });
    const int writesBefore = desktop.files.writes;

    views::ZoneCanvasWidget& canvas = page.editorView().canvas();
    const QPointF centre(canvas.width() * 0.5, canvas.height() * 0.5);
    const double reach = canvas.width() * 0.375; // the zone's centre goes from 12.5 % to 87.5 %
    const int paintsBefore = canvas.paintCount();

    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    send(canvas, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    QPointF at = centre;
    // The grid steps the zone's left edge passes, as the pointer carries it.
    const auto snappedLeft = [&](QPointF p) { return ZoneCanvas::snap(0.375 + (p.x() - centre.x()) / canvas.width()); };
    int steps = 0;
    for (int i = 1; i <= moves; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000LL * i / rate));
        // Two sweeps a second: 240 moves of about 2 points each.
        const double phase = 2 * std::numbers::pi * 2 * i / rate;
        const QPointF next = centre + QPointF(reach * std::sin(phase), 0);
        steps += static_cast<int>(std::lround(std::abs(snappedLeft(next) - snappedLeft(at)) / ZoneCanvas::grid));
        at = next;
        send(canvas, QEvent::MouseMove, at, Qt::LeftButton);
        QApplication::processEvents();
        desktop.queue.advance(1.0 / rate);
    }
    send(canvas, QEvent::MouseButtonRelease, at, Qt::NoButton);
    QApplication::processEvents();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    const int writesDuringDrag = desktop.files.writes - writesBefore;
    desktop.queue.advance(0.5);
    const int writesAfter = desktop.files.writes - writesBefore - writesDuringDrag;

    std::printf("canvas drag: %d moves in %.2f s (%d a second)\n", moves, wall, rate);
    std::printf("CPU: %.1f %% of one core\n", 100 * cpu / wall);
    std::printf("grid steps passed: %d, edits: %d\n", steps, edits);
    std::printf("repaints of the canvas: %d\n", canvas.paintCount() - paintsBefore);
    std::printf("file writes: %d during the drag, %d in the 0.5 s after it\n", writesDuringDrag, writesAfter);
    return 0;
}
