"""App rules with real applications: a new xterm lands in its rule's zone, and
Ctrl+Alt+0 puts ruled windows back."""

import os
import unittest
import uuid

from desktop import Desktop, expect_frame, start_tessadex, stop_tessadex, ultrawide_layout, wait_until, zone_frame

HEIGHT = 1080
WIDE = (0, 0, 3840, HEIGHT)

desktop = Desktop(3840, HEIGHT, [("WIDE", *WIDE, "screen")])
program = None


def add_rule(config):
    config["rules"] = [{"id": str(uuid.uuid4()).upper(), "bundleID": "XTerm", "appName": "XTerm", "zoneNumber": 2,
                        "enabled": True}]


def setUpModule():
    global program
    program = start_tessadex(desktop, add_rule)


def tearDownModule():
    stop_tessadex(desktop, program)


class Rules(unittest.TestCase):
    def zone(self, number):
        config = program.config()
        layout = ultrawide_layout(config)
        return zone_frame(layout["zones"][number - 1]["rect"], WIDE, config["gap"], HEIGHT)

    def test_a_new_window_of_a_ruled_application_lands_in_its_zone(self):
        window = desktop.xterm("ruled", 300, 300)
        expect_frame(desktop, window, self.zone(2))
        program.sync()
        self.assertIn("placed XTerm launch window in zone 2", program.log(), "placed by the rule")

    def test_arrange_puts_ruled_windows_back(self):
        window = desktop.xterm("moved away", 300, 300)
        expect_frame(desktop, window, self.zone(2))
        desktop.run("xdotool", "windowmove", str(window), "40", "600")
        wait_until(lambda: desktop.outer_frame(window)[:2] != self.zone(2)[:2], "the window to leave its zone")
        desktop.key("ctrl+alt+0")
        expect_frame(desktop, window, self.zone(2))


if __name__ == "__main__":
    unittest.main()
