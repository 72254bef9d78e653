"""Dragging a real xterm by its title bar with Shift held: the overlay shows while
the pointer is over a zone, and the window lands in that zone, in a span of two
zones near their shared edge, or on the whole display at its top. The overlay
leaves the desktop in view: cut to its outlines and labels without a compositor
(also one that ends while it shows), translucent with one.

The screen is one ultrawide monitor, 3840 x 1080, so it has the default layout.
Openbox does not start a move when Shift is already held on the title bar, so Shift
goes down once the move has started, as a user of that window manager would do it.
Expected frames are worked out here from the layout on disk and the gap.
"""

import unittest

from desktop import (Desktop, end_process, expect_frame, start_tessadex, stop_tessadex, ultrawide_layout, wait_until,
                     zone_frame)
from dragging import drag_with_shift
from panels import shown_panels

WIDE = (0, 0, 3840, 1080)
BACKGROUND = (32, 128, 192)

desktop = Desktop(3840, 1080, [("WIDE", *WIDE, "screen")])
program = None


def setUpModule():
    global program
    program = start_tessadex(desktop)


def tearDownModule():
    stop_tessadex(desktop, program)


class Drag(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        config = program.config()
        layout = ultrawide_layout(config)
        cls.zones = [zone["rect"] for zone in layout["zones"]]
        cls.gap = config["gap"]
        assert config["dragEnabled"] and config["dragModifier"] == "shift", config

    def test_dropping_on_a_zone_a_span_and_the_top_of_the_display(self):
        zone1, zone2 = self.zones[0], self.zones[1]
        shared_edge = round(WIDE[2] * (zone1[0][0] + zone1[1][0]))
        rows = [
            ("inside zone 1", (400, 540), zone1),
            ("near the edge zones 1 and 2 share: both", (shared_edge + 15, 540),
             ((zone1[0][0], 0), (zone1[1][0] + zone2[1][0], 1))),
            ("in the strip at the top: the whole display", (1900, 10), ((0, 0), (1, 1))),
        ]
        for name, (x, y), unit in rows:
            with self.subTest(name):
                window = desktop.xterm(f"dragged {name}", 1500, 300)
                drag_with_shift(desktop, program, window, (x, y), WIDE)
                expect_frame(desktop, window, zone_frame(unit, WIDE, self.gap, WIDE[3]))
                wait_until(lambda: not shown_panels(desktop), "the overlay to go away after the drop")


    def test_the_overlay_leaves_the_desktop_in_view_with_and_without_a_compositor(self):
        """Without a compositor only the overlay's outlines and labels cover the
        desktop, also when the compositor ends while the overlay shows; with one its
        tints lie over the desktop, translucent."""
        desktop.run("xsetroot", "-solid", "#%02x%02x%02x" % BACKGROUND)
        zone1, zone2 = (zone_frame(unit, WIDE, 0, WIDE[3]) for unit in self.zones[:2])
        # A point of the target's top part, above the dragged window, and points of
        # the other zone, on the background and on a window, away from lines and labels.
        points = {"the target zone": (zone1[0] + zone1[2] // 4, zone1[1] + zone1[3] // 6),
                  "zone 2": (zone2[0] + zone2[2] // 6, zone2[1] + zone2[3] // 6),
                  "the yellow xterm": (zone2[0] + zone2[2] // 6 + 100, zone2[1] + zone2[3] - 150)}
        x, y = points["the yellow xterm"]
        desktop.spawn(["xterm", "-bg", "yellow", "-fg", "yellow", "-title", "beneath", "-geometry",
                       f"30x8+{x - 100}+{y - 60}"])
        wait_until(lambda: desktop.window_titled("beneath"), "the yellow xterm to be managed")
        picom = ["picom", "--backend", "xrender", "--no-vsync"]

        def untouched(seen, before):
            return seen == before

        def tinted(seen, before):
            return seen != before and all(abs(a - b) <= 100 for a, b in zip(seen, before))

        # (name, compositor while the overlay shows: at its start, at the look; how
        # the desktop shows through it)
        rows = [
            ("without a compositor", (False, False), untouched),
            ("under picom", (True, True), tinted),
            ("with picom ending during the drag", (True, False), untouched),
        ]
        def colours():
            _, _, pixel = desktop.picture()
            return {what: pixel(*point) for what, point in points.items()}

        compositor = None
        for name, (at_start, at_look), shows in rows:
            with self.subTest(name):
                window = None
                try:
                    # What shows there without the overlay, with the compositor the look has.
                    before = None if at_look else colours()
                    if at_start:
                        compositor = desktop.start_compositor(picom)
                    before = before or colours()
                    program.sync()
                    window = desktop.xterm(f"dragged {name}", 1500, 300)
                    seen = {}

                    def look():
                        nonlocal compositor
                        if compositor and not at_look:
                            end_process(compositor)
                            compositor = None
                            wait_until(lambda: not desktop.compositing(), "picom to end")
                            program.sync()
                        seen.update(colours())

                    drag_with_shift(desktop, program, window, (zone1[0] + zone1[2] // 4, zone1[1] + zone1[3] // 3),
                                    WIDE, while_shown=look)
                    for what in points:
                        self.assertTrue(shows(seen[what], before[what]),
                                        f"{what} shows {seen[what]} under the overlay, {before[what]} without it")
                finally:
                    if window:
                        desktop.xdotool("windowkill", window)
                        wait_until(lambda: window not in desktop.client_windows(), "the dragged xterm to close")
                    if compositor:
                        end_process(compositor)
                        compositor = None
                        wait_until(lambda: not desktop.compositing(), "picom to end")
                wait_until(lambda: not shown_panels(desktop), "the overlay to go away after the drop")


if __name__ == "__main__":
    unittest.main()
