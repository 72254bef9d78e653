"""Dragging with Shift under KWin (X11): Shift is the program's drag key and KWin's
key for dropping a window into its own custom tiles.

The window lands in the program's zone, not in KWin's tile, stays there, and moves
by command afterwards. The screen is one ultrawide monitor, 3840 x 1080, so it has
the default layout; KWin runs without compositing. Expected frames are worked out
here from the layout on disk and the gap.
"""

import unittest

from desktop import Desktop, expect_frame, start_tessadex, stop_tessadex, ultrawide_layout, zone_frame
from dragging import drag_with_shift

WIDE = (0, 0, 3840, 1080)

desktop = Desktop(3840, 1080, [("WIDE", *WIDE, "screen")], window_manager="kwin")
program = None


def setUpModule():
    global program
    program = start_tessadex(desktop)


def tearDownModule():
    stop_tessadex(desktop, program)


class ShiftDragUnderKWin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        config = program.config()
        cls.zones = [zone["rect"] for zone in ultrawide_layout(config)["zones"]]
        cls.gap = config["gap"]
        assert config["dragEnabled"] and config["dragModifier"] == "shift", config

    def zone(self, number):
        return zone_frame(self.zones[number - 1], WIDE, self.gap, WIDE[3])

    def test_the_zone_wins_over_kwins_tiling_and_the_window_moves_afterwards(self):
        # KWin's default custom tiles lie close to the default layout's zones, but
        # neither tile keeps the gap the zones keep.
        rows = [
            ("an xterm dropped inside zone 1, then moved to zone 3", lambda: desktop.xterm("xterm", 1500, 300),
             (400, 540), 1, 3),
            ("a GTK window dropped inside zone 3, then moved to zone 2",
             lambda: desktop.gtk_window("GTK window", header_bar=False), (3400, 540), 3, 2),
            ("an xterm dropped at the display's left edge, then moved to zone 2",
             lambda: desktop.xterm("xterm at the edge", 1500, 300), (0, 540), 1, 2),
        ]
        for name, make_window, drop, dropped_zone, moved_zone in rows:
            with self.subTest(name):
                window = make_window()
                drag_with_shift(desktop, program, window, drop, WIDE)
                expect_frame(desktop, window, self.zone(dropped_zone))
                landed = desktop.outer_frame(window)
                # KWin applies its tiles as it handles the release and what follows;
                # a request of a pager, answered by KWin once it has handled
                # everything before it, shows the zone's frame outlasts that.
                desktop.ask_window_state(window, True, "_NET_WM_STATE_ABOVE")
                desktop.ask_window_state(window, False, "_NET_WM_STATE_ABOVE")
                self.assertEqual(desktop.outer_frame(window), landed, "the frame changed after KWin's round trip")
                desktop.activate(window)
                result = program.command("move", str(moved_zone))
                self.assertEqual((result.returncode, result.stdout),
                                 (0, f"moved the focused window to zone {moved_zone}\n"), result.stderr)
                expect_frame(desktop, window, self.zone(moved_zone))
                desktop.run("xdotool", "windowkill", str(window))


if __name__ == "__main__":
    unittest.main()
