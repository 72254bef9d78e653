"""Sharing a zone: Ctrl+Alt+Shift+1 opens the mirror window, titled after the zone,
on the other monitor, with a border around the zone; the mirror's pixels follow
what the zone shows; Ctrl+Alt+Shift+0 closes it. The border keeps the zone in view
also when a compositor ends while it shows.

The screen is 5760 x 1080: LEFT (3840 wide, ultrawide, so it has the default
layout) and RIGHT (1920 wide, no layout). The zone is painted with xterms of plain
colours, and the mirror window's pixels are read with xwd.
"""

import unittest

from desktop import (START_TIMEOUT, Desktop, end_process, expect_frame, start_tessadex, stop_tessadex,
                     ultrawide_layout, wait_until, zone_frame)
from panels import shown_panels

HEIGHT = 1080
LEFT = (0, 0, 3840, HEIGHT)
RIGHT = (3840, 0, 1920, HEIGHT)
TITLE = "Tessadex Share — Zone 1"

desktop = Desktop(5760, HEIGHT, [("LEFT", *LEFT, "screen"), ("RIGHT", *RIGHT, "none")])
program = None


def setUpModule():
    global program
    program = start_tessadex(desktop)


def tearDownModule():
    stop_tessadex(desktop, program)


def coloured_xterm(colour):
    """An xterm painted in one colour, titled after it; answers its client window."""
    desktop.spawn(["xterm", "-bg", colour, "-fg", colour, "-title", colour, "-geometry", "80x24+100+100"])
    return wait_until(lambda: desktop.window_titled(colour), f"the {colour} xterm to be managed", START_TIMEOUT)


def middle_is(window, colour):
    """Whether nine in ten points of a grid over the middle half of the window are
    (nearly) the colour: the pointer or a line of text may cover a few."""
    width, height, pixel = desktop.picture(window)
    points = [(width * (4 + i) // 16, height * (4 + j) // 16) for i in range(9) for j in range(9)]
    near = sum(all(abs(a - b) < 40 for a, b in zip(pixel(x, y), colour)) for x, y in points)
    return near >= 0.9 * len(points)


def zone_middle_is(zone, colour):
    """Whether the screen shows the colour all over the middle half of the zone."""
    x, y, width, height = zone
    _, _, pixel = desktop.picture()
    points = [(x + width * (4 + i) // 16, y + height * (4 + j) // 16) for i in range(9) for j in range(9)]
    return all(pixel(*point) == colour for point in points)


class Share(unittest.TestCase):
    def test_the_border_leaves_the_zone_in_view_when_the_compositor_ends(self):
        # The zone is empty: the desktop's background shows there.
        background = (32, 128, 192)
        desktop.run("xsetroot", "-solid", "#%02x%02x%02x" % background)
        zone = zone_frame(ultrawide_layout(program.config())["zones"][0]["rect"], LEFT, 0, HEIGHT)
        x, y, w, h = zone
        compositor = desktop.start_compositor(["picom", "--backend", "xrender", "--no-vsync"])
        try:
            program.sync()
            desktop.key("ctrl+alt+shift+1")
            wait_until(lambda: (x - 3, y - 3, w + 6, h + 6) in shown_panels(desktop), "the border around the zone")
            end_process(compositor)
            wait_until(lambda: not desktop.compositing(), "picom to end")
            program.sync()
            self.assertTrue(zone_middle_is(zone, background), "the zone shows the background inside the border")
        finally:
            end_process(compositor)
            desktop.key("ctrl+alt+shift+0")
            wait_until(lambda: not shown_panels(desktop), "the border to go away")

    def test_the_mirror_window_follows_the_zone_and_closes(self):
        config = program.config()
        layout = ultrawide_layout(config)
        zone1 = layout["zones"][0]["rect"]

        red = coloured_xterm("red")
        desktop.activate(red)
        desktop.key("ctrl+alt+1")
        expect_frame(desktop, red, zone_frame(zone1, LEFT, config["gap"], HEIGHT))

        desktop.key("ctrl+alt+shift+1")
        mirror = wait_until(lambda: desktop.window_titled(TITLE), f"a window titled {TITLE!r}")
        x, y, width, height = desktop.outer_frame(mirror)
        self.assertTrue(RIGHT[0] <= x and x + width <= RIGHT[0] + RIGHT[2],
                        f"the mirror window {(x, y, width, height)} is on the other monitor, off the zone")
        # The border is 3 pixels outside the whole zone, gap left out.
        zx, zy, zw, zh = zone_frame(zone1, LEFT, 0, HEIGHT)
        wait_until(lambda: (zx - 3, zy - 3, zw + 6, zh + 6) in shown_panels(desktop), "the border around the zone")
        wait_until(lambda: middle_is(mirror, (255, 0, 0)), "the mirror to show the red zone")

        blue = coloured_xterm("blue")
        desktop.activate(blue)
        desktop.key("ctrl+alt+1")
        wait_until(lambda: middle_is(mirror, (0, 0, 255)), "the mirror to show the zone turned blue")

        desktop.key("ctrl+alt+shift+0")
        wait_until(lambda: desktop.window_titled(TITLE) is None, "the mirror window to close")
        wait_until(lambda: not shown_panels(desktop), "the border to go away")


if __name__ == "__main__":
    unittest.main()
