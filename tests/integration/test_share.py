"""Sharing a zone: Ctrl+Alt+Shift+1 opens the mirror window, titled after the zone,
on the other monitor, with a border around the zone; the mirror's pixels follow
what the zone shows; Ctrl+Alt+Shift+0 closes it.

The screen is 5760 x 1080: LEFT (3840 wide, ultrawide, so it has the default
layout) and RIGHT (1920 wide, no layout). The zone is painted with xterms of plain
colours, and the mirror window's pixels are read with xwd.
"""

import struct
import subprocess
import unittest

from desktop import ACTION_TIMEOUT, Desktop, START_TIMEOUT, expect_frame, start_tessadex, stop_tessadex, wait_until, zone_frame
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
    return wait_until(lambda: window_titled(colour), f"the {colour} xterm to be managed", START_TIMEOUT)


def window_titled(title):
    """The managed window with that title (xterm sets only WM_NAME), or None. A window
    closing between the list and the look at it has no title."""
    for window in desktop.client_windows():
        names = subprocess.run(["xprop", "-id", str(window), "_NET_WM_NAME", "WM_NAME"], env=desktop.env,
                               capture_output=True, text=True, timeout=ACTION_TIMEOUT).stdout.splitlines()
        if any(line.endswith(f' = "{title}"') for line in names):
            return window
    return None


def picture(window):
    """The window's pixels, as xwd reads them: (width, height, pixel(x, y) -> (r, g, b))."""
    data = subprocess.run(["xwd", "-id", str(window), "-silent"], env=desktop.env, capture_output=True, check=True,
                          timeout=ACTION_TIMEOUT).stdout
    (header_size, _, _, _, width, height, _, byte_order, _, _, _, bits_per_pixel, bytes_per_line, _,
     *masks, _, _, colours) = struct.unpack(">20I", data[:80])
    assert bits_per_pixel == 32, f"xwd wrote {bits_per_pixel} bits a pixel"
    start = header_size + 12 * colours  # each colour-map entry is 12 bytes
    order = "<" if byte_order == 0 else ">"

    def pixel(x, y):
        value = struct.unpack_from(order + "I", data, start + y * bytes_per_line + 4 * x)[0]
        return tuple((value & mask) >> ((mask & -mask).bit_length() - 1) for mask in masks)

    return width, height, pixel


def middle_is(window, colour):
    """Whether nine in ten points of a grid over the middle half of the window are
    (nearly) the colour: the pointer or a line of text may cover a few."""
    width, height, pixel = picture(window)
    points = [(width * (4 + i) // 16, height * (4 + j) // 16) for i in range(9) for j in range(9)]
    near = sum(all(abs(a - b) < 40 for a, b in zip(pixel(x, y), colour)) for x, y in points)
    return near >= 0.9 * len(points)


class Share(unittest.TestCase):
    def test_the_mirror_window_follows_the_zone_and_closes(self):
        config = program.config()
        layout = next(l for l in config["layouts"] if l["id"] == config["defaultUltrawideLayoutID"])
        zone1 = layout["zones"][0]["rect"]

        red = coloured_xterm("red")
        desktop.activate(red)
        desktop.key("ctrl+alt+1")
        expect_frame(desktop, red, zone_frame(zone1, LEFT, config["gap"], HEIGHT))

        desktop.key("ctrl+alt+shift+1")
        mirror = wait_until(lambda: window_titled(TITLE), f"a window titled {TITLE!r}")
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
        wait_until(lambda: window_titled(TITLE) is None, "the mirror window to close")
        wait_until(lambda: not shown_panels(desktop), "the border to go away")


if __name__ == "__main__":
    unittest.main()
