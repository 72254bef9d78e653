#!/usr/bin/python3
"""Tessadex on headless KWin (Wayland): a command's move against KWin moving the window itself.

Run (a Release build of the program, and the tests' Qt window and fake-input client
from any build with tests; needs kwin-wayland, xwayland, qt6-wayland and python3-gi):

    cmake --build build/release --target tessadex
    /usr/bin/python3 bench/kwin_bench.py build/release/bin/tessadex \
        build/test/tests/integration/qt_window build/test/tests/integration/kwin_fake_input

A private headless KWin from tests/integration/kwin_desktop.py (one 3840x1080 output,
software compositing, private session bus) runs Tessadex and a Qt 6 window on
Wayland. This script loads a KWin script of its own that calls it back, over the
session bus, each time KWin changes that window's frame (frameGeometryChanged), and
that long-polls it for frames to give the window, as Tessadex's agent does.

Then, 20 times each, alternating between zones 1 and 2 of the default layout and
between the two ways:
  tessadex   `["move", "N"]` written to Tessadex's socket (what `tessadex move N` and a
             shortcut run) until KWin reports the window at that zone's frame;
  kwin       the same frame handed to this script's own KWin script (one D-Bus reply,
             as Tessadex's agent gets its commands) until KWin reports it there.
Prints the medians and the median of the pairwise differences (goal: within 5 ms).

Then the window is dragged by its title bar with the real pointer (KWin's fake-input
protocol, tests/integration/kwin_fake_input.cpp, one client holding the button
throughout) for 10 s, a step about every 1/60 s within one zone, so the overlay shows
and its target stays (after a first second, in which the overlay first shows):
Tessadex's CPU over that span, from /proc/<pid>/task/*/schedstat, as % of one core
(goal: <= 1 %), while the agent reports the move's steps; and, for comparison,
over as long a span before it with nothing happening.
Figures depend on the machine's load: note `uptime` with them. Not part of CTest.
"""

import json
import os
import socket
import statistics
import sys
import tempfile
import time

from gi.repository import Gio, GLib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))

WIDTH, HEIGHT = 3840, 1080
REPETITIONS = 20
DRAG_SECONDS = 10.0
# The pointer's steps a second during the drag: the rate KWin reports a move's steps at.
STEP_RATE = 60
TIMEOUT = 10.0
CAPTION = "Tessadex bench window"
INTERFACE = "org.tessadex.Bench"
INTROSPECTION = f"""<node><interface name="{INTERFACE}">
  <method name="poll"><arg type="s" direction="out"/></method>
  <method name="changed"><arg type="s" direction="in"/></method>
</interface></node>"""

# The bench's KWin script: reports the window's frames, applies the frames it is given.
SCRIPT = """
var plasma6 = typeof workspace.windowList === "function";
function all() { return plasma6 ? workspace.windowList() : workspace.clientList(); }
function target() {
    var windows = all();
    for (var i = 0; i < windows.length; ++i) if (windows[i].caption === CAPTION) return windows[i];
    return null;
}
var window = target();
function report() {
    var r = window.frameGeometry;
    callDBus(SERVICE, "/", INTERFACE, "changed", JSON.stringify([r.x, r.y, r.width, r.height]));
}
window.frameGeometryChanged.connect(report);
function poll() {
    callDBus(SERVICE, "/", INTERFACE, "poll", function (answer) {
        var frame = JSON.parse(answer);
        if (frame.length === 4) window.frameGeometry = {x: frame[0], y: frame[1], width: frame[2], height: frame[3]};
        poll();
    });
}
report();
poll();
"""


class Bench:
    """The session-bus side of the bench's KWin script."""

    def __init__(self, env):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.frames = []  # (time, frame) as KWin reported them
        self.held_poll = None
        node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
        self.bus.register_object("/", node.interfaces[0], self._handle, None, None)

    def _handle(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "changed":
            self.frames.append((time.perf_counter(), tuple(json.loads(parameters.unpack()[0]))))
            invocation.return_value(None)
        elif method == "poll":
            self.held_poll = invocation

    def run_until(self, condition, what):
        deadline = time.monotonic() + TIMEOUT
        context = GLib.MainContext.default()
        while not condition():
            if time.monotonic() > deadline:
                sys.exit(f"gave up waiting for {what}; reported: {self.frames[-5:]}")
            context.iteration(False)
            time.sleep(0.0002)

    def load(self, desktop):
        with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False, dir=desktop.folder) as script:
            script.write(SCRIPT.replace("SERVICE", json.dumps(self.bus.get_unique_name()))
                         .replace("INTERFACE", json.dumps(INTERFACE)).replace("CAPTION", json.dumps(CAPTION)))
        number = self._kwin("/Scripting", "org.kde.kwin.Scripting", "loadScript",
                            GLib.Variant("(ss)", (script.name, "tessadex-bench")), "(i)").unpack()[0]
        for path in (f"/Scripting/Script{number}", f"/{number}"):
            try:
                self._kwin(path, "org.kde.kwin.Script", "run", None, None)
                break
            except GLib.Error:
                continue
        self.run_until(lambda: self.held_poll and self.frames, "the bench's KWin script to start")

    def _kwin(self, path, interface, method, args, reply):
        return self.bus.call_sync("org.kde.KWin", path, interface, method, args,
                                  GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)

    def give(self, frame):
        """Hands the frame to the bench's KWin script, as Tessadex hands its agent one."""
        poll, self.held_poll = self.held_poll, None
        poll.return_value(GLib.Variant("(s)", (json.dumps(list(frame)),)))

    def timed(self, start, frame, what):
        """Seconds from `start` until KWin reports the window at the frame."""
        seen = len(self.frames)
        self.run_until(lambda: any(f == frame for _, f in self.frames[seen:]), what)
        when = next(t for t, f in self.frames[seen:] if f == frame)
        # Ready for the next move: its poll is back, its reports have stopped.
        self.run_until(lambda: self.held_poll is not None, "the bench's script to poll again")
        return when - start


def ask(socket_path, words):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.settimeout(TIMEOUT)
        connection.connect(socket_path)
        connection.sendall((json.dumps(words) + "\n").encode())
        return connection.makefile().readline().strip()


def drag_cpu(desktop, program, cpu_seconds):
    """Tessadex's CPU (% of one core) and the steps a second over a 10 s drag."""
    x, y, width, _ = desktop.frame(CAPTION)
    grip = (x + width // 2, y + 12)
    # One fake-input client holds the button throughout: KWin 6 lets go of what a
    # client holds when the client goes.
    with desktop.holding(("move", *grip, "button", "down", "move", grip[0] + 20, grip[1] + 5),
                         then=("button", "up")) as more:
        def steps_for(seconds):
            start, steps = time.perf_counter(), 0
            while time.perf_counter() - start < seconds:
                steps += 1
                more("move", grip[0] + 20 + steps % 40, grip[1] + 5)
                time.sleep(max(0.0, start + steps / STEP_RATE - time.perf_counter()))
            return steps / (time.perf_counter() - start)

        # The overlay's first show (its window, its picture, Qt's graphics libraries
        # loaded) comes before anything is measured, as on X11.
        steps_for(1.0)
        before, start = cpu_seconds(program.process.pid), time.perf_counter()
        rate = steps_for(DRAG_SECONDS)
        return 100 * (cpu_seconds(program.process.pid) - before) / (time.perf_counter() - start), rate


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    os.environ["TESSADEX_BINARY"] = os.path.abspath(sys.argv[1])
    os.environ["TESSADEX_QT_WINDOW"] = os.path.abspath(sys.argv[2])
    os.environ["TESSADEX_KWIN_FAKE_INPUT"] = os.path.abspath(sys.argv[3])
    import kwin_desktop  # the tests' headless KWin, once the programs are named
    from desktop import Tessadex, stop_tessadex
    from x11_bench import cpu_seconds

    desktop = kwin_desktop.KWinDesktop(WIDTH, HEIGHT)
    desktop.start()
    program = None
    try:
        program = Tessadex(desktop)
        program.wait_ready()
        desktop.qt_window(CAPTION)
        bench = Bench(desktop.env)
        bench.load(desktop)

        # Each zone's frame as KWin gives it, from a first move by Tessadex.
        zones = {}
        for zone in (1, 2):
            answer = ask(program.socket_path, ["move", str(zone)])
            assert answer.startswith("moved"), answer
            program.sync()
            zones[zone] = desktop.frame(CAPTION)
        assert zones[1] != zones[2], zones

        times = {"tessadex": [], "kwin": []}
        zone = 2  # where the window is
        for n in range(REPETITIONS):
            for way in (("tessadex", "kwin") if n % 2 else ("kwin", "tessadex")):
                zone = 3 - zone
                start = time.perf_counter()
                if way == "tessadex":
                    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    connection.connect(program.socket_path)
                    connection.sendall((json.dumps(["move", str(zone)]) + "\n").encode())
                    times[way].append(bench.timed(start, zones[zone], f"zone {zone} by Tessadex"))
                    connection.close()
                    program.sync()
                else:
                    bench.give(zones[zone])
                    times[way].append(bench.timed(start, zones[zone], f"zone {zone} by the script"))
                    # Tessadex has heard where the window went before it is asked to move it.
                    program.sync()
        for way, values in times.items():
            print(f"{way:9} median {statistics.median(values) * 1000:6.1f} ms, "
                  f"range {min(values) * 1000:.1f}-{max(values) * 1000:.1f} ms")
        differences = [(a - b) * 1000 for a, b in zip(times["tessadex"], times["kwin"])]
        print(f"difference, median of pairs: {statistics.median(differences):.1f} ms (goal <= 5 ms)")
        before, start = cpu_seconds(program.process.pid), time.perf_counter()
        time.sleep(DRAG_SECONDS)
        idle = 100 * (cpu_seconds(program.process.pid) - before) / (time.perf_counter() - start)
        print(f"idle, for comparison: {idle:.2f} % of a core")
        usage, steps = drag_cpu(desktop, program, cpu_seconds)
        print(f"drag, overlay, target fixed: {usage:.2f} % of a core, {steps:.0f} steps a second (goal <= 1 %)")
        print("load:", open("/proc/loadavg").read().split()[:3])
    finally:
        stop_tessadex(desktop, program)


if __name__ == "__main__":
    main()
