"""A private KDE Plasma Wayland desktop for end-to-end tests: headless KWin.

KWin 5.27 (or 6) runs with a virtual output and software compositing on a private
session bus, in its own runtime folder (0700) and configuration folder, with
XWayland for X11 clients. /usr/bin/kwin_wayland carries a file capability
(cap_sys_resource, cap_sys_nice in KWin 6) that makes exec fail where such
capabilities are not allowed, so a plain copy of it runs (a copy drops the
capability). KWin 6 takes its own Qt platform plugin only in a program whose path
ends in kwin_wayland, unless KWIN_FORCE_OWN_QPA is set: it is, so the copy's name
does not matter. Every process is started here and ended by its process id, newest
first, each with a deadline; a start that fails ends what it started.

What KWin shows is asked of KWin itself (kwin_query.py loads a script of its own),
never of Tessadex. Nothing here sleeps for a fixed time to decide an outcome.
"""

import contextlib
import json
import os
import re
import select
import shutil
import subprocess
import time

from desktop import ACTION_TIMEOUT, GTK_WINDOW, START_TIMEOUT, Desktop, private_session, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
KWIN = shutil.which("kwin_wayland")
QT_WINDOW = os.environ.get("TESSADEX_QT_WINDOW", "")
FAKE_INPUT = os.environ.get("TESSADEX_KWIN_FAKE_INPUT", "")
OUTPUTS = os.environ.get("TESSADEX_KWIN_OUTPUTS", "")
KWIN_QUERY = os.path.join(HERE, "kwin_query.py")
KWIN_SHORTCUT = os.path.join(HERE, "kwin_shortcut.py")
AGENT_SCRIPT = "tessadex-agent"

# Evdev key codes (linux/input-event-codes.h) by the names press_keys takes.
KEY_CODES = {"ctrl": 29, "alt": 56, "shift": 42, "super": 125, "return": 28, "escape": 1, "z": 44, "[": 26,
             "]": 27, **{str(n): 1 + n for n in range(1, 10)}, "0": 11}


def _x11_socket_folder():
    """XWayland's socket goes in /tmp/.X11-unix, which a machine that has never run an
    X server lacks: KWin then starts without XWayland."""
    try:
        os.mkdir("/tmp/.X11-unix")
        os.chmod("/tmp/.X11-unix", 0o1777)
    except FileExistsError:
        pass


class KWinDesktop:
    """Headless KWin on a Wayland socket of its own, one output of width x height, or as
    many as `outputs` side by side (Virtual-0, Virtual-1, ...)."""

    def __init__(self, width, height, outputs=1):
        self.size = (width, height)
        self.outputs = outputs
        self.processes = []
        self.folder = None
        self.display = None  # the Wayland socket's name: Tessadex names its socket after it
        self.env = None
        self.kwin = None

    def start(self):
        try:
            self._start()
        except BaseException:
            self.stop()  # no test module tears down a desktop whose start failed
            raise

    def _start(self):
        _x11_socket_folder()
        self.folder, self.env = private_session("tessadex-kwin-")
        # Two keyboard layouts, US first: one where Shift gives other symbols to switch to.
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "kxkbrc"), "w") as f:
            f.write("[Layout]\nLayoutList=us,de\nUse=true\n")
        self.display = "tessadex-wayland"
        self.env["NO_AT_BRIDGE"] = "1"
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_session_bus()
        self._start_pipewire()
        kwin = os.path.join(self.folder, "kwin_wayland")
        shutil.copy(KWIN, kwin)
        width, height = self.size
        self.kwin = self.spawn([kwin, "--virtual", "--width", str(width), "--height", str(height), "--xwayland",
                                "--socket", self.display, "--no-lockscreen",
                                "--output-count", str(self.outputs)], env={"KWIN_COMPOSE": "Q", "KWIN_FORCE_OWN_QPA": "1",
                                     # The fake-input client may use KWin's restricted protocol.
                                     "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"})
        wait_until(self._scripting_answers, "KWin to serve its scripting interface", START_TIMEOUT)
        self.env["DISPLAY"] = wait_until(self._x11_display, "KWin to listen for X11 clients", START_TIMEOUT)
        # What a Plasma session on Wayland sets for its programs.
        self.env["WAYLAND_DISPLAY"] = self.display
        self.env["XDG_SESSION_TYPE"] = "wayland"

    # Processes, their end and a private session bus, as on the X11 desktop.
    stop = Desktop.stop
    spawn = Desktop.spawn
    _start_session_bus = Desktop._start_session_bus

    def _start_pipewire(self):
        """PipeWire, which KWin records the screen into, with its session manager,
        which links a stream's reader to the node it asks for."""
        self.spawn(["pipewire"])
        wait_until(lambda: os.path.exists(os.path.join(self.env["XDG_RUNTIME_DIR"], "pipewire-0")),
                   "PipeWire to listen", START_TIMEOUT)
        self.spawn(["wireplumber"])
        wait_until(lambda: self.pipewire_client("WirePlumber"), "WirePlumber to manage PipeWire", START_TIMEOUT)

    def pipewire_objects(self):
        """What PipeWire holds, as pw-dump tells it."""
        result = subprocess.run(["pw-dump"], env=self.env, capture_output=True, text=True, timeout=ACTION_TIMEOUT)
        assert result.returncode == 0, result.stderr
        return json.loads(result.stdout or "[]")

    def pipewire_client(self, name):
        return any(o.get("type") == "PipeWire:Interface:Client"
                   and o.get("info", {}).get("props", {}).get("application.name") == name
                   for o in self.pipewire_objects())

    def _x11_display(self):
        """The X display (":N") whose socket KWin listens on and hands to XWayland. KWin 6
        starts XWayland only when the first X11 client connects; KWin 5.27 at once."""
        sockets = set()
        folder = f"/proc/{self.kwin.pid}/fd"
        for fd in os.listdir(folder):
            try:
                found = re.fullmatch(r"socket:\[(\d+)\]", os.readlink(os.path.join(folder, fd)))
            except OSError:  # closed meanwhile
                continue
            if found:
                sockets.add(found.group(1))
        with open("/proc/net/unix") as f:
            next(f)  # the header
            for line in f:
                fields = line.split()  # ... Inode Path
                if len(fields) == 8 and fields[6] in sockets:
                    found = re.fullmatch(r"@?/tmp/\.X11-unix/X(\d+)", fields[7])
                    if found:
                        return ":" + found.group(1)
        return None

    # --- KWin's own view ---

    def bus_call(self, destination, path, method, *args):
        """dbus-send on the private session bus: the finished process, output as text."""
        return subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest={destination}", path, method,
                               *args], env=self.env, capture_output=True, text=True, timeout=ACTION_TIMEOUT)

    def _scripting_answers(self):
        return self.bus_call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.isScriptLoaded",
                             "string:none").returncode == 0

    def agent_loaded(self):
        """Whether KWin has Tessadex's agent script loaded."""
        reply = self.bus_call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.isScriptLoaded",
                              f"string:{AGENT_SCRIPT}")
        assert reply.returncode == 0, reply.stderr
        return "boolean true" in reply.stdout

    def script_objects(self):
        """The scripts KWin serves on the bus: /N in KWin 5.27, /Scripting/ScriptN in KWin 6."""
        found = set()
        for path, pattern in (("/", r'<node name="(\d+)"'), ("/Scripting", r'<node name="(Script\d+)"')):
            reply = self.bus_call("org.kde.KWin", path, "org.freedesktop.DBus.Introspectable.Introspect")
            found |= {f"{path.rstrip('/')}/{name}" for name in re.findall(pattern, reply.stdout)}
        return found

    def query(self, *words):
        """KWin's windows and work areas, as its own script reads them (after it has
        done what the words ask: see kwin_query.py)."""
        result = subprocess.run(["/usr/bin/python3", KWIN_QUERY, *words], env=self.env, capture_output=True,
                                text=True, timeout=ACTION_TIMEOUT + 5)
        assert result.returncode == 0, result.stderr
        return json.loads(result.stdout)

    def kwin_shortcut(self, action, keys=None):
        """Sets the keys (Qt key codes) of KWin's own shortcut `action`, or only reads
        them. Answers the keys it holds then."""
        setting = [] if keys is None else ["--set", *(str(k) for k in keys)]
        result = subprocess.run(["/usr/bin/python3", KWIN_SHORTCUT, action, *setting], env=self.env,
                                capture_output=True, text=True, timeout=ACTION_TIMEOUT + 5)
        assert result.returncode == 0, result.stderr
        return json.loads(result.stdout)

    @staticmethod
    def kwin_major_version():
        """KWin's major version, from its package ("4:5.27.5-3": epoch, then the version)."""
        result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "kwin-wayland"], capture_output=True,
                                text=True, timeout=ACTION_TIMEOUT)
        found = re.fullmatch(r"(?:\d+:)?(\d+)\..*", result.stdout)
        assert found, result.stdout + result.stderr
        return int(found.group(1))

    def place(self, caption, frame):
        """Has KWin itself put the window at the frame, as a user's move would."""
        self.query("--place", caption, *(str(v) for v in frame))
        wait_until(lambda: self.frame(caption) == tuple(frame), f"KWin to put {caption!r} at {tuple(frame)}")

    def window(self, caption):
        """KWin's record of the window with that caption, or None."""
        return next((w for w in self.query()["windows"] if w["caption"] == caption), None)

    def frame(self, caption):
        window = self.window(caption)
        return window and tuple(window["frame"][key] for key in ("x", "y", "width", "height"))

    def work_area(self):
        area = self.query()["workAreas"][0]
        return tuple(area[key] for key in ("x", "y", "width", "height"))

    def switch_keyboard_layout(self, index):
        """Switches to the layout at that index of the list, as the user does."""
        reply = self.bus_call("org.kde.keyboard", "/Layouts", "org.kde.KeyboardLayouts.setLayout", f"uint32:{index}")
        assert reply.returncode == 0 and "boolean true" in reply.stdout, reply.stderr + reply.stdout

    @contextlib.contextmanager
    def calls_watched(self, interface, method):
        """Watches the session bus (dbus-monitor) for calls of that method. The block
        gets a function that waits, with a deadline, for a call sent after a time
        (time.time()): it fails when none comes."""
        rule = f"type='method_call',interface='{interface}',member='{method}'"
        monitor = subprocess.Popen(["dbus-monitor", "--profile", rule], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        received = bytearray()  # read, not yet split into lines

        def lines(timeout, what):
            deadline = time.monotonic() + timeout
            while True:
                while b"\n" in received:
                    end = received.index(b"\n")
                    line = received[:end].decode()
                    del received[:end + 1]
                    yield line.split("\t")
                ready, _, _ = select.select([monitor.stdout], [], [], max(0.0, deadline - time.monotonic()))
                assert ready, f"gave up after {timeout:.0f} s waiting for {what}"
                chunk = os.read(monitor.stdout.fileno(), 65536)
                assert chunk, f"dbus-monitor ended while waiting for {what}"
                received.extend(chunk)

        def call_after(moment, timeout):
            what = f"a call of {interface}.{method} after {moment:.1f}"
            # --profile: type, time, serial, sender, destination, path, interface, member
            return next(f for f in lines(timeout, what) if f[0] == "mc" and float(f[1]) > moment)

        try:
            # A monitor lets go of its own name once it watches.
            next(f for f in lines(ACTION_TIMEOUT, "dbus-monitor to watch") if f[0] == "sig" and f[-1] == "NameLost")
            yield call_after
        finally:
            monitor.terminate()
            monitor.wait(ACTION_TIMEOUT)
            monitor.stdout.close()

    def change_output(self, name, *change):
        """Changes the output named so, as the display settings do ("disable", "scale",
        2: kwin_outputs.cpp); returns once KWin has applied it."""
        result = subprocess.run([OUTPUTS, name, *(str(word) for word in change)], env=self.env,
                                capture_output=True, text=True, timeout=ACTION_TIMEOUT)
        assert result.returncode == 0, result.stderr

    # --- real input, through KWin's fake-input protocol ---

    def fake_input(self, *actions):
        """Sends the actions (kwin_fake_input.cpp) and returns once KWin has handled them."""
        result = subprocess.run([FAKE_INPUT, *(str(a) for a in actions)], env=self.env, capture_output=True,
                                text=True, timeout=ACTION_TIMEOUT)
        assert result.returncode == 0, result.stderr

    @contextlib.contextmanager
    def holding(self, actions, then):
        """Sends the actions (a button pressed, say), keeps them held while the block
        runs, then sends `then` (the button released): one client throughout, as KWin 6
        releases what a client holds when it goes, and KWin 5.27 does not. The block gets
        a function that sends more actions (the pointer moved on, say) through the same
        client and returns once KWin has handled them."""
        tool = subprocess.Popen([FAKE_INPUT, *(str(a) for a in actions), "hold", *(str(a) for a in then)],
                                env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)

        def held():
            ready, _, _ = select.select([tool.stdout], [], [], ACTION_TIMEOUT)
            assert ready and tool.stdout.readline() == "held\n", f"kwin_fake_input did not hold: {tool.stderr.read()}"

        def more(*actions):
            tool.stdin.write(" ".join(str(a) for a in actions) + "\n")
            tool.stdin.flush()
            held()

        try:
            held()
            yield more
        finally:
            tool.stdin.write("\n")
            tool.stdin.close()
            assert tool.wait(ACTION_TIMEOUT) == 0, tool.stderr.read()
            tool.stdout.close()
            tool.stderr.close()

    def press_keys(self, chord):
        """Presses a chord such as "ctrl+alt+shift+1": each key down in order, then up
        in reverse order."""
        codes = [KEY_CODES[name.lower()] for name in chord.split("+")]
        self.fake_input(*(word for code in codes for word in ("key", code, "down")),
                        *(word for code in reversed(codes) for word in ("key", code, "up")))

    def drag(self, start, end, steps):
        """Presses the left button at start, moves to end in steps, releases it there."""
        (x0, y0), (x1, y1) = start, end
        path = [(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps)) for i in range(1, steps + 1)]
        self.fake_input("move", x0, y0, "button", "down", *(word for x, y in path for word in ("move", x, y)),
                        "button", "up")

    # --- clients ---

    def _shown(self, caption):
        """Waits until KWin shows the window and has given it the focus, as it does a new window."""
        return wait_until(lambda: (self.window(caption) or {}).get("active"),
                          f"KWin to show and focus {caption!r}", START_TIMEOUT)

    def qt_window(self, caption):
        """A Qt 6 window on Wayland; answers the file where it writes its own size."""
        size_file = os.path.join(self.folder, caption.replace(" ", "-") + ".size")
        self.spawn([QT_WINDOW, caption, size_file], env={"QT_QPA_PLATFORM": "wayland"})
        self._shown(caption)
        return size_file

    def gtk_window(self, caption):
        """A GTK 3 window on Wayland; answers the file where it writes its own size."""
        size_file = os.path.join(self.folder, caption.replace(" ", "-") + ".size")
        # Debian's own interpreter: the GTK bindings are a Debian package.
        self.spawn(["/usr/bin/python3", GTK_WINDOW, caption, "--size-file", size_file], env={"GDK_BACKEND": "wayland"})
        self._shown(caption)
        return size_file

    def xterm(self, caption):
        """An xterm on XWayland; it does not report its size."""
        self.spawn(["xterm", "-title", caption, "-geometry", "80x24+40+40"])
        self._shown(caption)
        return None


def own_size(size_file):
    """The size a client last wrote for itself, or None before it has."""
    try:
        with open(size_file) as f:
            return tuple(int(v) for v in f.read().split())
    except (FileNotFoundError, ValueError):
        return None
