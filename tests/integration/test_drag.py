"""Dragging a real xterm by its title bar with Shift held: the overlay shows while
the pointer is over a zone, and the window lands in that zone, in a span of two
zones near their shared edge, or on the whole display at its top.

The screen is one ultrawide monitor, 3840 x 1080, so it has the default layout.
Openbox does not start a move when Shift is already held on the title bar, so Shift
goes down once the move has started, as a user of that window manager would do it.
Expected frames are worked out here from the layout on disk and the gap.
"""

import unittest

from desktop import Desktop, expect_frame, start_tessadex, stop_tessadex, ultrawide_layout, wait_until, zone_frame
from dragging import drag_with_shift
from panels import shown_panels

WIDE = (0, 0, 3840, 1080)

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


if __name__ == "__main__":
    unittest.main()
