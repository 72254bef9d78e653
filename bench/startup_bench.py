#!/usr/bin/env python3
"""Tessadex start to ready on a real X server.

Run (a Release build; needs Xvfb and openbox):

    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    cmake --build build-bench -j2 --target tessadex
    python3 bench/startup_bench.py build-bench/bin/tessadex [starts]

On a private desktop from tests/integration/desktop.py (Xvfb 3840x1080 with one
monitor, openbox, private XDG_CONFIG_HOME) the program is started again and again
(10 times unless told), alternately without a configuration file (the first start on
a machine) and with the one the previous start wrote. Ready is the moment it answers
the "sync events" handshake on its local socket, the one the end-to-end tests wait
for: the launch sequence has run and the X events so far are handled. The socket is
tried every half millisecond from the moment the process is started. Each start is
ended with SIGTERM (it must exit 0) before the next. The program runs as the
end-to-end tests run it, with its diagnostics written to a file.

Prints each start, then the median and the range of each kind, and beside them the
time the program's threads spent on a CPU until ready (from /proc/<pid>/task/*/schedstat;
threads that ended before, such as a D-Bus helper, drop out), which a busy machine
changes less than the wall time. Figures depend on the machine's load: note `uptime`
with them. Not part of CTest.
"""

import os
import statistics
import sys
import time

from x11_bench import cpu_seconds, desktop_module  # cpu_seconds: on-CPU time of a process's live threads

Desktop, Tessadex = desktop_module.Desktop, desktop_module.Tessadex

WIDTH, HEIGHT = 3840, 1080
POLL = 0.0005  # seconds between attempts to reach the socket
TIMEOUT = 10.0


def start_to_ready(desktop):
    """Seconds from starting the process to its answer, and the seconds it spent on a CPU
    by then; the process is ended after."""
    started = time.monotonic()
    with Tessadex(desktop) as program:
        while True:
            try:
                program.sync(TIMEOUT, delayed_work=False)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                if program.process.poll() is not None:
                    raise RuntimeError(f"tessadex ended with {program.process.returncode}; log:\n{program.log()}")
                if time.monotonic() > started + TIMEOUT:
                    raise RuntimeError("tessadex was not ready within the deadline")
                time.sleep(POLL)
        ready = time.monotonic() - started
        cpu = cpu_seconds(program.process.pid)
        status = program.terminate()
        if status != 0:
            raise RuntimeError(f"tessadex exited with {status} on SIGTERM")
    return ready, cpu


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    # desktop.py starts the program it is told of here.
    desktop_module.BINARY = os.path.abspath(sys.argv[1])
    starts = int(sys.argv[2]) if len(sys.argv) == 3 else 10
    desktop = Desktop(WIDTH, HEIGHT, [("WIDE", 0, 0, WIDTH, HEIGHT, "screen")])
    try:
        desktop.start()
        config = os.path.join(desktop.env["XDG_CONFIG_HOME"], "Tessadex", "config.json")
        figures = {"without a config": [], "with a config": []}
        cpu_figures = {kind: [] for kind in figures}
        for n in range(2 * starts):
            kind = "without a config" if n % 2 == 0 else "with a config"
            if kind == "without a config" and os.path.exists(config):
                os.remove(config)
            seconds, cpu = start_to_ready(desktop)
            figures[kind].append(seconds)
            cpu_figures[kind].append(cpu)
            print(f"start {n + 1:2d} {kind:17s} {seconds * 1000:6.1f} ms, {cpu * 1000:6.1f} ms on a CPU", flush=True)
        print(f"uptime: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}")
        for kind, values in figures.items():
            print(f"start to ready, {kind}: median {statistics.median(values) * 1000:.1f} ms "
                  f"(range {min(values) * 1000:.1f}-{max(values) * 1000:.1f} ms, {len(values)} starts); "
                  f"on a CPU by then: median {statistics.median(cpu_figures[kind]) * 1000:.1f} ms")
    finally:
        desktop.stop()


if __name__ == "__main__":
    main()
