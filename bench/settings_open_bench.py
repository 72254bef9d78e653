#!/usr/bin/env python3
"""Opening the settings window from the tray: time to its first paint, and memory.

Run (a Release build; needs Xvfb, openbox, trayer, xdotool, xprop, xwininfo):

    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    cmake --build build-bench -j2 --target tessadex
    python3 bench/settings_open_bench.py build-bench/bin/tessadex

Each of 10 rounds starts the program afresh on a private desktop from
tests/integration/desktop.py (1920 x 1080 with a tray), opens the tray menu, moves to
"Settings…", and times from the Return that chooses it (sent through XTEST) until the
middle of the screen, where the window opens centred, shows the window's own
pixels: a block of one colour where the weave of the bare root window was. It prints
the median and the spread of the times, and the program's resident memory (VmRSS)
just before the Return and once the window has painted and the program has caught
up (goals: under 150 ms and under 20 MB added). Figures depend on the machine's load:
the load average is printed with them. Not part of CTest.
"""

import os
import statistics
import struct
import sys
import time

import x11_bench

HERE = os.path.dirname(os.path.abspath(__file__))
desktop_module = x11_bench.desktop_module

WIDTH, HEIGHT = 1920, 1080
ROUNDS = 10
PROBE = 8  # pixels on each side of the probed square
RETURN = 0xFF0D


def probe(x):
    """The pixels of a small square in the middle of the screen (GetImage of the root)."""
    left, top = WIDTH // 2 - PROBE // 2, HEIGHT // 2 - PROBE // 2
    reply = x._request(struct.pack("<BBHIhhHHI", 73, 2, 5, x.root, left, top, PROBE, PROBE, 0xFFFFFFFF))
    return reply[32:32 + PROBE * PROBE * 4]


def painted(pixels, before):
    words = {pixels[i:i + 3] for i in range(0, len(pixels), 4)}
    return pixels != before and len(words) == 1


def one_round(desktop):
    program = desktop_module.Tessadex(desktop)
    try:
        program.wait_ready()
        icon = desktop.tray_icon()
        desktop.open_tray_menu(icon)
        for _ in range(3):
            desktop.key("Up")
        x = x11_bench.XClient(desktop.display)
        try:
            before = probe(x)
            rss_before = x11_bench.rss_kib(program.process.pid)
            start = time.perf_counter()
            x._fake(2, x.keycodes[RETURN])
            x._fake(3, x.keycodes[RETURN])
            while not painted(probe(x), before):
                if time.perf_counter() - start > 10:
                    raise AssertionError("the settings window did not paint in 10 s")
            elapsed = time.perf_counter() - start
        finally:
            x.close()
        desktop_module.wait_until(desktop.settings_window, "the settings window to be managed")
        program.sync()
        rss_after = x11_bench.rss_kib(program.process.pid)
        return elapsed * 1000, rss_before, rss_after
    finally:
        program.__exit__()


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build-bench", "bin", "tessadex"))
    if not os.access(binary, os.X_OK):
        sys.exit(f"no program at {binary}; build it first (see the header)")
    desktop_module.BINARY = binary
    desktop = desktop_module.Desktop(WIDTH, HEIGHT, [("MAIN", 0, 0, WIDTH, HEIGHT, "screen")], dock=True)
    rounds = []
    try:
        desktop.start()
        for _ in range(ROUNDS):
            rounds.append(one_round(desktop))
    finally:
        desktop.stop()
    times = [r[0] for r in rounds]
    before = statistics.median(r[1] for r in rounds) / 1024
    after = statistics.median(r[2] for r in rounds) / 1024
    added = statistics.median((r[2] - r[1]) / 1024 for r in rounds)
    load_average = " ".join(open("/proc/loadavg").read().split()[:3])
    print(f"machine: {os.cpu_count()} cores, load average {load_average} at the end")
    print(f"tray to first paint   median {statistics.median(times):.0f} ms over {ROUNDS} starts "
          f"(min {min(times):.0f}, max {max(times):.0f})  goal < 150 ms")
    print(f"resident memory       {before:.1f} MiB before, {after:.1f} MiB after: {added:.1f} MiB added  "
          "goal < 20 MB")


if __name__ == "__main__":
    main()
