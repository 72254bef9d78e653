"""What the shared picture holds: the zone's own content, without the program's red
border and its "Sharing zone 1" label, with the pointer where it is, and the
desktop's background where no window covers the zone.

The screen is 5760 x 1080: LEFT (3840 wide, so it has the ultrawide default layout)
and RIGHT (1920 wide), where the mirror window opens. Zone 1 is filled with a green
xterm whose pointer is black, so only the pointer is dark on it. Pictures are read with
xwd: the screen's before the share (the zone's content) and during it (where the border
shows), and the mirror window's.
"""

import ctypes
import math
import unittest

from desktop import (START_TIMEOUT, Desktop, expect_frame, start_tessadex, stop_tessadex,
                     ultrawide_layout, wait_until, zone_frame)

HEIGHT = 1080
LEFT = (0, 0, 3840, HEIGHT)
RIGHT = (3840, 0, 1920, HEIGHT)
TITLE = "Tessadex Share — Zone 1"
GREEN = (0, 255, 0)

desktop = Desktop(5760, HEIGHT, [("LEFT", *LEFT, "screen"), ("RIGHT", *RIGHT, "none")])
program = None


def setUpModule():
    global program
    try:
        program = start_tessadex(desktop)
    except BaseException:
        desktop.stop()
        raise


def tearDownModule():
    stop_tessadex(desktop, program)


def reddish(colour):
    r, g, b = colour
    return r > 60 and r > 2 * g + 30 and r > 2 * b + 30


def near(colour, expected, tolerance=60):
    return all(abs(a - b) < tolerance for a, b in zip(colour, expected))


class Mirror:
    """Where a point of the zone shows in the mirror window: the picture is scaled to
    fit the window with its aspect ratio kept, centred."""

    def __init__(self, window, zone):
        self.window = window
        _, _, self.width, self.height = desktop.inner_frame(window)
        self.zone = zone
        _, _, zw, zh = zone
        self.scale = min(self.width / zw, self.height / zh)
        self.left = (self.width - zw * self.scale) / 2
        self.top = (self.height - zh * self.scale) / 2

    def at(self, x, y):
        """The mirror's pixel showing the root point (x, y) of the zone."""
        zx, zy, _, _ = self.zone
        return (min(self.width - 1, int(self.left + (x - zx + 0.5) * self.scale)),
                min(self.height - 1, int(self.top + (y - zy + 0.5) * self.scale)))

    def pixels(self, points):
        _, _, pixel = desktop.picture(self.window)
        return [pixel(*self.at(x, y)) for x, y in points]


def red_on_screen(zone, before):
    """The points of the zone that turned red on the screen since `before` (the screen's
    pixel function then): the border's inner line along the zone's edges and the label,
    wherever the program draws them."""
    zx, zy, zw, zh = zone
    _, _, pixel = desktop.picture()
    band = 80  # the label sits near an edge
    rows = [y for y in range(zy, zy + zh) if y < zy + band or y >= zy + zh - band]
    return [(x, y) for y in rows for x in range(zx, zx + zw, 2) if reddish(pixel(x, y)) and not reddish(before(x, y))]


def publish_wallpaper(colour, stale=False):
    """Publishes a small pixmap of one colour as the desktop's wallpaper, as wallpaper
    setters do (_XROOTPMAP_ID and ESETROOT_PMAP_ID on the root). The pixmap outlives
    this client; a stale one is freed at once, so the properties name no pixmap."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreatePixmap.restype = ctypes.c_ulong
    x11.XCreatePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
    x11.XCreateGC.restype = ctypes.c_void_p
    x11.XCreateGC.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
    x11.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
    x11.XFillRectangle.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_uint, ctypes.c_uint]
    x11.XFreeGC.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XFreePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XSetCloseDownMode.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(desktop.display.encode())
    assert display, "cannot open the private display"
    root = x11.XDefaultRootWindow(display)
    pixmap = x11.XCreatePixmap(display, root, 64, 64, 24)
    gc = x11.XCreateGC(display, pixmap, 0, None)
    r, g, b = colour
    x11.XSetForeground(display, gc, (r << 16) | (g << 8) | b)
    x11.XFillRectangle(display, pixmap, gc, 0, 0, 64, 64)
    x11.XFreeGC(display, gc)
    value = ctypes.c_ulong(pixmap)
    pixmap_type = 20  # XA_PIXMAP
    for name in (b"_XROOTPMAP_ID", b"ESETROOT_PMAP_ID"):
        x11.XChangeProperty(display, root, x11.XInternAtom(display, name, 0), pixmap_type, 32, 0,
                            ctypes.byref(value), 1)
    if stale:
        x11.XFreePixmap(display, pixmap)
    else:
        x11.XSetCloseDownMode(display, 1)  # RetainPermanent: the pixmap stays
    x11.XCloseDisplay(display)


def forget_wallpaper():
    for name in ("_XROOTPMAP_ID", "ESETROOT_PMAP_ID"):
        desktop.run("xprop", "-root", "-remove", name)


class DesktopBackground(unittest.TestCase):
    """Where no window covers the zone, the picture shows the desktop's background: the
    published wallpaper, else the root window's own colour. Zone 2 is empty."""

    def test_the_background_shows_where_no_window_is(self):
        zone = zone_frame(ultrawide_layout(program.config())["zones"][1]["rect"], LEFT, 0, HEIGHT)
        middle = (zone[0] + zone[2] // 2, zone[1] + zone[3] // 2)
        solid, wallpaper = (32, 128, 192), (200, 60, 120)
        desktop.run("xsetroot", "-solid", "#%02x%02x%02x" % solid)
        desktop.run("xdotool", "mousemove", str(LEFT[2] - 20), str(HEIGHT // 2))
        rows = [
            ("a solid colour", None, solid),
            ("a published wallpaper", lambda: publish_wallpaper(wallpaper), wallpaper),
            ("a wallpaper id that names no pixmap", lambda: publish_wallpaper(wallpaper, stale=True), solid),
        ]
        for name, publish, expected in rows:
            with self.subTest(name):
                forget_wallpaper()
                if publish:
                    publish()
                program.sync()
                desktop.key("ctrl+alt+shift+2")
                title = "Tessadex Share — Zone 2"
                try:
                    mirror = Mirror(wait_until(lambda: desktop.window_titled(title), f"a window titled {title!r}"),
                                    zone)
                    program.sync()
                    wait_until(lambda: near(mirror.pixels([middle])[0], expected, 8),
                               lambda: f"the mirror to show {expected} in the empty zone, not "
                                       f"{mirror.pixels([middle])[0]}")
                finally:
                    desktop.key("ctrl+alt+shift+0")
                    wait_until(lambda: desktop.window_titled(title) is None, "the mirror to close")
        # Under the program's own border the root's colour is unknown and the picture
        # black: the other tests compare the picture with a black desktop.
        forget_wallpaper()
        desktop.run("xsetroot", "-solid", "black")


class SharePicture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        config = program.config()
        layout = ultrawide_layout(config)
        zone1 = layout["zones"][0]["rect"]
        cls.zone = zone_frame(zone1, LEFT, 0, HEIGHT)
        # Off the zone, so the first pictures have no pointer in them.
        desktop.run("xdotool", "mousemove", str(LEFT[2] - 20), str(HEIGHT // 2))
        desktop.spawn(["xterm", "-bg", "green", "-fg", "green", "-ms", "black", "-title", "green",
                       "-geometry", "80x24+100+100"])
        green = wait_until(lambda: desktop.window_titled("green"), "the green xterm to be managed", START_TIMEOUT)
        desktop.activate(green)
        desktop.key("ctrl+alt+1")
        expect_frame(desktop, green, zone_frame(zone1, LEFT, config["gap"], HEIGHT))
        # Another window takes the focus first, so the xterm's title bar keeps its look
        # whichever window the share leaves focused.
        desktop.activate(desktop.xterm("elsewhere", LEFT[2] - 700, 100))
        program.sync()
        # The zone's content, as the screen shows it before the border covers any of it.
        _, _, content = desktop.picture()
        cls.content = staticmethod(content)
        desktop.key("ctrl+alt+shift+1")
        window = wait_until(lambda: desktop.window_titled(TITLE), f"a window titled {TITLE!r}")
        program.sync()
        cls.mirror = Mirror(window, cls.zone)
        centre = (cls.zone[0] + cls.zone[2] // 2, cls.zone[1] + cls.zone[3] // 2)
        wait_until(lambda: near(cls.mirror.pixels([centre])[0], GREEN), "the mirror to show the green zone")

    def test_the_border_and_its_label_stay_out_of_the_picture(self):
        shown = wait_until(lambda: red_on_screen(self.zone, self.content), "the border to show on the screen")
        zx, zy, zw, zh = self.zone
        self.assertTrue([(x, y) for x, y in shown if zx + 4 <= x < zx + zw - 4 and zy + 4 <= y < zy + zh - 4],
                        "the label shows inside the zone")
        # The mirror scales the picture smoothly: a pixel there blends the zone's pixels
        # within about two of its own.
        reach = math.ceil(2 / self.mirror.scale) + 1

        def content_near(x, y):
            return [self.content(x + dx, y + dy) for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1)
                    if zx <= x + dx < zx + zw and zy <= y + dy < zy + zh]

        def differing():
            return [(point, seen) for point, seen in zip(shown, self.mirror.pixels(shown))
                    if not any(near(seen, colour) for colour in content_near(*point))]

        program.sync()
        wait_until(lambda: not differing(),
                   lambda: f"the mirror to show the zone's content where the border lies; differing: {differing()[:5]}")

        # A window that opens and moves in the zone during the share (away from the
        # border's line and label) shows, and the border stays out.
        desktop.spawn(["xterm", "-bg", "blue", "-fg", "blue", "-title", "late", "-geometry", "40x10+500+600"])
        late = wait_until(lambda: desktop.window_titled("late"), "the late xterm to be managed", START_TIMEOUT)
        desktop.run("xdotool", "windowmove", "--sync", str(late), "450", "650")
        x, y, width, height = desktop.inner_frame(late)
        program.sync()
        wait_until(lambda: near(self.mirror.pixels([(x + width // 2, y + height // 2)])[0], (0, 0, 255)),
                   "the mirror to show the late xterm")
        self.assertEqual(differing(), [], "the border stays out of the picture")

    def test_the_pointer_shows_in_the_picture_at_its_place(self):
        zx, zy, zw, zh = self.zone
        spot = (zx + zw // 2, zy + zh // 2)
        # The pointer's picture is about 16 pixels across around its hot spot.
        around = [(x, y) for x in range(spot[0] - 12, spot[0] + 13) for y in range(spot[1] - 12, spot[1] + 13)]

        def dark():
            return [p for p in self.mirror.pixels(around) if not near(p, GREEN)]

        program.sync()
        self.assertEqual(dark(), [], "with the pointer off the zone, the spot shows the xterm")
        desktop.run("xdotool", "mousemove", str(spot[0]), str(spot[1]))
        program.sync()
        wait_until(dark, "the pointer to show in the mirror at its place")
        far = (zx + zw // 4, zy + zh // 4)
        self.assertTrue(near(self.mirror.pixels([far])[0], GREEN), "away from the pointer the xterm shows")

        desktop.run("xdotool", "mousemove", str(LEFT[2] - 20), str(HEIGHT // 2))
        program.sync()
        wait_until(lambda: not dark(), "the pointer to leave the mirror's picture")


if __name__ == "__main__":
    unittest.main()
