"""Restoring windows and moving them zone by zone, with real xterms and a GTK 3
window on two monitors.

The screen is 5760 x 1080: LEFT (3840 wide, ultrawide, so it has the default
layout) and RIGHT (1920 wide, given two halves here). Windows of the class "Ruled"
have a rule for zone 2; Ctrl+Alt+0 arranges them, but only on the current desktop.
Ctrl+Alt+Z puts the focused window back where it was before the program first
moved it; Ctrl+Alt+] and Ctrl+Alt+[ move it to the next and the previous zone, on
from LEFT's last zone to RIGHT's first and round. Expected frames are worked out
here from the layouts on disk and the gap.
"""

import unittest
import uuid

from desktop import Desktop, expect_frame, start_tessadex, stop_tessadex, ultrawide_layout, wait_until, zone_frame
from dragging import drag_with_shift
from panels import shown_panels

HEIGHT = 1080
LEFT = (0, 0, 3840, HEIGHT)
RIGHT = (3840, 0, 1920, HEIGHT)

desktop = Desktop(5760, HEIGHT, [("LEFT", *LEFT, "screen"), ("RIGHT", *RIGHT, "none")])
program = None


def new_id():
    return str(uuid.uuid4()).upper()


def halves_on_right_and_a_rule(config):
    halves = {"id": new_id(), "name": "Halves",
              "zones": [{"id": new_id(), "rect": [[0, 0], [0.5, 1]]}, {"id": new_id(), "rect": [[0.5, 0], [0.5, 1]]}]}
    config["layouts"].append(halves)
    config["displayAssignments"]["name:RIGHT"] = halves["id"]
    config["rules"] = [{"id": new_id(), "bundleID": "Ruled", "appName": "Ruled", "zoneNumber": 2, "enabled": True}]


def setUpModule():
    global program
    program = start_tessadex(desktop, halves_on_right_and_a_rule)


def tearDownModule():
    stop_tessadex(desktop, program)


class WindowMoves(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        config = program.config()
        cls.gap = config["gap"]
        left_zones = [zone["rect"] for zone in ultrawide_layout(config)["zones"]]
        right_layout = next(l for l in config["layouts"] if l["id"] == config["displayAssignments"]["name:RIGHT"])
        # Every zone in the order the shortcuts walk them: LEFT's, then RIGHT's.
        cls.zones = [zone_frame(rect, LEFT, cls.gap, HEIGHT) for rect in left_zones] + \
                    [zone_frame(zone["rect"], RIGHT, cls.gap, HEIGHT) for zone in right_layout["zones"]]
        cls.left_zone_count = len(left_zones)

    def press_on(self, window, keys):
        desktop.activate(window)
        desktop.key(keys)

    def test_restore_after_a_shortcut_move(self):
        window = desktop.xterm("moved by shortcut", 1200, 200)
        before = desktop.outer_frame(window)
        self.press_on(window, "ctrl+alt+2")
        expect_frame(desktop, window, self.zones[1])
        desktop.key("ctrl+alt+3")  # a second move keeps the first memory
        expect_frame(desktop, window, self.zones[2])
        desktop.key("ctrl+alt+z")
        expect_frame(desktop, window, before)

    def test_restore_after_a_drag_to_a_zone(self):
        window = desktop.xterm("dragged", 1500, 300)
        left, top, width, _ = desktop.outer_frame(window)
        title_bar = desktop.cardinals(window, "_NET_FRAME_EXTENTS")[2]
        drop = (400, 540)
        drag_with_shift(desktop, program, window, drop, LEFT)
        expect_frame(desktop, window, self.zones[0])
        wait_until(lambda: not shown_panels(desktop), "the overlay to go away after the drop")
        # Back to where the drag left it: the window followed the pointer, held at the
        # middle of its title bar.
        x, y, w, h = desktop.outer_frame(window)
        self.press_on(window, "ctrl+alt+z")
        dropped_at = (drop[0] - width // 2, drop[1] - title_bar // 2)
        wait_until(lambda: desktop.outer_frame(window)[:2] == dropped_at,
                   lambda: f"the window back at {dropped_at}, not {desktop.outer_frame(window)} (was {(x, y, w, h)})")
        self.assertNotEqual(dropped_at, (left, top), "the drag moved the window")

    def test_restore_after_a_rule_placed_a_new_window(self):
        # Where an xterm opens when nothing moves it: the same size, at its position.
        reference = desktop.outer_frame(desktop.xterm("unruled", 600, 500))
        window = desktop.xterm("ruled", 300, 300, class_name="Ruled")
        expect_frame(desktop, window, self.zones[1])
        self.press_on(window, "ctrl+alt+z")
        expect_frame(desktop, window, (300, 300, *reference[2:]))

    def test_arrange_leaves_windows_on_another_desktop_alone(self):
        desktop.run("xdotool", "set_num_desktops", "2")
        shown = desktop.xterm("ruled on this desktop", 300, 300, class_name="Ruled")
        hidden = desktop.xterm("ruled on the other desktop", 300, 300, class_name="Ruled")
        for window in (shown, hidden):
            expect_frame(desktop, window, self.zones[1])
            desktop.run("xdotool", "windowmove", str(window), "40", "600")
            wait_until(lambda: desktop.outer_frame(window)[:2] == (40, 600), "the window to leave its zone")
        desktop.run("xdotool", "set_desktop_for_window", str(hidden), "1")
        wait_until(lambda: desktop.cardinals(hidden, "_NET_WM_DESKTOP") == [1], "the window on the other desktop")
        away = desktop.outer_frame(hidden)
        self.press_on(shown, "ctrl+alt+0")
        expect_frame(desktop, shown, self.zones[1])
        program.sync()
        self.assertEqual(away, desktop.outer_frame(hidden))

    def test_next_and_previous_zone_across_both_monitors(self):
        window = desktop.xterm("walked", 1300, 400)
        self.press_on(window, "ctrl+alt+1")
        expect_frame(desktop, window, self.zones[0])
        count = len(self.zones)
        at = 0
        # On through LEFT's zones to RIGHT's and round to LEFT's first, then back.
        for step, keys in [(1, "ctrl+alt+bracketright")] * count + [(-1, "ctrl+alt+bracketleft")] * 3:
            at = (at + step) % count
            with self.subTest(f"{keys} to zone {at + 1} of {count}"):
                desktop.key(keys)
                expect_frame(desktop, window, self.zones[at])
        self.assertEqual(self.left_zone_count - 1, at, "the last steps went back from LEFT to RIGHT and back")

    def test_next_zone_and_restore_with_a_client_side_decorated_window(self):
        window = desktop.gtk_window("header bar")
        before = desktop.outer_frame(window)
        self.press_on(window, "ctrl+alt+1")
        expect_frame(desktop, window, self.zones[0])
        desktop.key("ctrl+alt+bracketright")
        expect_frame(desktop, window, self.zones[1])
        desktop.key("ctrl+alt+z")
        expect_frame(desktop, window, before)

    def test_a_closed_windows_memory_does_not_pass_to_a_new_window(self):
        first = desktop.xterm("closed", 700, 150)
        self.press_on(first, "ctrl+alt+1")
        expect_frame(desktop, first, self.zones[0])
        desktop.run("xdotool", "windowkill", str(first))
        wait_until(lambda: first not in desktop.client_windows(), "the window to close")
        program.sync()
        # The X server hands the next client the freed numbers: often the same window id.
        second = desktop.xterm("opened after", 900, 250)
        before = desktop.outer_frame(second)
        self.press_on(second, "ctrl+alt+z")
        program.sync()
        self.assertEqual(before, desktop.outer_frame(second), f"ids {first:#x} and {second:#x}")


if __name__ == "__main__":
    unittest.main()
