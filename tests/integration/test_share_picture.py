"""What the shared picture holds: the zone's own content, without the program's red
border and its "Sharing zone 1" label, and with the pointer where it is.

The screen is 5760 x 1080: LEFT (3840 wide, so it has the ultrawide default layout)
and RIGHT (1920 wide), where the mirror window opens. Zone 1 is filled with a green
xterm whose pointer is black, so only the pointer is dark on it. Pictures are read with
xwd: the screen's before the share (the zone's content) and during it (where the border
shows), and the mirror window's.
"""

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
