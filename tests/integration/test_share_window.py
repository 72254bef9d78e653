"""The share's own windows on a real desktop: the mirror window opens without taking
the keyboard focus and centred by its whole frame, zone shortcuts never move it, and
the red border stays above ordinary windows but below the tray menu.

The screen is 5760 x 1080: LEFT (3840 wide, ultrawide, so it has the default
layout, with the tray's dock at its bottom) and RIGHT (1920 wide, no layout), where
the mirror window opens. Each test starts the program afresh, so every share's
mirror is the program's first.
"""

import ctypes
import re
import subprocess
import unittest

from desktop import ACTION_TIMEOUT, Desktop, expect_frame, Tessadex, ultrawide_layout, wait_until, zone_frame

HEIGHT = 1080
LEFT = (0, 0, 3840, HEIGHT)
RIGHT = (3840, 0, 1920, HEIGHT)
TITLE = "Tessadex Share — Zone 1"

desktop = Desktop(5760, HEIGHT, [("LEFT", *LEFT, "screen"), ("RIGHT", *RIGHT, "none")], dock=True)


def setUpModule():
    desktop.start()


def tearDownModule():
    desktop.stop()


def mirror_window():
    """The mirror window once the window manager has framed it, else None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(TITLE)}$"],
                           env=desktop.env, capture_output=True, text=True, timeout=ACTION_TIMEOUT).stdout.split()
    for window in map(int, found):
        if window in desktop.client_windows() and desktop.cardinals(window, "_NET_FRAME_EXTENTS"):
            return window
    return None


def stacking():
    """The top-level windows from the topmost down."""
    return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", desktop.run("xwininfo", "-root", "-children"),
                                           re.MULTILINE)]


def top_level(window):
    """The child of the root that holds the window: its frame, for a managed one."""
    while True:
        info = desktop.run("xwininfo", "-id", str(window), "-children")
        root, parent = (int(re.search(rf"{name} window id: (0x[0-9a-f]+)", info).group(1), 16)
                        for name in ("Root", "Parent"))
        if parent == root:
            return window
        window = parent


def border_window(zone):
    """The program's mapped override-redirect window around the zone (3 pixels out)."""
    x, y, w, h = zone
    wanted = (x - 3, y - 3, w + 6, h + 6)
    for window in desktop.visible_windows_of_class("Tessadex"):
        info = desktop.run("xwininfo", "-id", str(window))
        frame = tuple(int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
                      for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        if frame == wanted and re.search(r"Override Redirect State:\s+yes", info):
            return window
    return None


def lower_to_bottom(window):
    """Puts a top-level window under all others, as a restacking by any other client
    may leave it."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XLowerWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(desktop.display.encode())
    assert display, "cannot open the private display"
    x11.XLowerWindow(display, window)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


def above(upper, lower):
    """Whether the top-level window `upper` is stacked above `lower`."""
    order = stacking()
    return order.index(upper) < order.index(lower)


class ShareWindow(unittest.TestCase):
    def setUp(self):
        self.program = Tessadex(desktop)
        self.program.wait_ready()
        config = self.program.config()
        self.gap = config["gap"]
        layout = ultrawide_layout(config)
        self.zones = [zone["rect"] for zone in layout["zones"]]
        strut = desktop.dock_strut()
        self.visible = (0, 0, LEFT[2], HEIGHT - strut[3])

    def tearDown(self):
        self.assertEqual(self.program.terminate(), 0)
        self.program.__exit__()

    def zone(self, number, gap=None):
        return zone_frame(self.zones[number - 1], self.visible, self.gap if gap is None else gap, HEIGHT)

    def xterm(self, title):
        window = desktop.xterm(title, 100, 100)
        desktop.activate(window)
        return window

    def test_a_share_leaves_the_keyboard_focus_with_the_window_in_use(self):
        terminal = self.xterm("in use")
        desktop.key("ctrl+alt+shift+1")
        mirror = wait_until(mirror_window, "the mirror window")
        # The next zone shortcut still moves the window in use, not the mirror.
        desktop.key("ctrl+alt+2")
        expect_frame(desktop, terminal, self.zone(2))
        self.assertEqual(desktop.active_window(), terminal, f"the mirror {mirror:#x} took the focus")

    def test_zone_shortcuts_leave_the_mirror_window_alone(self):
        terminal = self.xterm("other")
        desktop.key("ctrl+alt+shift+1")
        mirror = wait_until(mirror_window, "the mirror window")
        before = desktop.outer_frame(mirror)
        # The mirror takes no keys: a click on it leaves the focus with the xterm,
        # which the shortcut moves.
        x, y, width, height = desktop.inner_frame(mirror)
        desktop.xdotool("mousemove", x + width // 2, y + height // 2, "click", "1")
        desktop.key("ctrl+alt+3")
        expect_frame(desktop, terminal, self.zone(3))
        self.assertEqual(desktop.outer_frame(mirror), before)
        self.assertEqual(desktop.active_window(), terminal)

    def test_the_first_mirror_window_is_centred_on_the_other_display_by_its_frame(self):
        desktop.key("ctrl+alt+shift+1")
        mirror = wait_until(mirror_window, "the mirror window")
        rx, ry, rw, rh = RIGHT

        def offset():
            x, y, w, h = desktop.outer_frame(mirror)
            return (x + w / 2) - (rx + rw / 2), (y + h / 2) - (ry + rh / 2)

        try:
            wait_until(lambda: all(abs(d) <= 1 for d in offset()), "the mirror's frame centred on RIGHT")
        except AssertionError:
            raise AssertionError(f"the mirror's frame {desktop.outer_frame(mirror)} is off the centre of "
                                 f"{RIGHT} by {offset()}") from None

    def test_the_border_stays_above_windows_and_below_the_tray_menu(self):
        terminal = self.xterm("under the border")
        desktop.key("ctrl+alt+1")
        expect_frame(desktop, terminal, self.zone(1))
        desktop.key("ctrl+alt+shift+1")
        border = wait_until(lambda: border_window(self.zone(1, gap=0)), "the border around zone 1")
        frame = top_level(terminal)
        wait_until(lambda: above(border, frame), "the border above the xterm")

        mirror = wait_until(mirror_window, "the mirror window")
        icon = wait_until(lambda: desktop.visible_windows_of_class("Tessadex") - {border, mirror},
                          "the tray icon").pop()
        menu = desktop.open_tray_menu(icon)
        # The border is kept in its place again and again: once it is back above the
        # xterm after going to the bottom, it has been put there with the menu open.
        lower_to_bottom(border)
        wait_until(lambda: above(border, frame), "the border back above the xterm")
        self.assertTrue(above(menu, border), "the menu is stacked above the border")
        desktop.key("Escape")


if __name__ == "__main__":
    unittest.main()
