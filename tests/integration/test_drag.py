"""Dragging a real xterm by its title bar with Shift held: the overlay shows while
the pointer is over a zone, and the window lands in that zone, in a span of two
zones near their shared edge, or on the whole display at its top.

The screen is one ultrawide monitor, 3840 x 1080, so it has the default layout.
Openbox does not start a move when Shift is already held on the title bar, so Shift
goes down once the move has started, as a user of that window manager would do it.
Expected frames are worked out here from the layout on disk and the gap.
"""

import itertools
import unittest

from desktop import Desktop, expect_frame, start_tessadex, stop_tessadex, ultrawide_layout, wait_until, zone_frame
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
                self.drag_with_shift(window, x, y)
                expect_frame(desktop, window, zone_frame(unit, WIDE, self.gap, WIDE[3]))
                wait_until(lambda: not shown_panels(desktop), "the overlay to go away after the drop")

    def drag_with_shift(self, window, x, y):
        """Presses on the title bar, moves a little, presses Shift, moves to (x, y)
        with the overlay showing, and releases the button, then Shift."""
        left, top, width, _ = desktop.outer_frame(window)
        title_bar = desktop.cardinals(window, "_NET_FRAME_EXTENTS")[2]
        desktop.xdotool("mousemove", left + width // 2, top + title_bar // 2, "mousedown", "1")
        try:
            # Openbox starts the move once the pointer has gone a few pixels and moves
            # the window at the motions after that; on a busy machine the start can
            # come after the last of them, so the pointer goes on until the window follows.
            steps = itertools.chain([1, 2, 3], itertools.cycle([4, 3]))

            def window_follows():
                step = next(steps)
                desktop.xdotool("mousemove", left + width // 2 - 10 * step, top + title_bar // 2 + 5 * step)
                return desktop.outer_frame(window)[:2] != (left, top)

            wait_until(window_follows, "openbox to move the window")
            desktop.xdotool("keydown", "shift")
            # The program compares the window's frame at each movement with the frame
            # it saw first with Shift held, and openbox moves the window a moment
            # after the pointer: like a hand, the pointer never stays quite still.
            # It wiggles by more than the few pixels a move must cover, so a program
            # that sees Shift late on a busy machine, when the window is already
            # under the target, still sees it move.
            positions = itertools.cycle([(x + 2, y + 2), (x, y)])

            def overlay_shown():
                desktop.xdotool("mousemove", *next(positions))
                program.sync(delayed_work=False)
                return WIDE in shown_panels(desktop)

            wait_until(overlay_shown, "the overlay over the display while dragging")
            # The drop goes where the program last saw the pointer.
            desktop.xdotool("mousemove", x, y)
            program.sync(delayed_work=False)
            desktop.xdotool("mouseup", "1")
            # The program reads Shift when it handles the release, not as it was at
            # the release: Shift stays down until the drop has been handled.
            program.sync()
        finally:
            desktop.xdotool("mouseup", "1", "keyup", "shift")


if __name__ == "__main__":
    unittest.main()
