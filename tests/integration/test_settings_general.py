"""The settings window's General tab on the real desktop: the gap chosen there with
the keyboard and the pointer reaches the configuration file and the next
Ctrl+Alt+1, and "Launch at login" writes and removes the autostart entry.

The screen is one ultrawide monitor (3840 x 1080, so the default layout applies)
with a dock for the tray. The page is reached as a keyboard user reaches it: the
window opens with the focus on its tab bar; Right moves to the next tab, Tab to the
next control of the page.
"""

import os
import unittest

from desktop import (BINARY, Desktop, expect_frame, start_tessadex, stop_tessadex, ultrawide_layout, wait_until,
                     zone_frame)

HEIGHT = 1080
MONITOR = (0, 0, 3840, HEIGHT)

desktop = Desktop(3840, HEIGHT, [("WIDE", *MONITOR, "screen")], dock=True)
program = None

GAP_ENTRIES = ["None", "4 pt", "8 pt", "12 pt", "16 pt", "24 pt"]


def setUpModule():
    global program
    program = start_tessadex(desktop)


def tearDownModule():
    stop_tessadex(desktop, program)


def autostart_entry():
    return os.path.join(desktop.env["XDG_CONFIG_HOME"], "autostart", "tessadex.desktop")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class GeneralTab(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.window = desktop.choose_settings(desktop.tray_icon())
        desktop.activate(cls.window)
        # Layouts is first and showing, its list has the focus: back to the tab bar,
        # and three tabs on is General.
        desktop.key("shift+Tab")
        for _ in range(3):
            desktop.key("Right")
        program.sync()

    def test_the_gap_and_the_login_item_from_the_keyboard_and_pointer(self):
        """One journey down the page, as the focus moves: first the gap, then the login item."""
        self.choose_gap_with_the_pointer()
        self.toggle_launch_at_login()

    def choose_gap_with_the_pointer(self):
        self.assertEqual(program.config()["gap"], 8)
        # From the tab bar: the drag switch, the key to hold, the gap.
        desktop.activate(self.window)
        for _ in range(3):
            desktop.key("Tab")
        shown = desktop.visible_windows_of_class("Tessadex")
        desktop.key("space")  # opens the gap's list
        popup = wait_until(lambda: desktop.visible_windows_of_class("Tessadex") - shown, "the gap's list").pop()
        x, y, width, height = desktop.inner_frame(popup)
        row = GAP_ENTRIES.index("12 pt")
        desktop.xdotool("mousemove", x + width // 2, y + round(height * (row + 0.5) / len(GAP_ENTRIES)), "click", 1)
        program.sync()
        wait_until(lambda: (program.config() or {}).get("gap") == 12, lambda: f"gap 12 on disk, not {program.config()}")

        config = program.config()
        zones = [zone["rect"] for zone in ultrawide_layout(config)["zones"]]
        visible = (MONITOR[0], MONITOR[1], MONITOR[2], MONITOR[3] - desktop.dock_strut()[3])
        xterm = desktop.xterm("gap probe", 300, 200)
        desktop.activate(xterm)
        desktop.key("ctrl+alt+1")
        expect_frame(desktop, xterm, zone_frame(zones[0], visible, 12, HEIGHT))

    def toggle_launch_at_login(self):
        self.assertFalse(os.path.exists(autostart_entry()))
        # From the gap: the shortcut keys, "Check for updates automatically", "Check
        # Now" (the download switch is disabled while checks are off), "Launch at login".
        desktop.activate(self.window)
        for _ in range(4):
            desktop.key("Tab")
        desktop.key("space")
        program.sync()
        entry = wait_until(lambda: os.path.exists(autostart_entry()) and read(autostart_entry()),
                           "the autostart entry")
        self.assertIn("[Desktop Entry]\n", entry)
        self.assertIn("Type=Application\n", entry)
        self.assertIn(f"\nExec={os.path.realpath(BINARY)}\n", entry)

        desktop.key("space")
        program.sync()
        wait_until(lambda: not os.path.exists(autostart_entry()), "the autostart entry to go")


if __name__ == "__main__":
    unittest.main()
