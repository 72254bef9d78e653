"""The tray menu of the real program: a shortcut held by another client, and the
menu opening from the tray.

What the menu says cannot be read from outside the program (it is drawn, not
exposed), so the taken shortcut is checked through the diagnostic written from the
very list the menu's "In use by another app: " line is made of.
"""

import os
import re
import subprocess
import sys
import unittest

from desktop import HERE, Desktop, Tessadex, wait_until

desktop = Desktop(3840, 1080, [("LEFT", 0, 0, 1920, 1080, "screen"), ("RIGHT", 1920, 0, 1920, 1080, "none")],
                  dock=True)


def setUpModule():
    desktop.start()


def tearDownModule():
    desktop.stop()


def visible_windows_of_tessadex():
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Tessadex"], env=desktop.env,
                            capture_output=True, text=True)
    return {int(w) for w in result.stdout.split()}


def frame_of(window):
    info = desktop.run("xwininfo", "-id", str(window))
    return tuple(int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
                 for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def open_menu(icon):
    """Clicks the tray icon; answers the menu's window."""
    x, y, width, height = frame_of(icon)
    desktop.run("xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1")
    return wait_until(lambda: visible_windows_of_tessadex() - {icon}, "the menu to open").pop()


class StatusMenu(unittest.TestCase):
    def test_a_shortcut_held_by_another_client_is_reported_as_in_use(self):
        holder = desktop.spawn([sys.executable, os.path.join(HERE, "hold_shortcut.py"), "1", "control", "mod1"],
                               stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline(), b"held\n")
            with Tessadex(desktop) as program:
                program.wait_ready()
                self.assertIn('shortcuts in use elsewhere: ["Ctrl+Alt+1"]\n', program.log())
                self.assertEqual(program.terminate(), 0)
        finally:
            holder.terminate()
            holder.wait()
            holder.stdout.close()

    def test_the_tray_icon_opens_its_menu(self):
        with Tessadex(desktop) as program:
            program.wait_ready()
            self.assertIn("system tray: present", program.log())
            self.assertNotIn("shortcuts in use elsewhere", program.log())
            icons = wait_until(visible_windows_of_tessadex, "the tray icon")
            self.assertEqual(len(icons), 1)
            icon = icons.pop()
            x, y, width, height = frame_of(icon)
            self.assertGreaterEqual(y + height, desktop.size[1] - 24, "the icon sits in the dock at the bottom")

            opened = open_menu(icon)
            _, _, menu_width, menu_height = frame_of(opened)
            self.assertGreater(menu_height, 6 * height, "the whole menu, a dozen items and separators")
            self.assertGreater(menu_width, 4 * width)
            desktop.key("Escape")
            wait_until(lambda: visible_windows_of_tessadex() == {icon}, "the menu to close")
            self.assertEqual(program.terminate(), 0)

    def test_quit_from_the_menu_ends_the_program_cleanly(self):
        with Tessadex(desktop) as program:
            program.wait_ready()
            icon = wait_until(visible_windows_of_tessadex, "the tray icon").pop()
            open_menu(icon)
            # Up from no selection wraps to the last item, "Quit Tessadex".
            desktop.key("Up")
            desktop.key("Return")
            self.assertEqual(program.process.wait(10), 0)
            self.assertIsNotNone(program.config())


if __name__ == "__main__":
    unittest.main()
