"""A private X11 desktop for end-to-end tests, and Tessadex running on it.

Each test module starts its own X server (Xvfb picks a free display and reports it
through -displayfd), a window manager (openbox unless another is named: xfwm4,
metacity, icewm, fluxbox, i3 or kwin, each with a private configuration), the monitors it asks for
and, when asked, a dock (trayer, which reserves a strip at the bottom of the first
monitor).
Every process is started here, tracked by its process id and ended by it. Children
get a clean environment: the private display, a private XDG_CONFIG_HOME and runtime
folder, and no session bus, so nothing reaches the user's own desktop.

Tests wait for conditions with deadlines; nothing here sleeps for a fixed time to
decide an outcome.
"""

import contextlib
import ctypes
import json
import math
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BINARY = os.environ.get("TESSADEX_BINARY", "")
LEAK_SUPPRESSIONS = os.path.join(HERE, "lsan.supp")

START_TIMEOUT = 30.0  # seconds; a sanitizer build starts slowly on a busy machine
ACTION_TIMEOUT = 10.0
GTK_WINDOW = os.path.join(HERE, "gtk_window.py")


def wait_until(condition, what, timeout=ACTION_TIMEOUT):
    """The first true value of condition(), polled until the deadline. `what` may be a
    function, so a message can tell what was seen at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up after {timeout:.0f} s waiting for {what() if callable(what) else what}")
        time.sleep(0.02)


def end_process(process, timeout=10.0):
    """Ends one process we started: SIGTERM, then SIGKILL after the deadline."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.returncode


def private_session(prefix):
    """A new temporary folder with private config, home and runtime folders (0700),
    and the environment that points children at them, with the sanitizers' options."""
    folder = tempfile.mkdtemp(prefix=prefix)
    for sub in ("config", "home", "runtime"):
        os.mkdir(os.path.join(folder, sub), 0o700)
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.path.join(folder, "home"),
        "XDG_CONFIG_HOME": os.path.join(folder, "config"),
        "XDG_RUNTIME_DIR": os.path.join(folder, "runtime"),
        "LANG": "C.UTF-8",
    }
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    env["LSAN_OPTIONS"] = "suppressions=" + LEAK_SUPPRESSIONS
    return folder, env


def round_half_away(value):
    return math.floor(value + 0.5) if value >= 0 else -math.floor(-value + 0.5)


def ultrawide_layout(config):
    """The layout the configuration gives ultrawide displays by default."""
    return next(l for l in config["layouts"] if l["id"] == config["defaultUltrawideLayoutID"])


def zone_frame(unit, visible, gap, primary_height):
    """Where a zone puts a window, worked out independently of the program.

    unit: ((x, y), (width, height)), fractions of the visible frame, y down.
    visible: the monitor's visible frame (x, y, width, height) in root coordinates.
    Answers the outer window frame in root coordinates: the full gap at the
    display's edges, half a gap between zones, whole pixels rounded in the
    program's own space (y up from the primary monitor's bottom), where it rounds."""
    (ux, uy), (uw, uh) = unit
    vx, vy, vw, vh = visible
    vy_up = primary_height - (vy + vh)
    left, right = vx + vw * ux, vx + vw * (ux + uw)
    top, bottom = vy_up + vh - vh * uy, vy_up + vh - vh * (uy + uh)
    left_inset = gap if ux <= 0.001 else gap / 2
    right_inset = gap if ux + uw >= 0.999 else gap / 2
    top_inset = gap if uy <= 0.001 else gap / 2
    bottom_inset = gap if uy + uh >= 0.999 else gap / 2
    x0, y0 = left + left_inset, bottom + bottom_inset
    width = max(50, right - right_inset - x0)
    height = max(50, top - top_inset - y0)
    x, y, w, h = (round_half_away(v) for v in (x0, y0, width, height))
    return (x, primary_height - (y + h), w, h)


def expect_frame(desktop, window, expected):
    """Waits until the window's outer frame reaches the expected one: the position
    exactly; the size may fall short by less than one of the application's size
    increments, its own choice."""
    step_w, step_h = desktop.resize_increments(window)

    def arrived():
        x, y, w, h = desktop.outer_frame(window)
        return (x, y) == tuple(expected[:2]) and expected[2] - step_w < w <= expected[2] \
            and expected[3] - step_h < h <= expected[3]

    try:
        wait_until(arrived, f"the frame {expected}")
    except AssertionError:
        raise AssertionError(f"frame is {desktop.outer_frame(window)}, expected {expected}") from None


class Desktop:
    """Xvfb + a window manager with monitors given as (name, x, y, width, height, output).
    window_manager is True for openbox, or the name of another one (see
    start_window_manager); when false, none starts until start_window_manager() is called.
    With accessibility, the desktop has a private session bus with the accessibility
    bus on it, as a screen reader's session has, and Qt programs serve it."""

    def __init__(self, width, height, monitors, dock=False, window_manager=True, window_manager_keys=False,
                 accessibility=False):
        self.size = (width, height)
        self.accessibility = accessibility
        # Whether icewm keeps its own Ctrl+Alt workspace keys, as it has them by default.
        self.window_manager_keys = window_manager_keys
        self.monitors = monitors
        self.dock = dock
        self.window_manager = window_manager
        self.processes = []
        self.folder = None
        self.display = None
        self.server = None
        self.env = None

    # --- lifecycle ---

    def start(self):
        self.folder, self.env = private_session("tessadex-e2e-")
        self.display = self._start_server()
        if self.display == os.environ.get("DISPLAY"):
            raise RuntimeError("refusing to run on the user's own display " + self.display)
        self.env["DISPLAY"] = self.display
        if self.accessibility:
            self.start_accessibility_bus()
        if self.window_manager:
            self.start_window_manager()
        for name, x, y, w, h, output in self.monitors:
            self.set_monitor(name, x, y, w, h, output)
        if self.dock:
            self.start_dock()

    def start_dock(self, attempts=3):
        """trayer at the bottom of the primary monitor. On a busy machine trayer now and
        then sets its strut but never maps its panel, so the window manager never sees
        it; such a trayer is ended and started again."""
        for attempt in range(1, attempts + 1):
            trayer = self.spawn(["trayer", "--edge", "bottom", "--SetDockType", "true", "--SetPartialStrut", "true",
                                 "--widthtype", "request", "--height", "24", "--monitor", "primary"])
            try:
                return wait_until(self.dock_strut, "the dock to reserve its strip", START_TIMEOUT / attempts)
            except AssertionError:
                if attempt == attempts:
                    raise
                end_process(trayer)
                self.processes.remove(trayer)

    def start_window_manager(self):
        """Starts the window manager and waits until it manages the screen.

        xfwm4 needs a session bus for its settings (a private dbus-daemon is started)
        and composites only as "xfwm4 compositing" (header-bar windows then draw a shadow);
        icewm's preferences free Ctrl+Alt+digits, its workspace keys by default, unless
        the desktop keeps the window manager's keys; i3 floats every window, as it
        ignores the geometry of tiled ones, except those of the class "Tiled"; kwin (KWin's
        X11 window manager) needs a session bus as well and runs without compositing."""
        name = self.window_manager if isinstance(self.window_manager, str) else "openbox"
        env = {}
        if name in ("xfwm4", "xfwm4 compositing", "kwin"):
            env["DBUS_SESSION_BUS_ADDRESS"] = self._start_session_bus()
            env["NO_AT_BRIDGE"] = "1"  # no accessibility bus started on the private session bus
        if name == "kwin":
            env["KWIN_COMPOSE"] = "N"
            command = ["kwin_x11"]
        elif name.startswith("xfwm4"):
            command = ["xfwm4", "--compositor=" + ("on" if name.endswith("compositing") else "off")]
        elif name == "metacity":
            command = ["metacity", "--sm-disable"]
            env["GSETTINGS_BACKEND"] = "memory"
        elif name == "icewm":
            folder = os.path.join(self.env["HOME"], ".icewm")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "preferences"), "w", encoding="utf-8") as f:
                for n in range(1, 13) if not self.window_manager_keys else ():
                    f.write(f'KeySysWorkspace{n}=""\nKeySysWorkspace{n}TakeWin=""\n')
            command = ["icewm"]
        elif name == "i3":
            config = os.path.join(self.folder, "i3.config")
            with open(config, "w", encoding="utf-8") as f:
                f.write('# i3 config file (v4)\nfont pango:DejaVu Sans 8\nfor_window [class=".*"] floating enable\n'
                        'for_window [class="^Tiled$"] floating disable\n')
            command = ["i3", "-c", config]
        else:
            command = [name]
        self.spawn(command, env=env)
        wait_until(self.window_manager_ready, f"{name} to manage the screen", START_TIMEOUT)

    def start_accessibility_bus(self):
        """A private session bus for every later process, and the accessibility bus
        launched on it at once; Qt serves it without asking the desktop's settings."""
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_session_bus()
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])

        def launched():
            return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                   "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True,
                                  timeout=ACTION_TIMEOUT).returncode == 0
        wait_until(launched, "the accessibility bus", START_TIMEOUT)

    def start_compositor(self, command):
        """Starts a compositing manager and waits until it owns _NET_WM_CM_S0; answers
        its process, for end_process."""
        process = self.spawn(command)
        wait_until(self.compositing, f"{command[0]} to composite the screen", START_TIMEOUT)
        return process

    def compositing(self):
        """Whether a compositing manager owns the screen's _NET_WM_CM_S0 selection."""
        with self._xlib() as (x11, display):
            return x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_WM_CM_S0", 0)) != 0

    def ask_window_state(self, window, add, state):
        """Asks the window manager to add or remove one _NET_WM_STATE of a client, as a
        pager would (EWMH), and waits until the window's property shows the change:
        a round trip through the window manager, which handles requests in order."""
        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

        with self._xlib() as (x11, display):
            source_pager = 2
            message = ClientMessage(type=33, window=window, format=32,  # 33: ClientMessage
                                    message_type=x11.XInternAtom(display, b"_NET_WM_STATE", 0))
            message.data[:] = [int(add), x11.XInternAtom(display, state.encode(), 0), 0, source_pager, 0]
            substructure = (1 << 19) | (1 << 20)  # SubstructureNotify, SubstructureRedirect
            x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, substructure, ctypes.byref(message))
            x11.XSync(display, 0)
        wait_until(lambda: (state in self.window_states(window)) == add,
                   f"the window manager to {'add' if add else 'remove'} {state}")

    @contextlib.contextmanager
    def _xlib(self):
        """Xlib with the calls used here, and a connection to the private display,
        closed on leaving."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError("cannot open the private display " + self.display)
        try:
            yield x11, display
        finally:
            x11.XCloseDisplay(display)

    def _start_session_bus(self):
        """A private session bus; answers its address."""
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE)
        ready, _, _ = select.select([bus.stdout], [], [], START_TIMEOUT)
        address = bus.stdout.readline().decode().strip() if ready else ""
        bus.stdout.close()  # it writes nothing more
        if not address:
            raise RuntimeError("dbus-daemon did not report its address")
        return address

    def stop(self):
        """Ends every process started here, newest first, then removes the folder."""
        for process in reversed(self.processes):
            end_process(process)
        self.processes.clear()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)

    def _start_server(self):
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
             "+extension", "RANDR", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(server)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + START_TIMEOUT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                raise RuntimeError("Xvfb did not report a display number")
            number += chunk
        os.close(read_end)
        self.server = server
        return ":" + number.decode().strip()

    # --- processes ---

    def spawn(self, args, env=None, **kwargs):
        """Starts a process on this desktop; it is ended by stop() unless ended before."""
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(args, env={**self.env, **(env or {})}, **kwargs)
        self.processes.append(process)
        return process

    def xdotool(self, *args):
        """Drives the pointer and keyboard with xdotool; arguments may be numbers."""
        self.run("xdotool", *(str(a) for a in args))

    def run(self, *args):
        """Runs a short command on this desktop and answers its output."""
        return subprocess.run(list(args), env=self.env, check=True, capture_output=True, text=True,
                              timeout=ACTION_TIMEOUT).stdout

    # --- what the X server says ---

    def root_property(self, name):
        return self.run("xprop", "-root", name)

    def window_manager_ready(self):
        return "window id #" in self.root_property("_NET_SUPPORTING_WM_CHECK")

    def active_window(self):
        match = re.search(r"window id # (0x[0-9a-f]+)", self.root_property("_NET_ACTIVE_WINDOW"))
        return int(match.group(1), 16) if match else None

    def cardinals(self, window, name):
        text = self.run("xprop", "-id", str(window), name)
        if "=" not in text:
            return None
        return [int(v) for v in text.split("=", 1)[1].split(",")]

    def dock_strut(self):
        """The strut of the dock (12 values), once it has one."""
        for window in self.client_windows():
            if "_NET_WM_WINDOW_TYPE_DOCK" in self.run("xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE"):
                return self.cardinals(window, "_NET_WM_STRUT_PARTIAL")
        return None

    def client_windows(self):
        text = self.root_property("_NET_CLIENT_LIST")
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", text)]

    def set_monitor(self, name, x, y, w, h, output="none"):
        # Physical sizes only matter for DPI: 96 dots per inch.
        self.run("xrandr", "--setmonitor", name, f"{w}/{round(w * 25.4 / 96)}x{h}/{round(h * 25.4 / 96)}+{x}+{y}",
                 output)

    def delete_monitor(self, name):
        self.run("xrandr", "--delmonitor", name)

    def _geometry(self, window):
        """xwininfo's numbers for the window: its position in root coordinates, its size
        and its border width."""
        info = self.run("xwininfo", "-id", str(window))
        return {key: int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
                for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height", "Border width")}

    def outer_frame(self, window):
        """The window's frame as a user sees it, root coordinates: (x, y, width, height).
        It holds the window manager's decorations (where it publishes none, as i3, its
        frame window around the client) and the X border, and leaves out the invisible
        shadow a client-side decorated window draws around itself."""
        extents = self.cardinals(window, "_NET_FRAME_EXTENTS")
        value = self._geometry(window if extents else self.top_level(window))
        left, right, top, bottom = extents or (0, 0, 0, 0)
        shadow_left, shadow_right, shadow_top, shadow_bottom = \
            self.cardinals(window, "_GTK_FRAME_EXTENTS") or (0, 0, 0, 0)
        border = value["Border width"]
        # xwininfo's upper left is the border's.
        return (value["Absolute upper-left X"] - left + shadow_left,
                value["Absolute upper-left Y"] - top + shadow_top,
                value["Width"] + 2 * border + left + right - shadow_left - shadow_right,
                value["Height"] + 2 * border + top + bottom - shadow_top - shadow_bottom)

    def top_level(self, window):
        """The window's ancestor right below the root: the window manager's frame around
        it, or the window itself."""
        for _ in range(32):
            tree = self.run("xwininfo", "-tree", "-id", str(window))
            root, parent = (int(re.search(rf"{key} window id: (0x[0-9a-f]+)", tree).group(1), 16)
                            for key in ("Root", "Parent"))
            if parent == root:
                return window
            window = parent
        raise AssertionError(f"no top-level window above {window:#x}")

    def work_area(self):
        """The window manager's _NET_WORKAREA for the first desktop: (x, y, width, height)."""
        text = self.root_property("_NET_WORKAREA")
        return tuple(int(v) for v in text.split("=", 1)[1].split(",")[:4]) if "=" in text else None

    def window_states(self, window):
        return self.run("xprop", "-id", str(window), "_NET_WM_STATE")

    def window_title(self, window):
        """The window's _NET_WM_NAME; None while it has none."""
        match = re.search(r'= "(.*)"$', self.run("xprop", "-id", str(window), "_NET_WM_NAME").strip())
        return match.group(1) if match else None

    def visible_windows_of_class(self, name):
        """The mapped windows whose WM_CLASS matches name, managed or not (menus, tray icons)."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", name], env=self.env,
                               capture_output=True, text=True, timeout=ACTION_TIMEOUT).stdout
        return {int(w) for w in found.split()}

    def inner_frame(self, window):
        """The window itself, without decorations, root coordinates: (x, y, width, height)."""
        value = self._geometry(window)
        return tuple(value[key] for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def picture(self, window="root"):
        """The window's pixels (the root by default: the screen as shown), as xwd reads
        them: (width, height, pixel(x, y) -> (r, g, b))."""
        if window == "root":
            return self._screen()
        data = subprocess.run(["xwd", "-id", str(window), "-silent"], env=self.env, capture_output=True,
                              check=True, timeout=ACTION_TIMEOUT).stdout
        (header_size, _, _, _, width, height, _, byte_order, _, _, _, bits_per_pixel, bytes_per_line, _,
         *masks, _, _, colours) = struct.unpack(">20I", data[:80])
        assert bits_per_pixel in (24, 32), f"xwd wrote {bits_per_pixel} bits a pixel"
        start = header_size + 12 * colours  # each colour-map entry is 12 bytes
        size = bits_per_pixel // 8
        order = "little" if byte_order == 0 else "big"

        def pixel(x, y):
            at = start + y * bytes_per_line + size * x
            value = int.from_bytes(data[at:at + size], order)
            return tuple((value & mask) >> ((mask & -mask).bit_length() - 1) for mask in masks)

        return width, height, pixel

    def _screen(self):
        """The screen's pixels, read from the root as one image. xwd reads each window
        of its own colour map by itself, its shape left out, so a shaped window of
        Qt's would show whole."""
        width, height = self.size
        data = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "rgb:-"], env=self.env,
                              capture_output=True, check=True, timeout=ACTION_TIMEOUT).stdout
        assert len(data) == width * height * 3, f"import wrote {len(data)} bytes for {width} x {height}"

        def pixel(x, y):
            at = 3 * (y * width + x)
            return tuple(data[at:at + 3])

        return width, height, pixel

    def window_titled(self, title):
        """The managed window with that title (xterm sets only WM_NAME), or None. A window
        closing between the list and the look at it has no title."""
        for window in self.client_windows():
            names = subprocess.run(["xprop", "-id", str(window), "_NET_WM_NAME", "WM_NAME"], env=self.env,
                                   capture_output=True, text=True, timeout=ACTION_TIMEOUT).stdout.splitlines()
            if any(line.endswith(f' = "{title}"') for line in names):
                return window
        return None

    def resize_increments(self, window):
        hints = self.run("xprop", "-id", str(window), "WM_NORMAL_HINTS")
        match = re.search(r"resize increment: (\d+) by (\d+)", hints)
        return (int(match.group(1)), int(match.group(2))) if match else (1, 1)

    # --- clients and input ---

    def xterm(self, title, x, y, class_name="XTerm", full_screen=False):
        """An xterm with a unique title at a position, of an application class (WM_CLASS),
        full screen when asked (it then asks the window manager as it maps); answers its
        client window."""
        self.spawn(["xterm", "-class", class_name, "-title", title, "-geometry", f"80x24+{x}+{y}"] +
                   (["-fullscreen"] if full_screen else []))
        window = self._managed(title)
        if full_screen:
            wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in self.window_states(window), f"{title!r} full screen")
        return window

    def gtk_window(self, title, header_bar=True, dialog=False):
        """A GTK 3 window with a unique title, with a header bar (client-side
        decorations and an invisible shadow) or the window manager's title bar; a
        dialog when asked."""
        # Debian's own interpreter: the GTK bindings are a Debian package.
        self.spawn(["/usr/bin/python3", GTK_WINDOW, title] + (["--header-bar"] if header_bar else []) +
                   (["--dialog"] if dialog else []), env={"NO_AT_BRIDGE": "1"})
        return self._managed(title)

    def _managed(self, title):
        """The client window with the title, once the window manager manages and
        shows it (and has published its frame, if it publishes frames)."""
        found = wait_until(lambda: self._search(title), f"the window {title!r} to appear", START_TIMEOUT)

        def framed():
            nonlocal found
            # A window may go between two questions (a client may replace the one it
            # showed first): the title is looked for again until one is framed.
            found = self._search(title) or found
            if found not in self.client_windows():
                return False
            info = subprocess.run(["xwininfo", "-id", str(found)], env=self.env, capture_output=True, text=True,
                                  timeout=ACTION_TIMEOUT)
            if info.returncode != 0 or "IsViewable" not in info.stdout:
                return False
            return self.cardinals(found, "_NET_FRAME_EXTENTS") is not None or "_NET_FRAME_EXTENTS" not in \
                self.root_property("_NET_SUPPORTED") or self.cardinals(found, "_GTK_FRAME_EXTENTS") is not None
        wait_until(framed, f"the window manager to frame {title!r}", START_TIMEOUT)
        return found

    def _search(self, title):
        result = subprocess.run(["xdotool", "search", "--name", f"^{re.escape(title)}$"], env=self.env,
                                capture_output=True, text=True, timeout=ACTION_TIMEOUT)
        ids = result.stdout.split()
        return int(ids[0]) if ids else None

    def activate(self, window):
        self.run("xdotool", "windowactivate", "--sync", str(window))
        wait_until(lambda: self.active_window() == window, f"window {window:#x} to become active")

    def key(self, combination):
        self.run("xdotool", "key", combination)

    def open_tray_menu(self, icon, timeout=ACTION_TIMEOUT):
        """Clicks a tray icon of the program; answers the menu's window once it shows."""
        x, y, width, height = self.inner_frame(icon)
        shown = self.visible_windows_of_class("Tessadex")
        self.run("xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1")
        return wait_until(lambda: self.visible_windows_of_class("Tessadex") - shown, "the menu to open",
                          timeout).pop()

    def tray_icon(self):
        """The program's tray icon, once it is the program's only visible window."""
        return wait_until(lambda: (lambda shown: shown.pop() if len(shown) == 1 else None)(
            self.visible_windows_of_class("Tessadex")), "the tray icon alone")

    def settings_window(self):
        """The program's managed window titled "Tessadex", or None while none is listed."""
        for window in self.client_windows():
            if self.window_title(window) == "Tessadex":
                return window
        return None

    def choose_settings(self, icon):
        """Settings… from the tray menu; answers the settings window."""
        def attempt():
            try:
                self.open_tray_menu(icon, timeout=2)
                # Up from no selection wraps to "Quit Tessadex"; above it are "Check
                # for Updates…" and "Settings…".
                for _ in range(3):
                    self.key("Up")
                self.key("Return")
                return wait_until(self.settings_window, "the settings window", timeout=3)
            except AssertionError:
                # A click on the tray icon right after one of the program's windows
                # closed sometimes opens no menu: the user clicks again, and so does
                # the test.
                self.key("Escape")
                return None
        return wait_until(attempt, "Settings… from the tray menu", START_TIMEOUT)

    def double_click(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")


class Tessadex:
    """The program on a desktop, with diagnostics on and written to a file."""

    def __init__(self, desktop):
        if not BINARY or not os.access(BINARY, os.X_OK):
            raise RuntimeError("TESSADEX_BINARY must name the built program")
        self.desktop = desktop
        self.log_path = os.path.join(desktop.folder, f"tessadex-{time.monotonic_ns()}.log")
        self._log = open(self.log_path, "wb")
        self.process = desktop.spawn([BINARY], env={"TESSADEX_DEBUG": "1"}, stderr=self._log)
        # Where the program keeps its socket: the runtime folder, unless it found that folder unsafe.
        self.socket_folder = desktop.env["XDG_RUNTIME_DIR"]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        end_process(self.process)
        self._log.close()

    @property
    def config_path(self):
        return os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "Tessadex", "config.json")

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    @property
    def socket_path(self):
        display = re.sub(r"[^A-Za-z0-9:._-]", "_", self.desktop.display)
        return os.path.join(self.socket_folder, f"tessadex-{display}.socket")

    def sync(self, timeout=ACTION_TIMEOUT, delayed_work=True):
        """Asks the program to catch up with the desktop: answers once the X events so
        far are handled and, with delayed_work, the delayed work they started (a drag's
        frame write, a rule's placement, the debounced save) has run."""
        deadline = time.monotonic() + timeout
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.settimeout(timeout)
            connection.connect(self.socket_path)
            connection.sendall(b"sync\n" if delayed_work else b"sync events\n")
            answer = b""
            while not answer.endswith(b"\n"):
                connection.settimeout(max(0.01, deadline - time.monotonic()))
                chunk = connection.recv(64)
                if not chunk:
                    break
                answer += chunk
        if answer != b"synced\n":
            raise AssertionError(f"tessadex answered sync with {answer!r}")

    def command(self, *words, env=None):
        """Runs `tessadex WORD…` on this desktop, as a script would: answers the finished
        process with its output as text."""
        return subprocess.run([BINARY, *words], env={**self.desktop.env, **(env or {})}, capture_output=True,
                              text=True, timeout=ACTION_TIMEOUT + 5)

    def wait_ready(self):
        """Waits until the program has launched: it answers on its socket only then."""
        def answers():
            if self.process.poll() is not None:
                raise AssertionError(f"tessadex ended with {self.process.returncode}; log:\n{self.log()}")
            try:
                self.sync(START_TIMEOUT, delayed_work=False)
                return True
            except (FileNotFoundError, ConnectionRefusedError):
                return False
        wait_until(answers, lambda: f"tessadex to answer on its socket; log so far:\n{self.log()}", START_TIMEOUT)

    def config(self):
        """The configuration file as it is on disk now; None while it is absent or partial."""
        try:
            with open(self.config_path, encoding="utf-8") as f:
                return json.load(f)
        except (FileNotFoundError, json.JSONDecodeError):
            return None

    def terminate(self):
        """SIGTERM, then the exit status."""
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(ACTION_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("tessadex did not exit after SIGTERM; log:\n" + self.log())


def start_tessadex(desktop, edit=None):
    """Starts the desktop, then the program, and waits until it is ready. With
    `edit`, a first start writes the configuration (with the connected displays
    remembered), edit(config) changes it and it is written back, as a user would
    edit the file, before the program starts again."""
    desktop.start()
    if edit:
        with Tessadex(desktop) as first:
            config = wait_until(lambda: (first.config() or {}).get("knownDisplays") and first.config(),
                                "the configuration with the display")
            assert first.terminate() == 0
        edit(config)
        with open(first.config_path, "w") as f:
            json.dump(config, f)
    program = Tessadex(desktop)
    program.wait_ready()
    return program


def stop_tessadex(desktop, program):
    """Ends the program, which must exit 0 on SIGTERM, then the desktop."""
    try:
        if program:
            try:
                status = program.terminate()
                assert status == 0, f"tessadex exited with {status} on SIGTERM"
            finally:
                program.__exit__(None, None, None)
    finally:
        desktop.stop()
