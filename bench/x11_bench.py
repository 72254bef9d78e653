#!/usr/bin/env python3
"""Tessadex on a real X server: shortcut latency, drag and share CPU, start-up and memory.

Run (a Release build; needs Xvfb, openbox, xterm, xdotool, xprop, xwininfo, xrandr, xtrace):

    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    cmake --build build-bench -j2 --target tessadex
    python3 bench/x11_bench.py build-bench/bin/tessadex

Everything runs on a private desktop from tests/integration/desktop.py: its own Xvfb
(3840x1080, one monitor, so the ultrawide layouts apply), openbox, private
XDG_CONFIG_HOME; every process is ended by its id at the end. The program runs with
TESSADEX_DEBUG=1 (its log lines mark readiness and the drag's target zones).

What it prints (CPU is the time on a CPU of the process's threads, from
/proc/<pid>/task/*/schedstat, as % of one core; the X server's share is shown beside it,
since drawing happens there; wake-ups are the program's voluntary context switches a second,
summed over its threads: each is one sleep it woke from. Threads that end within a span
drop out of both counts):
  start to ready     program start until the config file exists and until the log line
                     "launched; permission:", first with no config, then with one
  RSS / CPU idle     VmRSS 3 s after ready; CPU over the next 5 s
  shortcut / raw     ctrl+alt+1 / ctrl+alt+2 (Halves layout) until the window's outer frame
                     is the zone frame, against `tessadex move 1` / `move 2` from the
                     command's start (the same binary; goal: within 10 ms of the shortcut)
                     and a _NET_MOVERESIZE_WINDOW sent from here to the other zone and
                     polled the same way, 20 of each, alternating zones and order;
                     medians, the median of the pairwise ratios (goal <= 1.05)
  arrange            ctrl+alt+0 with 50 xterms under an app rule (zone 1, not applied to new
                     windows), each moved out of the zone before: until the program's log line
                     "arranged 50 window(s)" and until every window is in the zone, medians of
                     5; then, with the program run through xtrace, the X requests it sends
                     from the key until that log line (the median of 3 arranges), and for
                     one shortcut move (the median of 3 moves)
  drag               10 s each at 240 motion events a second, button 1 held on an xterm's
                     title bar: shift held with the target zone fixed (the overlay shows but
                     has nothing new to draw), shift held sweeping across the middle (the
                     target changes), then shift released (no overlay: the floor)
  share              10 s each of sharing zone 1 (Halves on 3840x1080: 1908x1064 with the
                     default gap) at 30 fps, with the zone still and with a clock redrawn
                     in it every 30 ms (goals <= 1 % and <= 4 %); RSS while sharing
                     (goal <= 60 MiB) and after it

With --drag-only, --share-only or --moves-only, the program starts once (twice for the
requests) and only the drag, the share or the shortcut and arrange rows are measured (for
comparing builds quickly, alternating between them).

Keys, the button and the motion go through XTEST from a minimal X protocol client in this
file (what xdotool does, without a process start per event, which would dominate the
timings and cap the motion rate); the same client polls window geometry with two round
trips per poll, 1 ms apart. Figures depend on the machine's load: note `uptime` with them.
Not part of CTest.
"""

import collections
import json
import os
import re
import socket
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The end-to-end tests' private desktop, shared by every benchmark that imports this one.
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))
import desktop as desktop_module  # noqa: E402
Desktop, wait_until, zone_frame = desktop_module.Desktop, desktop_module.wait_until, desktop_module.zone_frame

WIDTH, HEIGHT = 3840, 1080
REPETITIONS = 20
SETTLE = 0.2  # seconds between moves
DRAG_SECONDS, DRAG_RATE = 10.0, 240
SHARE_SECONDS = 10.0
RULED_WINDOWS, ARRANGES, COUNTED_ARRANGES = 50, 5, 3


class XClient:
    """Just enough of the X protocol: atoms, client messages, geometry, XTEST input."""

    def __init__(self, display):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect("/tmp/.X11-unix/X" + display.lstrip(":").split(".")[0])
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._read(8)
        if head[0] != 1:
            raise RuntimeError("X server refused the connection")
        body = self._read(struct.unpack_from("<H", head, 6)[0] * 4)
        vendor_length, = struct.unpack_from("<H", body, 16)
        formats = body[21]
        self.min_keycode, self.max_keycode = body[26], body[27]
        screen = 32 + (vendor_length + 3) // 4 * 4 + 8 * formats
        self.root, = struct.unpack_from("<I", body, screen)
        self.xtest = self._extension(b"XTEST")
        self.keycodes = self._keycodes()
        self.move_resize_atom = self.atom("_NET_MOVERESIZE_WINDOW")

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("X server closed the connection")
            data += chunk
        return data

    def _request(self, data):
        """Sends a request that has a reply; answers the reply, skipping events."""
        self.sock.sendall(data)
        while True:
            packet = self._read(32)
            if packet[0] == 0:
                raise RuntimeError(f"X error {packet[1]} for request {data[0]}")
            if packet[0] == 1:
                return packet + self._read(struct.unpack_from("<I", packet, 4)[0] * 4)

    @staticmethod
    def _padded(name):
        return name + b"\0" * (-len(name) % 4)

    def _extension(self, name):
        reply = self._request(struct.pack("<BxHH2x", 98, 2 + (len(name) + 3) // 4, len(name)) + self._padded(name))
        if not reply[8]:
            raise RuntimeError("the X server has no XTEST")
        return reply[9]

    def atom(self, name):
        name = name.encode()
        reply = self._request(struct.pack("<BBHH2x", 16, 0, 2 + (len(name) + 3) // 4, len(name)) + self._padded(name))
        return struct.unpack_from("<I", reply, 8)[0]

    def _keycodes(self):
        count = self.max_keycode - self.min_keycode + 1
        reply = self._request(struct.pack("<BxHBB2x", 101, 2, self.min_keycode, count))
        per = reply[1]
        codes = {}
        for index in range(count * per):
            keysym, = struct.unpack_from("<I", reply, 32 + 4 * index)
            codes.setdefault(keysym, self.min_keycode + index // per)
        return codes

    def _fake(self, kind, detail, x=0, y=0):
        self.sock.sendall(struct.pack("<BBHBBxxII8xhh7xB", self.xtest, 2, 9, kind, detail, 0, 0, x, y, 0))

    KEYSYMS = {"ctrl": 0xFFE3, "alt": 0xFFE9, "shift": 0xFFE1}

    def _code(self, key):
        return self.keycodes[self.KEYSYMS.get(key) or ord(key)]

    def key_down(self, key):
        self._fake(2, self._code(key))

    def key_up(self, key):
        self._fake(3, self._code(key))

    def press(self, combination):
        keys = combination.split("+")
        for key in keys:
            self.key_down(key)
        for key in reversed(keys):
            self.key_up(key)

    def button(self, down):
        self._fake(4 if down else 5, 1)

    def move_pointer(self, x, y, relative=False):
        self._fake(6, 1 if relative else 0, x, y)

    def move_resize(self, window, x, y, width, height):
        """_NET_MOVERESIZE_WINDOW as a tool sends it: the outer frame's top left, the client's size."""
        flags = 1 | 0xF << 8 | 2 << 12
        event = struct.pack("<BBHII5i", 33, 32, 0, window, self.move_resize_atom, flags, x, y,
                            width, height)
        mask = 1 << 19 | 1 << 20
        self.sock.sendall(struct.pack("<BBHII", 25, 0, 11, self.root, mask) + event)

    def client_geometry(self, window):
        """(x, y, width, height, border) of a window, position in root coordinates."""
        g = self._request(struct.pack("<BxHI", 14, 2, window))
        t = self._request(struct.pack("<BxHIIhh", 40, 4, window, self.root, 0, 0))
        width, height, border = struct.unpack_from("<HHH", g, 16)
        x, y = struct.unpack_from("<hh", t, 12)
        return x, y, width, height, border

    def close(self):
        self.sock.close()


class Probe:
    """A window's outer frame read fast; its decorations do not change while it is not maximised."""

    def __init__(self, desktop, x, window):
        self.x, self.window = x, window
        self.extents = desktop.cardinals(window, "_NET_FRAME_EXTENTS") or [0, 0, 0, 0]
        self.increments = desktop.resize_increments(window)

    def frame(self):
        x, y, w, h, b = self.x.client_geometry(self.window)
        left, right, top, bottom = self.extents
        return x - b - left, y - b - top, w + 2 * b + left + right, h + 2 * b + top + bottom

    def at(self, expected):
        """Position exact; size short by less than one resize increment, the application's choice."""
        x, y, w, h = self.frame()
        return (x, y) == tuple(expected[:2]) and expected[2] - self.increments[0] < w <= expected[2] \
            and expected[3] - self.increments[1] < h <= expected[3]

    def time_until(self, expected, start):
        deadline = start + 5.0
        while not self.at(expected):
            if time.perf_counter() > deadline:
                raise AssertionError(f"frame {self.frame()} never reached {expected}")
            time.sleep(0.001)
        return time.perf_counter() - start

    def client_size(self, outer):
        left, right, top, bottom = self.extents
        return outer[2] - left - right, outer[3] - top - bottom


def thread_counts(pid, read):
    """The sum over the process's live threads of read(task folder)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            total += read(f"/proc/{pid}/task/{task}")
        except FileNotFoundError:  # the thread ended meanwhile
            pass
    return total


def cpu_seconds(pid):
    """Time on a CPU so far, as the scheduler counts it in nanoseconds: utime and stime
    of /proc/<pid>/stat are charged by whole clock ticks, too coarse for a few % of a core
    spent in short wake-ups."""
    def on_cpu(task):
        with open(f"{task}/schedstat") as f:
            return int(f.read().split()[0])
    return thread_counts(pid, on_cpu) / 1e9


def rss_kib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith(field + ":"))


def rss_parts(pid):
    """Where the resident memory lies: the heap and other private memory, and shared
    memory (the pictures' segments)."""
    return f"anonymous {rss_kib(pid, 'RssAnon') / 1024:.1f} MiB, shared {rss_kib(pid, 'RssShmem') / 1024:.1f} MiB"


def wakeups(pid):
    """Voluntary context switches of the process's threads so far."""
    def switches(task):
        with open(f"{task}/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches:"))
    return thread_counts(pid, switches)


Usage = collections.namedtuple("Usage", "cpu wakeups")  # % of one core, wake-ups a second


def usage_during(pids, seconds, work=None):
    """Usage of each process over a span, with work(deadline) running in it (or idle)."""
    before, wall = [(cpu_seconds(pid), wakeups(pid)) for pid in pids], time.perf_counter()
    if work:
        work(wall + seconds)
    else:
        time.sleep(seconds)
    elapsed = time.perf_counter() - wall
    return [Usage(100 * (cpu_seconds(pid) - cpu) / elapsed, (wakeups(pid) - woken) / elapsed)
            for pid, (cpu, woken) in zip(pids, before)]


class Program:
    def __init__(self, desktop, binary, wrapper=()):
        """wrapper: a command the program is started through (xtrace), which then is
        the process measured."""
        self.desktop = desktop
        self.config_path = os.path.join(desktop.env["XDG_CONFIG_HOME"], "Tessadex", "config.json")
        self.log_path = os.path.join(desktop.folder, f"bench-{time.monotonic_ns()}.log")
        self._log = open(self.log_path, "wb")
        self.started = time.perf_counter()
        self.process = desktop.spawn([*wrapper, binary], env={"TESSADEX_DEBUG": "1"}, stderr=self._log)
        self.pid = self.process.pid

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_ready(self):
        """Seconds from start until the config file exists and until the launch line."""
        config_at = ready_at = None
        deadline = self.started + 30
        while ready_at is None or config_at is None:
            now = time.perf_counter()
            if config_at is None and os.path.exists(self.config_path):
                config_at = now - self.started
            if ready_at is None and "launched; permission:" in self.log():
                ready_at = now - self.started
            if now > deadline or self.process.poll() is not None:
                raise AssertionError("the program did not get ready; log:\n" + self.log())
            time.sleep(0.002)
        return config_at, ready_at

    def wait_for_log(self, text, timeout=10):
        try:
            wait_until(lambda: text in self.log(), f"the log line {text!r}", timeout)
        except AssertionError as error:
            raise AssertionError(f"{error}; log:\n{self.log()[-3000:]}") from None

    def stop(self):
        desktop_module.end_process(self.process)
        self._log.close()


def use_halves(config_path):
    """Halves for the screen, and an app rule for xterm into zone 1 that only arranging
    applies (new windows stay where they open)."""
    with open(config_path, encoding="utf-8") as f:
        config = json.load(f)
    config["defaultUltrawideLayoutID"] = next(l["id"] for l in config["layouts"] if l["name"] == "Halves")
    config["rules"] = [{"id": "5B0C5A3E-1D2F-4C6B-9A8E-7F3D2B1C0A99", "bundleID": "XTerm", "appName": "XTerm",
                        "zoneNumber": 1, "enabled": True}]
    config["applyRulesToNewWindows"] = False
    with open(config_path, "w", encoding="utf-8") as f:
        json.dump(config, f)
    return config


def shortcut_command_raw(desktop, x, zones, binary):
    window = desktop.xterm("bench moves", 300, 300)
    desktop.activate(window)
    probe = Probe(desktop, x, window)
    x.press("ctrl+alt+2")
    probe.time_until(zones[1], time.perf_counter())
    shortcut, command, raw = [], [], []

    def by_shortcut(zone):
        start = time.perf_counter()
        x.press(f"ctrl+alt+{zone + 1}")
        shortcut.append(probe.time_until(zones[zone], start))

    def by_command(zone):
        # From the command's start, as a key daemon would run it, to the window in its zone.
        start = time.perf_counter()
        process = subprocess.Popen([binary, "move", str(zone + 1)], env=desktop.env, stdout=subprocess.DEVNULL)
        command.append(probe.time_until(zones[zone], start))
        if process.wait(10) != 0:
            raise AssertionError(f"tessadex move {zone + 1} exited {process.returncode}")

    def by_message(zone):
        target = zones[zone]
        start = time.perf_counter()
        x.move_resize(window, target[0], target[1], *probe.client_size(target))
        raw.append(probe.time_until(target, start))

    # Every move goes to the other zone; each kind alternates its target, and the kinds
    # take turns at going first. The window manager and the terminal settle before the
    # next move is timed.
    kinds = [by_shortcut, by_command, by_message]
    zone = 0
    for i in range(REPETITIONS):
        for move in kinds[i % 3:] + kinds[:i % 3]:
            move(zone)
            zone = 1 - zone
            time.sleep(SETTLE)
    ratios = [s / r for s, r in zip(shortcut, raw)]
    return {
        "shortcut": statistics.median(shortcut),
        "command": statistics.median(command),
        "raw": statistics.median(raw),
        "ratio": statistics.median(ratios),
        "ratio of medians": statistics.median(shortcut) / statistics.median(raw),
        "command extra": statistics.median(c - s for c, s in zip(command, shortcut)),
    }


def ruled_windows(desktop, x):
    """RULED_WINDOWS xterms in a grid on the right half, away from zone 1."""
    return [Probe(desktop, x, desktop.xterm(f"bench ruled {i}", 1980 + 50 * (i % 25), 40 + 450 * (i // 25)))
            for i in range(RULED_WINDOWS)]


def scatter(x, probes):
    """Moves every window out of zone 1 with raw messages and waits until each is away."""
    targets = []
    for i, probe in enumerate(probes):
        target = (1980 + 50 * (i % 25), 40 + 450 * (i // 25), 500, 350)
        x.move_resize(probe.window, target[0], target[1], *probe.client_size(target))
        targets.append(target)
    start = time.perf_counter()
    for probe, target in zip(probes, targets):
        probe.time_until(target, start)


ARRANGED = re.compile(r"arranged (\d+) window\(s\)")


def arranged_lines(program):
    """The arranges logged so far, each with the number of windows it moved."""
    return [int(n) for n in ARRANGED.findall(program.log())]


def arrange(x, program, probes, zone):
    """Seconds from ctrl+alt+0 until the program logs the arrange, and until every
    window is in the zone."""
    scatter(x, probes)
    before = len(arranged_lines(program))
    start = time.perf_counter()
    x.press("ctrl+alt+0")
    while len(arranged_lines(program)) == before:
        if time.perf_counter() > start + 30:
            raise AssertionError("no arrange logged; log:\n" + program.log()[-3000:])
        time.sleep(0.001)
    logged = time.perf_counter() - start
    for probe in probes:
        probe.time_until(zone, start)
    return logged, time.perf_counter() - start


def free_display():
    """A display number no X server (nor anything else) uses here now."""
    return next(n for n in range(200, 400)
                if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))


REQUEST_LINE = re.compile(rb"^\d+:<:[0-9a-f]+:\s*\d+: .*Request\(", re.MULTILINE)


def requests_under_xtrace(desktop, binary, x, probes, zones):
    """The X requests the program sends from ctrl+alt+0 until its arrange is logged, and
    for one shortcut move (from the key until the window is in the zone and a moment
    after), counted by xtrace between it and the server: medians over COUNTED_ARRANGES
    arranges and as many moves."""
    trace = os.path.join(desktop.folder, f"bench-{time.monotonic_ns()}.xtrace")
    program = Program(desktop, binary, ["xtrace", "-n", "-d", desktop.display, "-D", f":{free_display()}",
                                        "-o", trace, "--"])
    try:
        program.wait_ready()
        counts = []

        def sent():
            with open(trace, "rb") as f:
                return len(REQUEST_LINE.findall(f.read()))

        for _ in range(COUNTED_ARRANGES):
            scatter(x, probes)
            time.sleep(1.0)  # what the moves made the program do is over before counting
            before, lines = sent(), len(arranged_lines(program))
            x.press("ctrl+alt+0")
            wait_until(lambda: len(arranged_lines(program)) > lines, "the arrange under xtrace", 60)
            counts.append(sent() - before)
        moves = []
        probe = probes[0]
        desktop.activate(probe.window)
        for i in range(COUNTED_ARRANGES):
            time.sleep(1.0)
            before = sent()
            x.press(f"ctrl+alt+{2 - i % 2}")
            probe.time_until(zones[1 - i % 2], time.perf_counter())
            time.sleep(SETTLE)
            moves.append(sent() - before)
        return statistics.median(counts), statistics.median(moves)
    finally:
        program.stop()


def arrange_rows(desktop, binary, session, zones):
    """The arrange of RULED_WINDOWS ruled windows (and of any other xterm open) by the
    running program, which it then ends, and the X requests of the arrange and of a
    shortcut move."""
    zone = zones[0]
    probes = ruled_windows(desktop, session.x)
    logged, placed = zip(*(arrange(session.x, session.program, probes, zone) for _ in range(ARRANGES)))
    moved = arranged_lines(session.program)[-1]
    session.program.stop()
    session.program = None
    requests, move_requests = requests_under_xtrace(desktop, binary, session.x, probes, zones)
    return [
        (f"arrange {RULED_WINDOWS} ruled windows, key to log line", f"{statistics.median(logged) * 1000:.1f} ms",
         f"median of {ARRANGES}"),
        (f"arrange {RULED_WINDOWS} ruled windows, key to all in zone", f"{statistics.median(placed) * 1000:.1f} ms",
         f"median of {ARRANGES}"),
        (f"X requests sent for the arrange of {RULED_WINDOWS}", f"{requests:.0f}",
         f"xtrace, median of {COUNTED_ARRANGES}; {requests / moved:.1f} for each of the {moved} moved"),
        ("X requests sent for one shortcut move", f"{move_requests:.0f}", f"xtrace, median of {COUNTED_ARRANGES}"),
    ]


def motion(x, span, seconds_per_sweep):
    """work(deadline) for usage_during: DRAG_RATE relative motion events a second,
    sweeping span pixels right and back, one pixel of vertical jitter; answers the rate it kept."""
    steps_per_sweep = int(DRAG_RATE * seconds_per_sweep)
    step_x = max(1, round(span / steps_per_sweep))

    def work(deadline):
        step, start = 0, time.perf_counter()
        while time.perf_counter() < deadline:
            delay = start + step / DRAG_RATE - time.perf_counter()
            if delay > 0:
                time.sleep(delay)
            rightwards = (step // steps_per_sweep) % 2 == 0
            x.move_pointer(step_x if rightwards else -step_x, 1 if step % 2 else -1, relative=True)
            step += 1
        work.rate = step / (time.perf_counter() - start)

    return work


def drag_cpu(desktop, x, program):
    """Three spans of one drag of an xterm's title bar: with the overlay and the target
    zone fixed, with the overlay and the target changing, and without the modifier (no overlay).
    Answers rows of (what, program usage, X server %, events a second, target changes)."""
    window = desktop.xterm("bench drag", 400, 300)
    desktop.activate(window)
    left, top, width, _ = Probe(desktop, x, window).frame()
    extents = desktop.cardinals(window, "_NET_FRAME_EXTENTS")
    x.move_pointer(left + width // 2, top + extents[2] // 2)
    time.sleep(0.2)
    # openbox moves a window only for a plain drag of its title bar, so shift comes once
    # the move is under way; the first steps start both openbox's move and the program's drag.
    x.button(True)
    for _ in range(20):
        x.move_pointer(2, 0, relative=True)
        time.sleep(1 / DRAG_RATE)
    x.key_down("shift")

    def dragging():
        x.move_pointer(2, 0, relative=True)
        return "target zones" in program.log()

    wait_until(dragging, "the overlay")
    # The overlay's first picture is painted before anything is measured: a second of
    # the first span's motion, which ends where it began.
    motion(x, 240, 0.25)(time.perf_counter() + 1.0)
    pids = [program.pid, desktop.server.pid]
    spans = [
        ("drag, overlay, target fixed", motion(x, 240, 0.25)),  # stays well inside zone 1
        ("drag, overlay, target changing", motion(x, 1920, 2.0)),  # across the middle of the screen
        ("drag without the modifier (no overlay)", motion(x, 1920, 2.0)),
    ]
    rows = []
    for name, work in spans:
        if name.startswith("drag without"):
            x.key_up("shift")
        changes = program.log().count("target zones")
        program_usage, server_usage = usage_during(pids, DRAG_SECONDS, work)
        rows.append((name, program_usage, server_usage.cpu, work.rate,
                     program.log().count("target zones") - changes))
    x.key_down("shift")
    x.move_pointer(2, 0, relative=True)
    time.sleep(0.3)
    x.button(False)
    program.wait_for_log("snapping to zones")
    x.key_up("shift")
    return rows


def share_cpu(desktop, x, program, zone):
    x.press("ctrl+alt+shift+1")
    program.wait_for_log("sharing zone 1")
    time.sleep(1.0)  # the mirror window's first paint settles
    mirror = next((desktop.outer_frame(w) for w in desktop.client_windows()
                   if desktop.cardinals(w, "_NET_WM_PID") == [program.pid]), None)
    pids = [program.pid, desktop.server.pid]
    still = usage_during(pids, SHARE_SECONDS)
    clock = desktop.spawn(["xterm", "-title", "bench clock", "-geometry", f"60x10+{zone[0] + 40}+{zone[1] + 60}",
                           "-e", "sh", "-c", "while :; do date +%T.%N; sleep 0.03; done"])
    wait_until(lambda: desktop._search("bench clock"), "the clock xterm", 30)
    time.sleep(1.0)
    changing = usage_during(pids, SHARE_SECONDS)
    sharing_rss = rss_kib(program.pid), rss_parts(program.pid)
    desktop_module.end_process(clock)
    x.press("ctrl+alt+shift+1")
    return still, changing, mirror, sharing_rss


class Session:
    """The program and the input client in use: whatever happens, both are ended."""
    program = None
    x = None


def drag_rows(desktop, session):
    rows = []
    for name, usage, server_cpu, rate, changes in drag_cpu(desktop, session.x, session.program):
        rows.append((name, f"{usage.cpu:.2f} % of a core",
                     f"{usage.wakeups:.0f} wake-ups/s; {DRAG_SECONDS:.0f} s at {rate:.0f} events/s, "
                     f"{changes} target changes; Xvfb {server_cpu:.1f} %"))
    return rows


def share_rows(desktop, x, program, zone):
    (still, still_server), (changing, changing_server), mirror, sharing_rss = share_cpu(desktop, x, program, zone)
    size = f"{zone[2]}x{zone[3]}"
    return [
        (f"CPU sharing a {size} zone at 30 fps, still", f"{still.cpu:.1f} % of a core",
         f"goal <= 1 %; {still.wakeups:.0f} wake-ups/s; Xvfb {still_server.cpu:.1f} %"),
        (f"CPU sharing a {size} zone, redrawn every 30 ms", f"{changing.cpu:.1f} % of a core",
         f"goal <= 4 %; {changing.wakeups:.0f} wake-ups/s; Xvfb {changing_server.cpu:.1f} %"),
        ("mirror window (outer frame)", str(mirror), ""),
        ("RSS while sharing", f"{sharing_rss[0] / 1024:.1f} MiB", f"goal <= 60 MiB; {sharing_rss[1]}"),
        ("RSS after the share", f"{rss_kib(program.pid) / 1024:.1f} MiB", rss_parts(program.pid)),
    ]


def only_share(desktop, binary, session):
    program, config = start_with_halves(desktop, binary, session)
    session.x = XClient(desktop.display)
    return share_rows(desktop, session.x, program, halves_zones(config)[0])


def start_with_halves(desktop, binary, session):
    """The first start writes the configuration; the second reads it with Halves chosen.
    Answers the program and the configuration."""
    program = session.program = Program(desktop, binary)
    program.wait_ready()
    program.stop()
    session.program = None
    config = use_halves(program.config_path)
    session.program = Program(desktop, binary)
    session.program.wait_ready()
    return session.program, config


def only_drag(desktop, binary, session):
    start_with_halves(desktop, binary, session)
    session.x = XClient(desktop.display)
    return drag_rows(desktop, session)


def everything(desktop, binary, session):
    rows = []
    program = session.program = Program(desktop, binary)
    config_at, ready_at = program.wait_ready()
    rows.append(("start to config file (no config yet)", f"{config_at * 1000:.0f} ms", ""))
    rows.append(("start to 'launched; permission:' (no config yet)", f"{ready_at * 1000:.0f} ms", ""))
    time.sleep(3)
    rows.append(("RSS idle, 3 s after ready", f"{rss_kib(program.pid) / 1024:.1f} MiB", ""))
    idle, = usage_during([program.pid], 5)
    rows.append(("CPU idle, 5 s", f"{idle.cpu:.2f} % of a core", f"{idle.wakeups:.0f} wake-ups/s"))
    program.stop()
    session.program = None

    config = use_halves(program.config_path)
    program = session.program = Program(desktop, binary)
    _, ready_at = program.wait_ready()
    rows.append(("start to 'launched; permission:' (config on disk)", f"{ready_at * 1000:.0f} ms", ""))
    zones = halves_zones(config)

    x = session.x = XClient(desktop.display)
    rows += move_rows(desktop, x, zones, binary)
    rows += drag_rows(desktop, session)
    rows += share_rows(desktop, x, program, zones[0])
    rows += arrange_rows(desktop, binary, session, zones)
    return rows


def only_moves(desktop, binary, session):
    _, config = start_with_halves(desktop, binary, session)
    zones = halves_zones(config)
    session.x = XClient(desktop.display)
    return move_rows(desktop, session.x, zones, binary) + arrange_rows(desktop, binary, session, zones)


def halves_zones(config):
    """The frames of the Halves layout's zones on the screen, root coordinates."""
    layout = next(l for l in config["layouts"] if l["name"] == "Halves")
    return [zone_frame(z["rect"], (0, 0, WIDTH, HEIGHT), config["gap"], HEIGHT) for z in layout["zones"]]


def move_rows(desktop, x, zones, binary):
    t = shortcut_command_raw(desktop, x, zones, binary)
    return [
        ("shortcut to zone frame, median", f"{t['shortcut'] * 1000:.1f} ms", f"{REPETITIONS} runs"),
        ("`tessadex move N` to zone frame, median", f"{t['command'] * 1000:.1f} ms",
         "from the command's start, same run"),
        ("raw _NET_MOVERESIZE_WINDOW, median", f"{t['raw'] * 1000:.1f} ms", "same run, same polling"),
        ("command - shortcut, median of differences", f"{t['command extra'] * 1000:.1f} ms", "goal <= 10 ms"),
        ("shortcut / raw, median of ratios", f"{t['ratio']:.2f}", "goal <= 1.05"),
        ("shortcut / raw, ratio of medians", f"{t['ratio of medians']:.2f}", ""),
    ]


def main():
    arguments = sys.argv[1:]
    modes = {"--drag-only": only_drag, "--share-only": only_share, "--moves-only": only_moves}
    measure = next((modes[a] for a in arguments if a in modes), everything)
    paths = [a for a in arguments if a not in modes]
    binary = os.path.abspath(paths[0] if paths else os.path.join(HERE, "..", "build-bench", "bin", "tessadex"))
    if not os.access(binary, os.X_OK):
        sys.exit(f"no program at {binary}; build it first (see the header)")
    desktop = Desktop(WIDTH, HEIGHT, [("WIDE", 0, 0, WIDTH, HEIGHT, "screen")])
    session = Session()
    try:
        desktop.start()
        rows = measure(desktop, binary, session)
    finally:
        if session.x:
            session.x.close()
        if session.program:
            session.program.stop()
        desktop.stop()

    load = open("/proc/loadavg").read().split()[:3]
    print(f"machine: {os.cpu_count()} cores, load average {' '.join(load)} at the end")
    width = max(len(r[0]) for r in rows)
    for name, value, note in rows:
        print(f"{name:<{width}}  {value:>18}  {note}")


if __name__ == "__main__":
    main()
