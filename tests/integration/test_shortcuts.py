"""The window shortcuts moving real xterms on two monitors, one with a dock.

The screen is 5760 x 1080: LEFT (3840 wide, ultrawide, so it has the default
layout) and RIGHT (1920 wide, no layout). A dock reserves a strip at the bottom of
LEFT. Expected frames are worked out here from the layout on disk, the gap and the
monitors' visible frames, independently of the program.
"""

import unittest

from desktop import Desktop, expect_frame, start_tessadex, stop_tessadex, ultrawide_layout, wait_until, zone_frame

HEIGHT = 1080
LEFT = (0, 0, 3840, HEIGHT)
RIGHT = (3840, 0, 1920, HEIGHT)

desktop = Desktop(5760, HEIGHT, [("LEFT", *LEFT, "screen"), ("RIGHT", *RIGHT, "none")], dock=True)
program = None


def setUpModule():
    global program
    program = start_tessadex(desktop)


def tearDownModule():
    stop_tessadex(desktop, program)


class Shortcuts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        config = program.config()
        layout = ultrawide_layout(config)
        cls.zones = [zone["rect"] for zone in layout["zones"]]
        cls.gap = config["gap"]
        bottom_strip = desktop.dock_strut()[3]
        cls.left_visible = (LEFT[0], LEFT[1], LEFT[2], LEFT[3] - bottom_strip)
        cls.right_visible = RIGHT
        cls.on_left = desktop.xterm("on LEFT", 100, 100)
        cls.on_right = desktop.xterm("on RIGHT", RIGHT[0] + 100, 100)

    def press_on(self, window, keys):
        desktop.activate(window)
        desktop.key(keys)

    def test_zone_shortcuts_and_fill(self):
        rows = [
            ("zone 1 of the ultrawide monitor", self.on_left, "ctrl+alt+1", lambda: self.zone(0)),
            ("zone 2", self.on_left, "ctrl+alt+2", lambda: self.zone(1)),
            ("zone 3", self.on_left, "ctrl+alt+3", lambda: self.zone(2)),
            ("fill the monitor above the dock", self.on_left, "ctrl+alt+Return",
             lambda: zone_frame(((0, 0), (1, 1)), self.left_visible, self.gap, HEIGHT)),
            ("fill the monitor without a layout", self.on_right, "ctrl+alt+Return",
             lambda: zone_frame(((0, 0), (1, 1)), self.right_visible, self.gap, HEIGHT)),
            ("a zone from a monitor without a layout lands on the first zoned one", self.on_right, "ctrl+alt+2",
             lambda: self.zone(1)),
        ]
        for name, window, keys, expected in rows:
            with self.subTest(name):
                self.press_on(window, keys)
                expect_frame(desktop, window, expected())

    def test_a_maximised_window_is_released_and_moved(self):
        window = desktop.xterm("maximised", 1200, 200)
        x, y, w, h = desktop.outer_frame(window)
        desktop.double_click(x + w // 2, y + 5)  # on the title bar: openbox maximises
        wait_until(lambda: "MAXIMIZED_HORZ" in desktop.window_states(window), "the window to be maximised")
        self.press_on(window, "ctrl+alt+3")
        expect_frame(desktop, window, self.zone(2))
        self.assertNotIn("MAXIMIZED", desktop.window_states(window))

    def zone(self, index):
        return zone_frame(self.zones[index], self.left_visible, self.gap, HEIGHT)


if __name__ == "__main__":
    unittest.main()
