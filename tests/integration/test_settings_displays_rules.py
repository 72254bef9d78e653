"""The Displays and App Rules tabs of the real settings window, driven from the
keyboard as a user would: a layout chosen for the display is written to the
configuration file and Ctrl+Alt+1 then uses it; a rule added for a running xterm
through "Add Running App", with its zone changed in its row, is written too, and
arranging (Ctrl+Alt+0) then puts the xterm into the rule's zone."""

import subprocess
import unittest

from desktop import BINARY, START_TIMEOUT, Desktop, Tessadex, expect_frame, wait_until, zone_frame

HEIGHT = 1080
MAIN = (0, 0, 1920, HEIGHT)

desktop = Desktop(1920, HEIGHT, [("MAIN", *MAIN, "screen")])


def setUpModule():
    desktop.start()


def tearDownModule():
    desktop.stop()


class DisplaysAndRules(unittest.TestCase):
    def setUp(self):
        self.program = Tessadex(desktop)
        self.addCleanup(self.program.__exit__)
        self.program.wait_ready()

    def open_settings(self):
        """Starting the program again opens the running one's settings window."""
        subprocess.run([BINARY], env=desktop.env, check=True, capture_output=True, timeout=START_TIMEOUT)
        window = wait_until(lambda: desktop.window_titled("Tessadex"), "the settings window")
        wait_until(lambda: desktop.active_window() == window, "the settings window to have the focus")
        self.program.sync()
        return window

    def keys(self, *combinations):
        """Keys typed one at a time, each handled before the next."""
        for combination in combinations:
            desktop.key(combination)
            self.program.sync(delayed_work=False)

    def saved(self, condition, what):
        """The configuration on disk once the delayed save has run and it meets the condition."""
        self.program.sync()
        return wait_until(lambda: (lambda c: c if c and condition(c) else None)(self.program.config()), what)

    def zone(self, config, layout_id, number):
        layout = next(l for l in config["layouts"] if l["id"] == layout_id)
        return zone_frame(layout["zones"][number - 1]["rect"], MAIN, config["gap"], HEIGHT)

    def test_a_layout_chosen_for_the_display_and_a_rule_for_a_running_xterm_take_effect(self):
        xterm = desktop.xterm("displays and rules", 400, 300)
        config = self.saved(lambda c: c.get("knownDisplays"), "the display to be remembered")
        (key,) = config["knownDisplays"]
        names = [layout["name"] for layout in config["layouts"]]
        halves = config["layouts"][names.index("Halves")]["id"]
        self.assertNotIn(key, config["displayAssignments"])

        window = self.open_settings()
        # From the layouts list back to the tab bar, on to Displays, into the display's
        # layout picker, and down past "Default (…)", "Off" and the divider to "Halves".
        self.keys("shift+Tab", "ctrl+Tab", "Tab", *["Down"] * (2 + names.index("Halves")))
        config = self.saved(lambda c: c["displayAssignments"].get(key) == halves, "the display assigned Halves")

        desktop.activate(xterm)
        desktop.key("ctrl+alt+1")
        expect_frame(desktop, xterm, self.zone(config, halves, 1))

        # Back in the window the picker has the focus again: up to the tab bar, on to
        # App Rules, into "Add Running App", whose menu lists the xterm.
        desktop.activate(window)
        self.keys("shift+Tab", "ctrl+Tab", "Tab", "space", "Down", "Return")
        config = self.saved(lambda c: c["rules"], "the rule")
        self.assertEqual([(r["bundleID"], r["appName"], r["zoneNumber"], r["enabled"]) for r in config["rules"]],
                         [("XTerm", "XTerm", 1, True)])
        self.assertNotIn("displayKey", config["rules"][0])

        # Back from "Add Running App" past the row's delete button to its zone
        # picker: zone 2. Arranging then puts the xterm there.
        self.keys("shift+Tab", "shift+Tab", "Down")
        config = self.saved(lambda c: c["rules"][0]["zoneNumber"] == 2, "the rule's zone 2")
        desktop.key("ctrl+alt+0")
        expect_frame(desktop, xterm, self.zone(config, halves, 2))
        self.assertEqual(self.program.terminate(), 0)


if __name__ == "__main__":
    unittest.main()
