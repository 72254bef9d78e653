#!/usr/bin/env python3
"""Tessadex soak: many shortcut presses, share starts and stops and drags against one
running program, its resident memory sampled throughout.

Run (a Release build; needs Xvfb, openbox, xterm, xdotool and xwininfo):

    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    cmake --build build-bench -j2 --target tessadex
    python3 bench/soak_bench.py build-bench/bin/tessadex [--presses N] [--shares N] [--drags N]

The counts default to 100000 presses, 1000 share starts and stops and 10000 drags; on a
busy machine that takes long, so smaller counts may be given (report what was run).

On a private desktop from tests/integration/desktop.py (Xvfb with an ultrawide monitor,
3840x1080, and one of 1920x1080 beside it; openbox; private XDG_CONFIG_HOME) the program
runs without diagnostics. One xterm is
the subject:
  presses  ctrl+alt+1 and ctrl+alt+2 in turn: the xterm goes from zone to zone
  shares   ctrl+alt+shift+1 (the mirror window opens), then ctrl+alt+shift+0
  drags    button 1 down on the xterm's title bar, a few motions (openbox starts the
           move), shift down, to the middle of zone 1 or 2 in turn, button up, shift up
Keys, the button and the motion go through XTEST (the client of bench/x11_bench.py).
After every step the program is asked to catch up on its local socket ("sync"), the
handshake the end-to-end tests use: no sleeps. After each press the xterm must reach the
zone it was sent to (polled every millisecond, as bench/x11_bench.py polls), after each
drag the zone it was dropped on, and after the shares the mirror window must be closed:
a soak that did nothing fails loudly.

Warm-up is the first 2 % of each phase's steps, all phases run once that way before the
measured rounds; VmRSS is read every half second from /proc in a thread beside it, and at
the end of the warm-up and of each phase. Prints the samples' summary and the growth after
warm-up (goal <= 2 MiB): end minus warm-up, and the highest sample minus warm-up. Figures
depend on the machine's load: note `uptime` with them. Not part of CTest.
"""

import argparse
import itertools
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


# Zones on an ultrawide monitor; the share's mirror window goes to the other one.
HEIGHT = 1080
WIDE = (0, 0, 3840, HEIGHT)
OTHER = (3840, 0, 1920, HEIGHT)
MIRROR_TITLE = "Tessadex Share — Zone 1"
WARM_UP = 0.02
SAMPLE_INTERVAL = 0.5
GOAL_KIB = 2048


class Sampler(threading.Thread):
    """VmRSS of a process every SAMPLE_INTERVAL seconds, as (seconds, KiB, phase)."""

    def __init__(self, pid, rss_kib):
        super().__init__(daemon=True)
        self.pid, self.rss_kib = pid, rss_kib
        self.phase = "start"
        self.samples = []
        self.started = time.monotonic()
        self.stopped = threading.Event()

    def take(self):
        sample = (time.monotonic() - self.started, self.rss_kib(self.pid), self.phase)
        self.samples.append(sample)
        return sample[1]

    def run(self):
        while not self.stopped.wait(SAMPLE_INTERVAL):
            self.take()


class Soak:
    def __init__(self, desktop_module, bench, program, x, window, zones):
        self.desktop_module, self.bench = desktop_module, bench
        self.program, self.x, self.window, self.zones = program, x, window, zones
        self.probe = bench.Probe(program.desktop, x, window)
        self.last_zone = None

    def sync(self, delayed_work=False):
        self.program.sync(delayed_work=delayed_work)

    def in_zone(self, zone):
        return self.probe.at(self.zones[zone])

    def expect_in_zone(self, zone, what):
        self.desktop_module.wait_until(
            lambda: self.in_zone(zone),
            lambda: f"the xterm at {self.probe.frame()} in zone {zone + 1}, {self.zones[zone]}, after {what}")

    def presses(self, count):
        for i in range(count):
            self.x.press(f"ctrl+alt+{i % 2 + 1}")
            self.sync()
            # As a user would, the next press waits for the window: otherwise the
            # window manager and the terminal fall behind and the moves pile up there.
            self.probe.time_until(self.zones[i % 2], time.perf_counter())

    def shares(self, count):
        mirror = lambda: self.program.desktop.window_titled(MIRROR_TITLE)  # noqa: E731
        for i in range(count):
            self.x.press("ctrl+alt+shift+1")
            self.sync()
            if i == 0:
                self.desktop_module.wait_until(mirror, "the mirror window to open")
            self.x.press("ctrl+alt+shift+0")
            self.sync()
        self.desktop_module.wait_until(lambda: mirror() is None, "the mirror window to be closed")

    def drags(self, count):
        for i in range(count):
            self.drag(self.zones[i % 2])
            # The window manager carries out the drop's frame write after the program
            # has sent it: the next drag starts from where the window lands.
            self.expect_in_zone(i % 2, "a drag")

    def drag(self, target):
        """As tests/integration/test_drag.py drags: openbox starts a move once the
        pointer has gone a few pixels, and the program shows its overlay once it has
        seen the window move with Shift held; the pointer goes on until each has happened."""
        left, top, width, _ = self.probe.frame()
        grab = (left + width // 2, top + max(1, self.probe.extents[2] // 2))
        self.x.move_pointer(*grab)
        self.x.button(True)
        steps = itertools.chain([1, 2, 3], itertools.cycle([4, 3]))

        def moved():
            step = next(steps)
            self.x.move_pointer(grab[0] - 10 * step, grab[1] + 5 * step)
            self.sync()
            return self.probe.frame()[:2] != (left, top)

        middle = (target[0] + target[2] // 2, target[1] + target[3] // 2)
        wiggle = itertools.cycle([(middle[0] + 2, middle[1] + 2), middle])

        def overlay_shown():
            self.x.move_pointer(*next(wiggle))
            self.sync()
            return WIDE in self.panels.shown_panels(self.program.desktop)

        try:
            self.desktop_module.wait_until(moved, "openbox to move the xterm")
            self.x.key_down("shift")
            self.desktop_module.wait_until(overlay_shown, "the overlay over the display while dragging")
            self.x.move_pointer(*middle)
            self.sync()
            self.x.button(False)
            self.sync(delayed_work=True)
        finally:
            self.x.button(False)
            self.x.key_up("shift")
            self.sync()


def highest_after_warm_up(samples, warm):
    """The highest sample taken after the warm-up; its end when none was."""
    return max([kib for _, kib, phase in samples if phase not in ("start", "warm-up")], default=warm)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--presses", type=int, default=100000)
    parser.add_argument("--shares", type=int, default=1000)
    parser.add_argument("--drags", type=int, default=10000)
    arguments = parser.parse_args()

    os.environ["TESSADEX_BINARY"] = os.path.abspath(arguments.binary)
    import x11_bench as bench  # noqa: E402  (its desktop module reads TESSADEX_BINARY)
    import panels  # noqa: E402  (beside the desktop module, which x11_bench put on the path)
    desktop_module = bench.desktop_module

    class Program(desktop_module.Tessadex):
        """The program without diagnostics: a soak must not measure its log."""

        def __init__(self, desktop):
            self.desktop = desktop
            self.log_path = os.path.join(desktop.folder, f"soak-{time.monotonic_ns()}.log")
            self._log = open(self.log_path, "wb")
            self.process = desktop.spawn([desktop_module.BINARY], stderr=self._log)

    desktop = desktop_module.Desktop(WIDE[2] + OTHER[2], HEIGHT, [("WIDE", *WIDE, "screen"),
                                                                  ("OTHER", *OTHER, "none")])
    desktop.start()
    program, x, sampler = None, None, None
    try:
        program = Program(desktop)
        program.wait_ready()
        config = program.config()
        layout = desktop_module.ultrawide_layout(config)
        zones = [desktop_module.zone_frame(zone["rect"], WIDE, config["gap"], HEIGHT) for zone in layout["zones"]]
        x = bench.XClient(desktop.display)
        window = desktop.xterm("soak", 300, 300)
        desktop.activate(window)
        soak = Soak(desktop_module, bench, program, x, window, zones)
        soak.panels = panels
        sampler = Sampler(program.process.pid, bench.rss_kib)
        sampler.start()

        phases = [("presses", soak.presses, arguments.presses), ("shares", soak.shares, arguments.shares),
                  ("drags", soak.drags, arguments.drags)]
        started = time.monotonic()
        sampler.phase = "warm-up"
        for name, run, count in phases:
            run(max(1, round(count * WARM_UP)) if count else 0)
        program.sync(delayed_work=True)
        warm = sampler.take()
        rows = [("after warm-up", warm, time.monotonic() - started)]
        for name, run, count in phases:
            sampler.phase = name
            phase_started = time.monotonic()
            run(count)
            program.sync(delayed_work=True)
            rows.append((f"after {count} {name}", sampler.take(), time.monotonic() - phase_started))
        sampler.stopped.set()
        sampler.join()
        high = highest_after_warm_up(sampler.samples, warm)
        end = rows[-1][1]

        with open("/proc/loadavg") as f:
            load_average = " ".join(f.read().split()[:3])
        print(f"soak: {arguments.presses} presses, {arguments.shares} share starts and stops, "
              f"{arguments.drags} drags; warm-up {WARM_UP:.0%} of each; load average {load_average}")
        for what, kib, seconds in rows:
            print(f"  {what:<28} VmRSS {kib / 1024:8.2f} MiB   ({seconds:7.1f} s)")
        print(f"  samples: {len(sampler.samples)}, every {SAMPLE_INTERVAL} s; lowest "
              f"{min(kib for _, kib, _ in sampler.samples) / 1024:.2f} MiB, highest after warm-up {high / 1024:.2f} MiB")
        print(f"  growth after warm-up: end {(end - warm) / 1024:+.2f} MiB, highest {(high - warm) / 1024:+.2f} MiB "
              f"(goal <= {GOAL_KIB / 1024:.0f} MiB): {'met' if end - warm <= GOAL_KIB else 'NOT met'}")
        status = program.terminate()
        program = None
        if status != 0:
            raise AssertionError(f"the program exited with {status} on SIGTERM")
    finally:
        if sampler:
            sampler.stopped.set()
            sampler.join()
        if x:
            x.close()
        if program:
            desktop_module.end_process(program.process)
        desktop.stop()


if __name__ == "__main__":
    main()
